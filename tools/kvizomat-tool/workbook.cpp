#include "workbook.h"

#include "csvio.h"
#include "inorder.h"
#include "xmlstream.h"

#include "core/validation.h"
#include "format/cp1250.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

const char* const OdsMime = "application/vnd.oasis.opendocument.spreadsheet";
const char* const CantRead = "radna sveska se ne moze procitati: ";

// What a spreadsheet holds at most; more is a damaged or hostile file, not a table of questions.
constexpr size_t MaxColumns = 16384;
constexpr qint64 MaxRows = 1048576;
// A text:s of a million spaces is not a question's text either.
constexpr int MaxSpaceRun = 32767;

} // namespace

std::optional<WorkbookKind> workbookKindForName(const QString& path) {
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return WorkbookKind::Xlsx;
    if (path.endsWith(QLatin1String(".ods"), Qt::CaseInsensitive))
        return WorkbookKind::Ods;
    return std::nullopt;
}

namespace {

// The ZIP on a device, opened for reading; the device stays open and goes back to where it was.
class ZipReader {
public:
    explicit ZipReader(QIODevice& in, std::atomic<qint64>* read = nullptr)
        : m_in(in), m_read(read), m_start(in.pos()), m_zip(&in) {
        m_zip.setAutoClose(false);
        char magic[4] = {};
        // Anything that does not begin as a ZIP is not handed to the unzipper at all.
        m_open = in.peek(magic, 4) == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0 &&
                 m_zip.open(QuaZip::mdUnzip);
    }
    ~ZipReader() {
        if (m_open)
            m_zip.close();
        m_in.seek(m_start);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return m_open; }
    bool has(const QString& name) { return m_open && m_zip.setCurrentFile(name); }
    QuaZip& zip() { return m_zip; }
    // For an entry's reader: the device beneath and where to say how far it has been read.
    XmlStream::Progress progress() { return {&m_in, m_read}; }

    // The whole of a small entry, or nothing when it is missing or cannot be read.
    std::optional<QByteArray> small(const QString& name, qint64 limit) {
        if (!has(name))
            return std::nullopt;
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = f.read(limit);
        if (f.getZipError() != UNZ_OK)
            return std::nullopt;
        return bytes;
    }

private:
    QIODevice& m_in;
    std::atomic<qint64>* m_read;
    qint64 m_start;
    QuaZip m_zip;
    bool m_open = false;
};

std::optional<WorkbookKind> kindOf(ZipReader& zip) {
    if (!zip.isOpen())
        return std::nullopt;
    if (const auto mime = zip.small(QStringLiteral("mimetype"), 100))
        if (mime->trimmed() == OdsMime)
            return WorkbookKind::Ods;
    if (zip.has(QStringLiteral("[Content_Types].xml")) &&
        zip.has(QStringLiteral("xl/workbook.xml")))
        return WorkbookKind::Xlsx;
    return std::nullopt;
}

} // namespace

std::optional<WorkbookKind> workbookKind(QIODevice& in) {
    ZipReader zip(in);
    return kindOf(zip);
}

// ---------------------------------------------------------------------------------------------
// Writing.

namespace {

// How each byte of a text is written inside an element: its character in UTF-8, "<", ">" and
// "&" as entities, and a control character, which XML cannot hold at all, as "_xHHHH_", the form
// Office Open XML gives it (and the reader below takes back in both kinds of workbook).
struct Form {
    char bytes[8];
    unsigned char size;
};

std::array<Form, 256> makeForms() {
    std::array<Form, 256> forms{};
    for (int b = 0; b < 256; ++b) {
        Form& f = forms[static_cast<size_t>(b)];
        std::string s;
        if (b < 0x20 && b != '\t' && b != '\n') {
            static const char hex[] = "0123456789ABCDEF";
            s = std::string("_x00") + hex[b >> 4] + hex[b & 15] + "_";
        } else if (b == '<') {
            s = "&lt;";
        } else if (b == '>') {
            s = "&gt;";
        } else if (b == '&') {
            s = "&amp;";
        } else {
            const char c = static_cast<char>(b);
            appendUtf8(s, std::string_view(&c, 1));
        }
        std::memcpy(f.bytes, s.data(), s.size());
        f.size = static_cast<unsigned char>(s.size());
    }
    return forms;
}

const std::array<Form, 256>& forms() {
    static const std::array<Form, 256> table = makeForms();
    return table;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char16_t unit(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}
char16_t unit(const QString& text, size_t i) {
    return text[static_cast<qsizetype>(i)].unicode();
}

// The character a "_xHHHH_" at text[i] stands for, or -1 when there is none there.
template <typename Text> int escapedAt(const Text& text, size_t i) {
    if (i + 7 > static_cast<size_t>(text.size()) || unit(text, i) != u'_' ||
        unit(text, i + 1) != u'x' || unit(text, i + 6) != u'_')
        return -1;
    int code = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const char16_t u = unit(text, k);
        const int h = u < 128 ? hexValue(static_cast<char>(u)) : -1;
        if (h < 0)
            return -1;
        code = code * 16 + h;
    }
    return code;
}

// Which "_xHHHH_" a reader takes for an escaped character. A spreadsheet reading .xlsx takes every
// one; in .ods the form is this program's own, for the control characters alone (DEL among them,
// which Gnumeric drops from a cell) and for "_" itself, to write such a text literally, so that a
// writer's own "_x0041_" in a sheet stays.
bool isEscape(int code, WorkbookKind kind) {
    return code >= 0 && (kind == WorkbookKind::Xlsx || code < 0x20 || code == 0x7F || code == 0x5F);
}

char* put(char* out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// The most a byte of a text takes written out ("<text:line-break/>"), and slack for the eight
// bytes every Form copies.
constexpr size_t MaxFormBytes = 18;
constexpr size_t TextRoom = (MaxTextBytes + 1) * MaxFormBytes + 8;

char* putXlsxText(char* out, std::string_view t) {
    const auto& f = forms();
    for (size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (b == '_' && isEscape(escapedAt(t, i), WorkbookKind::Xlsx)) {
            out = put(out, "_x005F_");
            continue;
        }
        // XML may hold DEL as it stands, but Gnumeric drops it from a cell: escaped, it stays.
        if (b == 0x7F) {
            out = put(out, "_x007F_");
            continue;
        }
        std::memcpy(out, f[b].bytes, 8);
        out += f[b].size;
    }
    return out;
}

// OpenDocument folds blanks: a blank at either end or after another is an element of its own, as
// is a line break. A tab is written escaped as the control characters are: a spreadsheet reading
// the tab's own element into a cell drops it.
char* putOdsText(char* out, std::string_view t) {
    const auto& f = forms();
    for (size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (b == ' ' && (i == 0 || i + 1 == t.size() || t[i - 1] == ' ' || t[i - 1] == '\n')) {
            out = put(out, "<text:s/>");
        } else if (b == '\t') {
            out = put(out, "_x0009_");
        } else if (b == 0x7F) {
            out = put(out, "_x007F_");
        } else if (b == '\n') {
            out = put(out, "<text:line-break/>");
        } else if (b == '_' && isEscape(escapedAt(t, i), WorkbookKind::Ods)) {
            out = put(out, "_x005F_");
        } else {
            std::memcpy(out, f[b].bytes, 8);
            out += f[b].size;
        }
    }
    return out;
}

// A spreadsheet reading .xlsx drops blanks at a text's ends unless told to keep them.
bool needsPreserve(std::string_view t) {
    if (t.empty())
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    if (blank(t.front()) || blank(t.back()))
        return true;
    for (size_t i = 1; i < t.size(); ++i)
        if (blank(t[i]) && blank(t[i - 1]))
            return true;
    return false;
}

constexpr size_t Columns = CsvColumns.size();
static_assert(Columns <= 26, "a cell's reference is written with one letter");
constexpr size_t RowRoom = 64 + Columns * (96 + TextRoom);

// A row of ten cells: the level's digit (or the header's names) and the nine texts, in
// Windows-1250. An empty text is an empty cell.
using RowTexts = std::array<std::string_view, Columns>;

// A row number in decimal, as a reference writes it.
char* putNumber(char* out, size_t n) {
    char digits[20];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0)
        *out++ = digits[--k];
    return out;
}

// Every row and every cell with its reference ("r"), as Excel writes them: a reader may place a
// cell by its reference alone, and Gnumeric does (without them it opens an empty sheet). An empty
// text is no cell at all, as in Excel's own files.
char* putXlsxRow(char* out, const RowTexts& cells, bool header, size_t row) {
    out = put(out, "<row r=\"");
    out = putNumber(out, row);
    out = put(out, "\">");
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::string_view t = cells[c];
        if (t.empty())
            continue;
        out = put(out, "<c r=\"");
        *out++ = static_cast<char>('A' + c); // ten columns: A to J
        out = putNumber(out, row);
        out = put(out, header ? "\" s=\"1\" t=\"inlineStr\"><is>" : "\" t=\"inlineStr\"><is>");
        out = put(out, needsPreserve(t) ? "<t xml:space=\"preserve\">" : "<t>");
        out = putXlsxText(out, t);
        out = put(out, "</t></is></c>");
    }
    return put(out, "</row>");
}

char* putOdsRow(char* out, const RowTexts& cells, bool header, size_t) {
    out = put(out, "<table:table-row>");
    for (std::string_view t : cells) {
        if (t.empty()) {
            out = put(out, "<table:table-cell/>");
            continue;
        }
        out = put(out, header ? "<table:table-cell table:style-name=\"ce2\" "
                                "office:value-type=\"string\"><text:p>"
                              : "<table:table-cell office:value-type=\"string\"><text:p>");
        out = putOdsText(out, t);
        out = put(out, "</text:p></table:table-cell>");
    }
    return put(out, "</table:table-row>");
}

// The questions to write, in order: the levels asked for, one after the other.
struct Selection {
    Database& db;
    size_t first[LevelCount + 2] = {};

    Selection(Database& d, int level) : db(d) {
        for (int l = 1; l <= LevelCount; ++l)
            first[l + 1] =
                first[l] + (level == 0 || l == level ? static_cast<size_t>(db.count(l)) : 0);
    }
    size_t rows() const { return first[LevelCount + 1]; }
    int levelOf(size_t i) const {
        int l = 1;
        while (i >= first[l + 1])
            ++l;
        return l;
    }
    const Question& question(size_t i, int level) const {
        return *db.list(level).at(static_cast<int>(i - first[level]));
    }
};

const char* const Digits[LevelCount + 1] = {"0", "1", "2", "3", "4"};

RowTexts rowTexts(const Selection& s, size_t i) {
    const int level = s.levelOf(i);
    const Question& q = s.question(i, level);
    RowTexts t;
    t[0] = Digits[level];
    for (int f = 0; f < Question::FieldCount; ++f)
        t[static_cast<size_t>(f) + 1] = q.field(f);
    return t;
}

RowTexts headerTexts() {
    RowTexts t;
    std::copy(CsvColumns.begin(), CsvColumns.end(), t.begin());
    return t;
}

// Each column as wide as its longest text (in characters: a byte of Windows-1250 is one), within
// bounds that keep a sheet of 254-character questions readable on a screen.
std::array<int, Columns> columnWidths(const Selection& s) {
    std::array<size_t, Columns> longest{};
    for (size_t c = 0; c < Columns; ++c)
        longest[c] = CsvColumns[c].size();
    for (int l = 1; l <= LevelCount; ++l) {
        if (s.first[l + 1] == s.first[l])
            continue;
        for (int i = 0; i < s.db.count(l); ++i) {
            const Question& q = *s.db.list(l).at(i);
            for (int f = 0; f < Question::FieldCount; ++f)
                longest[static_cast<size_t>(f) + 1] =
                    std::max(longest[static_cast<size_t>(f) + 1], q.field(f).size());
        }
    }
    std::array<int, Columns> widths{};
    for (size_t c = 0; c < Columns; ++c)
        widths[c] = static_cast<int>(std::clamp<size_t>(longest[c] + 2, 6, 80));
    return widths;
}

std::string sheetName(int level) {
    return level == 0 ? std::string("pitanja") : std::string("nivo ") + levelName(level);
}

std::string xlsxSheetStart(const std::array<int, Columns>& widths) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
        "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
        "state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"A2\" "
        "sqref=\"A2\"/></sheetView></sheetViews><cols>";
    for (size_t c = 0; c < Columns; ++c)
        s += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) +
             "\" width=\"" + std::to_string(widths[c]) + "\" customWidth=\"1\"/>";
    return s + "</cols><sheetData>";
}

std::string odsContentStart(const std::array<int, Columns>& widths, const std::string& name) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "office:version=\"1.2\"><office:automatic-styles>"
        // Every cell formatted as text, so that what a writer types into it stays text too.
        "<number:text-style style:name=\"N100\"><number:text-content/></number:text-style>";
    for (size_t c = 0; c < Columns; ++c) {
        char cm[32];
        std::snprintf(cm, sizeof cm, "%.2fcm", widths[c] * 0.21);
        s += "<style:style style:name=\"co" + std::to_string(c + 1) +
             "\" style:family=\"table-column\"><style:table-column-properties "
             "fo:break-before=\"auto\" style:column-width=\"" +
             cm + "\"/></style:style>";
    }
    s += "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
         "style:data-style-name=\"N100\"/>"
         "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
         "style:data-style-name=\"N100\"><style:text-properties fo:font-weight=\"bold\" "
         "style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"/></style:style>"
         "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"" +
         name + "\">";
    for (size_t c = 0; c < Columns; ++c)
        s += "<table:table-column table:style-name=\"co" + std::to_string(c + 1) +
             "\" table:default-cell-style-name=\"ce1\"/>";
    return s;
}

// Rows made and compressed at a time, on two threads (about half a megabyte of XML).
constexpr size_t RowsPerPiece = 1024;

// The sheet's XML is compressed with ISA-L's deflate rather than zlib's, a piece at a time on the
// threads that make the rows. The sheet is almost all of a workbook (some 120 MB of XML for a full
// database), and compressing it was two thirds of the export with zlib at its fastest level: 750 ms
// of processor time for the full database's sheet against 100 ms with ISA-L's level 1, whose file
// also comes out a little smaller (34.8 MB against 35.2 MB). Each piece is deflated on its own and
// ends on a byte with an empty block (a sync flush), the last one with the stream's end, so the
// pieces follow one another as one ordinary deflate stream, the same bytes whichever thread made
// which piece; starting each piece without the one before it costs 0.15 % of the file. Compressed
// by the one thread that writes, the full database's export took 0.18 s against the CSV export's
// 0.08 s (whole processes, medians of 15, a busy machine); on the two threads that make the rows,
// 0.15 s (zlib: 0.84 s).
class PieceDeflater {
public:
    PieceDeflater()
        : m_stream(std::make_unique<isal_zstream>()),
          m_levelBuffer(std::make_unique_for_overwrite<uint8_t[]>(ISAL_DEF_LVL1_DEFAULT)) {
        isal_deflate_init(m_stream.get());
        m_stream->level = 1;
        m_stream->level_buf = m_levelBuffer.get();
        m_stream->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        m_stream->gzip_flag = IGZIP_DEFLATE;
    }

    // The one of the calling thread.
    static PieceDeflater& here() {
        thread_local const std::unique_ptr<PieceDeflater> deflater =
            std::make_unique<PieceDeflater>();
        return *deflater;
    }

    // Puts the deflated form of bytes in their place: blocks ending on a byte, or, when last, the
    // end of the stream. False only when the library refuses its settings.
    bool deflate(PieceBuffer& bytes, bool last) {
        isal_zstream& s = *m_stream;
        isal_deflate_reset(&s);
        s.flush = last ? NO_FLUSH : SYNC_FLUSH;
        s.end_of_stream = last ? 1 : 0;
        s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
        s.avail_in = static_cast<uint32_t>(bytes.size());
        m_out.clear();
        // Deflate can make a piece of bytes that do not compress a little longer than it was.
        size_t room = bytes.size() + bytes.size() / 16 + 1024;
        for (;;) {
            s.next_out = reinterpret_cast<uint8_t*>(m_out.room(room));
            s.avail_out = static_cast<uint32_t>(room);
            if (isal_deflate(&s) != COMP_OK)
                return false;
            m_out.commit(reinterpret_cast<const char*>(s.next_out));
            const bool done =
                last ? s.internal_state.state == ZSTATE_END : s.avail_in == 0 && s.avail_out > 0;
            if (done)
                break;
            room = 64 << 10;
        }
        bytes.swap(m_out);
        return true;
    }

private:
    std::unique_ptr<isal_zstream> m_stream;
    std::unique_ptr<uint8_t[]> m_levelBuffer;
    PieceBuffer m_out;
};

// The sheet's entry, written as deflated bytes. QuaZip wants the size and the checksum of such an
// entry when it opens it; minizip beneath it takes them when it closes it, so the entry is made
// there.
class RawEntry {
public:
    explicit RawEntry(QuaZip& zip)
        : m_zip(zip.getZipFile()), m_zip64(zip.isZip64Enabled()), m_osCode(zip.getOsCode()) {}
    ~RawEntry() {
        // An entry left open (the export failed and says so) is closed as it stands.
        if (m_open)
            zipCloseFileInZipRaw64(m_zip, 0, 0);
    }
    RawEntry(const RawEntry&) = delete;
    RawEntry& operator=(const RawEntry&) = delete;

    bool open(const QString& name) {
        // The date and attributes QuaZip gives its own entries, and text, as minizip marks the XML
        // it deflates itself.
        const QuaZipNewInfo info(name);
        const QDateTime& when = info.dateTime;
        zip_fileinfo z{};
        z.tmz_date.tm_year = static_cast<uInt>(when.date().year());
        z.tmz_date.tm_mon = static_cast<uInt>(when.date().month() - 1);
        z.tmz_date.tm_mday = static_cast<uInt>(when.date().day());
        z.tmz_date.tm_hour = static_cast<uInt>(when.time().hour());
        z.tmz_date.tm_min = static_cast<uInt>(when.time().minute());
        z.tmz_date.tm_sec = static_cast<uInt>(when.time().second());
        z.internal_fa = Z_TEXT;
        z.external_fa = info.externalAttr;
        constexpr uLong ZipVersion = 30; // made by ZIP 3.0, as QuaZip's entries say
        m_open = zipOpenNewFileInZip4_64(
                     m_zip, name.toUtf8().constData(), &z, nullptr, 0, nullptr, 0, nullptr,
                     Z_DEFLATED, Z_BEST_SPEED, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                     nullptr, 0, (uLong{m_osCode} << 8) | ZipVersion, 0, m_zip64 ? 1 : 0) == ZIP_OK;
        return m_open;
    }

    bool write(const char* bytes, size_t size) {
        return zipWriteInFileInZip(m_zip, bytes, static_cast<unsigned>(size)) == ZIP_OK;
    }

    // Ends the entry with the size and checksum of what was deflated into it.
    bool close(uint64_t size, uint32_t crc) {
        m_open = false;
        return zipCloseFileInZipRaw64(m_zip, size, crc) == ZIP_OK;
    }

private:
    zipFile m_zip;
    bool m_zip64;
    uint m_osCode;
    bool m_open = false;
};

// The sheet's XML made and compressed into its entry: the start and the header row (item 0), the
// rows, the end (after the last item).
bool writeSheet(QuaZip& zip, const QString& entry, const Selection& s, const std::string& start,
                std::string_view end, char* (*putRow)(char*, const RowTexts&, bool, size_t)) {
    RawEntry f(zip);
    if (!f.open(entry))
        return false;
    const size_t items = s.rows() + 1;
    const size_t pieces = (items + RowsPerPiece - 1) / RowsPerPiece;
    // Each piece's checksum and size, set by the thread that made it, combined in order.
    std::vector<uint32_t> crcs(pieces);
    std::vector<size_t> sizes(pieces);
    size_t written = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    const bool ok = writeInOrder(
        items, RowsPerPiece,
        [&](size_t i, PieceBuffer& into) {
            if (i == 0) {
                into.append(start);
                into.commit(putRow(into.room(RowRoom), headerTexts(), true, 1));
            } else {
                into.commit(putRow(into.room(RowRoom), rowTexts(s, i - 1), false, i + 1));
            }
        },
        [&](const char* bytes, size_t n) {
            crc = static_cast<uint32_t>(crc32_combine(crc, crcs[written], sizes[written]));
            size += sizes[written++];
            return f.write(bytes, n);
        },
        [&](size_t p, PieceBuffer& bytes) {
            const bool last = p + 1 == pieces;
            if (last)
                bytes.append(end);
            crcs[p] =
                crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            sizes[p] = bytes.size();
            return PieceDeflater::here().deflate(bytes, last);
        });
    return f.close(size, crc) && ok && written == pieces;
}

// A small part of the package, made with Qt's XML writer.
bool writePart(QuaZip& zip, const QString& name, const std::function<void(QXmlStreamWriter&)>& body,
               int method = Z_DEFLATED) {
    QByteArray bytes;
    if (name == QLatin1String("mimetype")) {
        bytes = OdsMime;
    } else {
        QXmlStreamWriter xml(&bytes);
        xml.writeStartDocument(QStringLiteral("1.0"), true);
        body(xml);
        xml.writeEndDocument();
    }
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, method,
                method == 0 ? 0 : Z_BEST_SPEED))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok && f.getZipError() == ZIP_OK;
}

const QString MainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString DocRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

void relationship(QXmlStreamWriter& xml, const char* id, const QString& type, const char* target) {
    xml.writeStartElement(QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), QLatin1String(id));
    xml.writeAttribute(QStringLiteral("Type"), DocRelNs + QLatin1Char('/') + type);
    xml.writeAttribute(QStringLiteral("Target"), QLatin1String(target));
    xml.writeEndElement();
}

void element(QXmlStreamWriter& xml, const char* name,
             std::initializer_list<std::pair<const char*, QString>> attributes) {
    xml.writeStartElement(QLatin1String(name));
    for (const auto& [n, v] : attributes)
        xml.writeAttribute(QLatin1String(n), v);
    xml.writeEndElement();
}

void xlsxContentTypes(QXmlStreamWriter& xml) {
    const QString type = QStringLiteral("application/vnd.openxmlformats-officedocument.");
    xml.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    xml.writeStartElement(QStringLiteral("Types"));
    element(xml, "Default",
            {{"Extension", "rels"},
             {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    element(xml, "Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    element(
        xml, "Override",
        {{"PartName", "/xl/workbook.xml"}, {"ContentType", type + "spreadsheetml.sheet.main+xml"}});
    element(xml, "Override",
            {{"PartName", "/xl/worksheets/sheet1.xml"},
             {"ContentType", type + "spreadsheetml.worksheet+xml"}});
    element(xml, "Override",
            {{"PartName", "/xl/styles.xml"}, {"ContentType", type + "spreadsheetml.styles+xml"}});
    xml.writeEndElement();
}

void xlsxPackageRelationships(QXmlStreamWriter& xml) {
    xml.writeDefaultNamespace(RelNs);
    xml.writeStartElement(QStringLiteral("Relationships"));
    relationship(xml, "rId1", QStringLiteral("officeDocument"), "xl/workbook.xml");
    xml.writeEndElement();
}

void xlsxWorkbookRelationships(QXmlStreamWriter& xml) {
    xml.writeDefaultNamespace(RelNs);
    xml.writeStartElement(QStringLiteral("Relationships"));
    relationship(xml, "rId1", QStringLiteral("worksheet"), "worksheets/sheet1.xml");
    relationship(xml, "rId2", QStringLiteral("styles"), "styles.xml");
    xml.writeEndElement();
}

void xlsxWorkbook(QXmlStreamWriter& xml, const QString& sheet) {
    xml.writeDefaultNamespace(MainNs);
    xml.writeNamespace(DocRelNs, QStringLiteral("r"));
    xml.writeStartElement(QStringLiteral("workbook"));
    xml.writeStartElement(QStringLiteral("sheets"));
    xml.writeStartElement(QStringLiteral("sheet"));
    xml.writeAttribute(QStringLiteral("name"), sheet);
    xml.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
    xml.writeAttribute(DocRelNs, QStringLiteral("id"), QStringLiteral("rId1"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

// Style 0, every cell's, formats it as text ("@", number format 49), so that what a writer types
// into a cell stays text too; style 1 is the header's, bold.
void xlsxStyles(QXmlStreamWriter& xml) {
    const auto list = [&](const char* name, const char* count) {
        xml.writeStartElement(QLatin1String(name));
        xml.writeAttribute(QStringLiteral("count"), QLatin1String(count));
    };
    xml.writeDefaultNamespace(MainNs);
    xml.writeStartElement(QStringLiteral("styleSheet"));
    list("fonts", "2");
    for (bool bold : {false, true}) {
        xml.writeStartElement(QStringLiteral("font"));
        if (bold)
            xml.writeEmptyElement(QStringLiteral("b"));
        element(xml, "sz", {{"val", "11"}});
        element(xml, "name", {{"val", "Calibri"}});
        xml.writeEndElement();
    }
    xml.writeEndElement();
    list("fills", "2");
    for (const char* pattern : {"none", "gray125"}) {
        xml.writeStartElement(QStringLiteral("fill"));
        element(xml, "patternFill", {{"patternType", pattern}});
        xml.writeEndElement();
    }
    xml.writeEndElement();
    list("borders", "1");
    xml.writeStartElement(QStringLiteral("border"));
    for (const char* side : {"left", "right", "top", "bottom", "diagonal"})
        xml.writeEmptyElement(QLatin1String(side));
    xml.writeEndElement();
    xml.writeEndElement();
    list("cellStyleXfs", "1");
    element(xml, "xf", {{"numFmtId", "49"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}});
    xml.writeEndElement();
    list("cellXfs", "2");
    for (const char* font : {"0", "1"})
        element(xml, "xf",
                {{"numFmtId", "49"},
                 {"fontId", font},
                 {"fillId", "0"},
                 {"borderId", "0"},
                 {"xfId", "0"},
                 {"applyNumberFormat", "1"},
                 {"applyFont", "1"}});
    xml.writeEndElement();
    list("cellStyles", "1");
    element(xml, "cellStyle", {{"name", "Normal"}, {"xfId", "0"}, {"builtinId", "0"}});
    xml.writeEndElement();
    xml.writeEndElement();
}

bool writeXlsx(QuaZip& zip, const Selection& s, int level) {
    const QString sheet = QString::fromStdString(sheetName(level));
    return writePart(zip, QStringLiteral("[Content_Types].xml"), xlsxContentTypes) &&
           writePart(zip, QStringLiteral("_rels/.rels"), xlsxPackageRelationships) &&
           writePart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
                     xlsxWorkbookRelationships) &&
           writePart(zip, QStringLiteral("xl/workbook.xml"),
                     [&](QXmlStreamWriter& xml) { xlsxWorkbook(xml, sheet); }) &&
           writePart(zip, QStringLiteral("xl/styles.xml"), xlsxStyles) &&
           writeSheet(zip, QStringLiteral("xl/worksheets/sheet1.xml"), s,
                      xlsxSheetStart(columnWidths(s)), "</sheetData></worksheet>", putXlsxRow);
}

void configItem(QXmlStreamWriter& xml, const char* name, const char* type, const char* value) {
    xml.writeStartElement(QStringLiteral("config:config-item"));
    xml.writeAttribute(QStringLiteral("config:name"), QLatin1String(name));
    xml.writeAttribute(QStringLiteral("config:type"), QLatin1String(type));
    xml.writeCharacters(QLatin1String(value));
    xml.writeEndElement();
}

void odsManifest(QXmlStreamWriter& xml) {
    xml.writeNamespace(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"),
                       QStringLiteral("manifest"));
    xml.writeStartElement(QStringLiteral("manifest:manifest"));
    xml.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
    element(xml, "manifest:file-entry",
            {{"manifest:full-path", "/"},
             {"manifest:version", "1.2"},
             {"manifest:media-type", OdsMime}});
    for (const char* part : {"content.xml", "settings.xml"})
        element(xml, "manifest:file-entry",
                {{"manifest:full-path", part}, {"manifest:media-type", "text/xml"}});
    xml.writeEndElement();
}

// The header row frozen: the sheet split below row 1, the lower part active.
void odsSettings(QXmlStreamWriter& xml, const QString& sheet) {
    const auto named = [&](const char* element, const char* name) {
        xml.writeStartElement(QLatin1String(element));
        if (name)
            xml.writeAttribute(QStringLiteral("config:name"), QLatin1String(name));
    };
    xml.writeNamespace(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0"),
                       QStringLiteral("office"));
    xml.writeNamespace(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:config:1.0"),
                       QStringLiteral("config"));
    xml.writeStartElement(QStringLiteral("office:document-settings"));
    xml.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
    named("office:settings", nullptr);
    named("config:config-item-set", "ooo:view-settings");
    named("config:config-item-map-indexed", "Views");
    named("config:config-item-map-entry", nullptr);
    configItem(xml, "ViewId", "string", "view1");
    named("config:config-item-map-named", "Tables");
    named("config:config-item-map-entry", nullptr);
    xml.writeAttribute(QStringLiteral("config:name"), sheet);
    configItem(xml, "HorizontalSplitMode", "short", "0");
    configItem(xml, "VerticalSplitMode", "short", "2");
    configItem(xml, "HorizontalSplitPosition", "int", "0");
    configItem(xml, "VerticalSplitPosition", "int", "1");
    configItem(xml, "ActiveSplitRange", "short", "2");
    configItem(xml, "PositionLeft", "int", "0");
    configItem(xml, "PositionRight", "int", "0");
    configItem(xml, "PositionTop", "int", "0");
    configItem(xml, "PositionBottom", "int", "1");
    for (int i = 0; i < 7; ++i)
        xml.writeEndElement();
}

bool writeOds(QuaZip& zip, const Selection& s, int level) {
    const std::string name = sheetName(level);
    // The mimetype first and uncompressed, so that a program knows the file by its first bytes.
    return writePart(zip, QStringLiteral("mimetype"), nullptr, 0) &&
           writePart(zip, QStringLiteral("META-INF/manifest.xml"), odsManifest) &&
           writePart(
               zip, QStringLiteral("settings.xml"),
               [&](QXmlStreamWriter& xml) { odsSettings(xml, QString::fromStdString(name)); }) &&
           writeSheet(zip, QStringLiteral("content.xml"), s, odsContentStart(columnWidths(s), name),
                      "</table:table></office:spreadsheet></office:body>"
                      "</office:document-content>",
                      putOdsRow);
}

} // namespace

bool writeWorkbook(WorkbookKind kind, Database& db, int level, QIODevice& out, std::string& error) {
    QuaZip zip(&out);
    zip.setAutoClose(false);
    // Sizes go into each entry's header, which needs a device that can seek back; a header
    // without them trips up some readers of .ods.
    zip.setDataDescriptorWritingEnabled(false);
    bool ok = zip.open(QuaZip::mdCreate);
    if (ok) {
        const Selection s(db, level);
        ok = kind == WorkbookKind::Xlsx ? writeXlsx(zip, s, level) : writeOds(zip, s, level);
        zip.close();
        ok = ok && zip.getZipError() == ZIP_OK;
    }
    // The device's own words are the system's, in English: the caller, who knows the file and why
    // it failed, says the rest.
    if (!ok)
        error = "radna sveska se ne moze upisati";
    return ok;
}

std::vector<UnkeptText> odsUnkeptTexts(Database& db, int level, size_t listed, size_t& total) {
    std::vector<UnkeptText> texts;
    total = 0;
    for (int l = 1; l <= LevelCount; ++l) {
        if (level != 0 && l != level)
            continue;
        for (int i = 0; i < db.count(l); ++i) {
            const Question& q = *db.list(l).at(i);
            for (int f = 0; f < Question::FieldCount; ++f) {
                const std::string_view t = q.field(f);
                if (std::none_of(t.begin(), t.end(), [](char c) {
                        const auto b = static_cast<unsigned char>(c);
                        return b == '\t' || (isControlByte(b) && b != '\n');
                    }))
                    continue;
                if (++total <= listed)
                    texts.push_back({l, i + 1, f});
            }
        }
    }
    return texts;
}

// ---------------------------------------------------------------------------------------------
// Reading.

namespace {

// At most the first n characters of a UTF-8 text.
std::string_view leftChars(std::string_view text, size_t n) {
    size_t at = 0;
    for (size_t chars = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && chars++ == n)
            break;
    return text.substr(0, at);
}

// An attribute's value as a QString; empty when there is none.
QString qString(std::optional<std::string_view> value) {
    return value ? QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size()))
                 : QString();
}

// Takes back what the writer escaped: "_xHHHH_" for the characters XML cannot hold. Rare, so
// done in UTF-16, where an escaped pair of surrogates makes its one character.
// mayHoldUnderscore false: the text is known to hold none, so none of the escapes either.
std::string decoded(std::string&& utf8, WorkbookKind kind, bool mayHoldUnderscore = true) {
    if (!mayHoldUnderscore || !std::memchr(utf8.data(), '_', utf8.size()) ||
        utf8.find("_x") == std::string::npos)
        return std::move(utf8);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = escapedAt(text, static_cast<size_t>(i));
        if (isEscape(code, kind)) {
            out += QChar(static_cast<char16_t>(code));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out.toStdString();
}

class Failure {
public:
    std::string& error;
    bool failed = false;
    bool fail(const std::string& why) {
        if (!failed)
            error = CantRead + why;
        failed = true;
        return false;
    }
};

// Whether the XML of an entry has more to give. The reader's own atEnd() keeps waiting for more
// while the device says there is more, as a socket's may come later; an entry whose header says it
// is longer than its compressed data never gives it, and the reading loops would spin for ever.
bool more(const XmlStream& xml) {
    return !xml.atEnd() && !xml.hasError() && xml.tokenType() != XmlStream::EndDocument;
}

// An entry of the ZIP opened for streaming.
class Entry {
public:
    Entry(ZipReader& zip, const QString& name)
        : m_file(&zip.zip()), xml(m_file, XmlStream::Block, zip.progress()) {
        m_ok = zip.has(name) && m_file.open(QIODevice::ReadOnly);
    }
    bool ok() const { return m_ok; }
    // A reading error of the XML or of the compressed data beneath it; once the XML has been read
    // to its end, closing the entry checks its checksum.
    bool damaged() {
        xml.finishInput();
        if (xml.hasError())
            return true;
        // The document ended where the entry says more is to come: its header is not its own.
        const bool shortOfItsSize = !m_file.atEnd();
        m_file.close();
        return shortOfItsSize || m_file.getZipError() != UNZ_OK;
    }

private:
    QuaZipFile m_file;
    bool m_ok = false;

public:
    XmlStream xml; // reads nothing before its first token
};

// A cell's text as it is read, held up to CellBound characters and only counted past them (with
// what the scanner let go of, as its counts say): a cell of gigabytes takes no more room.
class CellText {
public:
    // Enough of the written form for CellBound bytes of the text, its escapes taken back.
    static constexpr size_t Held = 8 * CellBound;
    // A count that follows a run of text: the bytes of it the scanner let go of.
    void addDropped(std::string_view count) { m_length += toUnsigned(count, nullptr); }
    // mayHoldUnderscore false: the scanner saw none in part.
    void add(std::string_view part, bool mayHoldUnderscore = true) {
        m_underscore = m_underscore || mayHoldUnderscore;
        m_length += part.size();
        if (m_text.size() >= Held)
            return;
        size_t n = std::min(part.size(), Held - m_text.size());
        while (n > 0 && n < part.size() && (static_cast<unsigned char>(part[n]) & 0xC0) == 0x80)
            --n; // whole characters only
        m_text.append(part.substr(0, n));
    }
    void add(char c, size_t times = 1) {
        m_underscore = m_underscore || c == '_';
        m_length += times;
        if (m_text.size() < Held)
            m_text.append(std::min(Held - m_text.size(), times), c);
    }
    const std::string& text() const { return m_text; }
    bool mayHoldUnderscore() const { return m_underscore; }
    // The text held, for the cell that keeps it; empty after.
    std::string take() { return std::exchange(m_text, {}); }
    bool isEmpty() const { return m_text.empty(); }
    // The whole length in UTF-8 bytes, with what was let go of before it reached the reader.
    size_t length() const { return m_length; }

private:
    std::string m_text;
    bool m_underscore = false;
    size_t m_length = 0;
};

// The text of the current element, its children's included, to its end.
void elementText(XmlStream& xml, CellText& into) {
    int depth = 1;
    while (depth > 0 && more(xml)) {
        switch (xml.readNext()) {
        case XmlStream::Characters:
            into.add(xml.text(), xml.textMayHoldUnderscore());
            break;
        case XmlStream::Comment:
            into.addDropped(xml.text());
            break;
        case XmlStream::StartElement:
            ++depth;
            break;
        case XmlStream::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

// The rows of one sheet as they are read, handed on as each ends.
class RowMaker {
public:
    RowMaker(const std::string& sheet, const RowSink& sink, Failure& failure)
        : m_sheet(sheet), m_sink(sink), m_failure(failure) {}

    bool stopped() const { return m_stopped; }

    // Puts a non-empty text at column (0 for A); false when the row would be wider than a sheet.
    bool set(size_t column, std::string&& text, qint64 row) {
        if (column >= MaxColumns)
            return m_failure.fail("list \"" + m_sheet + "\", red " + std::to_string(row) +
                                  " ima vise od " + std::to_string(MaxColumns) + " kolona");
        if (column == m_cells.size()) { // the next cell, as almost every one is
            m_cells.push_back(std::move(text));
            return true;
        }
        if (m_cells.size() < column)
            m_cells.resize(column + 1);
        m_cells[column] = std::move(text);
        return true;
    }
    // The same for a cell read as text, which may have been too long to hold whole; its text is
    // taken (a cell repeated gives a copy to all but the last).
    bool set(size_t column, CellText& text, WorkbookKind kind, qint64 row, bool copy = false) {
        const bool underscore = text.mayHoldUnderscore();
        std::string cell = decoded(copy ? std::string(text.text()) : text.take(), kind, underscore);
        if (text.length() > CellBound || cell.size() > CellBound) {
            size_t cut = std::min(cell.size(), CellBound);
            while (cut > 0 && cut < cell.size() &&
                   (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80)
                --cut;
            cell.resize(cut);
            note({column, CellNote::Kind::TooLong, std::max(text.length(), cell.size()), {}});
        }
        return set(column, std::move(cell), row);
    }
    void note(CellNote n) {
        if (m_notes.size() < MaxColumns)
            m_notes.push_back(std::move(n));
    }

    // Ends the row numbered row, repeated times; false when reading stops.
    bool end(qint64 row, qint64 repeated = 1) {
        while (!m_cells.empty() && m_cells.back().empty())
            m_cells.pop_back();
        const size_t width = m_cells.size();
        if (!m_cells.empty()) {
            if (row + repeated - 1 > MaxRows)
                return m_failure.fail("list \"" + m_sheet + "\" ima vise od " +
                                      std::to_string(MaxRows) + " redova");
            for (qint64 r = 0; r < repeated; ++r) {
                SheetRow out;
                out.row = static_cast<int>(row + r);
                out.sheet = m_sheet;
                out.cells = r + 1 == repeated ? std::move(m_cells) : m_cells;
                out.notes = r + 1 == repeated ? std::move(m_notes) : m_notes;
                if (!m_sink(std::move(out))) {
                    m_stopped = true;
                    break;
                }
            }
        }
        m_cells.clear();
        m_notes.clear();
        // The next row is as wide, most likely: its room made once, not grown cell by cell.
        m_cells.reserve(width);
        return !m_stopped;
    }

private:
    const std::string& m_sheet;
    const RowSink& m_sink;
    Failure& m_failure;
    std::vector<std::string> m_cells;
    std::vector<CellNote> m_notes;
    bool m_stopped = false;
};

bool missing(Failure& failure, const QString& name) {
    return failure.fail("nedostaje deo " + name.toStdString());
}
bool damaged(Failure& failure, const QString& name) {
    return failure.fail("deo " + name.toStdString() + " je ostecen");
}

// The text of the elements named t under the current element (a shared or inline string, plain or
// in runs), leaving out phonetic guides.
void stringItem(XmlStream& xml, CellText& text) {
    int depth = 1;
    while (depth > 0 && more(xml)) {
        switch (xml.readNext()) {
        case XmlStream::StartElement:
            if (xml.is("t"))
                elementText(xml, text);
            else if (xml.is("rPh"))
                xml.skipCurrentElement();
            else
                ++depth;
            break;
        case XmlStream::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

// A cell reference's column (0 for A) and row; row is 0 when the reference has none.
bool parseReference(std::string_view r, size_t& column, qint64& row) {
    size_t i = 0;
    size_t c = 0;
    while (i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z'))) {
        c = c * 26 + static_cast<size_t>((r[i] & ~0x20) - 'A' + 1);
        if (c > MaxColumns)
            c = MaxColumns + 1;
        ++i;
    }
    if (c == 0)
        return false;
    column = c - 1;
    bool ok = true;
    row = i < r.size() ? toInteger(r.substr(i), &ok) : 0;
    return ok;
}

std::map<QString, QString> relationships(ZipReader& zip, const QString& name, Failure& failure,
                                         QString& sharedStrings) {
    std::map<QString, QString> targets;
    Entry e(zip, name);
    if (!e.ok())
        return targets;
    while (more(e.xml)) {
        if (e.xml.readNext() != XmlStream::StartElement || !e.xml.is("Relationship"))
            continue;
        QString target = qString(e.xml.attribute("Target"));
        target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        if (qString(e.xml.attribute("Type")).endsWith(QLatin1String("/sharedStrings")))
            sharedStrings = target;
        targets[qString(e.xml.attribute("Id"))] = target;
    }
    if (e.damaged())
        damaged(failure, name);
    return targets;
}

// The shared strings of a workbook, one after the other in one block, each within CellBound and
// with its whole length. Bounded in memory whatever the part holds: no more items than a sheet of
// the largest database has cells (4 levels of 65,535 rows of ten), and past HeldBytes of text the
// block goes on in a temporary file, mapped for reading once the part is read (the cells then
// bring into memory only the pages of the strings they name), up to MaxBytes.
class SharedStrings {
public:
    static constexpr size_t MaxItems = 4 * 65535 * 10 + 1024;
    static constexpr size_t HeldBytes = size_t{16} << 20;
    static constexpr size_t MaxBytes = size_t{1} << 30;

    enum class Added { Ok, TooMany, TooLarge, CannotKeep };
    Added add(const CellText& item) {
        if (m_items.size() >= MaxItems)
            return Added::TooMany;
        std::string text = decoded(std::string(item.text()), WorkbookKind::Xlsx);
        size_t cut = std::min(text.size(), CellBound);
        while (cut > 0 && cut < text.size() &&
               (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        const size_t at = m_spilled + m_block.size();
        if (at + cut > MaxBytes)
            return Added::TooLarge;
        m_items.push_back({at, static_cast<uint32_t>(cut), std::max(item.length(), text.size())});
        if (m_block.capacity() < HeldBytes && m_block.size() + cut > m_block.capacity() &&
            m_block.size() + cut > (size_t{1} << 20))
            m_block.reserve(HeldBytes + CellBound); // once: no copy of a large block as it grows
        m_block.append(text, 0, cut);
        if (m_block.size() >= HeldBytes && !spill())
            return Added::CannotKeep;
        return Added::Ok;
    }
    // After the last item; false when the temporary file cannot be written or mapped.
    bool finish() {
        if (!m_file)
            return true;
        if (!spill())
            return false;
        m_mapped = m_spilled == 0 ? nullptr : m_file->map(0, static_cast<qint64>(m_spilled));
        return m_spilled == 0 || m_mapped;
    }
    size_t size() const { return m_items.size(); }
    std::string_view text(size_t i) const {
        const char* base = m_file ? reinterpret_cast<const char*>(m_mapped) : m_block.data();
        return base ? std::string_view(base + m_items[i].at, m_items[i].size) : std::string_view();
    }
    size_t length(size_t i) const { return m_items[i].length; }

private:
    bool spill() {
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                      QStringLiteral("/kvizomat-tool-XXXXXX"));
            if (!m_file->open())
                return false;
        }
        const auto n = static_cast<qint64>(m_block.size());
        if (m_file->write(m_block.data(), n) != n)
            return false;
        m_spilled += m_block.size();
        m_block.clear();
        return true;
    }

    struct Item {
        size_t at;
        uint32_t size;
        size_t length;
    };
    std::string m_block;
    std::vector<Item> m_items;
    std::unique_ptr<QTemporaryFile> m_file;
    size_t m_spilled = 0;
    uchar* m_mapped = nullptr;
};

// A date's serial number in the 1900 date system (1 January 1900 is 1, and the day after the
// 28 February 1900 it counts as 29 February is 61) as the date "2027-01-01", a time of day after
// it where there is one; the serial as it stands when it is no number.
std::string serialDate(const std::string& serial) {
    bool ok = false;
    const double v = toReal(serial, &ok);
    if (!ok || v < 0 || v > 2958465)
        return serial;
    const auto days = static_cast<qint64>(v);
    const QDate date = QDate(1899, 12, 30).addDays(days < 61 ? days + 1 : days);
    const int seconds = static_cast<int>((v - static_cast<double>(days)) * 86400 + 0.5);
    std::string out = date.toString(Qt::ISODate).toStdString();
    if (seconds > 0 && seconds < 86400)
        out +=
            " " + QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss")).toStdString();
    return days == 0 && seconds > 0 ? out.substr(11) : out;
}

// Whether a number format shows a date or a time: a letter of one (d, m, y, h, s) outside quotes,
// brackets and escapes ("[Red]0.00" and "0\\ \"m\"" show numbers).
bool dateFormat(QStringView code) {
    bool quote = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quote) {
            quote = c != u'"';
        } else if (c == u'"') {
            quote = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            while (i < code.size() && code[i] != u']')
                ++i;
        } else if (QStringLiteral("dmyhsDMYHS").contains(c)) {
            return true;
        }
    }
    return false;
}

// For each cell style of the workbook (its "s"), whether it shows the number as a date: the
// built-in date formats (14 to 22, 45 to 47) and the workbook's own that show one.
std::vector<bool> xlsxDateStyles(ZipReader& zip) {
    std::vector<bool> styles;
    Entry e(zip, QStringLiteral("xl/styles.xml"));
    if (!e.ok())
        return styles;
    std::map<int, bool> own;
    bool inCellXfs = false;
    while (more(e.xml) && styles.size() < 65536) {
        const auto t = e.xml.readNext();
        if (t == XmlStream::EndElement && e.xml.is("cellXfs"))
            inCellXfs = false;
        if (t != XmlStream::StartElement)
            continue;
        if (e.xml.is("numFmt")) {
            own[static_cast<int>(toInteger(e.xml.attribute("numFmtId").value_or(""), nullptr))] =
                dateFormat(qString(e.xml.attribute("formatCode")));
        } else if (e.xml.is("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && e.xml.is("xf")) {
            const auto id =
                static_cast<int>(toInteger(e.xml.attribute("numFmtId").value_or(""), nullptr));
            const auto it = own.find(id);
            styles.push_back(it != own.end() ? it->second
                                             : (id >= 14 && id <= 22) || (id >= 45 && id <= 47));
        }
    }
    return styles;
}

bool readXlsx(ZipReader& zip, const RowSink& sink, Failure& failure) {
    const QString book = QStringLiteral("xl/workbook.xml");
    QString sharedName = QStringLiteral("xl/sharedStrings.xml");
    const auto targets =
        relationships(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), failure, sharedName);
    if (failure.failed)
        return false;

    // The sheets in the workbook's order, each by its name and its part.
    std::vector<std::pair<std::string, QString>> sheets;
    {
        Entry e(zip, book);
        if (!e.ok())
            return missing(failure, book);
        while (more(e.xml)) {
            if (e.xml.readNext() != XmlStream::StartElement || !e.xml.is("sheet"))
                continue;
            const auto it = targets.find(qString(e.xml.attribute("id", true)));
            sheets.emplace_back(std::string(e.xml.attribute("name").value_or("")),
                                it == targets.end() ? QString() : it->second);
        }
        if (e.damaged())
            return damaged(failure, book);
    }

    // The shared strings, which the cells name by number: the one part held whole, each string
    // within CellBound, one after the other in one block.
    SharedStrings shared;
    if (zip.has(sharedName)) {
        Entry e(zip, sharedName);
        if (!e.ok())
            return damaged(failure, sharedName);
        while (more(e.xml))
            if (e.xml.readNext() == XmlStream::StartElement && e.xml.is("si")) {
                CellText item;
                stringItem(e.xml, item);
                switch (shared.add(item)) {
                case SharedStrings::Added::Ok:
                    break;
                case SharedStrings::Added::TooMany:
                    return failure.fail("deo " + sharedName.toStdString() + " ima vise od " +
                                        std::to_string(SharedStrings::MaxItems) + " tekstova");
                case SharedStrings::Added::TooLarge:
                    return failure.fail("deo " + sharedName.toStdString() + " ima vise od " +
                                        std::to_string(SharedStrings::MaxBytes >> 20) +
                                        " MiB teksta");
                case SharedStrings::Added::CannotKeep:
                    return failure.fail("tekstovi dela " + sharedName.toStdString() +
                                        " ne mogu se sacuvati u privremenu datoteku");
                }
            }
        if (e.damaged())
            return damaged(failure, sharedName);
        if (!shared.finish())
            return failure.fail("tekstovi dela " + sharedName.toStdString() +
                                " ne mogu se sacuvati u privremenu datoteku");
    }
    const std::vector<bool> dateStyles = xlsxDateStyles(zip);

    for (const auto& [name, part] : sheets) {
        if (part.isEmpty())
            return failure.fail("list \"" + name + "\" nema svoj deo");
        Entry e(zip, part);
        if (!e.ok())
            return missing(failure, part);
        RowMaker rows(name, sink, failure);
        XmlStream& xml = e.xml;
        qint64 row = 0;
        size_t column = 0;
        while (more(xml)) {
            const auto token = xml.readNext();
            if (token == XmlStream::EndElement && xml.is("row")) {
                if (!rows.end(row))
                    return !failure.failed;
                continue;
            }
            if (token != XmlStream::StartElement)
                continue;
            if (xml.is("row")) {
                bool ok = false;
                const qint64 r = toInteger(xml.attribute("r").value_or(""), &ok);
                row = ok && r > 0 ? r : row + 1;
                column = 0;
                continue;
            }
            if (!xml.is("c"))
                continue;
            qint64 refRow = 0;
            // Without a reference, a cell stands right of the one before it.
            if (const auto r = xml.attribute("r"); r && !parseReference(*r, column, refRow))
                return failure.fail("list \"" + name + "\", red " + std::to_string(row) +
                                    ": neispravna oznaka celije");
            const std::string typeHeld(xml.attribute("t").value_or(""));
            const std::string_view type = typeHeld;
            bool styleOk = false;
            const quint64 style = toUnsigned(xml.attribute("s").value_or(""), &styleOk);
            const bool dateStyle = styleOk && style < dateStyles.size() && dateStyles[style];
            CellText value, inlineText, formula;
            bool hasValue = false, hasFormula = false;
            while (more(xml)) {
                const auto t = xml.readNext();
                if (t == XmlStream::EndElement && xml.is("c"))
                    break;
                if (t != XmlStream::StartElement)
                    continue;
                if (xml.is("v")) {
                    hasValue = true;
                    elementText(xml, value);
                } else if (xml.is("is")) {
                    stringItem(xml, inlineText);
                } else if (xml.is("f")) {
                    hasFormula = true;
                    elementText(xml, formula);
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (type == "s") {
                bool ok = false;
                const quint64 i = toUnsigned(value.text(), &ok);
                if (!ok || i >= shared.size())
                    return failure.fail("list \"" + name + "\", red " + std::to_string(row) +
                                        ": celija upucuje na tekst koga nema");
                if (shared.length(i) > CellBound)
                    rows.note({column, CellNote::Kind::TooLong, shared.length(i), {}});
                if (!shared.text(i).empty() && !rows.set(column, std::string(shared.text(i)), row))
                    return false;
            } else if (type == "inlineStr") {
                if (!inlineText.isEmpty() && !rows.set(column, inlineText, WorkbookKind::Xlsx, row))
                    return false;
            } else {
                // Not a text: a number (a date is one, in its style), a boolean, a formula's
                // result or its error. Taken as the text stored, and named for what it was.
                const std::string& stored = value.text();
                std::string shown(leftChars(stored, 200));
                CellNote::Kind kind = CellNote::Kind::Number;
                if (type == "e") {
                    kind = CellNote::Kind::Error;
                } else if (hasFormula && !hasValue) {
                    kind = CellNote::Kind::NoValue;
                } else if (hasFormula) {
                    kind = CellNote::Kind::Formula;
                } else if (type == "b") {
                    kind = CellNote::Kind::Boolean;
                } else if (type == "d" || dateStyle) {
                    kind = CellNote::Kind::Date;
                    shown = type == "d" ? stored : serialDate(stored);
                } else if (type == "str") {
                    kind = CellNote::Kind::Formula; // a formula's text with its formula left out
                }
                if (kind == CellNote::Kind::Formula || kind == CellNote::Kind::NoValue)
                    shown = "=" + std::string(leftChars(formula.text(), 200));
                if (hasValue || hasFormula)
                    rows.note({column, kind, 0, std::move(shown)});
                if (!value.isEmpty() && !rows.set(column, value, WorkbookKind::Xlsx, row))
                    return false;
            }
            ++column;
        }
        if (e.damaged())
            return damaged(failure, part);
    }
    return true;
}

// The text of an OpenDocument paragraph, up to its end: the text of the spans and links within it
// too, at any depth (counted, not recursed into: a sheet may nest them without end).
void paragraph(XmlStream& xml, CellText& text) {
    qint64 depth = 1;
    while (depth > 0 && more(xml)) {
        switch (xml.readNext()) {
        case XmlStream::Characters:
            text.add(xml.text(), xml.textMayHoldUnderscore());
            break;
        case XmlStream::Comment:
            text.addDropped(xml.text());
            break;
        case XmlStream::StartElement:
            if (xml.is("s")) {
                bool ok = false;
                const qint64 c = toInteger(xml.attribute("c").value_or(""), &ok);
                text.add(' ', ok ? static_cast<size_t>(std::clamp<qint64>(c, 0, MaxSpaceRun)) : 1);
                xml.skipCurrentElement();
            } else if (xml.is("tab")) {
                text.add('\t');
                xml.skipCurrentElement();
            } else if (xml.is("line-break")) {
                text.add('\n');
                xml.skipCurrentElement();
            } else if (xml.is("annotation") || xml.is("note")) {
                xml.skipCurrentElement();
            } else {
                ++depth; // a span, a link: their text
            }
            break;
        case XmlStream::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

// A cell's text: its paragraphs, one line each; a cell without any, its value as stored. A cell
// that is not a text (a number, a date, a boolean, a formula) is noted for what it holds.
void odsCell(XmlStream& xml, CellText& text, std::optional<CellNote>& note) {
    // What the cell's attributes say, taken before its content is read on.
    const auto kept = [](std::optional<std::string_view> v) {
        return v ? std::optional<std::string>(*v) : std::nullopt;
    };
    const std::optional<std::string> type = kept(xml.attribute("value-type")),
                                     formula = kept(xml.attribute("formula"));
    const std::optional<std::string> values[5] = {
        kept(xml.attribute("string-value")), kept(xml.attribute("value")),
        kept(xml.attribute("date-value")), kept(xml.attribute("time-value")),
        kept(xml.attribute("boolean-value"))};
    const auto value = [&](size_t k) {
        return std::string(leftChars(values[k].value_or(""), 200));
    };

    bool paragraphs = false;
    while (more(xml)) {
        const auto t = xml.readNext();
        if (t == XmlStream::EndElement)
            break;
        if (t != XmlStream::StartElement)
            continue;
        if (xml.is("p") || xml.is("h")) {
            if (paragraphs)
                text.add('\n');
            paragraphs = true;
            paragraph(xml, text);
        } else {
            xml.skipCurrentElement(); // a comment, a drawing
        }
    }
    const std::string_view of = type ? std::string_view(*type) : std::string_view();
    if (formula) {
        const std::string& shown = text.text();
        CellNote::Kind kind = CellNote::Kind::Formula;
        if (!type)
            kind = CellNote::Kind::NoValue;
        else if (shown.starts_with('#') || shown.starts_with("Err:"))
            kind = CellNote::Kind::Error;
        note = CellNote{0, kind, 0, std::string(leftChars(*formula, 200))};
    } else if (of == "float" || of == "percentage" || of == "currency") {
        note = CellNote{0, CellNote::Kind::Number, 0, value(1)};
    } else if (of == "date") {
        note = CellNote{0, CellNote::Kind::Date, 0, value(2)};
    } else if (of == "time") {
        note = CellNote{0, CellNote::Kind::Date, 0, value(3)};
    } else if (of == "boolean") {
        note = CellNote{0, CellNote::Kind::Boolean, 0, value(4)};
    }
    if (!paragraphs)
        for (const auto& v : values)
            if (v) {
                text.add(*v);
                return;
            }
}

template <size_t N> qint64 repeats(XmlStream& xml, const char (&name)[N]) {
    bool ok = false;
    const qint64 n = toInteger(xml.attribute(name).value_or(""), &ok);
    return ok && n > 0 ? n : 1;
}

bool readOds(ZipReader& zip, const RowSink& sink, Failure& failure) {
    const QString part = QStringLiteral("content.xml");
    Entry e(zip, part);
    if (!e.ok())
        return missing(failure, part);
    XmlStream& xml = e.xml;
    std::string sheet;
    std::optional<RowMaker> rows;
    qint64 row = 0;       // the rows of the sheet before this one
    qint64 rowRepeat = 1; // how many times this row stands
    size_t column = 0;    // the next cell's column
    while (more(xml)) {
        const auto token = xml.readNext();
        if (token == XmlStream::EndElement && xml.is("table-row") && rows) {
            if (!rows->end(row + 1, rowRepeat))
                return !failure.failed;
            row += rowRepeat;
            continue;
        }
        if (token != XmlStream::StartElement)
            continue;
        if (xml.is("table")) {
            sheet = std::string(xml.attribute("name").value_or(""));
            rows.emplace(sheet, sink, failure);
            row = 0;
        } else if (xml.is("table-row") && rows) {
            rowRepeat = std::min(repeats(xml, "number-rows-repeated"), MaxRows + 1);
            column = 0;
        } else if ((xml.is("table-cell") || xml.is("covered-table-cell")) && rows) {
            const qint64 n =
                std::min<qint64>(repeats(xml, "number-columns-repeated"), MaxColumns + 1);
            CellText text;
            std::optional<CellNote> note;
            odsCell(xml, text, note);
            if (note && column < MaxColumns) {
                note->column = column;
                rows->note(*note);
            }
            if (text.isEmpty()) {
                // Only counted: a sheet ends its rows with thousands of empty cells, which are
                // put in only when a text follows them.
                column = std::min(column + static_cast<size_t>(n), MaxColumns + 1);
                continue;
            }
            for (qint64 k = 0; k < n; ++k) {
                if (k > 0 && note && column < MaxColumns) {
                    note->column = column;
                    rows->note(*note);
                }
                if (!rows->set(column++, text, WorkbookKind::Ods, row + 1, k + 1 < n))
                    return false;
            }
        } else if (xml.is("shapes") || xml.is("forms") || xml.is("named-expressions")) {
            xml.skipCurrentElement();
        }
    }
    if (e.damaged())
        return damaged(failure, part);
    return true;
}

} // namespace

bool readWorkbook(QIODevice& in, const RowSink& sink, std::string& error,
                  std::atomic<qint64>* read) {
    ZipReader zip(in, read);
    Failure failure{error};
    if (!zip.isOpen())
        return failure.fail("datoteka nije ispravna ZIP arhiva");
    const auto kind = kindOf(zip);
    if (!kind)
        return failure.fail("to nije ni .xlsx ni .ods radna sveska");
    const bool ok =
        *kind == WorkbookKind::Xlsx ? readXlsx(zip, sink, failure) : readOds(zip, sink, failure);
    return ok && !failure.failed;
}
