// The workbook reader's XML tokens over libxml2's SAX parser, fed a piece at a time (see
// xmlstream.h).
#include "xmlstream.h"

#include <QByteArray>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>

namespace {

constexpr size_t Piece = 64 << 10;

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

} // namespace

XmlStream::XmlStream(QIODevice& in) : m_in(in) {}

XmlStream::~XmlStream() {
    if (m_parser)
        xmlFreeParserCtxt(static_cast<xmlParserCtxtPtr>(m_parser));
}

void XmlStream::push(Token token, const char* name, std::string_view text) {
    // A text in pieces (a reference, the end of a piece of input) is one token.
    if (token == Characters && m_parsed.size() > m_next && m_parsed.back().token == Characters &&
        m_parsed.back().at + m_parsed.back().size == m_bytes.size()) {
        m_bytes.append(text);
        m_parsed.back().size += text.size();
        return;
    }
    m_parsed.push_back({token, name, m_bytes.size(), text.size(), 0, 0});
    m_bytes.append(text);
}

void XmlStream::pushStart(const char* name, int count, const unsigned char** a) {
    m_parsed.push_back({StartElement, name, 0, 0, m_attributes.size(), static_cast<size_t>(count)});
    for (int i = 0; i < count; ++i, a += 5) {
        // localname, prefix, URI, value, end of the value
        const auto size = static_cast<size_t>(a[4] - a[3]);
        m_attributes.push_back({chars(a[0]), m_bytes.size(), size, a[2] != nullptr});
        m_bytes.append(chars(a[3]), size);
    }
}

bool XmlStream::feed() {
    m_parsed.clear();
    m_attributes.clear();
    m_bytes.clear();
    m_next = 0;
    if (!m_parser) {
        xmlSAXHandler h = handler();
        xmlParserCtxtPtr p = xmlCreatePushParserCtxt(&h, this, nullptr, 0, nullptr);
        if (!p)
            return false;
        xmlCtxtUseOptions(p, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        m_parser = p;
        m_piece.resize(Piece);
    }
    auto* p = static_cast<xmlParserCtxtPtr>(m_parser);
    while (m_parsed.empty() && !m_ended && !m_failed) {
        const qint64 n = m_in.read(m_piece.data(), static_cast<qint64>(m_piece.size()));
        if (n < 0) {
            m_failed = true;
            break;
        }
        m_ended = n == 0;
        if (xmlParseChunk(p, m_piece.data(), static_cast<int>(n), m_ended ? 1 : 0) != 0 ||
            !p->wellFormed)
            m_failed = true;
    }
    return !m_parsed.empty();
}

XmlStream::Token XmlStream::readNext() {
    if (m_token == Invalid || m_token == EndDocument)
        return m_token;
    m_text = {};
    m_current = nullptr;
    // What was parsed before a failure is handed out first, as a reader of Qt's does.
    if (m_next == m_parsed.size() && !feed()) {
        m_name = {};
        return m_token = m_failed || !m_ended ? Invalid : EndDocument;
    }
    m_current = &m_parsed[m_next++];
    m_name = m_current->name ? std::string_view(m_current->name) : std::string_view();
    m_text = std::string_view(m_bytes).substr(m_current->at, m_current->size);
    return m_token = m_current->token;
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
    if (m_token != StartElement || !m_current)
        return std::nullopt;
    for (size_t i = m_current->attributes; i < m_current->attributes + m_current->span; ++i) {
        const Attribute& a = m_attributes[i];
        if (std::strcmp(a.name, local) == 0 && (!namespaced || a.namespaced))
            return std::string_view(m_bytes).substr(a.at, a.size);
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
