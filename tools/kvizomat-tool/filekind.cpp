// What a file holds, from its first bytes: the database's header, a ZIP's signature (and a
// workbook's parts in it), a byte order mark of UTF-16, or the share of bytes no text has.
#include "filekind.h"

#include "workbook.h"

#include "format/questionfile.h"

#include <QBuffer>
#include <QFile>

#include <cstring>

ContentKind contentKind(const char* head, size_t size) {
    if (size == 0)
        return ContentKind::Empty;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head);
    if (questionfile::hasHeader(bytes, size))
        return ContentKind::Database;
    if (size >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return ContentKind::Utf16Text;
    if (size >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0)
        return ContentKind::Zip;
    // Text may hold a stray NUL or control character (the import names each with its place); a
    // file whose first bytes are one in a hundred NULs, or one in ten other control bytes, is
    // not text. Tab, line feed, carriage return and form feed are text.
    const size_t seen = std::min(size, ContentHeadBytes);
    size_t nuls = 0, controls = 0;
    for (size_t i = 0; i < seen; ++i) {
        const unsigned char c = bytes[i];
        if (c == 0)
            ++nuls;
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B)
            ++controls;
    }
    if (nuls * 100 > seen || controls * 10 > seen)
        return ContentKind::Binary;
    return ContentKind::Text;
}

ContentKind contentKindOf(const QString& path) {
    if (path == QLatin1String("-"))
        return ContentKind::Text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ContentKind::Text;
    const QByteArray head = file.read(ContentHeadBytes);
    const ContentKind kind = contentKind(head.constData(), static_cast<size_t>(head.size()));
    if (kind != ContentKind::Zip)
        return kind;
    file.seek(0);
    return workbookKind(file) ? ContentKind::Workbook : ContentKind::Zip;
}
