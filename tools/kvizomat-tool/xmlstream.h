#pragma once
// A workbook's XML read as a stream of tokens, with libxml2's streaming reader beneath: the
// element and attribute names and the texts come as UTF-8 views of the parser's own buffers, so a
// sheet of a few hundred thousand rows is read without a string made for every name, attribute
// and text (through QXmlStreamReader, which makes a QString of each, that was half of an import's
// time). The network is never used, entities are not expanded and no DTD is loaded: a document's
// own entities and external ones stay unread. An empty element gives its end as well, as a
// reader of Qt's does, so that the loops above it see every element end.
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
    // The text of Characters (entities resolved) or of a Comment.
    std::string_view text() const { return m_text; }
    // The value of the current element's attribute with that local name, whatever its prefix;
    // nothing when it has none. namespaced: only an attribute with a namespace ("r:id").
    std::optional<std::string_view> attribute(const char* local, bool namespaced = false);
    // Reads on past the end of the element that starts here.
    void skipCurrentElement();

private:
    bool start();
    void loadAttributes();

    struct Attribute {
        std::string_view name;
        size_t at, size;
        bool namespaced;
    };
    QIODevice& m_in;
    void* m_reader = nullptr; // xmlTextReaderPtr
    Token m_token = None;
    bool m_endPending = false; // an empty element: its end comes next
    std::string_view m_name, m_text;
    bool m_attributesLoaded = false;
    std::vector<Attribute> m_attributes;
    std::string m_values;
};

// A number as Qt reads one from a text (blanks around it allowed); ok says whether it was one.
qint64 toInteger(std::string_view text, bool* ok);
quint64 toUnsigned(std::string_view text, bool* ok);
double toReal(std::string_view text, bool* ok);
