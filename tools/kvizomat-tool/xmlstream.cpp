// The workbook reader's XML tokens over libxml2's SAX parser on a thread of its own (see
// xmlstream.h).
#include "xmlstream.h"

#include <QByteArray>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>

namespace {

XmlStream& of(void* context) {
    return *static_cast<XmlStream*>(context);
}

const char* chars(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

void startElement(void* context, const xmlChar* local, const xmlChar*, const xmlChar*, int,
                  const xmlChar**, int attributes, int, const xmlChar** values) {
    of(context).pushStart(chars(local), attributes, values);
}

void endElement(void* context, const xmlChar* local, const xmlChar*, const xmlChar*) {
    of(context).push(XmlStream::EndElement, chars(local), {});
}

void characters(void* context, const xmlChar* text, int size) {
    of(context).push(XmlStream::Characters, nullptr,
                     std::string_view(chars(text), static_cast<size_t>(size)));
}

void comment(void* context, const xmlChar* text) {
    of(context).push(XmlStream::Comment, nullptr, chars(text));
}

// libxml2's errors are not printed: the reading's own failure says the part is damaged.
void quiet(void*, const xmlError*) {}

xmlSAXHandler handler() {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.initialized = XML_SAX2_MAGIC;
    h.startElementNs = startElement;
    h.endElementNs = endElement;
    h.characters = characters;
    h.ignorableWhitespace = characters;
    h.cdataBlock = characters;
    h.comment = comment;
    h.serror = reinterpret_cast<xmlStructuredErrorFunc>(quiet);
    // No getEntity, entityDecl or externalSubset: a document's entities are never kept, so none
    // is expanded, and nothing outside the document is loaded.
    return h;
}

int readCallback(void* context, char* buffer, int size) {
    return of(context).readInput(buffer, size);
}

int closeNothing(void*) {
    return 0;
}

} // namespace

XmlStream::XmlStream(QIODevice& in) : m_in(in) {}

XmlStream::~XmlStream() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    finishInput();
    if (m_parser)
        xmlFreeParserCtxt(static_cast<xmlParserCtxtPtr>(m_parser));
}

// The input is read in blocks of this size, and this many are read ahead of the parser at most.
constexpr qint64 InputBlock = 64 << 10;
constexpr size_t InputAhead = 4;

void XmlStream::inflate() {
    for (;;) {
        std::string block;
        {
            std::lock_guard lock(m_inputMutex);
            if (!m_inputSpare.empty()) {
                block = std::move(m_inputSpare.back());
                m_inputSpare.pop_back();
            }
        }
        block.resize(static_cast<size_t>(InputBlock));
        const qint64 n = m_in.read(block.data(), InputBlock);
        std::unique_lock lock(m_inputMutex);
        if (n <= 0) {
            m_inputError = n < 0;
            m_inputEnded = true;
            m_inputReady.notify_one();
            return;
        }
        block.resize(static_cast<size_t>(n));
        m_inputRoom.wait(lock, [&] { return m_input.size() < InputAhead || m_inputStop; });
        if (m_inputStop)
            return;
        m_input.push_back(std::move(block));
        m_inputReady.notify_one();
    }
}

int XmlStream::readInput(char* buffer, int size) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) {
            m_inputFailed = true;
            return -1;
        }
    }
    if (!m_inputThread && !m_inputDirect && !m_inputEnded) {
        m_inputThread = std::make_unique<SecondThread>([this] { inflate(); });
        m_inputDirect = !m_inputThread->running();
    }
    if (m_inputDirect) {
        const qint64 n = m_in.read(buffer, size);
        if (n < 0)
            m_inputFailed = true;
        return n < 0 ? -1 : static_cast<int>(n);
    }
    while (m_inputAt == m_inputBlock.size()) {
        std::unique_lock lock(m_inputMutex);
        if (m_inputSpare.size() < InputAhead)
            m_inputSpare.push_back(std::move(m_inputBlock));
        m_inputBlock.clear();
        m_inputAt = 0;
        m_inputReady.wait(lock, [&] { return !m_input.empty() || m_inputEnded; });
        if (m_input.empty()) {
            if (m_inputError)
                m_inputFailed = true;
            return m_inputError ? -1 : 0;
        }
        m_inputBlock = std::move(m_input.front());
        m_input.pop_front();
        m_inputRoom.notify_one();
    }
    const size_t n = std::min(static_cast<size_t>(size), m_inputBlock.size() - m_inputAt);
    std::memcpy(buffer, m_inputBlock.data() + m_inputAt, n);
    m_inputAt += n;
    return static_cast<int>(n);
}

void XmlStream::parse() {
    xmlSAXHandler h = handler();
    xmlParserCtxtPtr p =
        xmlCreateIOParserCtxt(&h, this, readCallback, closeNothing, this, XML_CHAR_ENCODING_NONE);
    bool ok = false;
    if (p) {
        xmlCtxtUseOptions(p, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        m_parser = p;
        ok = xmlParseDocument(p) == 0 && p->wellFormed && !m_inputFailed;
    }
    std::lock_guard lock(m_mutex);
    if (!m_filling.parsed.empty())
        m_queue.push_back(std::move(m_filling));
    m_finished = true;
    m_failed = !ok;
    m_ready.notify_one();
}

// A batch is handed over at this many tokens or bytes: small enough to stay in the processor's
// own cache while one thread fills it and the other takes it (batches eight times as large, some
// 1 MB, were a tenth slower).
constexpr size_t BatchTokens = 2048;
constexpr size_t BatchBytes = size_t{32} << 10;

void XmlStream::handOver() {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return m_queue.size() < 4 || m_stop; });
    if (m_stop) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(m_parser));
        m_filling.clear();
        return;
    }
    m_queue.push_back(std::move(m_filling));
    m_ready.notify_one();
    if (!m_spare.empty()) {
        m_filling = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_filling = {};
        m_filling.parsed.reserve(BatchTokens + 1);
        m_filling.bytes.reserve(BatchBytes + 4096);
    }
    m_filling.clear();
}

void XmlStream::push(Token token, const char* name, std::string_view text) {
    Batch& b = m_filling;
    // A text in pieces (a reference, the end of a piece of input) is one token.
    if (token == Characters && !b.parsed.empty() && b.parsed.back().token == Characters) {
        b.bytes.append(text);
        b.parsed.back().size += text.size();
        return;
    }
    if (b.parsed.size() >= BatchTokens || b.bytes.size() >= BatchBytes)
        handOver();
    m_filling.parsed.push_back({token, name, m_filling.bytes.size(), text.size(), 0, 0});
    m_filling.bytes.append(text);
}

void XmlStream::pushStart(const char* name, int count, const unsigned char** a) {
    if (m_filling.parsed.size() >= BatchTokens || m_filling.bytes.size() >= BatchBytes)
        handOver();
    Batch& b = m_filling;
    b.parsed.push_back({StartElement, name, 0, 0, b.attributes.size(), static_cast<size_t>(count)});
    for (int i = 0; i < count; ++i, a += 5) {
        // localname, prefix, URI, value, end of the value
        const auto size = static_cast<size_t>(a[4] - a[3]);
        b.attributes.push_back({chars(a[0]), b.bytes.size(), size, a[2] != nullptr});
        b.bytes.append(chars(a[3]), size);
    }
}

XmlStream::Token XmlStream::readNext() {
    if (m_token == Invalid || m_token == EndDocument)
        return m_token;
    m_text = {};
    m_at = nullptr;
    if (!m_started) {
        m_started = true;
        m_thread = std::thread([this] { parse(); });
    }
    // What was parsed before a failure is handed out first, as a reader of Qt's does.
    while (m_next == m_current.parsed.size()) {
        std::unique_lock lock(m_mutex);
        if (m_spare.size() < 2) {
            m_current.clear();
            m_spare.push_back(std::move(m_current));
        }
        m_current = {};
        m_next = 0;
        m_ready.wait(lock, [&] { return !m_queue.empty() || m_finished; });
        if (m_queue.empty()) {
            m_name = {};
            return m_token = m_failed ? Invalid : EndDocument;
        }
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_room.notify_one();
    }
    m_at = &m_current.parsed[m_next++];
    m_name = m_at->name ? std::string_view(m_at->name) : std::string_view();
    m_text = std::string_view(m_current.bytes).substr(m_at->at, m_at->size);
    return m_token = m_at->token;
}

void XmlStream::finishInput() {
    {
        std::lock_guard lock(m_inputMutex);
        m_inputStop = true;
    }
    m_inputRoom.notify_all();
    m_inputThread.reset(); // waits for it
}

void XmlStream::skipCurrentElement() {
    if (m_token != StartElement)
        return;
    qint64 depth = 1;
    while (depth > 0) {
        const Token t = readNext();
        if (t == Invalid || t == EndDocument)
            return;
        if (t == StartElement)
            ++depth;
        else if (t == EndElement)
            --depth;
    }
}

std::optional<std::string_view> XmlStream::attribute(const char* local, bool namespaced) const {
    if (m_token != StartElement || !m_at)
        return std::nullopt;
    for (size_t i = m_at->attributes; i < m_at->attributes + m_at->span; ++i) {
        const Attribute& a = m_current.attributes[i];
        if (std::strcmp(a.name, local) == 0 && (!namespaced || a.namespaced))
            return std::string_view(m_current.bytes).substr(a.at, a.size);
    }
    return std::nullopt;
}

namespace {
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The digits alone, as almost every number of a sheet is (a row, a style, a string's index):
// read here, without the copy Qt's reading needs; anything else is left to Qt.
bool plainDigits(std::string_view text, quint64& value) {
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<quint64>(c - '0');
    }
    return true;
}

} // namespace

qint64 toInteger(std::string_view text, bool* ok) {
    if (quint64 v = 0; plainDigits(text, v)) {
        if (ok)
            *ok = true;
        return static_cast<qint64>(v);
    }
    return bytes(text).toLongLong(ok);
}
quint64 toUnsigned(std::string_view text, bool* ok) {
    if (quint64 v = 0; plainDigits(text, v)) {
        if (ok)
            *ok = true;
        return v;
    }
    return bytes(text).toULongLong(ok);
}
double toReal(std::string_view text, bool* ok) {
    return bytes(text).toDouble(ok);
}
