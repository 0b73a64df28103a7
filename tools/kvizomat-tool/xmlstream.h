#pragma once
// A workbook's XML read as a stream of tokens, with libxml2's SAX parser beneath: it is fed the
// document a piece at a time, and the tokens of each piece are handed out one by one, names as
// the parser's own interned strings and texts and attribute values as UTF-8 views of one buffer
// that is used again for the next piece, so a sheet of a few hundred thousand rows is read without
// a string made for every name, attribute and text (through QXmlStreamReader, which makes a QString
// of each, that was half of an import's time; libxml2's xmlTextReader, which builds a node of the
// tree for each, took two thirds of what is left). The network is never used, and a document's
// entities, its own or external, are neither read nor expanded: only XML's own (&amp;) and
// character references are. An empty element gives its start and its end, as Qt's reader does.
#include <QIODevice>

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

    // What the parser calls (xmlstream.cpp); not for the reading loops.
    struct Parsed {
        Token token;
        const char* name;
        size_t at, size;         // the text, in m_bytes
        size_t attributes, span; // the attributes, in m_attributes
    };
    struct Attribute {
        const char* name;
        size_t at, size;
        bool namespaced;
    };
    void push(Token token, const char* name, std::string_view text);
    void pushStart(const char* name, int count, const unsigned char** attributes);

private:
    bool feed();

    QIODevice& m_in;
    void* m_parser = nullptr; // xmlParserCtxtPtr
    bool m_ended = false, m_failed = false;
    std::vector<Parsed> m_parsed; // of the piece being handed out
    size_t m_next = 0;
    std::vector<Attribute> m_attributes;
    std::string m_bytes;
    std::vector<char> m_piece;
    Token m_token = None;
    const Parsed* m_current = nullptr;
    std::string_view m_name, m_text;
};

// A number as Qt reads one from a text (blanks around it allowed); ok says whether it was one.
qint64 toInteger(std::string_view text, bool* ok);
quint64 toUnsigned(std::string_view text, bool* ok);
double toReal(std::string_view text, bool* ok);
