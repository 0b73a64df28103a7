#pragma once
// A workbook's XML read as a stream of tokens, with libxml2's SAX parser beneath, on a thread of
// its own: it parses the document while the tokens already parsed are taken on the calling thread,
// a batch at a time, names as the parser's own interned strings and texts and attribute values as
// UTF-8 views of the batch's one buffer, used again for a later batch. So a sheet of a few hundred
// thousand rows is read without a string made for every name, attribute and text (through
// QXmlStreamReader, which makes a QString of each, that was half of an import's time; libxml2's
// xmlTextReader, which builds a node of the tree for each, took a third more than this parser fed a
// piece at a time; the thread takes some 5-15% off that). The input itself (the entry inflated and
// its runs of text bounded, beneath) is read on a third thread, a few blocks ahead of the parser,
// which took a third off a workbook's import. The network is never used, and a document's entities,
// its own or external, are neither read nor expanded: only XML's own (&amp;) and character
// references are. An empty element gives its start and its end, as Qt's reader does.
#include "format/parallel.h"

#include <QIODevice>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XmlStream {
public:
    enum Token { None, StartElement, EndElement, Characters, Comment, EndDocument, Invalid };

    // Reads from in, from where it stands, once the first token is asked for.
    explicit XmlStream(QIODevice& in);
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
    bool is(const char* local) const { return m_name == local; }
    // The text of Characters (references resolved) or of a Comment.
    std::string_view text() const { return m_text; }
    // The value of the current element's attribute with that local name, whatever its prefix;
    // nothing when it has none. namespaced: only an attribute with a namespace ("r:id").
    std::optional<std::string_view> attribute(const char* local, bool namespaced = false) const;
    // Reads on past the end of the element that starts here.
    void skipCurrentElement();
    // Once the document has been read to its end or failed: the input's thread has let go of the
    // device (the caller may then look at it, and at what lies beneath it).
    void finishInput();

    // What the parser calls (xmlstream.cpp), on its thread; not for the reading loops.
    void push(Token token, const char* name, std::string_view text);
    void pushStart(const char* name, int count, const unsigned char** attributes);
    int readInput(char* buffer, int size);

private:
    struct Parsed {
        Token token;
        const char* name;
        size_t at, size;         // the text, in bytes
        size_t attributes, span; // the attributes
    };
    struct Attribute {
        const char* name;
        size_t at, size;
        bool namespaced;
    };
    struct Batch {
        std::vector<Parsed> parsed;
        std::vector<Attribute> attributes;
        std::string bytes;
        void clear() {
            parsed.clear();
            attributes.clear();
            bytes.clear();
        }
    };
    void parse();    // the parser's thread
    void handOver(); // of the batch filled, to the queue
    void inflate();  // the input's thread

    QIODevice& m_in;
    void* m_parser = nullptr; // xmlParserCtxtPtr, freed once the thread has ended
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_spare;
    bool m_finished = false, m_failed = false, m_stop = false;
    bool m_inputFailed = false; // the parser's thread only
    // The input read (and inflated, beneath) on a thread of its own, a block at a time, while the
    // parser parses the blocks before: reading took some 40% of the parser's thread.
    std::unique_ptr<SecondThread> m_inputThread;
    std::mutex m_inputMutex;
    std::condition_variable m_inputReady, m_inputRoom;
    std::deque<std::string> m_input;
    std::vector<std::string> m_inputSpare;
    bool m_inputEnded = false, m_inputError = false, m_inputStop = false;
    bool m_inputDirect = false; // no thread could be started: the parser reads the device itself
    std::string m_inputBlock;   // the parser's thread only: the block being parsed
    size_t m_inputAt = 0;
    Batch m_filling; // the parser's thread only
    // The calling thread's.
    Batch m_current;
    size_t m_next = 0;
    bool m_started = false;
    Token m_token = None;
    const Parsed* m_at = nullptr;
    std::string_view m_name, m_text;
};

// A number as Qt reads one from a text (blanks around it allowed); ok says whether it was one.
qint64 toInteger(std::string_view text, bool* ok);
quint64 toUnsigned(std::string_view text, bool* ok);
double toReal(std::string_view text, bool* ok);
