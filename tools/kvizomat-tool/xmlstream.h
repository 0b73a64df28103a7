#pragma once
// A workbook's XML read as a stream of tokens by a scanner of its bytes, in one pass: names,
// texts and attribute values are UTF-8 views of the bytes read, valid until the next token, so a
// sheet of a few hundred thousand rows is read without a string made for each. The input (an
// entry of the ZIP, inflated beneath) is read on a thread of its own, a few blocks ahead of the
// scanner, which runs on the caller's thread. (Through QXmlStreamReader, which makes a QString of
// everything, half of an import's time went there; through libxml2's SAX parser, fed by a pass
// that bounded the texts and handing its tokens across a thread, two thirds.)
//
// What it takes is XML 1.0 in UTF-8, as every spreadsheet writes its parts: well-formed, its
// elements nested at most MaxDepth deep, no tag longer than TagRoom. Anything else fails the
// reading, a part in another encoding among it. A document's own entities are never read nor
// expanded (a reference to one is one to an entity the scanner does not know, which fails), and
// nothing outside the document is ever loaded: only XML's own entities (&amp;) and character
// references are taken. Namespaces are not resolved: a name is given without its prefix, and an
// attribute with a prefix is one in a namespace. An empty element gives its start and its end,
// as Qt's reader does; a document's comments, its processing instructions and its DOCTYPE give
// nothing.
//
// A run of character data (its references, CDATA sections and line ends taken as XML takes them)
// is one Characters token, held up to TextRun bytes: past that, its bytes are only counted, and a
// Comment token follows whose text is that count ("268435456"), so a cell of gigabytes, which
// compresses to almost nothing, takes no more room than a short one, and its reader still learns
// its length where it belongs.
#include "format/parallel.h"

#include <QIODevice>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How far an XmlStream's reading has come in the device beneath its own (a ZIP file beneath its
// entry): set by the thread that reads, after every read, for a progress shown from another.
struct XmlReadProgress {
    QIODevice* beneath = nullptr;
    std::atomic<qint64>* at = nullptr;
};

class XmlStream {
public:
    enum Token { None, StartElement, EndElement, Characters, Comment, EndDocument, Invalid };

    // The bytes of a run of text held; four times the longest cell, in case it is all escapes.
    static constexpr size_t TextRun = 4 * 1024;
    // A tag (its attributes), a DOCTYPE or a processing instruction longer than this is no
    // spreadsheet's.
    static constexpr size_t TagRoom = size_t{64} << 10;
    // As deep as libxml2 lets a document nest by default.
    static constexpr size_t MaxDepth = 256;

    using Progress = XmlReadProgress;
    static constexpr qint64 Block = qint64{64} << 10;

    // Reads from in, from where it stands, once the first token is asked for, block bytes a read
    // (smaller ones for the tests, so that tokens fall across the ends of what was read).
    explicit XmlStream(QIODevice& in, qint64 block = Block, Progress progress = {});
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    Token readNext();
    Token tokenType() const { return m_token; }
    // The reading failed: the document is not well-formed, or the device failed.
    bool hasError() const { return m_token == Invalid; }
    bool atEnd() const { return m_token == EndDocument || m_token == Invalid; }

    // The local name of the element that starts or ends here (no prefix).
    std::string_view name() const { return m_name; }
    // (Of a literal: the compiler then compares its few bytes in place.)
    template <size_t N> bool is(const char (&local)[N]) const {
        return m_name.size() == N - 1 && std::memcmp(m_name.data(), local, N - 1) == 0;
    }
    // The text of Characters, or of a Comment: the count of a run's bytes let go of.
    std::string_view text() const { return m_text; }
    // Whether the text of Characters may hold an underscore (it holds none when false).
    bool textMayHoldUnderscore() const { return m_token != Characters || m_underscore; }
    // The value of the current element's attribute with that local name, whatever its prefix;
    // nothing when it has none. namespaced: only an attribute with a prefix ("r:id").
    template <size_t N>
    std::optional<std::string_view> attribute(const char (&local)[N],
                                              bool namespaced = false) const {
        for (const Attribute& a : m_attributes)
            if (a.local.size() == N - 1 && std::memcmp(a.local.data(), local, N - 1) == 0 &&
                (!namespaced || a.local.size() != a.qualified.size()))
                return a.value;
        return std::nullopt;
    }
    std::optional<std::string_view> attribute(std::string_view local,
                                              bool namespaced = false) const;
    // Reads on past the end of the element that starts here.
    void skipCurrentElement();
    // Once the document has been read to its end or failed: the input's thread has let go of the
    // device (the caller may then look at it, and at what lies beneath it).
    void finishInput();

private:
    struct Attribute {
        static constexpr size_t AsItStands = size_t(-1);
        std::string_view qualified, local, value;
        // A value with references or blanks taken lies in m_values, viewed once the tag is read.
        size_t takenAt = AsItStands, takenSize = 0;
    };

    Token fail();
    Token endOfInput();
    // At least n bytes from m_at, unless the input ends first (false). The bytes before m_at may
    // be let go of: m_at may become 0, and every view into m_bytes is then gone.
    bool ensure(size_t n) { return m_bytes.size() - m_at >= n || readOn(n); }
    bool readOn(size_t n);
    bool readBlock(std::string& block); // the next block of input; false at its end
    void inflate();                     // the input's thread
    void told();                        // after a read, on the thread that read

    Token markup();
    Token startTag();
    Token endTag();
    Token characters();
    bool skipPast(std::string_view end);
    bool declaration();
    bool doctype();
    // Adds bytes of the run of text, held up to TextRun and counted beyond.
    void keep(const char* bytes, size_t size);
    bool cdata();

    QIODevice& m_in;
    const qint64 m_blockSize;
    const Progress m_progress;
    // The bytes read and not yet let go of; m_at is where the scanner stands.
    std::string m_bytes;
    size_t m_at = 0;
    bool m_inputEnded = false;
    bool m_started = false, m_sawRoot = false, m_rootEnded = false, m_declarationAllowed = true;
    // The qualified names of the elements open, one after another, and where each begins (and
    // its local name within it).
    struct OpenName {
        uint32_t at, local;
    };
    std::string m_open;
    std::array<OpenName, MaxDepth> m_openNames;
    size_t m_depth = 0;
    std::vector<Attribute> m_attributes;
    std::string m_values; // attribute values with references or line ends taken
    std::string m_run;    // a run of text that was not one piece of the input
    uint64_t m_dropped = 0;
    bool m_underscore = false; // the run of text has one
    std::string m_count;
    Token m_pending = None; // the end of an empty element, or a run's count, still to give
    Token m_token = None;
    std::string_view m_name, m_text;

    // The input read (and inflated, beneath) on a thread of its own, a block at a time, while the
    // scanner takes the blocks before.
    std::unique_ptr<SecondThread> m_inputThread;
    std::mutex m_inputMutex;
    std::condition_variable m_inputReady, m_inputRoom;
    std::deque<std::string> m_input;
    std::vector<std::string> m_inputSpare;
    bool m_threadEnded = false, m_inputError = false, m_inputStop = false;
    bool m_inputDirect = false; // no thread could be started: the scanner reads the device itself
    std::string m_block;        // the scanner's: the block taken last
};

// A number as Qt reads one from a text (blanks around it allowed); ok says whether it was one.
qint64 toInteger(std::string_view text, bool* ok);
quint64 toUnsigned(std::string_view text, bool* ok);
double toReal(std::string_view text, bool* ok);
