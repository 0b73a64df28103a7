// Workbooks (.xlsx, .ods): questions written and read back byte for byte, every cell a text cell,
// workbooks as spreadsheets write them (shared and rich strings, gaps, repeats, numbers), and
// damaged ones refused with a reason.
#include "awkward.h"
#include "fulldb.h"
#include "support/dbimage.h"
#include "support/readdatabase.h"

#include "core/checks.h"
#include "format/cp1250.h"
#include "tools/kvizomat-tool/csvio.h"
#include "tools/kvizomat-tool/workbook.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>
#include <thread>
#include <zlib.h>

// Tests writing questions to .xlsx and .ods workbooks and reading such workbooks back, with the
// archives held in memory. One group of tests builds a database image, writes it through written()
// and checks the result either with readBack() or by opening the archive's own entries. The other
// group feeds the reader hand-made archives from xlsx(), ods() and zipped(), or good ones spoiled
// afterwards, and compares the rows or the error text. Slots ending in _data fill a table, and Qt
// Test then runs the slot of the same name once for each row of it. WorkbookKind is registered as
// a metatype here so that it can be a column of those tables.
Q_DECLARE_METATYPE(WorkbookKind)

namespace {

// The caller owns the result and must keep it as long as it uses the Database reference taken from
// it. That is why each test holds the pointer in a local beside that reference.
std::unique_ptr<ReadDatabase> load(const std::string& image) {
    return std::make_unique<ReadDatabase>(image);
}

// Level 0 writes the questions of every level, another value those of that level alone. A failed
// write is only warned about, and whatever reached the buffer is returned, so it is the caller's
// checks on the bytes that fail the test.
QByteArray written(WorkbookKind kind, Database& db, int level) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    std::string error;
    if (!writeWorkbook(kind, db, level, out, error))
        qWarning("writeWorkbook: %s", error.c_str());
    return bytes;
}

// What one reading gave: the result, the reason if it failed, and the rows delivered. Rows handed
// over before a failure stay in the list, so ok has to be looked at first.
struct Read {
    bool ok = false;
    std::string error;
    std::vector<SheetRow> rows;
};

// Reads a whole workbook into memory. The sink moves each row into the list and returns true,
// which asks the reader for the next one; sinkStopsTheReading() covers the other answer.
Read readBack(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    Read r;
    r.ok = readWorkbook(
        in,
        [&](SheetRow&& row) {
            r.rows.push_back(std::move(row));
            return true;
        },
        r.error);
    return r;
}

// A row as one line, to compare and to show: "sheet!row: a|b|c".
QString shown(const SheetRow& row) {
    // An empty cell leaves nothing between its bars, so "Prvi!2: ||c|d" is row 2 with A and B
    // empty, c in column C and d in column D.
    QStringList cells;
    for (const std::string& c : row.cells)
        cells << QString::fromStdString(c);
    return QString::fromStdString(row.sheet) + "!" + QString::number(row.row) + ": " +
           cells.join(u'|');
}

QStringList shown(const std::vector<SheetRow>& rows) {
    QStringList out;
    for (const SheetRow& r : rows)
        out << shown(r);
    return out;
}

// A ZIP of the given entries, in order, as a spreadsheet program would package them.
QByteArray zipped(const std::vector<std::pair<QString, QByteArray>>& entries) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QuaZip zip(&out);
    // QuaZip closes its device along with the archive unless told not to; here the buffer is left
    // to its own scope.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    // The entries keep the order of the list, which lets ods() put its mimetype first. An entry
    // that cannot be opened gives an empty array instead of half an archive.
    for (const auto& [name, content] : entries) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return {};
        f.write(content);
        f.close();
    }
    // The central directory is written on closing, so the bytes are no complete ZIP before this
    // call.
    zip.close();
    return bytes;
}

// Builds a minimal .xlsx from the inner XML of its parts: rows for one or two sheets, the shared
// strings, and a prolog placed before the first sheet's root element, where a DOCTYPE may stand.
// An empty second sheet or shared string table leaves its entry out, while the relationships
// naming them remain. The first sheet's target is relative to xl/ and the second's starts at the
// archive's root, so a test with two sheets covers both forms.
QByteArray xlsx(const QByteArray& sheet1, const QByteArray& shared = {},
                const QByteArray& sheet2 = {}, const QByteArray& prolog = {}) {
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel =
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    std::vector<std::pair<QString, QByteArray>> e = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"xl/workbook.xml",
         "<workbook " + main + " " + rel +
             "><sheets><sheet name=\"Prvi\" sheetId=\"1\" r:id=\"rId1\"/>" +
             (sheet2.isEmpty() ? "" : "<sheet name=\"Drugi list\" sheetId=\"2\" r:id=\"rId3\"/>") +
             "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/worksheet\" Target=\"/xl/worksheets/other.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         prolog + "<worksheet " + main + "><sheetData>" + sheet1 + "</sheetData></worksheet>"}};
    if (!sheet2.isEmpty())
        e.emplace_back("xl/worksheets/other.xml",
                       "<worksheet " + main + "><sheetData>" + sheet2 + "</sheetData></worksheet>");
    if (!shared.isEmpty())
        e.emplace_back("xl/sharedStrings.xml", "<sst " + main + ">" + shared + "</sst>");
    return zipped(e);
}

// Wraps the given tables in a minimal .ods of two entries. The namespace prefixes office, text,
// table and dc are declared on the root element, so the fragments passed in can use these four and
// no others.
QByteArray ods(const QByteArray& tables) {
    return zipped(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:body><office:spreadsheet>" +
              tables + "</office:spreadsheet></office:body></office:document-content>"}});
}

// The workbook with the entry's uncompressed size, in its local and its central header, changed by
// `by` bytes, as a damaged copy may have it.
QByteArray withSizeOff(QByteArray zip, const QByteArray& name, int by) {
    // Finds each header with the given signature and changes the size in those that carry the
    // wanted name. The three offsets count from the signature, as the two kinds of header keep the
    // same fields at different places.
    const auto bump = [&](const char* signature, int nameLength, int nameAt, int sizeAt) {
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            // ZIP numbers are stored with the lowest byte first, and the casts to unsigned keep a
            // byte above 127 from turning negative.
            const auto u16 = [&](qsizetype i) {
                return static_cast<uint8_t>(zip[i]) | static_cast<uint8_t>(zip[i + 1]) << 8;
            };
            // Other entries have the same signature, and compressed data may hold those four bytes
            // by chance; comparing the name passes over both.
            if (zip.mid(at + nameAt, u16(at + nameLength)) != name)
                continue;
            // The size is put together from its highest byte down: 10 27 00 00 in hex gives
            // 0x2710, or 10000. With `by` at 1 it becomes 10001 and is stored as 11 27 00 00.
            uint32_t size = 0;
            for (int k = 3; k >= 0; --k)
                size = size << 8 | static_cast<uint8_t>(zip[at + sizeAt + k]);
            // A negative `by` wraps round when made unsigned, and the sum wraps back, so -1 takes
            // one byte off.
            size += static_cast<uint32_t>(by);
            for (int k = 0; k < 4; ++k)
                zip[at + sizeAt + k] = static_cast<char>(size >> (8 * k));
        }
    };
    // Both headers have to change alike, or the two would contradict each other and the test would
    // no longer be about a size that differs from the data. In the local header the name starts at
    // 30 and in the central one at 46.
    bump("PK\x03\x04", 26, 30, 22);
    bump("PK\x01\x02", 28, 46, 24);
    return zip;
}

// A device that takes `room` bytes and then fails, as a full disk does.
class FullDisk : public QIODevice {
public:
    // The device opens itself, so a test can hand it to the writer as it is.
    explicit FullDisk(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    // QIODevice requires this function; the device is for writing, so a read reports an error.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override {
        // A block that does not fit is refused whole and takes nothing from the room. With 30
        // bytes left, a block of 31 fails and one of 30 still passes.
        if (n > m_room)
            return -1;
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there, and
// its table must bear the test's name followed by _data. No member data is kept, and no test
// depends on what another left behind.
class WorkbookTests : public QObject {
    Q_OBJECT
private slots:
    void kindByNameAndContent();
    void roundTrip_data();
    void roundTrip();
    void roundTripOfEveryByte_data();
    void roundTripOfEveryByte();
    void everyCellIsText_data();
    void everyCellIsText();
    void whatSpreadsheetsWrite_data();
    void whatSpreadsheetsWrite();
    void hugeRepeatsCostNothing();
    void longCellsAreCut_data();
    void longCellsAreCut();
    void sinkStopsTheReading();
    void progressFromAnotherThread();
    void entriesAreWhole_data();
    void entriesAreWhole();
    void failedWrite();
    void damaged_data();
    void damaged();
};

// The kind is told in two ways: by the file name's extension in any case of letters, and by the
// content of an open device. A name that is just "xlsx", without a dot, has no extension and so no
// kind.
void WorkbookTests::kindByNameAndContent() {
    QCOMPARE(workbookKindForName("a/Pitanja.XLSX"), WorkbookKind::Xlsx);
    QCOMPARE(workbookKindForName("pitanja.Ods"), WorkbookKind::Ods);
    QCOMPARE(workbookKindForName("pitanja.csv"), std::nullopt);
    QCOMPARE(workbookKindForName("xlsx"), std::nullopt);

    const auto read = load(DatabaseImage({LevelTexts{MakeQuestion("Q")}, {}, {}, {}}));
    Database& db = *read;
    // Each refused case fails in its own way: text with PK further in, a true ZIP with no workbook
    // inside, the mimetype of another OpenDocument format, a ZIP signature with no archive behind
    // it, and an empty file.
    const std::pair<QByteArray, std::optional<WorkbookKind>> cases[] = {
        {written(WorkbookKind::Xlsx, db, 0), WorkbookKind::Xlsx},
        {written(WorkbookKind::Ods, db, 0), WorkbookKind::Ods},
        {xlsx("<row/>"), WorkbookKind::Xlsx},
        {ods("<table:table/>"), WorkbookKind::Ods},
        {"nivo,pitanje\r\n1,PK\r\n", std::nullopt},
        {zipped({{"a.txt", "PK"}}), std::nullopt},
        {zipped({{"mimetype", "application/vnd.oasis.opendocument.text"}}), std::nullopt},
        {"PK\x03\x04 and then nothing of a ZIP", std::nullopt},
        {{}, std::nullopt}};
    for (const auto& [bytes, kind] : cases) {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        in.seek(0);
        QCOMPARE(workbookKind(in), kind);
        QCOMPARE(in.pos(), 0); // left where it was, for the reader that comes next
    }
}

void WorkbookTests::roundTrip_data() {
    QTest::addColumn<WorkbookKind>("kind");
    QTest::addColumn<int>("level");
    for (const auto& [name, kind] :
         {std::pair{"xlsx", WorkbookKind::Xlsx}, std::pair{"ods", WorkbookKind::Ods}}) {
        // Level 0 puts the four levels on one sheet, level 2 stands for the export of a single
        // level; the sheet's name differs between them.
        QTest::addRow("%s, every level", name) << kind << 0;
        QTest::addRow("%s, level II", name) << kind << 2;
    }
}

// Texts a spreadsheet would take for something else, or change on the way.
void WorkbookTests::roundTrip() {
    QFETCH(WorkbookKind, kind);
    QFETCH(int, level);
    const std::array<LevelTexts, 4> levels = awkward::levels();
    const std::string image = DatabaseImage(levels);
    const auto read = load(image);
    Database& db = *read;

    const Read r = readBack(written(kind, db, level));
    QVERIFY2(r.ok, r.error.c_str());
    // The header row must equal the CSV's column names, taken from the same constant, so a renamed
    // column needs no change here.
    std::vector<std::string> header(CsvColumns.begin(), CsvColumns.end());
    QVERIFY(!r.rows.empty());
    QCOMPARE(r.rows[0].cells, header);
    QCOMPARE(r.rows[0].row, 1);
    const std::string sheet = level == 0 ? "pitanja" : "nivo II";
    // The number of rows accounted for so far, the header being the first. It also serves as the
    // index of the next row to compare.
    size_t n = 1;
    for (int l = 1; l <= LevelCount; ++l) {
        if (level != 0 && l != level)
            continue;
        for (const QuestionTexts& q : levels[static_cast<size_t>(l - 1)]) {
            QVERIFY(n < r.rows.size());
            const SheetRow& row = r.rows[n++];
            QCOMPARE(row.sheet, sheet);
            // Rows are numbered from 1 and n has already moved on, so the row at index 1, the
            // first question, must say 2.
            QCOMPARE(row.row, static_cast<int>(n));
            QCOMPARE(row.line, 0);
            // The row wanted is the level's number followed by the question's texts, turned from
            // CP1250 into UTF-8 as the reader gives them.
            std::vector<std::string> expected{std::to_string(l)};
            for (const std::string& t : q)
                expected.push_back(fromCp1250(t).toStdString());
            // The reader drops empty cells at a row's end, so they are dropped here too. The
            // level's number in front is never empty, so the loop stops there at the latest.
            while (expected.back().empty())
                expected.pop_back();
            // Since trailing cells may be missing, the check below takes a field past the row's
            // end as an empty text. Field f stands in cell f + 1, behind the level.
            QCOMPARE(row.cells, expected);
            // And back in the database's own bytes.
            for (size_t f = 0; f < q.size(); ++f)
                QCOMPARE(toCp1250(QString::fromStdString(f + 1 < row.cells.size() ? row.cells[f + 1]
                                                                                  : std::string())),
                         std::optional<std::string>(q[f]));
        }
    }
    // No row may be left over that the loop has not matched with a question.
    QCOMPARE(r.rows.size(), n);
}

// The test database: every byte a text may hold, the control characters included, which XML
// cannot carry as they are.
void WorkbookTests::roundTripOfEveryByte_data() {
    QTest::addColumn<WorkbookKind>("kind");
    QTest::newRow("xlsx") << WorkbookKind::Xlsx;
    QTest::newRow("ods") << WorkbookKind::Ods;
}

void WorkbookTests::roundTripOfEveryByte() {
    QFETCH(WorkbookKind, kind);
    const auto read = load(fulldb::image(3000));
    Database& db = *read;
    const Read r = readBack(written(kind, db, 0));
    QVERIFY2(r.ok, r.error.c_str());
    // The header and 3000 questions on each of four levels make 12001 rows. Checking this first
    // keeps the indexing below within the list.
    QCOMPARE(r.rows.size(), size_t{1 + 4 * 3000});
    size_t n = 1;
    for (int l = 1; l <= LevelCount; ++l)
        for (int i = 0; i < db.count(l); ++i) {
            const SheetRow& row = r.rows[n++];
            QCOMPARE(row.cells[0], std::to_string(l));
            const Question& q = *db.list(l).at(i);
            for (int f = 0; f < Question::FieldCount; ++f) {
                const size_t c = static_cast<size_t>(f) + 1;
                const std::string cell = c < row.cells.size() ? row.cells[c] : std::string();
                // The comparison is made in the database's own encoding. A cell that cannot be
                // turned back into CP1250 gives no value, which equals no text, and so it fails as
                // well. The failure names the level, question and field, since among so many
                // fields the bare values would not tell where to look.
                if (toCp1250(QString::fromStdString(cell)) != std::string(q.field(f)))
                    QFAIL(qPrintable(QString("level %1, question %2, field %3: \"%4\"")
                                         .arg(l)
                                         .arg(i + 1)
                                         .arg(f)
                                         .arg(QString::fromStdString(cell))));
            }
        }
}

// What keeps a spreadsheet from reading a text as a number, a date or a formula: the cell's type
// says text. Checked in the sheet's own XML, as a spreadsheet reads it.
void WorkbookTests::everyCellIsText_data() {
    roundTripOfEveryByte_data();
}

void WorkbookTests::everyCellIsText() {
    QFETCH(WorkbookKind, kind);
    // The five texts are a fraction or date, a number with leading zeros, a formula, a number with
    // an exponent and one with a plus sign. The question stands on the first and the last level,
    // giving two rows of data.
    QuestionTexts q = MakeQuestion("1/2");
    q[1] = "007";
    q[2] = "=1+1";
    q[3] = "1e5";
    q[4] = "+381";
    const auto read = load(DatabaseImage({LevelTexts{q}, {}, {}, LevelTexts{q}}));
    Database& db = *read;
    QByteArray bytes = written(kind, db, 0);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QuaZip zip(&in);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    // The archive is opened directly instead of through readWorkbook(), because the reader gives
    // back plain texts and would not show what type a cell was written with.
    QVERIFY(zip.setCurrentFile(kind == WorkbookKind::Xlsx ? "xl/worksheets/sheet1.xml"
                                                          : "content.xml"));
    QuaZipFile f(&zip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    int cells = 0, bold = 0, columns = 0;
    bool frozen = false;
    // An XML error also makes atEnd() true, so the loop ends on a broken sheet too; hasError()
    // afterwards tells the two endings apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (kind == WorkbookKind::Xlsx) {
            // A cell element without attributes is not counted, and the type is required of the
            // others. The total checked after the loop shows that no cell with content went past
            // this way.
            if (xml.name() == QLatin1String("c") && !a.isEmpty()) {
                ++cells;
                QCOMPARE(a.value("t"), QLatin1String("inlineStr"));
                // The comparison adds 1 for a cell in the header's style and 0 for another.
                bold += a.value("s") == QLatin1String("1");
            }
            frozen = frozen || (xml.name() == QLatin1String("pane") &&
                                a.value("state") == QLatin1String("frozen") &&
                                a.value("ySplit") == QLatin1String("1"));
            if (xml.name() == QLatin1String("col")) {
                ++columns;
                // A width written with a fraction would make toInt() give 0 and fail, so the
                // widths must be whole numbers of at least 6.
                QVERIFY(a.value("width").toInt() >= 6);
            }
        } else {
            // The name is compared without its prefix, the attributes with theirs, which is how
            // QXmlStreamReader offers the two.
            if (xml.name() == QLatin1String("table-cell") && !a.isEmpty()) {
                ++cells;
                QCOMPARE(a.value("office:value-type"), QLatin1String("string"));
                bold += a.value("table:style-name") == QLatin1String("ce2");
            }
            columns += xml.name() == QLatin1String("table-column");
        }
    }
    QVERIFY(!xml.hasError());
    // Ten header cells and nine in each of two rows make 28. The tenth column is empty in both
    // questions and gets no counted cell.
    QCOMPARE(cells, 10 + 2 * 9); // the header, and two questions without a category
    // With one bold cell per column of the header, exactly ten means that no question's cell took
    // that style.
    QCOMPARE(bold, 10);
    QCOMPARE(columns, 10);
    // The .ods sheet says nothing of a frozen header in this entry; its settings are checked
    // further down.
    QVERIFY(frozen || kind == WorkbookKind::Ods);
    // An archive has one entry open at a time, so the sheet is closed before another entry is
    // selected.
    f.close();
    // The .xlsx styles make every cell text ("@", 49) and the header's font bold.
    if (kind == WorkbookKind::Xlsx) {
        QVERIFY(zip.setCurrentFile("xl/styles.xml"));
        QuaZipFile styles(&zip);
        QVERIFY(styles.open(QIODevice::ReadOnly));
        const QByteArray s = styles.readAll();
        QVERIFY(s.contains("<font><b/>"));
        // The count is exact, so a style added with the text format, or one removed, has to be
        // matched here.
        QCOMPARE(s.count("numFmtId=\"49\""), 3);
    } else {
        QVERIFY(zip.setCurrentFile("settings.xml"));
        QuaZipFile settings(&zip);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(
            settings.readAll().contains("<config:config-item config:name=\"VerticalSplitPosition\" "
                                        "config:type=\"int\">1</config:config-item>"));
    }
}

void WorkbookTests::whatSpreadsheetsWrite_data() {
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QStringList>("rows");

    // A cell of type "s" holds an index into the shared strings, counted from 0. The runs of the
    // second string join into one text, with the space kept at the end of the first, and the
    // phonetic guide in the third is left out.
    QTest::newRow("xlsx: shared strings, rich runs, phonetic guides")
        << xlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c></row>",
                "<si><t>nivo</t></si>"
                "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">Šta </t></r><r><t>je?</t></r>"
                "</si><si><t>a</t><rPh><t>IGNORE</t></rPh></si>")
        << QStringList{"Prvi!1: nivo|Šta je?", "Prvi!2: a"};
    // The cell at C2 puts two empty cells before it, and the next one, having no reference,
    // follows in D; the empty F2 is dropped. Row 4 has nothing in it and is not delivered, but it
    // still counts, so the row without a number after it is row 5.
    QTest::newRow("xlsx: gaps, missing references, empty rows and cells")
        << xlsx("<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>c</t></is></c>"
                "<c t=\"inlineStr\"><is><t>d</t></is></c><c r=\"F2\"/></row>"
                "<row r=\"4\"><c r=\"A4\"/></row>"
                "<row><c t=\"inlineStr\"><is><t>x</t></is></c><c/>"
                "<c t=\"inlineStr\"><is><t>z</t></is></c></row>")
        << QStringList{"Prvi!2: ||c|d", "Prvi!5: x||z"};
    // A formula gives its stored result and not its own text. The escape _x000D_ becomes a
    // carriage return, while _x005F_ becomes an underscore that does not start another escape,
    // leaving _x0041_ as written. AA is the 27th column, hence the 26 bars before its text.
    QTest::newRow("xlsx: numbers, booleans, formulas, escapes, two sheets")
        << xlsx("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>0.5</v></c>"
                "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"str\"><f>A1&amp;\"x\"</f>"
                "<v>1x</v></c><c r=\"E1\" t=\"inlineStr\"><is><t>a_x000D_b_x005F_x0041_</t></is>"
                "</c></row>",
                {}, "<row r=\"3\"><c r=\"AA3\" t=\"inlineStr\"><is><t>daleko</t></is></c></row>")
        << QStringList{"Prvi!1: 1|0.5|1|1x|a\rb_x0041_",
                       "Drugi list!3: " + QString(26, u'|') + "daleko"};

    // Only the opening tag: each use adds the content and the closing tag.
    const QByteArray cell = "<table:table-cell office:value-type=\"string\">";
    // The first row comes to nivo, two empty cells, x twice, an empty covered cell and a covered
    // cell with text, which keeps its place. The three empty rows are rows 2 to 4, so the repeated
    // row is delivered twice, as rows 5 and 6. The long runs of empties at the end of row and
    // sheet yield nothing.
    QTest::newRow("ods: repeats, covered cells, trailing empties")
        << ods("<table:table table:name=\"List 1\"><table:table-column "
               "table:number-columns-repeated=\"1024\"/>"
               "<table:table-row>" +
               cell + "<text:p>nivo</text:p></table:table-cell>" +
               "<table:table-cell table:number-columns-repeated=\"2\"/>" +
               "<table:table-cell office:value-type=\"string\" "
               "table:number-columns-repeated=\"2\"><text:p>x</text:p></table:table-cell>"
               "<table:covered-table-cell/>"
               "<table:covered-table-cell office:value-type=\"string\"><text:p>pokriven</text:p>"
               "</table:covered-table-cell>"
               "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"3\">"
               "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"2\">" +
               cell +
               "<text:p>dvaput</text:p></table:table-cell></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"1048000\">"
               "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
               "</table:table>")
        << QStringList{"List 1!1: nivo|||x|x||pokriven", "List 1!5: dvaput", "List 1!6: dvaput"};
    // Paragraphs of one cell are joined by a line break, and a comment's author and text stay out
    // of the cell. A number is read as displayed, so 0.5 shown as 1/2 gives 1/2; the one without a
    // paragraph gives its stored value, 7. Of the escapes, the one for a tab is decoded and the
    // one for a printable letter is left alone.
    QTest::newRow("ods: spaces, tabs, breaks, spans, paragraphs, comments, numbers")
        << ods("<table:table table:name=\"A\"><table:table-row>" + cell +
               "<text:p><text:s/>dva<text:s text:c=\"2\"/>razmaka<text:s/></text:p>"
               "</table:table-cell>" +
               cell +
               "<text:p>a<text:tab/>b<text:line-break/>c</text:p><text:p>drugi "
               "<text:span text:style-name=\"T1\">pasus<text:a>!</text:a></text:span></text:p>"
               "</table:table-cell>" +
               cell +
               "<office:annotation><dc:creator>Neko</dc:creator><text:p>komentar</text:p>"
               "</office:annotation><text:p>tekst</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"float\" office:value=\"0.5\">"
               "<text:p>1/2</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>" +
               cell + "<text:p>_x0009_ i _x0041_</text:p></table:table-cell>" +
               "</table:table-row></table:table><table:table table:name=\"B\"><table:table-row>" +
               cell +
               "<text:p>drugi list</text:p></table:table-cell></table:table-row>"
               "</table:table>")
        << QStringList{"A!1:  dva  razmaka |a\tb\nc\ndrugi pasus!|tekst|1/2|7|\t i _x0041_",
                       "B!1: drugi list"};
}

void WorkbookTests::whatSpreadsheetsWrite() {
    QFETCH(QByteArray, workbook);
    QFETCH(QStringList, rows);
    const Read r = readBack(workbook);
    QVERIFY2(r.ok, r.error.c_str());
    // Comparing the rows as lines checks the sheet's name, the row's number and the cells
    // together, and makes a failure readable.
    QCOMPARE(shown(r.rows), rows);
}

// A sheet's end as spreadsheets save it, stretched: a row of a billion empty cells repeated a
// billion times reads as nothing, at once.
void WorkbookTests::hugeRepeatsCostNothing() {
    // Only empties may repeat beyond a sheet's limits: damaged_data() has rows with text repeated
    // past them, and those are refused. A reader that expanded the repeats, or went through them
    // one by one, would not finish here.
    const QByteArray cell = "<table:table-cell office:value-type=\"string\">";
    const QByteArray empties =
        "<table:table-row table:number-rows-repeated=\"1000000000\">"
        "<table:table-cell table:number-columns-repeated=\"1000000000\"/></table:table-row>";
    const Read r = readBack(ods("<table:table table:name=\"A\"><table:table-row>" + cell +
                                "<text:p>a</text:p></table:table-cell></table:table-row>" +
                                empties + empties + "</table:table>"));
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(shown(r.rows), QStringList{"A!1: a"});
}

// A cell longer than any text is held only to CellBound bytes, cut where no character is cut,
// and noted with its whole length; what stands around it (comments with ">" in them, CDATA, an
// entity or a letter of two bytes at the cut) is read as ever.
void WorkbookTests::longCellsAreCut_data() {
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QString>("start"); // of the long cell, as read (column B of row 1)
    QTest::addColumn<int>("length");    // its whole length, as noted; 0: no note
    QTest::addColumn<QString>("after"); // the cell of column C

    // The cells carry no references, so their order alone puts the short text in A, the long one
    // in B and the closing one in C.
    const auto inl = [](const QByteArray& t) {
        return "<c t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    };
    const auto row = [&](const QByteArray& b) {
        return "<row r=\"1\">" + inl("a") + b + inl("posle") + "</row>";
    };
    // Each entity is five bytes in the file and one character as read. The true length is 4095 +
    // 2000 = 6095, given as negative because the noted one may be larger.
    QTest::newRow("xlsx: entities at every place of the cut")
        << xlsx(row(inl(QByteArray(4095, 'x') + QByteArray("&amp;").repeated(2000))))
        << QString(64, u'x') << -(4095 + 2000) << "posle";
    // The letter takes two bytes in UTF-8, so 5001 of them make 10002: lengths are noted in bytes,
    // not in characters.
    QTest::newRow("xlsx: letters of two bytes")
        << xlsx(row(inl(QString(5001, QChar(0x10D)).toUtf8()))) << QString(64, QChar(0x10D))
        << 10002 << "posle";
    QTest::newRow("xlsx: a long CDATA section")
        << xlsx(row(inl("<![CDATA[" + QByteArray(9000, 'c') + "]]>"))) << QString(64, u'c') << 9000
        << "posle";
    // XML forbids two hyphens in a row inside a comment, so each pair becomes a hyphen and a
    // space, which keeps the 9000 bytes. The cell itself is short and must arrive uncut and
    // without a note.
    QTest::newRow("xlsx: comments, one with > in it, and short CDATA")
        << xlsx("<!-- a > b " + QByteArray(9000, '-').replace("--", "- ") + " -->" +
                row(inl("<![CDATA[x<y]]>")))
        << "x<y" << 0 << "posle";
    // The text inside the span and the text after it belong to one cell, so its length is their
    // sum, 3000 + 3000.
    QTest::newRow("ods: a long span in a paragraph")
        << ods("<table:table table:name=\"A\"><table:table-row><table:table-cell "
               "office:value-type=\"string\"><text:p>a</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"string\"><text:p><text:span>" +
               QByteArray(3000, 's') + "</text:span>" + QByteArray(3000, 't') +
               "</text:p></table:table-cell><table:table-cell office:value-type=\"string\">"
               "<text:p>posle</text:p></table:table-cell></table:table-row></table:table>")
        << QString(64, u's') << 6000 << "posle";
}

void WorkbookTests::longCellsAreCut() {
    QFETCH(QByteArray, workbook);
    QFETCH(QString, start);
    QFETCH(int, length);
    QFETCH(QString, after);
    // A negative length: at least that, as entities count by their written form past the cut.
    const Read r = readBack(workbook);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(r.rows.size(), size_t{1});
    const SheetRow& row = r.rows[0];
    QCOMPARE(row.cells.size(), size_t{3});
    const std::string& cell = row.cells[1];
    QVERIFY(cell.size() <= CellBound);
    QVERIFY(QString::fromStdString(cell).startsWith(start));
    // Decoding replaces a broken UTF-8 sequence with another character, so a letter cut in two
    // would not come back as the same bytes.
    QCOMPARE(QString::fromStdString(cell).toStdString(), cell); // whole characters only
    QCOMPARE(QString::fromStdString(row.cells[2]), after);
    if (length == 0) {
        QVERIFY(row.notes.empty());
        QCOMPARE(QString::fromStdString(cell), start);
    } else {
        QCOMPARE(row.notes.size(), size_t{1});
        // Note columns count from 0, so 1 is column B, the long cell. The short cells beside it
        // must have no note.
        QCOMPARE(row.notes[0].column, size_t{1});
        QCOMPARE(row.notes[0].kind, CellNote::Kind::TooLong);
        if (length > 0)
            QCOMPARE(row.notes[0].length, static_cast<size_t>(length));
        else
            QVERIFY2(row.notes[0].length >= static_cast<size_t>(-length),
                     qPrintable(QString::number(row.notes[0].length)));
    }
}

// How far the reading has come, asked from a thread that is not the one reading the file (as the
// tool's progress is) while the sheet is inflated on a third: it only grows, and ends at the
// sheet's end within the file. (Asked of the file itself, that was a race the thread sanitizer
// names.)
void WorkbookTests::progressFromAnotherThread() {
    const auto read = load(fulldb::image(3000));
    Database& db = *read;
    for (WorkbookKind kind : {WorkbookKind::Xlsx, WorkbookKind::Ods}) {
        const QByteArray bytes = written(kind, db, 0);
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        // These two are read while the other thread runs, so they are atomic. The result, the row
        // count and the error are plain variables, which is sound because this thread looks at
        // them after join().
        std::atomic<qint64> at{0};
        std::atomic<bool> done{false};
        bool ok = false;
        size_t rows = 0;
        std::string error;
        std::thread reading([&] {
            ok = readWorkbook(
                in,
                [&](SheetRow&&) {
                    ++rows;
                    return true;
                },
                error, &at);
            // Set last, when the reading has returned, so the loop below samples the position
            // until the reading is over.
            done = true;
        });
        qint64 last = 0;
        bool grew = true;
        // The loop samples without pausing, to catch as many positions as it can. If the reading
        // ends before the first sample, it does not run at all, and the checks on the final
        // position still hold.
        while (!done) {
            const qint64 now = at.load();
            grew = grew && now >= last;
            last = now;
        }
        // Every check waits until after this: a failing QVERIFY returns from the function, and
        // destroying a thread that has not been joined ends the whole program.
        reading.join();
        QVERIFY2(ok, error.c_str());
        QCOMPARE(rows, size_t(1 + 4 * 3000));
        QVERIFY(grew);
        // The sheet is the bulk of the file, so its end must lie in the second half, and it cannot
        // lie past the file's end.
        QVERIFY(at.load() > bytes.size() / 2);
        QVERIFY(at.load() <= bytes.size());
    }
}

void WorkbookTests::sinkStopsTheReading() {
    const auto read = load(fulldb::image(100));
    Database& db = *read;
    for (WorkbookKind kind : {WorkbookKind::Xlsx, WorkbookKind::Ods}) {
        QBuffer in;
        in.setData(written(kind, db, 0));
        in.open(QIODevice::ReadOnly);
        int seen = 0;
        std::string error;
        // The sink answers true for rows 1 and 2 and false for row 3. Stopping is the caller's
        // choice and not an error, so the reading still succeeds, and no fourth row may come.
        QVERIFY(readWorkbook(
            in, [&](SheetRow&&) { return ++seen < 3; }, error));
        QCOMPARE(seen, 3);
    }
}

// Every entry of a written workbook reads back to the end with the size and checksum its header
// gives, also where the sheet's rows come in more than one piece: a spreadsheet that checks them
// calls the file damaged otherwise.
void WorkbookTests::entriesAreWhole_data() {
    QTest::addColumn<WorkbookKind>("kind");
    QTest::addColumn<int>("questions");
    // Zero questions leave a sheet with just its header row, which must be a whole entry as well.
    for (WorkbookKind kind : {WorkbookKind::Xlsx, WorkbookKind::Ods})
        for (int n : {0, 1, 1023, 1024, 1025, 5000})
            QTest::addRow("%s, %d", kind == WorkbookKind::Xlsx ? "xlsx" : "ods", n) << kind << n;
}

void WorkbookTests::entriesAreWhole() {
    QFETCH(WorkbookKind, kind);
    QFETCH(int, questions);
    const auto read = load(fulldb::image(questions));
    Database& db = *read;
    QByteArray bytes = written(kind, db, 2);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QuaZip zip(&in);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    int entries = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        QVERIFY(zip.getCurrentFileInfo(&info));
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One byte more than the header promises is asked for, so an entry that is too long shows
        // as a wrong size instead of being cut to fit.
        const QByteArray content = f.read(info.uncompressedSize + 1);
        f.close();
        // The checksum of an entry read to its end is verified on closing, so the error is asked
        // for after close() and not before.
        QVERIFY2(f.getZipError() == UNZ_OK, qPrintable(info.name));
        QCOMPARE(content.size(), info.uncompressedSize);
        // The checksum is also worked out here from the content with zlib and compared with the
        // header's, independently of the archive reader's own check.
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(content.constData()),
                               static_cast<uInt>(content.size()));
        QCOMPARE(info.crc, static_cast<quint32>(crc));
        ++entries;
    }
    // The number of parts the writer packs into each format; a part added or dropped there has to
    // be counted here.
    QCOMPARE(entries, kind == WorkbookKind::Xlsx ? 6 : 4);
    QCOMPARE(readBack(bytes).rows.size(), size_t(1 + questions));
}

void WorkbookTests::failedWrite() {
    const auto read = load(fulldb::image(2000));
    Database& db = *read;
    // The rooms make the device fail at the very first byte, early on, and well into the data, and
    // each failure must give the same message. The database must stay large enough that neither
    // format fits in 300000 bytes, or the last case would succeed.
    for (WorkbookKind kind : {WorkbookKind::Xlsx, WorkbookKind::Ods})
        for (qint64 room : {0, 30, 2000, 300000}) {
            FullDisk out(room);
            std::string error;
            QVERIFY(!writeWorkbook(kind, db, 0, out, error));
            QCOMPARE(error, std::string("radna sveska se ne moze upisati"));
        }
}

void WorkbookTests::damaged_data() {
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QString>("reason");
    const auto read = load(fulldb::image(200));
    Database& db = *read;
    // The workbook the spoiled cases start from. Each of them changes a copy, so the order of the
    // cases does not matter.
    const QByteArray good = written(WorkbookKind::Xlsx, db, 0);
    QTest::newRow("not a ZIP") << QByteArray("nivo,pitanje\r\n") << "datoteka nije ispravna ZIP";
    // A ZIP's directory stands at its end, so half of the file has none and cannot be opened at
    // all.
    QTest::newRow("cut in half") << good.left(good.size() / 2) << "datoteka nije ispravna ZIP";
    QByteArray flipped = good;
    // A byte in the middle of the compressed sheet.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    // Changing bits with a nonzero mask is sure to give another byte. The archive's directory is
    // untouched, so the damage comes to light only when the sheet is read, and the message names
    // that part.
    QTest::newRow("damaged sheet data") << flipped << "worksheets/sheet1.xml je ostecen";
    // Its XML whole, and one byte more to come that never does: read for ever, once.
    QTest::newRow("sheet longer than it holds")
        << withSizeOff(good, "xl/worksheets/sheet1.xml", 1) << "worksheets/sheet1.xml je ostecen";
    // Here the data goes on past the stated size, the opposite of the case above, and it has to be
    // noticed just the same.
    QTest::newRow("sheet shorter than it holds")
        << withSizeOff(good, "xl/worksheets/sheet1.xml", -1) << "worksheets/sheet1.xml je ostecen";
    QTest::newRow("ods content longer than it holds")
        << withSizeOff(written(WorkbookKind::Ods, db, 0), "content.xml", 1)
        << "deo content.xml je ostecen";
    QTest::newRow("another ZIP") << zipped({{"word/document.xml", "<w/>"}})
                                 << "nije ni .xlsx ni .ods";
    // The row is never closed, so the end tag of sheetData meets an open row and the XML is not
    // well formed.
    QTest::newRow("unclosed XML") << xlsx("<row><c t=\"inlineStr\"><is><t>a</t></is></c>")
                                  << "xl/worksheets/sheet1.xml je ostecen";
    // The only shared string has index 0, and the cell asks for 5. The message takes the row's
    // number from the sheet, not from the count of rows read.
    QTest::newRow("shared string that is not there")
        << xlsx("<row r=\"7\"><c r=\"A7\" t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>")
        << "red 7: celija upucuje na tekst koga nema";
    // A reference is letters and then digits; 7A has them the other way round.
    QTest::newRow("bad reference")
        << xlsx("<row r=\"2\"><c r=\"7A\"><v>5</v></c></row>") << "red 2: neispravna oznaka celije";
    // A document's own entities are never expanded, nor an external one read: a reference to
    // either is one to an entity the reader does not know.
    QByteArray laughs = "<!DOCTYPE worksheet [<!ENTITY l0 \"ha\">";
    // Each entity is ten of the one before, so l9 would expand to a billion copies of "ha", two
    // billion bytes.
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    // The declarations go in as the prolog before the sheet's root element, and the cell holds the
    // reference to them.
    const auto withDoctype = [](const QByteArray& doctype, const QByteArray& cell) {
        return xlsx("<row><c t=\"inlineStr\"><is><t>" + cell + "</t></is></c></row>", {}, {},
                    doctype);
    };
    QTest::newRow("a billion laughs")
        << withDoctype(laughs + "]>", "&l9;") << "xl/worksheets/sheet1.xml je ostecen";
    QTest::newRow("an external entity")
        << withDoctype("<!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>", "&x;")
        << "xl/worksheets/sheet1.xml je ostecen";
    // The mimetype alone marks the archive as .ods, so the error is about the missing part and not
    // about an unknown format.
    QTest::newRow("ods without content")
        << zipped({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}})
        << "nedostaje deo content.xml";
    // The repeated cell has text, so its 20000 copies are real columns and pass the limit of
    // 16384; empty ones at a row's end would have been dropped.
    QTest::newRow("ods wider than any sheet")
        << ods("<table:table table:name=\"A\"><table:table-row>"
               "<table:table-cell table:number-columns-repeated=\"20000\">"
               "<text:p>x</text:p></table:table-cell></table:table-row></table:table>")
        << "list \"A\", red 1 ima vise od 16384 kolona";
    // Two million rows with text pass the limit of 1048576 rows.
    QTest::newRow("ods longer than any sheet")
        << ods("<table:table table:name=\"A\"><table:table-row "
               "table:number-rows-repeated=\"2000000\"><table:table-cell>"
               "<text:p>x</text:p></table:table-cell></table:table-row></table:table>")
        << "list \"A\" ima vise od 1048576 redova";
}

// The reading must fail with the common opening and the case's reason somewhere after it, so the
// table can give just the telling part of a message. Rows delivered before the damage was met are
// not looked at.
void WorkbookTests::damaged() {
    QFETCH(QByteArray, workbook);
    QFETCH(QString, reason);
    const Read r = readBack(workbook);
    QVERIFY(!r.ok);
    const QString error = QString::fromStdString(r.error);
    QVERIFY2(error.startsWith("radna sveska se ne moze procitati: ") && error.contains(reason),
             qPrintable(error));
    for (QChar c : error)
        QVERIFY2(c.unicode() < 128, qPrintable(error)); // plain letters, as every message
}

// Runs the tests with a core application and no window system. The include below brings in the
// code moc generates for the Q_OBJECT class, which is needed here because the class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(WorkbookTests)
#include "workbook_tests.moc"
