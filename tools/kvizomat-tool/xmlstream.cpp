// The workbook reader's XML tokens over libxml2's xmlTextReader (see xmlstream.h).
#include "xmlstream.h"

#include <QByteArray>

#include <libxml/xmlreader.h>

#include <climits>

namespace {

int readDevice(void* context, char* buffer, int len) {
    auto* in = static_cast<QIODevice*>(context);
    const qint64 n = in->read(buffer, len);
    return n < 0 ? -1 : static_cast<int>(n);
}

int closeNothing(void*) {
    return 0;
}

// libxml2 reports its errors here rather than on the standard error: the reading's own failure
// says the part is damaged.
void quiet(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

} // namespace

XmlStream::XmlStream(QIODevice& in) : m_in(in) {}

bool XmlStream::start() {
    // The reader takes its first bytes as it is made: the device is opened by then.
    xmlTextReaderPtr r = xmlReaderForIO(readDevice, closeNothing, &m_in, nullptr, nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (r)
        xmlTextReaderSetErrorHandler(r, quiet, nullptr);
    m_reader = r;
    return r != nullptr;
}

XmlStream::~XmlStream() {
    if (m_reader)
        xmlFreeTextReader(static_cast<xmlTextReaderPtr>(m_reader));
}

XmlStream::Token XmlStream::readNext() {
    if (m_token == Invalid || m_token == EndDocument)
        return m_token;
    if (!m_reader && !start())
        return m_token = Invalid;
    m_attributesLoaded = false;
    m_text = {};
    if (m_endPending) {
        m_endPending = false;
        return m_token = EndElement; // the name stays the element's
    }
    auto* r = static_cast<xmlTextReaderPtr>(m_reader);
    for (;;) {
        const int got = xmlTextReaderRead(r);
        if (got < 0)
            return m_token = Invalid;
        if (got == 0)
            return m_token = EndDocument;
        switch (xmlTextReaderNodeType(r)) {
        case XML_READER_TYPE_ELEMENT:
            m_name = view(xmlTextReaderConstLocalName(r));
            m_endPending = xmlTextReaderIsEmptyElement(r) == 1;
            return m_token = StartElement;
        case XML_READER_TYPE_END_ELEMENT:
            m_name = view(xmlTextReaderConstLocalName(r));
            return m_token = EndElement;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            m_name = {};
            m_text = view(xmlTextReaderConstValue(r));
            return m_token = Characters;
        case XML_READER_TYPE_COMMENT:
            m_name = {};
            m_text = view(xmlTextReaderConstValue(r));
            return m_token = Comment;
        default:
            continue; // the declaration, a DTD, a processing instruction, an entity's reference
        }
    }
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

void XmlStream::loadAttributes() {
    m_attributesLoaded = true;
    m_attributes.clear();
    m_values.clear();
    if (m_token != StartElement)
        return;
    auto* r = static_cast<xmlTextReaderPtr>(m_reader);
    if (xmlTextReaderMoveToFirstAttribute(r) != 1)
        return;
    do {
        // The value is copied at once: libxml2 may build it in a buffer the next one reuses.
        const std::string_view value = view(xmlTextReaderConstValue(r));
        const std::string_view uri = view(xmlTextReaderConstNamespaceUri(r));
        m_attributes.push_back(
            {view(xmlTextReaderConstLocalName(r)), m_values.size(), value.size(), !uri.empty()});
        m_values.append(value);
    } while (xmlTextReaderMoveToNextAttribute(r) == 1);
    xmlTextReaderMoveToElement(r);
}

std::optional<std::string_view> XmlStream::attribute(const char* local, bool namespaced) {
    if (m_token != StartElement)
        return std::nullopt;
    if (!m_attributesLoaded)
        loadAttributes();
    for (const Attribute& a : m_attributes)
        if (a.name == local && (!namespaced || a.namespaced))
            return std::string_view(m_values).substr(a.at, a.size);
    return std::nullopt;
}

namespace {
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

qint64 toInteger(std::string_view text, bool* ok) {
    return bytes(text).toLongLong(ok);
}
quint64 toUnsigned(std::string_view text, bool* ok) {
    return bytes(text).toULongLong(ok);
}
double toReal(std::string_view text, bool* ok) {
    return bytes(text).toDouble(ok);
}
