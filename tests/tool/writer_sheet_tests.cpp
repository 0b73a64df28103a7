// `uvezi` of the sheets writers make themselves, as a user runs it: their own columns and a sheet
// of notes left out with a warning, headers written with case and marks, and cells that are not
// texts (numbers, dates, booleans, formulas, errors) named with their place and what was taken, or
// refusing the row where there is nothing to take. The workbooks are zipped here with QuaZip.
#include "support/dbimage.h"

#include "tools/kvizomat-tool/tool.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>

#include <sstream>

namespace {

// Packs name and content pairs into a zip held in memory, in the order given. An archive or entry
// that cannot be opened gives back an empty array instead of a partial zip.
QByteArray zipped(const std::vector<std::pair<QString, QByteArray>>& entries) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QuaZip zip(&out);
    // Closing the zip would otherwise close the buffer as well; here the buffer stays in this
    // function's hands.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& [name, content] : entries) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return {};
        f.write(content);
        // The archive writes one entry at a time, so each is closed before the next is opened.
        f.close();
    }
    // The zip's directory of entries is written only on closing, so the bytes are complete only
    // after this.
    zip.close();
    return bytes;
}

const QByteArray Main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// An .xlsx of sheets given as their rows' XML, named as given; style 1 shows a date (format 14),
// style 2 a date of the workbook's own format, style 3 a number with a word in quotes.
QByteArray xlsx(const std::vector<std::pair<QByteArray, QByteArray>>& sheets) {
    // The workbook and its relationships start as unclosed XML, grow side by side in the loop, and
    // get their end tags only when they are added as entries.
    QByteArray book = "<workbook " + Main +
                      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships\"><sheets>";
    QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<QString, QByteArray>> e;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // One number, counted from 1, ties a sheet's three mentions together: the second sheet has
        // r:id "rId2" in the workbook, the same Id in the relationships, and the part sheet2.xml.
        const QByteArray n = QByteArray::number(static_cast<int>(i) + 1);
        book +=
            "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        e.emplace_back("xl/worksheets/sheet" + n + ".xml", "<worksheet " + Main + "><sheetData>" +
                                                               sheets[i].second +
                                                               "</sheetData></worksheet>");
    }
    e.emplace_back(
        "[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    e.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
    e.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    // A cell's s attribute is a position in cellXfs counted from 0, so s="2" leads to format 164
    // and s="3" to 165. The quoted word of 165 holds the letter d, which also stands for days in a
    // date format; only the quotes keep such a cell a number.
    e.emplace_back("xl/styles.xml",
                   "<styleSheet " + Main +
                       "><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                       "<numFmt numFmtId=\"165\" formatCode=\"0 &quot;dana&quot;\"/></numFmts>"
                       "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                       "<xf numFmtId=\"165\"/></cellXfs></styleSheet>");
    return zipped(e);
}

// A row of inline strings, or of the cells given as XML where a text begins with "<".
QByteArray row(int r, const QStringList& cells) {
    // Texts go in unescaped, so a caller must write & and the like as XML itself. Inline cells
    // carry no r attribute, so their column follows only from their position: the ninth cell is
    // column I.
    QByteArray out = "<row r=\"" + QByteArray::number(r) + "\">";
    for (const QString& c : cells)
        out += c.startsWith(u'<') ? c.toUtf8()
                                  : "<c t=\"inlineStr\"><is><t>" + c.toUtf8() + "</t></is></c>";
    return out + "</row>";
}

// The order fixes the places the messages name: nivo at index 0 is column A, netacan1 at 3 is D,
// netacan2 at 4 is E.
const QStringList Header = {"nivo",     "pitanje",  "odgovor",   "netacan1",
                            "netacan2", "netacan3", "kategorija"};

// A full row in the order of Header, with only the first wrong answer left to the caller. An empty
// one is mostly a placeholder that with() then replaces by a cell's XML.
QStringList question(const QString& netacan1) {
    return {"1", "Pitanje?", "Da", netacan1, "Mozda", "Nikad", "Film"};
}

const QByteArray OdsNs = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"";

// The counterpart of a cell in row(): XML passes through as it is, and other text becomes a string
// cell, unescaped.
QByteArray odsCell(const QString& c) {
    return c.startsWith(u'<') ? c.toUtf8()
                              : "<table:table-cell office:value-type=\"string\"><text:p>" +
                                    c.toUtf8() + "</text:p></table:table-cell>";
}

// Builds a workbook of one sheet, "List", the name the expected messages repeat. Rows carry no
// numbers, so the header given first is row 1 and the first question row 2.
QByteArray ods(const QList<QStringList>& rows) {
    QByteArray t = "<table:table table:name=\"List\">";
    for (const QStringList& r : rows) {
        t += "<table:table-row>";
        for (const QString& c : r)
            t += odsCell(c);
        t += "</table:table-row>";
    }
    return zipped({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", "<office:document-content " + OdsNs +
                                       "><office:body><office:spreadsheet>" + t +
                                       "</table:table></office:spreadsheet></office:body>"
                                       "</office:document-content>"}});
}

// Works on its own copy of the row and swaps one cell; i counts from 0 and must lie within the
// row.
QStringList with(QStringList r, int i, const QString& cell) {
    r[i] = cell;
    return r;
}

} // namespace

// Qt Test runs writersOwnSheet once for each row of writersOwnSheet_data. All runs and both tests
// share one temporary directory, so a file left by one is there for the next unless removed or
// overwritten.
class WriterSheetTests : public QObject {
    Q_OBJECT
private slots:
    void writersOwnSheet_data();
    void writersOwnSheet();
    void odsNamesTextsItCannotKeep();

private:
    QTemporaryDir m_dir;
};

// Each row streams its values in the order the columns are added here and with exactly their
// types.
void WriterSheetTests::writersOwnSheet_data() {
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("imported");
    // Each a part of one line the tool says, in order: the place, then the words.
    QTest::addColumn<QStringList>("said");

    const QString b = "<c t=\"inlineStr\"><is><t>";
    // The first sheet is passed over whole, since its first row is no header, and the second still
    // gives its one question. "Netačan1", "netacan 2" and "NETACAN_3" all count as known columns,
    // while the unknown ones are third and ninth, hence C and I.
    QTest::newRow("own columns, a sheet of notes, headers with case and marks")
        << xlsx({{"Beleske", row(1, {"Ovde pisem sta treba"}) + row(2, {"1", "2"})},
                 {"Pitanja", row(1, {"Nivo", "PITANJE", "napomena", "Odgovor", "Netačan1",
                                     "netacan 2", "NETACAN_3", "Kategorija", "autor"}) +
                                 row(2, {"1", "Pitanje?", "proveriti", "Da", "Ne", "Mozda", "Nikad",
                                         "Film", "Ana"})}})
        << ".xlsx" << 0 << 1
        << QStringList{"list \"Beleske\", red 1: list je izostavljen: prvi red nije zaglavlje",
                       "list \"Pitanja\", red 1, kolona C: kolona \"napomena\" nije kolona "
                       "pitanja: izostavljena je",
                       "list \"Pitanja\", red 1, kolona I: kolona \"autor\" nije kolona pitanja"};
    // With no header in either sheet there is no single place to name, so the expected line has
    // none and the import fails.
    QTest::newRow("no sheet with the header")
        << xlsx({{"Beleske", row(1, {"Ovde pisem"})}, {"Drugi", row(1, {"x", "y"})}}) << ".xlsx"
        << 1 << 0 << QStringList{"nijedan list nema zaglavlje"};
    // The text taken is the stored value and not the date shown: 46388 is the day count of
    // 2027-01-01, and the .5 of 46388.5 is half a day, so 12:00:00. Row 8 has a number as its
    // level, which is an ordinary level and counts among the seven imported.
    QTest::newRow("numbers, dates, booleans, formulas: taken and named")
        << xlsx({{"L", row(1, Header) +
                           row(2, with(question(""), 3, "<c r=\"D2\"><v>0.75</v></c>")) +
                           row(3, with(question(""), 3, "<c r=\"D3\" s=\"1\"><v>46388</v></c>")) +
                           row(4, with(question(""), 3, "<c r=\"D4\" s=\"2\"><v>46388.5</v></c>")) +
                           row(5, with(question(""), 3, "<c r=\"D5\" s=\"3\"><v>7</v></c>")) +
                           row(6, with(question(""), 3, "<c r=\"D6\" t=\"b\"><v>1</v></c>")) +
                           row(7, with(question(""), 3,
                                       "<c r=\"D7\" t=\"str\"><f>A1&amp;\"x\"</f><v>1x</v></c>")) +
                           row(8, with(question("Ne"), 0, "<c r=\"A8\"><v>2</v></c>"))}})
        << ".xlsx" << 0 << 7
        << QStringList{"list \"L\", red 2, kolona D: broj 0.75 uzet kao tekst 0.75",
                       "list \"L\", red 3, kolona D: datum 2027-01-01 uzet kao tekst 46388",
                       "list \"L\", red 4, kolona D: datum 2027-01-01 12:00:00 uzet kao tekst "
                       "46388.5",
                       "list \"L\", red 5, kolona D: broj 7 uzet kao tekst 7",
                       "list \"L\", red 6, kolona D: logicka vrednost TRUE uzeta kao tekst 1",
                       "list \"L\", red 7, kolona D: formula \"=A1&\"x\"\" uzeta kao tekst 1x"};
    // Row 4 is a sound question, yet nothing is imported: one refused row is enough to fail the
    // whole import and leave no database.
    QTest::newRow("an error and a formula without its value refuse their rows")
        << xlsx({{"L", row(1, Header) +
                           row(2, with(question(""), 3, "<c r=\"D2\" t=\"e\"><v>#NAME?</v></c>")) +
                           row(3, with(question(""), 4, "<c r=\"E3\"><f>SUM(A1:A2)</f></c>")) +
                           row(4, question("Ne"))}})
        << ".xlsx" << 1 << 0
        << QStringList{"list \"L\", red 2, kolona D: celija ima gresku \"#NAME?\"",
                       "list \"L\", red 3, kolona E: formula \"=SUM(A1:A2)\" nema sacuvanu "
                       "vrednost"};
    // The last row shows its error only in the displayed paragraph, as its value type is string
    // and its string value is empty. The three rows before it would be taken on their own, as the
    // next case shows.
    QTest::newRow("ods: a date, a boolean, a formula's error, a literal _x0009_")
        << ods({Header,
                with(
                    question(""), 3,
                    "<table:table-cell office:value-type=\"date\" office:date-value=\"2027-01-01\">"
                    "<text:p>01.01.27.</text:p></table:table-cell>"),
                with(question(""), 3,
                     "<table:table-cell office:value-type=\"boolean\" "
                     "office:boolean-value=\"false\"><text:p>FALSE</text:p></table:table-cell>"),
                question("tab_x005F_x0009_ovde"),
                with(question(""), 3,
                     "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" "
                     "office:string-value=\"\"><text:p>#DIV/0!</text:p></table:table-cell>")})
        << ".ods" << 1 << 0
        << QStringList{"list \"List\", red 5, kolona D: celija ima gresku \"#DIV/0!\""};
    // Here the date is taken as the paragraph displays it, 01.01.27., while the message gives the
    // stored date. In the last row _x005F_ stands for one underscore, so the text becomes the
    // literal tab_x0009_ovde and not a tab.
    QTest::newRow("ods: taken, with their warnings")
        << ods({Header,
                with(
                    question(""), 3,
                    "<table:table-cell office:value-type=\"date\" office:date-value=\"2027-01-01\">"
                    "<text:p>01.01.27.</text:p></table:table-cell>"),
                with(question(""), 3,
                     "<table:table-cell office:value-type=\"boolean\" "
                     "office:boolean-value=\"false\"><text:p>FALSE</text:p></table:table-cell>"),
                question("tab_x005F_x0009_ovde")})
        << ".ods" << 0 << 3
        << QStringList{"list \"List\", red 2, kolona D: datum 2027-01-01 uzet kao tekst 01.01.27.",
                       "list \"List\", red 3, kolona D: logicka vrednost FALSE uzeta kao tekst "
                       "FALSE",
                       "list \"List\", red 4, kolona D: netacan 1 \"tab_x0009_ovde\" ima oblik "
                       "_xHHHH_ kako stoji"};
    // A CSV has no sheets, so the place is only the row. There is no kategorija column either, and
    // the question is still imported.
    QTest::newRow("csv: headers with marks and blanks, an own column")
        << QByteArray("Nivo;Pitanje;Odgovor;Netačan 1;NETAČAN2;netacan_3;Napomena\r\n"
                      "2;P?;O;A;B;C;nesto\r\n")
        << ".csv" << 0 << 1
        << QStringList{"red 1: kolona \"Napomena\" nije kolona pitanja: izostavljena je"};
}

// Writes the workbook to disk, runs the tool in this process with its streams captured, then
// checks the exit code, the lines said and whether a database was made.
void WriterSheetTests::writersOwnSheet() {
    QFETCH(QByteArray, book);
    QFETCH(QString, ending);
    QFETCH(int, rc);
    QFETCH(int, imported);
    QFETCH(QStringList, said);
    const QString input = m_dir.filePath("in" + ending);
    const QString db = m_dir.filePath(QStringLiteral("db.dat"));
    // The path is the same for every data row; a database left by an earlier one would spoil the
    // check that a failed import makes none.
    QFile::remove(db);
    {
        // The inner block closes the file, and so flushes it, before the tool reads it.
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(book);
    }
    std::ostringstream out, err;
    QCOMPARE(runTool({"uvezi", db, input}, out, err), rc);
    // Standard output comes first and errors after it, so the order of the expected parts holds
    // across both streams only in that sense.
    const QString text = QString::fromStdString(out.str() + err.str());
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    // The position only moves forward: lines not expected are skipped, but the parts must appear
    // in their order, and the step after a match keeps two parts from sharing a line. A part
    // normally follows the input's path; the one beginning with "nijedan" may stand without it.
    qsizetype at = 0;
    for (const QString& part : said) {
        while (at < lines.size() && !lines[at].contains(input + ", " + part) &&
               !(part.startsWith("nijedan") && lines[at].contains(part)))
            ++at;
        QVERIFY2(at < lines.size(), qPrintable(part + "\n--- said:\n" + text));
        ++at;
    }
    // One question needs the exact singular "Uvezeno 1 pitanje"; for other counts only the stem is
    // checked here, as the ending changes with the number.
    if (rc == 0)
        QVERIFY2(text.contains("Uvezen" + QString(imported == 1 ? "o 1 pitanje" : "")),
                 qPrintable(text));
    // The database must exist after success and must not after failure.
    QCOMPARE(QFile::exists(db), rc == 0);
    if (rc == 0)
        QVERIFY2(text.contains(" " + QString::number(imported) + " pitanj"), qPrintable(text));
}

// A tab or a control character has no form of its own in an .ods: the export names each such text
// and points to .xlsx or CSV, which keep them; an .xlsx export says nothing.
void WriterSheetTests::odsNamesTextsItCannotKeep() {
    // Index 0 is the question's text and index 3 its second wrong answer, as the names in the
    // expected warning show.
    QuestionTexts tab = MakeQuestion("Drugo?");
    tab[0] = "Tab\tu pitanju?";
    QuestionTexts bell = MakeQuestion("Zvono?");
    bell[3] = "\x07";
    const std::string db = m_dir.filePath(QStringLiteral("tabs.dat")).toStdString();
    // Each list is one level, in order: the tab is in the second question of level I, two levels
    // stay empty, and the bell is in the first question of level IV.
    WriteFile(db,
              DatabaseImage({LevelTexts{MakeQuestion("Obicno?"), tab}, {}, {}, LevelTexts{bell}}));
    for (const char* ending : {".ods", ".xlsx"}) {
        const QString book = m_dir.filePath(QStringLiteral("out") + ending);
        std::ostringstream out, err;
        // Texts that cannot be kept give a warning only, so both exports must succeed.
        QCOMPARE(runTool({"izvezi", QString::fromStdString(db), "-o", book}, out, err), 0);
        const QString said = QString::fromStdString(err.str());
        if (QLatin1String(ending) == QLatin1String(".xlsx")) {
            QCOMPARE(said, QString());
            continue;
        }
        QVERIFY2(said.startsWith("Upozorenje: 2 teksta imaju tabulator ili kontrolni znak"),
                 qPrintable(said));
        QVERIFY2(said.contains("izvezite u .xlsx ili CSV"), qPrintable(said));
        // Matching both lines in one string also fixes their order, by level, with nothing between
        // them.
        QVERIFY2(said.contains("  nivo I, pitanje 2: pitanje\n  nivo IV, pitanje 1: netacan 2\n"),
                 qPrintable(said));
    }
}

// Runs without a display, since nothing here needs a window.
QTEST_GUILESS_MAIN(WriterSheetTests)
#include "writer_sheet_tests.moc"
