// libFuzzer entry for the scanner of a workbook's XML (tools/kvizomat-tool/xmlstream): every input
// is read to its end or its failure, its first byte choosing how many bytes a read gives, so that
// tokens fall across the ends of what was read. A breach of what the reader relies on aborts: a
// text longer than the bound, a text that is not UTF-8, an end that is not of the element open,
// the end of the document with an element open, or a read that never ends.
#include "tools/kvizomat-tool/xmlstream.h"

#include <QBuffer>
#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "xml fault: %s\n", what);
    std::abort();
}

bool isUtf8(std::string_view text) {
    // A byte order mark within a text is a character like any other.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError() && decoded.toUtf8().size() == qsizetype(text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qint64 block = 1 + data[0] % 64;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    XmlStream xml(in, block);
    std::vector<std::string> open;
    // Every token takes at least a byte, but for an empty element's end and a run's count.
    for (size_t guard = 0; guard < 3 * size + 8; ++guard) {
        switch (xml.readNext()) {
        case XmlStream::StartElement:
            open.emplace_back(xml.name());
            break;
        case XmlStream::EndElement:
            if (open.empty() || open.back() != xml.name())
                fault("an end of another element");
            open.pop_back();
            break;
        case XmlStream::Characters:
            if (xml.text().empty() || xml.text().size() > XmlStream::TextRun || !isUtf8(xml.text()))
                fault("a text out of bounds or not UTF-8");
            break;
        case XmlStream::Comment:
            break;
        case XmlStream::EndDocument:
            if (!open.empty())
                fault("the end with an element open");
            return 0;
        case XmlStream::Invalid:
            return 0;
        default:
            fault("a token of no kind");
        }
    }
    fault("a read that never ends");
}
