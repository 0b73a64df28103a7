// The workbook reader's XML tokens from a scanner of the bytes (see xmlstream.h).
#include "xmlstream.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// What a byte of character data asks of the scanner.
enum Kind : unsigned char { Plain, Lt, Amp, Cr, High, Bad, Underscore };

constexpr std::array<unsigned char, 256> kinds = [] {
    std::array<unsigned char, 256> k{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 0x80)
            k[c] = High;
        else if (c == '<')
            k[c] = Lt;
        else if (c == '&')
            k[c] = Amp;
        else if (c == '\r')
            k[c] = Cr;
        else if (c == '_')
            k[c] = Underscore; // plain, and noted: a workbook's own escapes begin with it
        else if (c < 0x20 && c != '\t' && c != '\n')
            k[c] = Bad; // no XML 1.0 document holds them, not even as references
        else
            k[c] = Plain;
    }
    return k;
}();

unsigned char kindOf(char c) {
    return kinds[static_cast<unsigned char>(c)];
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte a name may hold (the bytes of a letter beyond ASCII are checked as UTF-8).
constexpr std::array<bool, 256> nameBytes = [] {
    std::array<bool, 256> k{};
    for (int c = 0; c < 256; ++c)
        k[c] = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':';
    return k;
}();

bool isNameByte(char c) {
    return nameBytes[static_cast<unsigned char>(c)];
}

// A byte an attribute's value holds as it stands, within double quotes and within single ones:
// not its quote, nor what XML takes otherwise (a reference, a blank that becomes a space, a line
// end), nor one to check (beyond ASCII, a control character, a "<").
constexpr std::array<std::array<bool, 256>, 2> valueBytesIn = [] {
    std::array<std::array<bool, 256>, 2> k{};
    for (int c = 0x20; c < 0x80; ++c) {
        k[0][c] = c != '"' && c != '&' && c != '<';
        k[1][c] = c != '\'' && c != '&' && c != '<';
    }
    return k;
}();

// A name's bytes, all of them ASCII, are a name when its first may begin one.
bool isAsciiName(std::string_view name) {
    if (name.empty())
        return false;
    const char first = name.front();
    return !((first >= '0' && first <= '9') || first == '-' || first == '.');
}

// The length of the UTF-8 sequence at p if it is a character XML may hold; 0 when it is none;
// -1 when it may be one but runs past end.
int sequence(const char* p, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned c = s[0];
    int n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0xC2)
        return 0;
    if (c < 0xE0) {
        n = 2;
    } else if (c < 0xF0) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0; // shorter than it could be
        else if (c == 0xED)
            hi = 0x9F; // a surrogate
    } else if (c < 0xF5) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    const auto have = static_cast<int>(std::min<std::ptrdiff_t>(end - p, n));
    for (int i = 1; i < have; ++i) {
        const unsigned b = s[i];
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
            return 0;
    }
    if (have < n)
        return -1;
    if (n == 3 && c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE)
        return 0; // U+FFFE and U+FFFF
    return n;
}

// Whether the bytes of a name are one: not empty, not begun with a digit, a hyphen or a dot,
// and valid UTF-8 beyond ASCII.
bool isName(std::string_view name) {
    if (name.empty())
        return false;
    const char first = name.front();
    if ((first >= '0' && first <= '9') || first == '-' || first == '.')
        return false;
    for (size_t i = 0; i < name.size();) {
        if (static_cast<unsigned char>(name[i]) < 0x80) {
            ++i;
            continue;
        }
        const int n = sequence(name.data() + i, name.data() + name.size());
        if (n <= 0)
            return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

// Whether n bytes are the same: most names are a few bytes, compared here rather than in a call.
bool sameBytes(const char* a, const char* b, size_t n) {
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// A character XML 1.0 may hold, as a reference gives it.
bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

size_t putUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The longest reference taken: "&#x10FFFF;" with some leading zeros.
constexpr size_t ReferenceRoom = 32;

// The reference at p ("&..."): its UTF-8 bytes into out (4 bytes of room) and their count into
// written; the bytes it takes up, 0 when it is none that XML itself knows.
size_t reference(const char* p, size_t available, char* out, size_t& written) {
    const size_t limit = std::min(available, ReferenceRoom);
    const void* semi = std::memchr(p, ';', limit);
    if (!semi)
        return 0;
    const size_t taken = static_cast<size_t>(static_cast<const char*>(semi) - p) + 1;
    const std::string_view name(p + 1, taken - 2);
    static constexpr std::pair<std::string_view, char> own[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& [n, c] : own)
        if (name == n) {
            out[0] = c;
            written = 1;
            return taken;
        }
    if (name.size() < 2 || name[0] != '#')
        return 0;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return 0;
    uint32_t value = 0;
    for (const char d : digits) {
        uint32_t v = 0;
        if (d >= '0' && d <= '9')
            v = static_cast<uint32_t>(d - '0');
        else if (hex && d >= 'a' && d <= 'f')
            v = static_cast<uint32_t>(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F')
            v = static_cast<uint32_t>(d - 'A' + 10);
        else
            return 0;
        value = value * (hex ? 16 : 10) + v;
        if (value > 0x10FFFF)
            return 0;
    }
    if (!isXmlChar(value))
        return 0;
    written = putUtf8(value, out);
    return taken;
}

bool startsWith(const std::string& bytes, size_t at, std::string_view what) {
    return bytes.size() - at >= what.size() &&
           std::memcmp(bytes.data() + at, what.data(), what.size()) == 0;
}

} // namespace

XmlStream::XmlStream(QIODevice& in, qint64 block, Progress progress)
    : m_in(in), m_blockSize(std::max<qint64>(block, 1)), m_progress(progress) {}

XmlStream::~XmlStream() {
    finishInput();
}

// This many blocks are read ahead of the scanner at most. The input's thread, once it has read so
// far ahead, waits until half of them are taken: woken once for every few blocks rather than for
// each, as a scanner slower than the inflating would have it.
constexpr size_t InputAhead = 8;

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
        block.resize(static_cast<size_t>(m_blockSize));
        const qint64 n = m_in.read(block.data(), m_blockSize);
        told();
        std::unique_lock lock(m_inputMutex);
        if (n <= 0) {
            m_inputError = n < 0;
            m_threadEnded = true;
            m_inputReady.notify_one();
            return;
        }
        block.resize(static_cast<size_t>(n));
        if (m_input.size() >= InputAhead)
            m_inputRoom.wait(lock, [&] { return m_input.size() <= InputAhead / 2 || m_inputStop; });
        if (m_inputStop)
            return;
        m_input.push_back(std::move(block));
        m_inputReady.notify_one();
    }
}

void XmlStream::told() {
    if (m_progress.at && m_progress.beneath)
        m_progress.at->store(m_progress.beneath->pos(), std::memory_order_relaxed);
}

bool XmlStream::readBlock(std::string& block) {
    if (!m_inputThread && !m_inputDirect) {
        m_inputThread = std::make_unique<SecondThread>([this] { inflate(); });
        m_inputDirect = !m_inputThread->running();
    }
    if (m_inputDirect) {
        block.resize(static_cast<size_t>(m_blockSize));
        const qint64 n = m_in.read(block.data(), m_blockSize);
        told();
        m_inputError = n < 0;
        block.resize(static_cast<size_t>(std::max<qint64>(n, 0)));
        return n > 0;
    }
    std::unique_lock lock(m_inputMutex);
    if (block.capacity() > 0 && m_inputSpare.size() < InputAhead)
        m_inputSpare.push_back(std::move(block));
    block = {};
    m_inputReady.wait(lock, [&] { return !m_input.empty() || m_threadEnded; });
    if (m_input.empty())
        return false;
    block = std::move(m_input.front());
    m_input.pop_front();
    if (m_input.size() <= InputAhead / 2)
        m_inputRoom.notify_one();
    return true;
}

bool XmlStream::readOn(size_t n) {
    // Nothing before the scanner's place is looked at again.
    m_bytes.erase(0, m_at);
    m_at = 0;
    while (m_bytes.size() < n && !m_inputEnded) {
        if (!readBlock(m_block)) {
            m_inputEnded = true;
            break;
        }
        m_bytes.append(m_block);
    }
    return m_bytes.size() >= n;
}

void XmlStream::finishInput() {
    {
        std::lock_guard lock(m_inputMutex);
        m_inputStop = true;
    }
    m_inputRoom.notify_all();
    m_inputThread.reset(); // waits for it
}

XmlStream::Token XmlStream::fail() {
    m_name = {};
    m_text = {};
    m_attributes.clear();
    return m_token = Invalid;
}

XmlStream::Token XmlStream::endOfInput() {
    if (m_inputError || !m_sawRoot || m_depth != 0)
        return fail();
    m_name = {};
    return m_token = EndDocument;
}

XmlStream::Token XmlStream::readNext() {
    if (m_token == Invalid || m_token == EndDocument)
        return m_token;
    m_text = {};
    m_attributes.clear();
    if (m_pending != None) {
        // The end of an empty element keeps its name, still in the bytes read.
        const Token t = std::exchange(m_pending, None);
        if (t == Comment) {
            m_name = {};
            m_text = m_count;
        }
        return m_token = t;
    }
    m_name = {};
    if (!m_started) {
        m_started = true;
        ensure(4);
        if (startsWith(m_bytes, 0, "\xEF\xBB\xBF"))
            m_at = 3; // UTF-8's byte order mark
    }
    for (;;) {
        if (!ensure(1))
            return endOfInput();
        if (m_bytes[m_at] == '<') {
            ensure(9);
            if (m_depth != 0 && m_bytes.size() - m_at >= 2 && m_bytes[m_at + 1] == '!' &&
                (startsWith(m_bytes, m_at, "<!--") || startsWith(m_bytes, m_at, "<![CDATA["))) {
                if (const Token t = characters(); t != None)
                    return t;
                continue;
            }
            if (const Token t = markup(); t != None)
                return t;
            continue;
        }
        m_declarationAllowed = false;
        if (m_depth == 0) {
            // Outside the root element only blanks.
            const char* b = m_bytes.data();
            while (m_at < m_bytes.size() && isSpace(b[m_at]))
                ++m_at;
            if (m_at < m_bytes.size() && b[m_at] != '<')
                return fail();
            continue;
        }
        if (const Token t = characters(); t != None)
            return t;
    }
}

// At a "<" outside a run of text: a tag, or what gives no token (None).
XmlStream::Token XmlStream::markup() {
    const bool first = std::exchange(m_declarationAllowed, false);
    const char second = m_bytes.size() - m_at >= 2 ? m_bytes[m_at + 1] : '\0';
    if (second == '/')
        return endTag();
    if (second == '?') {
        const std::string_view target(m_bytes.data() + m_at + 2,
                                      std::min<size_t>(4, m_bytes.size() - m_at - 2));
        const bool xml = target.size() == 4 && (target[0] | 0x20) == 'x' &&
                         (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l' &&
                         isSpace(target[3]);
        if (xml && !(first && target.substr(0, 3) == "xml"))
            return fail(); // a declaration anywhere but at the start
        if (xml)
            return declaration() ? None : fail();
        m_at += 2;
        return skipPast("?>") ? None : fail();
    }
    if (second == '!') {
        if (startsWith(m_bytes, m_at, "<!--")) {
            m_at += 4;
            return skipPast("-->") ? None : fail();
        }
        if (startsWith(m_bytes, m_at, "<!DOCTYPE"))
            return !m_sawRoot && doctype() ? None : fail();
        return fail(); // a CDATA section outside the root element, or no markup XML has
    }
    if (m_rootEnded)
        return fail(); // a second root element
    return startTag();
}

// Reads on past the next end, the bytes between let go of as they are passed; false when the
// input ends first.
bool XmlStream::skipPast(std::string_view end) {
    for (;;) {
        const size_t at = std::string_view(m_bytes).find(end, m_at);
        if (at != std::string_view::npos) {
            m_at = at + end.size();
            return true;
        }
        // The end may begin in the last bytes read.
        m_at = std::max(m_at, m_bytes.size() - std::min(m_bytes.size(), end.size() - 1));
        if (!ensure(m_bytes.size() - m_at + 1))
            return false;
    }
}

bool XmlStream::declaration() {
    for (;;) {
        const size_t end = std::string_view(m_bytes).find("?>", m_at);
        if (end != std::string_view::npos && end - m_at > TagRoom)
            return false;
        if (end != std::string_view::npos) {
            const std::string_view d(m_bytes.data() + m_at + 5, end - m_at - 5);
            m_at = end + 2;
            // The version is XML's 1.x; the encoding, when it is named, UTF-8 (ASCII is part of
            // it).
            const auto value = [&](std::string_view pseudo) -> std::optional<std::string_view> {
                const size_t at = d.find(pseudo);
                if (at == std::string_view::npos)
                    return std::nullopt;
                size_t i = at + pseudo.size();
                while (i < d.size() && isSpace(d[i]))
                    ++i;
                if (i == d.size() || d[i] != '=')
                    return std::string_view();
                ++i;
                while (i < d.size() && isSpace(d[i]))
                    ++i;
                if (i == d.size() || (d[i] != '"' && d[i] != '\''))
                    return std::string_view();
                const size_t close = d.find(d[i], i + 1);
                if (close == std::string_view::npos)
                    return std::string_view();
                return d.substr(i + 1, close - i - 1);
            };
            const auto version = value("version");
            if (!version || version->size() < 3 || version->substr(0, 2) != "1.")
                return false;
            const auto encoding = value("encoding");
            if (!encoding)
                return true;
            std::string e(*encoding);
            for (char& c : e)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            return e == "UTF-8" || e == "UTF8" || e == "US-ASCII" || e == "ASCII";
        }
        if (m_bytes.size() - m_at > TagRoom || !ensure(m_bytes.size() - m_at + 1))
            return false;
    }
}

// A DOCTYPE before the root element is passed over whole, its internal subset too: none of its
// declarations is taken.
bool XmlStream::doctype() {
    for (;;) {
        const char* b = m_bytes.data();
        const size_t size = m_bytes.size();
        char quote = 0;
        int depth = 0;
        for (size_t i = m_at + 9; i < size; ++i) {
            const char c = b[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (depth > 0 && c == '<' && startsWith(m_bytes, i, "<!--")) {
                const size_t end = std::string_view(m_bytes).find("-->", i + 4);
                if (end == std::string_view::npos)
                    break;
                i = end + 2;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                const bool ok = depth == 0 && i - m_at <= TagRoom;
                m_at = i + 1;
                return ok;
            }
        }
        if (size - m_at > TagRoom || !ensure(size - m_at + 1))
            return false;
    }
}

// A start tag at m_at, read whole; where it runs past the bytes read, it is read again once more
// are. The loops over its bytes stop at the byte past the last read without asking: a string's
// bytes end in a NUL, which no name, blank or plain value holds.
XmlStream::Token XmlStream::startTag() {
    for (;;) {
        m_attributes.clear();
        m_values.clear();
        const char* const b = m_bytes.data();
        const size_t size = m_bytes.size();
        size_t i = m_at + 1;
        const size_t nameAt = i;
        size_t localAt = i;
        unsigned char nameBeyond = 0;
        while (isNameByte(b[i])) {
            nameBeyond |= static_cast<unsigned char>(b[i]);
            if (b[i++] == ':')
                localAt = i;
        }
        const std::string_view qualified(b + nameAt, i - nameAt);
        const std::string_view local(b + localAt, i - localAt);
        bool empty = false, complete = false;
        while (i < size) {
            const size_t blanks = i;
            while (isSpace(b[i]))
                ++i;
            if (i == size)
                break;
            if (b[i] == '>') {
                complete = true;
                ++i;
                break;
            }
            if (b[i] == '/') {
                if (i + 1 == size)
                    break;
                if (b[i + 1] != '>')
                    return fail();
                complete = empty = true;
                i += 2;
                break;
            }
            if (i == blanks)
                return fail(); // attributes apart by blanks
            const size_t attributeAt = i;
            size_t attributeLocalAt = i;
            unsigned char beyond = 0; // the bytes of the name or'ed: past ASCII when >= 0x80
            while (isNameByte(b[i])) {
                beyond |= static_cast<unsigned char>(b[i]);
                if (b[i++] == ':')
                    attributeLocalAt = i;
            }
            const std::string_view name(b + attributeAt, i - attributeAt);
            const std::string_view attributeLocal(b + attributeLocalAt, i - attributeLocalAt);
            while (isSpace(b[i]))
                ++i;
            if (i == size)
                break;
            if (b[i] != '=' || !(beyond < 0x80 ? isAsciiName(name) : isName(name)))
                return fail();
            ++i;
            while (isSpace(b[i]))
                ++i;
            if (i == size)
                break;
            const char quote = b[i];
            if (quote != '"' && quote != '\'')
                return fail();
            const size_t valueAt = ++i;
            // As it stands, unless a reference, a line end or a blank XML takes otherwise comes.
            const auto& plain = quote == '"' ? valueBytesIn[0] : valueBytesIn[1];
            while (plain[static_cast<unsigned char>(b[i])])
                ++i;
            bool decoded = false;
            size_t decodedAt = 0;
            if (i < size && b[i] != quote) {
                decoded = true;
                decodedAt = m_values.size();
                m_values.append(b + valueAt, i - valueAt);
                while (i < size && b[i] != quote) {
                    const char c = b[i];
                    switch (kindOf(c)) {
                    case Plain:
                    case Underscore:
                        m_values += c == '\t' || c == '\n' ? ' ' : c;
                        ++i;
                        continue;
                    case Lt:
                        return fail();
                    case Amp: {
                        char out[4];
                        size_t written = 0;
                        const size_t n = reference(b + i, size - i, out, written);
                        if (n == 0) {
                            if (size - i < ReferenceRoom && !m_inputEnded)
                                i = size; // read on, then again
                            else
                                return fail();
                            continue;
                        }
                        m_values.append(out, written);
                        i += n;
                        continue;
                    }
                    case Cr:
                        if (i + 1 == size) {
                            i = size;
                            continue;
                        }
                        m_values += ' ';
                        i += b[i + 1] == '\n' ? 2 : 1;
                        continue;
                    case High: {
                        const int n = sequence(b + i, b + size);
                        if (n == 0)
                            return fail();
                        if (n < 0) {
                            i = size;
                            continue;
                        }
                        m_values.append(b + i, static_cast<size_t>(n));
                        i += static_cast<size_t>(n);
                        continue;
                    }
                    default:
                        return fail();
                    }
                }
            }
            if (i == size)
                break;
            const size_t valueEnd = i++;
            // The namespaces' own declarations are no attributes of the element.
            if (name[0] == 'x' && name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':'))
                continue;
            if (decoded)
                m_attributes.push_back(
                    {name, attributeLocal, {}, decodedAt, m_values.size() - decodedAt});
            else
                m_attributes.push_back(
                    {name, attributeLocal, std::string_view(b + valueAt, valueEnd - valueAt)});
        }
        if (!complete) {
            if (size - m_at > TagRoom || !ensure(size - m_at + 1))
                return fail();
            continue;
        }
        if (i - m_at > TagRoom || !(nameBeyond < 0x80 ? isAsciiName(qualified) : isName(qualified)))
            return fail();
        // The views of the values taken, now that m_values grows no more.
        for (Attribute& a : m_attributes)
            if (a.takenAt != Attribute::AsItStands)
                a.value = std::string_view(m_values).substr(a.takenAt, a.takenSize);
        // No attribute twice.
        if (m_attributes.size() > 1) {
            if (m_attributes.size() <= 16) {
                for (size_t x = 0; x < m_attributes.size(); ++x)
                    for (size_t y = x + 1; y < m_attributes.size(); ++y)
                        if (m_attributes[x].qualified.size() == m_attributes[y].qualified.size() &&
                            m_attributes[x].qualified.front() ==
                                m_attributes[y].qualified.front() &&
                            m_attributes[x].qualified == m_attributes[y].qualified)
                            return fail();
            } else {
                std::vector<std::string_view> names;
                names.reserve(m_attributes.size());
                for (const Attribute& a : m_attributes)
                    names.push_back(a.qualified);
                std::sort(names.begin(), names.end());
                if (std::adjacent_find(names.begin(), names.end()) != names.end())
                    return fail();
            }
        }
        if (!empty) {
            if (m_depth >= MaxDepth)
                return fail();
            m_openNames[m_depth++] = {static_cast<uint32_t>(m_open.size()),
                                      static_cast<uint32_t>(local.data() - qualified.data())};
            m_open.append(qualified);
        } else {
            m_pending = EndElement;
            if (m_depth == 0)
                m_rootEnded = true;
        }
        m_sawRoot = true;
        m_name = local;
        m_at = i;
        return m_token = StartElement;
    }
}

// An end tag at m_at: of the element open last, whose name is compared with the tag's bytes
// at once (a name read byte by byte first took a sixth of an .ods sheet's reading).
XmlStream::Token XmlStream::endTag() {
    if (m_depth == 0)
        return fail();
    for (;;) {
        const char* const b = m_bytes.data();
        const size_t size = m_bytes.size();
        const OpenName& last = m_openNames[m_depth - 1];
        const std::string_view open = std::string_view(m_open).substr(last.at);
        const size_t nameAt = m_at + 2;
        size_t i = nameAt + open.size();
        if (i < size) {
            if (!sameBytes(b + nameAt, open.data(), open.size()) || isNameByte(b[i]))
                return fail();
            while (isSpace(b[i]))
                ++i;
        }
        if (i >= size) {
            if (size - m_at > TagRoom || !ensure(size - m_at + 1))
                return fail();
            continue;
        }
        if (b[i] != '>')
            return fail();
        m_name = std::string_view(b + nameAt + last.local, open.size() - last.local);
        m_open.resize(last.at);
        --m_depth;
        if (m_depth == 0)
            m_rootEnded = true;
        m_at = i + 1;
        return m_token = EndElement;
    }
}

void XmlStream::keep(const char* bytes, size_t size) {
    if (m_dropped > 0) {
        m_dropped += size;
        return;
    }
    const size_t room = TextRun - m_run.size();
    if (size <= room) {
        m_run.append(bytes, size);
        return;
    }
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut; // whole characters only
    m_run.append(bytes, cut);
    m_dropped += size - cut;
}

// A CDATA section's text, from past its "<![CDATA[" to past its "]]>".
bool XmlStream::cdata() {
    for (;;) {
        ensure(64);
        const char* const b = m_bytes.data();
        const size_t size = m_bytes.size();
        size_t p = m_at, from = p;
        while (p + 3 <= size) {
            const char c = b[p];
            if (c == ']' && b[p + 1] == ']' && b[p + 2] == '>') {
                keep(b + from, p - from);
                m_at = p + 3;
                return true;
            }
            const unsigned char k = kindOf(c);
            if (k == Plain || k == Underscore || k == Lt || k == Amp) {
                ++p;
                continue;
            }
            if (k == High) {
                const int n = sequence(b + p, b + size);
                if (n == 0)
                    return false;
                if (n < 0)
                    break;
                p += static_cast<size_t>(n);
                continue;
            }
            if (k == Cr) {
                keep(b + from, p - from);
                keep("\n", 1);
                p += b[p + 1] == '\n' ? 2 : 1;
                from = p;
                continue;
            }
            return false;
        }
        keep(b + from, p - from);
        m_at = p;
        if (!ensure(m_bytes.size() - m_at + 1))
            return false;
    }
}

// A run of character data, from m_at to the next tag; None when it holds no text (a comment
// alone).
XmlStream::Token XmlStream::characters() {
    m_run.clear();
    m_dropped = 0;
    m_underscore = false;
    const size_t start = m_at;
    bool whole = true;  // the run is the bytes from start to m_at, as they stand
    size_t from = m_at; // the bytes from here to m_at are to be kept
    const auto keepPiece = [&] {
        keep(m_bytes.data() + from, m_at - from);
        whole = false;
    };
    for (;;) {
        const char* const b = m_bytes.data();
        const size_t size = m_bytes.size();
        size_t p = m_at;
        for (;;) {
            // (The byte past the last read is the string's NUL, which stops this.)
            const unsigned char k = kindOf(b[p]);
            if (k == Plain) {
                ++p;
                continue;
            }
            if (k == High) {
                // A letter of two bytes, as most beyond ASCII are, without the call.
                const auto c = static_cast<unsigned char>(b[p]);
                if (c >= 0xC2 && c < 0xE0 &&
                    (static_cast<unsigned char>(b[p + 1]) & 0xC0) == 0x80) {
                    p += 2;
                    continue;
                }
                const int n = sequence(b + p, b + size);
                if (n > 0) {
                    p += static_cast<size_t>(n);
                    continue;
                }
                if (n == 0)
                    return fail();
            }
            if (k == Underscore) {
                m_underscore = true;
                ++p;
                continue;
            }
            break;
        }
        m_at = p;
        if (p == size || kindOf(b[p]) == High) {
            // The bytes read end within the run, or within a character: read on (the input
            // ending within the root element fails it).
            keepPiece();
            if (!ensure(m_bytes.size() - m_at + 1))
                return fail();
            from = m_at;
            continue;
        }
        switch (kindOf(b[p])) {
        case Lt:
            if (size - p < 9 && !m_inputEnded) {
                keepPiece();
                ensure(9);
                from = m_at;
                continue;
            }
            if (size - p < 2 || b[p + 1] != '!')
                break; // a tag: the run ends here
            if (startsWith(m_bytes, p, "<!--")) {
                keepPiece();
                m_at += 4;
                if (!skipPast("-->"))
                    return fail();
                from = m_at;
                continue;
            }
            if (startsWith(m_bytes, p, "<![CDATA[")) {
                keepPiece();
                m_at += 9;
                m_underscore = true; // not looked at byte by byte here
                if (!cdata())
                    return fail();
                from = m_at;
                continue;
            }
            break; // a tag: the run ends here
        case Amp: {
            keepPiece();
            ensure(ReferenceRoom);
            char out[4];
            size_t written = 0;
            const size_t n = reference(m_bytes.data() + m_at, m_bytes.size() - m_at, out, written);
            if (n == 0)
                return fail();
            m_underscore = m_underscore || (written == 1 && out[0] == '_');
            keep(out, written);
            m_at += n;
            from = m_at;
            continue;
        }
        case Cr:
            keepPiece();
            ensure(2);
            keep("\n", 1);
            m_at += startsWith(m_bytes, m_at, "\r\n") ? 2 : 1;
            from = m_at;
            continue;
        default:
            return fail();
        }
        break;
    }
    if (whole && m_at - start <= TextRun) {
        m_text = std::string_view(m_bytes.data() + start, m_at - start);
    } else {
        if (whole)
            keep(m_bytes.data() + start, m_at - start);
        else
            keep(m_bytes.data() + from, m_at - from);
        m_text = m_run;
    }
    if (m_dropped > 0) {
        m_count = std::to_string(m_dropped);
        m_pending = Comment;
    }
    if (m_text.empty() && m_pending == None)
        return None;
    return m_token = Characters;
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

std::optional<std::string_view> XmlStream::attribute(std::string_view local,
                                                     bool namespaced) const {
    if (m_token != StartElement)
        return std::nullopt;
    for (const Attribute& a : m_attributes)
        if (a.local == local && (!namespaced || a.local.size() != a.qualified.size()))
            return a.value;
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
    if (text.empty()) { // as an attribute left out is
        if (ok)
            *ok = false;
        return 0;
    }
    if (quint64 v = 0; plainDigits(text, v)) {
        if (ok)
            *ok = true;
        return static_cast<qint64>(v);
    }
    return bytes(text).toLongLong(ok);
}
quint64 toUnsigned(std::string_view text, bool* ok) {
    if (text.empty()) {
        if (ok)
            *ok = false;
        return 0;
    }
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
