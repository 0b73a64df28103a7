// kvizomat-tool's commands as a user runs them: export and import round trip on a full database,
// CSV as spreadsheets save it, import refusing bad rows by line and writing nothing, a database
// held by a running editor left alone, and the command line's exit codes and reports.
#include "fulldb.h"
#include "support/dbimage.h"
#include "support/readdatabase.h"

#include "core/checks.h"
#include "core/journal.h"
#include "core/plural.h"
#include "format/cp1250.h"
#include "format/fileops.h"
#include "format/heldfile.h"
#include "tools/kvizomat-tool/tool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include <csignal>
#include <sys/stat.h>

namespace {

// What one command gave back. rc starts at -1, which is none of the exit codes compared here (0, 1
// and 2), so a Run that was never filled in cannot pass for a finished command.
struct Run {
    int rc = -1;
    std::string out;
    std::string err;
};

// Calls the tool's entry point inside the test process, with string streams in place of standard
// output and error, so that both can be compared whole. Exit codes read in these tests: 0 for done
// and nothing to report, 1 for findings or refused rows, 2 for a command that could not be carried
// out. What needs a real process, such as standard input, a kill or a full device, starts
// KV_TOOL_PROGRAM instead.
Run run(const QStringList& args) {
    std::ostringstream out, err;
    Run r;
    r.rc = runTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The length is passed explicitly, so a zero byte inside a database image or a journal record is
// copied like any other and does not end the array early.
QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Windows-1250 bytes from UTF-8 source text.
std::string cp(const char* utf8) {
    // toLatin1 puts a replacement where it has no character, so its result is empty just when the
    // text itself is. Any other text goes through the lambda, which turns each character into
    // exactly one byte.
    return QString::fromUtf8(utf8).toLatin1().isEmpty() ? std::string() : [&] {
        std::string out;
        for (QChar ch : QString::fromUtf8(utf8)) {
            // Two tables read in step: the place of a letter in the first is the place of its byte
            // in the second. "č" stands at index 3 and so becomes \xE8. A letter added to one must
            // be added at the same place in the other.
            static const QString high = QString::fromUtf8("ŠšČčĆćŽžĐđ");
            static const char bytesOf[] = "\x8A\x9A\xC8\xE8\xC6\xE6\x8E\x9E\xD0\xF0";
            const qsizetype i = high.indexOf(ch);
            // A character outside the table keeps the low byte of its code, which is right for
            // plain ASCII. A text with another character beyond ASCII has to have it in both
            // tables first, or the expected bytes will be wrong.
            out += i >= 0 ? bytesOf[i] : static_cast<char>(ch.unicode());
        }
        return out;
    }();
}

using Levels = std::array<LevelTexts, 4>;

// Output that takes `room` bytes and then fails, as a full disk or a closed pipe does.
class FailingOutput : public std::streambuf {
public:
    // The room is what is left to accept, counted down by both ways of writing below. A room of 0
    // refuses the first byte.
    explicit FailingOutput(size_t room) : m_room(room) {}

protected:
    // A piece is taken whole or not at all. One larger than what is left takes nothing and also
    // sets the room to 0, so a shorter piece after it fails too, as on a device that stays full.
    // Returning fewer than n makes the stream above set its bad bit, which is how the writer
    // learns of it. With room 50000, a piece of 60000 returns 0 and a following one of 10 returns
    // 0 as well.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (static_cast<size_t>(n) > m_room) {
            m_room = 0;
            return 0;
        }
        m_room -= static_cast<size_t>(n);
        return n;
    }
    // No put area is ever set up, so each character written singly arrives here and counts against
    // the same room as the larger pieces. not_eof guards the answer: a plain return of c could
    // equal the end-of-file value and read as a failure.
    int_type overflow(int_type c) override {
        if (m_room == 0)
            return traits_type::eof();
        --m_room;
        return traits_type::not_eof(c);
    }

private:
    size_t m_room;
};

// The ten columns in the order in which the export writes them. It has no line end of its own,
// because the inputs below add either LF or CRLF. As a bare pointer it must be wrapped in
// QByteArray or QString before something is added to it.
const char* const Header = "nivo,pitanje,odgovor,netacan1,netacan2,netacan3,netacan4,netacan5,"
                           "netacan6,kategorija";

} // namespace

// Qt Test runs the private slots as tests. A slot named like another with _data after it fills
// that test's table, and the test then runs once for each row. init runs before every one of those
// runs, so no row sees files left by another. A new test needs its declaration here, and a table
// needs the exact name with _data.
class ToolTests : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTripOfTheFullDatabase_data();
    void roundTripOfTheFullDatabase();
    void spreadsheetFiles_data();
    void spreadsheetFiles();
    void refusedRows_data();
    void refusedRows();
    void fullLevelRefusesMore();
    void levelsTakeTheirRowsInOrder();
    void manyRefusedRowsAreCounted();
    void warningsAfterImport_data();
    void warningsAfterImport();
    void unsavedChangesOfTheEditorComeFirst();
    void exportKilledLeavesOldOrNew();
    void standardInput();
    void roundTripThroughPythonsCsv_data();
    void roundTripThroughPythonsCsv();
    void reportsThatCannotBeWrittenSaySo();
    void countsAgreeWithTheirNouns_data();
    void countsAgreeWithTheirNouns();
    void heldDatabaseIsLeftAlone();
    void exportLeavesTheEditorsFilesAlone_data();
    void exportLeavesTheEditorsFilesAlone();
    void foreignDatabaseIsLeftAlone();
    void filesInTheWrongPlaceNamedForWhatTheyAre_data();
    void filesInTheWrongPlaceNamedForWhatTheyAre();
    void statisticsOfADamagedFileSaySoFirst();
    void theDatabaseIsReadThroughTheFileOperations();
    void commandLine_data();
    void commandLine();
    void reportsForMachines();
    void similarPairsInTheReport();
    void trazi_data();
    void trazi();
    void traziForPrograms();
    void spojiMerges();
    void spojiRefusesWithNothingWritten_data();
    void spojiRefusesWithNothingWritten();
    void spojiKilledLeavesOldOrNew();
    void exportOfOneLevel();
    void exportOverALongerFile();
    void exportStopsWhenWritingFails_data();
    void exportStopsWhenWritingFails();
    void failedExportLeavesWhatIsNotAFile();
    void theProgram();

private:
    // File names in these tests are plain ASCII. The overload for a QString name goes straight to
    // the folder, while write and read for a QString pass through UTF-8 bytes that this overload
    // reads as Latin-1; the two agree for ASCII names.
    QString path(const char* name) const { return m_dir->filePath(QLatin1String(name)); }
    // Opening for writing empties a file already there, so a test can call this again to reset it.
    // The file is closed when f goes out of scope, before a command looks at it. QVERIFY and
    // QCOMPARE return from this helper and not from the test that called it: a failure is
    // recorded, but the caller runs on.
    void write(const char* name, const QByteArray& content) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    // A missing file and an empty one both give an empty array. Tests that must tell them apart
    // ask QFile::exists as well.
    QByteArray read(const char* name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void write(const QString& name, const QByteArray& content) {
        write(name.toUtf8().constData(), content);
    }
    QByteArray read(const QString& name) { return read(name.toUtf8().constData()); }

    // Held by pointer so that init can put a new folder in its place; letting go of the old
    // QTemporaryDir removes that folder with all its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test and each row of a table, so every run starts in an empty folder and may
// use the same names, such as db.dat, again.
void ToolTests::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The first three rows import the file under the name it was exported to. The last renames a
// workbook to .txt, so that its kind can be known from its bytes alone.
void ToolTests::roundTripOfTheFullDatabase_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input"); // the same file under a name that does not tell its kind
    QTest::newRow("CSV") << "full.csv"
                         << "full.csv";
    QTest::newRow("xlsx") << "full.xlsx"
                          << "full.xlsx";
    QTest::newRow("ods") << "full.ods"
                         << "full.ods";
    QTest::newRow("xlsx known by its content") << "full.xlsx"
                                               << "full.txt";
}

// Exports a database, perhaps renames the result, imports it into a file that does not exist yet
// and compares the two databases byte for byte. Starting from no file matters: an import adds to
// what a database holds, so the result equals the original just when nothing was there before.
void ToolTests::roundTripOfTheFullDatabase() {
    QFETCH(QString, output);
    QFETCH(QString, input);
    // The CSV with every level full; a workbook, a level of 20,000 (its reading and writing are
    // the same for each row, and take several times as long).
    const QByteArray full =
        bytes(fulldb::image(output.endsWith(".csv") ? MaxQuestionsPerLevel : 20000));
    write("full.dat", full);
    Run r = run({"izvezi", path("full.dat"), "-o", m_dir->filePath(output)});
    QCOMPARE(r.rc, 0);
    // The texts with a tab, which a spreadsheet cannot keep in an .ods, are named (this program
    // reads them back all the same).
    if (output.endsWith(".ods"))
        QVERIFY2(r.err.starts_with("Upozorenje: ") &&
                     r.err.find(" tabulator ") != std::string::npos,
                 r.err.c_str());
    else
        QCOMPARE(r.err, std::string());
    if (output.endsWith(".csv")) {
        const QByteArray csv = read("full.csv");
        QVERIFY(csv.startsWith(QByteArray(Header) + "\r\n"));
        // One line end for the header and one for each question, 1 + 4 * 65535 = 262141 in all.
        // The sum holds because no text of the image brings a CRLF of its own; an image with line
        // breaks in its texts would need another count.
        QCOMPARE(csv.count("\r\n"), 1 + 4 * MaxQuestionsPerLevel);
    }
    if (input != output)
        QVERIFY(QFile::rename(m_dir->filePath(output), m_dir->filePath(input)));

    r = run({"uvezi", path("new.dat"), m_dir->filePath(input)});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.err, std::string());
    QVERIFY(read("new.dat") == full); // byte for byte, position table included
}

// Every row writes the same two questions in another dress, so the test can expect the same
// database from them all. Only the levels differ, where --nivo is given.
void ToolTests::spreadsheetFiles_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("level"); // --nivo, or empty
    QTest::addColumn<QString>("said");  // a line the import says above its count, or empty

    // The second question carries the hard cases: a comma inside quotes, doubled quotes inside a
    // quoted field, and an answer with blanks around it, which the import must keep and warn about
    // but not trim.
    const QByteArray plain =
        QByteArray(Header) + "\n" +
        "1,Šta je čađ?,Garež,Ćuk,Đak,Žaba,,,,Film\n"
        "3,\"Koliko je 2 + 2, a koliko 2 + 3?\", 4 ,3,5,\"22 \"\"ili\"\" 0\",,,,\n";
    QTest::newRow("plain") << plain << QString() << QString();
    QByteArray excel = plain;
    // This changes every comma, also the one inside the quoted question, which the line after next
    // puts back. Without that the question itself would read "2 + 2; a koliko" and no longer match
    // the expected text.
    excel.replace(',', ';').replace("\n", "\r\n");
    excel.replace("2 + 2; a", "2 + 2, a"); // inside quotes the comma stays
    QTest::newRow("BOM, semicolons, CRLF") << "\xEF\xBB\xBF" + excel << QString() << QString();
    // The single bytes for the letters with marks do not form valid UTF-8, so the import falls
    // back to Windows-1250. It says so on standard output, as the choice was its own and
    // --kodiranje can overrule it.
    QTest::newRow("Windows-1250, as a Windows spreadsheet saves plain CSV")
        << QByteArray::fromStdString(cp(excel.constData())) << QString()
        << "in.csv nije UTF-8: citana je kao Windows-1250";
    QTest::newRow("Excel's separator line") << "sep=;\r\n" + excel << QString() << QString();
    // Roman numerals stand for levels, in either case and with blanks around them: "I" is taken as
    // 1 and " iii " as 3.
    QTest::newRow("levels as the program shows them")
        << QByteArray(plain).replace("\n1,", "\nI,").replace("\n3,", "\n iii ,") << QString()
        << QString();
    // Columns are found by name whatever their order or case, and the optional ones may be absent.
    // In the first row "Ćuk" is the sixth field and still becomes the first wrong answer, because
    // netacan1 is sixth in the header. The last line has nothing but empty fields and must be
    // passed over, not refused.
    QTest::newRow("columns in another order, optional ones left out")
        << QByteArray("pitanje,Odgovor,kategorija,netacan3,netacan2,netacan1,NIVO\r\n"
                      "Šta je čađ?,Garež,Film,Žaba,Đak,Ćuk,1\r\n"
                      "\"Koliko je 2 + 2, a koliko 2 + 3?\", 4 ,,\"22 \"\"ili\"\" 0\",5,3,3\r\n"
                      ",,,,,,\r\n")
        << QString() << QString();
    // The column says 4 and 2, the option says 1: both questions must land in level I, in the
    // order of the input.
    QTest::newRow("--nivo over the column")
        << QByteArray(plain).replace("\n1,", "\n4,").replace("\n3,", "\n2,") << "1" << QString();
}

void ToolTests::spreadsheetFiles() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, level);
    QFETCH(QString, said);
    write("in.csv", csv);
    QStringList args{"uvezi", path("db.dat"), path("in.csv")};
    if (!level.isEmpty())
        args << "--nivo" << level;
    const Run r = run(args);
    QCOMPARE(r.err, std::string());
    QCOMPARE(r.rc, 0);
    // Standard output holds, in order, an optional remark on the encoding, the count of what was
    // imported, and the warnings. The remark moves the count from the first line to the second,
    // which is why its index depends on said.
    const QStringList lines = QString::fromStdString(r.out).split(u'\n', Qt::SkipEmptyParts);
    // What the import says about the file above its count; the warning about " 4 " below it.
    QVERIFY2(lines.value(said.isEmpty() ? 0 : 1).startsWith("Uvezena 2 pitanja u "), r.out.c_str());
    if (!said.isEmpty())
        QVERIFY2(lines.first().endsWith(said + " (drugacije: --kodiranje utf-8)."), r.out.c_str());
    QVERIFY2(lines.last().endsWith("odgovor \" 4 \" pocinje ili se zavrsava razmakom"),
             r.out.c_str());

    const QuestionTexts a{
        cp("Šta je čađ?"), cp("Garež"), cp("Ćuk"), cp("Đak"), cp("Žaba"), "", "", "", "Film"};
    const QuestionTexts b{
        "Koliko je 2 + 2, a koliko 2 + 3?", " 4 ", "3", "5", "22 \"ili\" 0", "", "", "", ""};
    const std::array<LevelTexts, 4> expected =
        level.isEmpty() ? std::array<LevelTexts, 4>{LevelTexts{a}, {}, LevelTexts{b}, {}}
                        : std::array<LevelTexts, 4>{LevelTexts{a, b}, {}, {}, {}};
    QVERIFY(read("db.dat") == bytes(DatabaseImage(expected)));
}

// Each expected error begins with the line number that the message gives after ", red ". The test
// compares from the start of the message, so the number must be exact while the reason may be cut
// short. Rows that should be accepted have no entry here, and the count of lines then shows that
// nothing was said of them.
void ToolTests::refusedRows_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("errors"); // "line: part of the reason"

    const QByteArray h = QByteArray(Header) + "\r\n";
    const QByteArray good = "1,P?,O,A,B,C,,,,\r\n";
    QTest::newRow("line break in a quoted field, the lines after it counted")
        << h + good + "2,\"Prvi red\r\ndrugi red\",O,A,B,C,,,,\r\n" + good + "9,P?,O,A,B,C,,,,\r\n"
        << QStringList{"3: pitanje je u vise redova",
                       "6 (u tabeli red 5): nivo \"9\" nije 1, 2, 3 ni 4"};
    // The third bad row has its fourth, fifth and sixth wrong answers but lacks the second:
    // answers further on do not make up for a gap among the first three. The good row at the end
    // must add no message.
    QTest::newRow("the entry dialog's rule")
        << h + "1,,O,A,B,C,,,,x\r\n" + "1,P?,,A,B,C,,,,\r\n" + "1,P?,O,A,,C,D,E,F,\r\n" + good
        << QStringList{"2: Morate uneti PITANJE!", "3: Morate uneti ODGOVOR pitanja!",
                       "4: Morate uneti najmanje prva tri NETACNa odgovora"};
    // Both sides of each limit: 255 characters of question are refused and 254 pass, 61 of answer
    // are refused and 60 pass. "č" takes two bytes in UTF-8 and one in Windows-1250, so the last
    // row, with 60 of them, would be refused as 120 bytes if the length were taken before the
    // conversion.
    QTest::newRow("lengths in Windows-1250 bytes")
        << h + "1," + QByteArray(255, 'p') + ",O,A,B,C,,,,\r\n" + "1,P?," +
               QString(61, QChar(0x10D)).toUtf8() + ",A,B,C,,,,\r\n" + "1," + QByteArray(254, 'p') +
               "," + QString(60, QChar(0x10D)).toUtf8() + ",A,B,C,,,,\r\n"
        << QStringList{"2: pitanje ima 255 znakova", "3: odgovor ima 61 znak,"};
    // The category has two characters that cannot be held, and the message names the first. In the
    // second row the byte \xC3 announces a two-byte sequence, but \x28 cannot continue one, so the
    // text is not valid UTF-8.
    QTest::newRow("characters Windows-1250 cannot hold, and bytes that are not UTF-8")
        << h + "1,P?,O,A,B,C,,,,ЖЖ\r\n" + "1,P?,O,A,B,\xC3\x28,,,,\r\n" + good
        << QStringList{"2: kategorija ima znak \"Ж\" (U+0416)", "3: netacan 3 nije ispravan UTF-8"};
    // Forms a converter straight from the bytes could take for a character: a sequence cut short
    // at the end of a text, overlong forms of "/" and "č", a surrogate; and "€" and "„", which
    // Windows-1250 holds, from three bytes (and enough letters with marks that the file is taken
    // for the UTF-8 it is).
    QTest::newRow("sequences cut short, overlong or surrogate")
        << h + "1,P?,O,A,B,C\xE2\x82,,,,\r\n" + "1,P?,O,A,\xC0\xAF,C,,,,\r\n" +
               "1,P?,O,\xE0\x84\x8D,B,C,,,,\r\n" + "1,P?,\xED\xA0\x80,A,B,C,,,,\r\n" +
               "1,P \xE2\x82\xAC \xE2\x80\x9E?,O,A,B,C,,,,\r\n" +
               "1,Čačak Šabac Đakovo Žabljak Ćuprija Čačak Šabac?,O,A,B,C,,,,\r\n"
        << QStringList{"2: netacan 3 nije ispravan UTF-8", "3: netacan 2 nije ispravan UTF-8",
                       "4: netacan 1 nije ispravan UTF-8", "5: odgovor nije ispravan UTF-8"};
    // The length 22 is given because a QByteArray made from a bare pointer would end at the zero
    // byte. Places are counted from 1: in "Ko", NUL, "je?" the NUL is third. The question in the
    // last row has a tab and draws no message; it is the category of that row that is refused.
    QTest::newRow("NUL and other control characters, a tab taken")
        << h + QByteArray("1,Ko\0je?,O,A,B,C,,,,\r\n", 22) + "1,P?,O,A,B,C\x1B,,,,\r\n" +
               "1,P\t?,O,A,B,C,,,,\x7F\r\n"
        << QStringList{"2: pitanje ima kontrolni znak 0x00 (NUL) na 3. mestu",
                       "3: netacan 3 ima kontrolni znak 0x1B na 2. mestu",
                       "4: kategorija ima kontrolni znak 0x7F na 1. mestu"};
    // A row one field short and a row one field over are both refused. Filling up or cutting off
    // would leave it open which text belongs to which column.
    QTest::newRow("rows of another width")
        << h + "1,P?,O,A,B,C,,,\r\n" + good + "1,P?,O,A,B,C,,,,,\r\n"
        << QStringList{"2: red ima 9 polja, a zaglavlje 10", "4: red ima 11 polja, a zaglavlje 10"};
    // Once a required column is missing, the import stops at the header: the unknown column tezina
    // and the row below get no message of their own, and the one error stands for the file.
    QTest::newRow("a header that is not ours")
        << QByteArray("nivo,pitanje,odgovor,netacan1,netacan2,tezina\r\n") + good
        << QStringList{"1: zaglavlje: nedostaje kolona netacan3"};
    QTest::newRow("no header at all") << good + good << QStringList{"1: prvi red nije zaglavlje"};
    QTest::newRow("a quote out of place, the rows after it still read")
        << h + good + "1,P\"?,O,A,B,C,,,,\r\n" + good + "9,P?,O,A,B,C,,,,\r\n"
        << QStringList{"3: navodnik usred polja", "5: nivo \"9\""};
    // With nothing after the broken row, the reader has no later quote or line to recover at, and
    // the message still names the line where the quote was opened.
    QTest::newRow("a quote never closed, on the last line")
        << h + good + "1,\"P?,O,A,B,C,,,,\r\n"
        << QStringList{"3: navodnik otvoren u ovom redu se nigde ne zatvara"};
    QTest::newRow("a quote never closed, the rows after it still read")
        << h + good + "1,\"P?,O,A,B,C,,,,\r\n" + good + "9,P?,O,A,B,C,,,,\r\n"
        << QStringList{"3: navodnik otvoren u ovom redu se nigde ne zatvara", "5: nivo \"9\""};
    // The quote opened on line 6 runs on to the next quote, on line 10: the line where it opened
    // is named, and the rows it swallowed are read after all.
    QTest::newRow("a quote never closed before the next quote")
        << h + good + good + good + good + "1,\"P?,O,A,B,C,,,,\r\n" + good + good + good +
               "1,\"Q?\",O,A,B,C,,,,\r\n" + "7,P?,O,A,B,C,,,,\r\n"
        << QStringList{"6: navodnik otvoren u ovom redu se nigde ne zatvara", "11: nivo \"7\""};
    // A refused value is quoted short, whatever its length: 60 characters, "…" and how many it had.
    // One longer than any text is refused as such, before its level is looked at.
    QTest::newRow("a level value of 100,000 characters")
        << h + QByteArray(100000, '9') + ",P?,O,A,B,C,,,,\r\n"
        << QStringList{"2: nivo \"" + QString(60, u'9') +
                       QString::fromUtf8("…\" (100000 bajtova) je duzi od ijednog teksta")};
    // "č" is two bytes here, so a cut by bytes could split one in half. The cut is made after 60
    // characters, and the length is told in characters, 62. The next row uses the first four
    // letters of the header, "nivo", as a level: in a row of data the word is just a wrong value.
    QTest::newRow("a level value cut between characters, not inside one")
        << h + QString(62, QChar(0x10D)).toUtf8() + ",P?,O,A,B,C,,,,\r\n" + h.left(4) +
               ",P?,O,A,B,C,,,,\r\n"
        << QStringList{"2: nivo \"" + QString(60, QChar(0x10D)) +
                           QString::fromUtf8("…\" (62 znaka) nije"),
                       "3: nivo \"nivo\" nije"};
    // The longest value still quoted whole. With 60 characters nothing is cut, so there is no "…"
    // and no length after it.
    QTest::newRow("a level value of 60 characters, whole")
        << h + QByteArray(60, 'x') + ",P?,O,A,B,C,,,,\r\n"
        << QStringList{"2: nivo \"" + QString(60, u'x') + "\" nije"};
    QTest::newRow("Excel's separator line: lines and rows apart")
        << "sep=;\r\n" + QByteArray(h).replace(',', ';') + "5;P?;O;A;B;C;;;;\r\n"
        << QStringList{"3 (u tabeli red 2): nivo \"5\""};
}

void ToolTests::refusedRows() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, errors);
    write("in.csv", csv);
    const QByteArray before =
        bytes(DatabaseImage({LevelTexts{MakeQuestion("Staro?")}, {}, {}, {}}));
    write("db.dat", before);
    // The same input goes once to a database that exists and once to a name that does not. A
    // refusal must leave the first as it was and must not create the second, which is checked
    // after the loop.
    for (const char* db : {"db.dat", "missing.dat"}) {
        const Run r = run({"uvezi", path(db), path("in.csv")});
        QCOMPARE(r.rc, 1);
        QCOMPARE(r.out, std::string());
        const QStringList lines = QString::fromStdString(r.err).split(u'\n', Qt::SkipEmptyParts);
        // One line for each expected reason and one at the end to say that nothing was written.
        // The exact count also catches a message about a row that should have passed.
        QCOMPARE(lines.size(), errors.size() + 1);
        for (qsizetype i = 0; i < errors.size(); ++i) {
            const QString prefix = path("in.csv") + ", red " + errors[i];
            QVERIFY2(lines[i].startsWith(prefix), qPrintable(lines[i] + " / " + prefix));
        }
        QVERIFY(lines.last().contains("Nista nije upisano"));
    }
    QVERIFY(read("db.dat") == before);
    QVERIFY(!QFile::exists(path("missing.dat")));
}

void ToolTests::fullLevelRefusesMore() {
    LevelTexts full(MaxQuestionsPerLevel - 1, MakeQuestion("P?"));
    const QByteArray before = bytes(DatabaseImage(Levels{LevelTexts{}, full, {}, {}}));
    write("db.dat", before);
    write("in.csv",
          QByteArray(Header) + "\n2,A?,O,A,B,C,,,,\n1,B?,O,A,B,C,,,,\n2,C?,O,A,B,C,,,,\n");
    Run r = run({"uvezi", path("db.dat"), path("in.csv")});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.find(", red 4: nivo II bi imao vise od 65535 pitanja") != std::string::npos,
             r.err.c_str());
    QVERIFY(r.err.find(", red 2:") == std::string::npos);
    QVERIFY(read("db.dat") == before);

    // One more fits exactly.
    write("in.csv", QByteArray(Header) + "\n2,A?,O,A,B,C,,,,\n");
    r = run({"uvezi", path("db.dat"), path("in.csv")});
    QCOMPARE(r.rc, 0);
    // The expected database is built from the same vector with the accepted question put at its
    // end, which brings level II to exactly 65535.
    full.push_back(QuestionTexts{"A?", "O", "A", "B", "C", "", "", "", ""});
    QVERIFY(read("db.dat") == bytes(DatabaseImage(Levels{LevelTexts{}, full, {}, {}})));
}

// An empty level takes its rows whole, a level with questions one by one at its end; either way
// each level gets its rows in the order of the input, with the levels' rows mixed, and a level's
// texts over more than the megabyte the importer keeps them in at a time.
void ToolTests::levelsTakeTheirRowsInOrder() {
    // Level II alone holds questions at the start, so one run goes both ways: levels I, III and IV
    // are filled from empty and II is added to.
    const LevelTexts held{MakeQuestion("Stara II?"), MakeQuestion("Starija II?")};
    write("db.dat", bytes(DatabaseImage(Levels{LevelTexts{}, held, {}, {}})));
    Levels expected{LevelTexts{}, held, {}, {}};
    QByteArray csv = QByteArray(Header) + "\n";
    const std::string filler(200, 'x');
    for (int i = 0; i < 9000; ++i) {
        const int level =
            i % 3 == 2 ? 1 + (i / 3) % 4 : 1 + i % 2; // I and II most, III and IV some
        const QuestionTexts q{"P" + std::to_string(i) + filler + "?",
                              "O" + std::to_string(i),
                              "A",
                              "B",
                              "C",
                              i % 7 == 0 ? "D" : "",
                              "",
                              "",
                              i % 5 == 0 ? "Film" : "K" + filler};
        // Kept in the order of the input, after whatever the level already held. This is the order
        // that the comparison at the end demands.
        expected[static_cast<size_t>(level - 1)].push_back(q);
        csv += QByteArray::number(level);
        // The texts go in without quotes, which is sound as long as none of them has a comma, a
        // quote or a line break. Texts with any of these would need quoting here.
        for (const std::string& t : q)
            csv += "," + bytes(t);
        csv += "\n";
    }
    write("in.csv", csv);
    const Run r = run({"uvezi", path("db.dat"), path("in.csv")});
    QVERIFY2(r.rc == 0, r.err.c_str());
    QVERIFY(read("db.dat") == bytes(DatabaseImage(expected)));
}

void ToolTests::manyRefusedRowsAreCounted() {
    // 250 rows refused, one of them twice over: the first 100 rows are listed, every reason of
    // each, and the count is of rows, not of reasons.
    QByteArray csv = QByteArray(Header) + "\n";
    csv += "9," + QByteArray(255, 'p') + ",O,A,B,C,,,,\n"; // two reasons, one row
    for (int i = 1; i < 250; ++i)
        csv += "5,P?,O,A,B,C,,,,\n";
    csv += "1,Dobro?,O,A,B,C,,,,\n";
    write("in.csv", csv);
    const Run r = run({"uvezi", path("db.dat"), path("in.csv")});
    QCOMPARE(r.rc, 1);
    const QStringList lines = QString::fromStdString(r.err).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 101 + 2);
    QVERIFY(lines[0].contains(", red 2: nivo \"9\""));
    QVERIFY(lines[1].contains(", red 2: pitanje ima 255 znakova"));
    QVERIFY(lines[100].contains(", red 101: nivo \"5\""));
    QCOMPARE(lines[101], QString("... i jos 150 odbijenih redova (navedeno je prvih 100)."));
    QVERIFY2(lines[102].startsWith("Odbijeno: 250 redova. Nista nije upisano"), r.err.c_str());
    QVERIFY(!QFile::exists(path("db.dat")));
}

void ToolTests::warningsAfterImport_data() {
    QTest::addColumn<QByteArray>("rows");      // after the header
    QTest::addColumn<QStringList>("warnings"); // "line: part of the warning"

    QTest::newRow("a clean question") << QByteArray("2,Novo?,O,A,B,C,,,,Film\n") << QStringList{};
    QTest::newRow("the same question already in the database, Windows-1250 letters folded")
        << QByteArray("3,  ŠTA je ČAČAK? ,O,A,B,C,,,,Film\n")
        << QStringList{"2: isto pitanje vec postoji u bazi: nivo I, pitanje 2",
                       "2: pitanje \"  ŠTA je ČAČAK? \" pocinje ili se zavrsava razmakom"};
    QTest::newRow("twice in the input")
        << QByteArray("2,Novo?,O,A,B,C,,,,Film\n4,novo?,O,A,B,C,,,,Film\n")
        << QStringList{"3: isto pitanje kao u redu 2"};
    QTest::newRow("three times in the input, named after its first; and as in the database")
        << QByteArray("2,Novo?,O,A,B,C,,,,Film\n4,novo?,O,A,B,C,,,,Film\n1,NOVO?,O,A,B,C,,,,Film\n"
                      "2,šta je čačak?,O,A,B,C,,,,Film\n")
        << QStringList{"3: isto pitanje kao u redu 2", "4: isto pitanje kao u redu 2",
                       "5: isto pitanje vec postoji u bazi: nivo I, pitanje 2"};
    // Two rules side by side. Answers are compared without regard to case, so "Da" equals "da"; a
    // category must match the offered one exactly, so "film" is not "Film".
    QTest::newRow("a category the picker does not offer, an answer among the wrong ones")
        << QByteArray("1,Novo?,Da,A,B,da,,,,film\n")
        << QStringList{"2: tacan odgovor \"Da\" je i netacan 3",
                       "2: kategorija \"film\" nije nijedna"};
}

void ToolTests::warningsAfterImport() {
    QFETCH(QByteArray, rows);
    QFETCH(QStringList, warnings);
    write("db.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("Drugo?", "Film"),
                                                    MakeQuestion(cp("Šta je Čačak?"), "Film")},
                                         {},
                                         {},
                                         {}})));
    write("in.csv", QByteArray(Header) + "\n" + rows);
    const Run r = run({"uvezi", path("db.dat"), path("in.csv")});
    QCOMPARE(r.rc, 0); // warnings refuse nothing
    QCOMPARE(r.err, std::string());
    QStringList lines = QString::fromStdString(r.out).split(u'\n', Qt::SkipEmptyParts);
    // The count comes first, then, if there is anything to warn of, a heading and one line for
    // each warning. Both are taken off so that the rest can be compared by index. Without warnings
    // there must be no heading either.
    QVERIFY(lines.takeFirst().startsWith("Uvezen"));
    if (warnings.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    QVERIFY(lines.takeFirst().startsWith("Upozorenja"));
    QCOMPARE(lines.size(), warnings.size());
    for (qsizetype i = 0; i < warnings.size(); ++i) {
        const QString prefix = path("in.csv") + ", red " + warnings[i];
        QVERIFY2(lines[i].startsWith(prefix), qPrintable(lines[i] + " / " + prefix));
    }
    // And the checker finds what the warnings said it would.
    QCOMPARE(run({"proveri", path("db.dat")}).rc, 1);
}

void ToolTests::unsavedChangesOfTheEditorComeFirst() {
    const QByteArray before =
        bytes(DatabaseImage({LevelTexts{MakeQuestion("Staro?", "Film")}, {}, {}, {}}));
    write("db.dat", before);
    write("in.csv", QByteArray(Header) + "\n1,A?,O,A,B,C,,,,\n");
    // The editor deleted the question and was killed: its record of that change is beside the
    // file, made for the file as it is now.
    struct stat st {};
    // The record names the file by the identity taken from this stat, so db.dat has to be in its
    // final state before it. A write after this point would turn the record into one made for
    // another state of the file.
    QCOMPARE(::stat(QFile::encodeName(path("db.dat")).constData(), &st), 0);
    JournalRecord deleted;
    deleted.kind = RecordKind::Delete;
    deleted.level = 1;
    deleted.index = 0;
    const std::string record =
        journal::encodeHeader(FileIdentity::of(st), 1765000000) + journal::encodeRecord(deleted);
    write("db.dat.izmene", bytes(record));

    // The findings of the file on disk may be out of date, so the warning stands before everything
    // else and turns the exit code into 1. The line saying that the database is ready to send must
    // not appear, although the file itself has no finding.
    Run r = run({"proveri", path("db.dat")});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.out.rfind("Upozorenje: urednik ima nesacuvane izmene od ", 0) == 0, r.out.c_str());
    QVERIFY2(r.out.find("baza je spremna za slanje") == std::string::npos, r.out.c_str());

    r = run({"proveri", path("db.dat"), "--json"});
    const QJsonObject o = QJsonDocument::fromJson(bytes(r.out)).object();
    QVERIFY(o["nesacuvane_izmene"].isObject());
    QCOMPARE(o["nesacuvane_izmene"].toObject()["zapis"].toString(), path("db.dat.izmene"));

    r = run({"statistika", path("db.dat")});
    QVERIFY2(r.out.rfind("Upozorenje: urednik ima nesacuvane izmene", 0) == 0, r.out.c_str());
    // The export goes on with what is on disk and exits with 0. Its standard output carries the
    // CSV, so the warning has to go to standard error; for the other two commands it is part of
    // the report.
    r = run({"izvezi", path("db.dat")});
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.err.find("nesacuvane izmene") != std::string::npos, r.err.c_str());

    // An import would change the file and so cut the record off from the state it was made for. It
    // is refused with 2, and both files must keep their bytes.
    r = run({"uvezi", path("db.dat"), path("in.csv")});
    QCOMPARE(r.rc, 2);
    QVERIFY2(r.err.find("ima nesacuvane izmene iz urednika") != std::string::npos, r.err.c_str());
    QVERIFY(r.err.find("Nista nije upisano") != std::string::npos);
    QVERIFY(read("db.dat") == before);
    QVERIFY(read("db.dat.izmene") == bytes(record)); // the editor will still offer it back

    // Changes the user dropped (the record could not be removed, and says so) are nobody's.
    write("db.dat.izmene", bytes(record + journal::encodeDroppedMark()));
    QCOMPARE(run({"proveri", path("db.dat")}).rc, 0);
    // The record without the mark is put back and found again, which shows that the 0 just above
    // came from the mark and not from some other change.
    write("db.dat.izmene", bytes(record));
    QCOMPARE(run({"proveri", path("db.dat")}).rc, 1);

    // A record made for the file as it was before a change of it is not the file's: the editor
    // sets it aside, and the tool says that the file changed under the editor.
    {
        // The bytes stay the same; the modification time alone goes back an hour. That is enough
        // for the identity in the record to stop matching.
        QFile f(path("db.dat"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    }
    r = run({"proveri", path("db.dat")});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.out.rfind("Upozorenje: ova datoteka je promenjena mimo urednika", 0) == 0,
             r.out.c_str());
}

void ToolTests::exportKilledLeavesOldOrNew() {
    // An export over an existing file, killed at moments spread over its run: the file is the old
    // one or the whole new one, never the new one's beginning over the old one's end.
    write("db.dat", bytes(fulldb::image(20000)));
    // A run left to finish gives the file that a complete export must equal.
    QCOMPARE(run({"izvezi", path("db.dat"), "-o", path("whole.csv")}).rc, 0);
    const QByteArray whole = read("whole.csv");
    // Longer than the new file and made of another byte. A mixture then betrays itself by its
    // length or by a tail of x, whatever the moment of the kill.
    const QByteArray old(whole.size() + 4096, 'x');
    int sawOld = 0, sawNew = 0;
    for (int k = 0; k < 12; ++k) {
        write("out.csv", old);
        QProcess p;
        p.start(QStringLiteral(KV_TOOL_PROGRAM), {"izvezi", path("db.dat"), "-o", path("out.csv")});
        QVERIFY(p.waitForStarted());
        // The waits run from 10 to 285 ms in steps of 25, so the kills fall at different points of
        // the export. The process may also have ended by then, which the next steps allow for.
        QTest::qWait(10 + 25 * k);
        // (A process that has ended has no id: kill(0) would end this test's whole group.)
        if (const qint64 pid = p.processId(); pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        // waitForFinished returns false for a process that is not running, so it is asked just
        // when there is still something to wait for.
        if (p.state() != QProcess::NotRunning)
            QVERIFY(p.waitForFinished(60000));
        const QByteArray now = read("out.csv");
        QVERIFY2(now == old || now == whole, qPrintable(QString::number(now.size())));
        (now == old ? sawOld : sawNew)++;
    }
    // The two counts are told, not checked: how many kills come before the new file is in place
    // depends on the speed of the machine.
    qInfo("12 kills: %d left the old file, %d the new one, none a mixture", sawOld, sawNew);
}

// The name "-" stands for standard input, for the database of proveri and for the input of uvezi.
// Messages then say "standardni ulaz" where the path of a file would be.
void ToolTests::standardInput() {
    const QByteArray db = bytes(DatabaseImage({LevelTexts{MakeQuestion("P?", "x")}, {}, {}, {}}));
    write("db.dat", db);
    QProcess p;
    p.start(QStringLiteral(KV_TOOL_PROGRAM), {"proveri", "-"});
    p.write(db);
    // Without the closed channel the tool would go on waiting for more input, and the wait below
    // would run into its limit.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardOutput().contains("nivo I, pitanje 1: kategorija \"x\""));

    p.start(QStringLiteral(KV_TOOL_PROGRAM), {"uvezi", path("db.dat"), "-"});
    p.write(QByteArray(Header) + "\n2,Sa ulaza?,O,A,B,C,,,,Film\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().startsWith("Uvezeno 1 pitanje u "));
    // The report of a second command shows that the question read from standard input did reach
    // level II of the file.
    QCOMPARE(run({"statistika", path("db.dat")}).out.find("  nivo II: 1\n") != std::string::npos,
             true);

    p.start(QStringLiteral(KV_TOOL_PROGRAM), {"uvezi", path("db.dat"), "-"});
    p.write(QByteArray(Header) + "\n2,,O,A,B,C,,,,Film\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().startsWith("standardni ulaz, red 2: Morate uneti PITANJE!"));
}

void ToolTests::roundTripThroughPythonsCsv_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("UTF-8, commas") << "utf-8"
                                   << ",";
    QTest::newRow("UTF-8, semicolons") << "utf-8"
                                       << ";";
    QTest::newRow("Windows-1250, commas") << "cp1250"
                                          << ",";
    QTest::newRow("Windows-1250, semicolons") << "cp1250"
                                              << ";";
}

void ToolTests::roundTripThroughPythonsCsv() {
    // The export read and written again by another program's CSV (Python's, as a script of a
    // question writer's would), with its own quoting, and imported into an empty database: the
    // same file, byte for byte.
    QFETCH(QString, encoding);
    QFETCH(QString, delimiter);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("no python3 here");
    // 3000 questions in each level are enough here; the full size is covered by the direct round
    // trip.
    std::string image = fulldb::image(3000);
    if (encoding == "cp1250") {
        // Windows-1250 has no character for five bytes, so neither has a spreadsheet's CSV in it:
        // the database is the same with those bytes made letters.
        std::shared_ptr<unsigned char[]> bytes(new unsigned char[image.size()]);
        // Inside this block the name bytes is the buffer and hides the helper function of that
        // name. The buffer is shared with ReadDatabase, whose texts are read from it below.
        std::memcpy(bytes.get(), image.data(), image.size());
        ReadDatabase loaded(bytes, image.size());
        Levels levels;
        for (int l = 1; l <= LevelCount; ++l)
            for (int i = 0; i < loaded.count(l); ++i) {
                QuestionTexts q;
                for (int f = 0; f < Question::FieldCount; ++f) {
                    std::string t(loaded.list(l).at(i)->field(f).view());
                    for (char& c : t)
                        if (std::string_view("\x81\x83\x88\x90\x98").find(c) !=
                            std::string_view::npos)
                            c = 'x';
                    // The level counts from 1 in the database and from 0 in the array, the field
                    // from 0 in both. The text is copied into a string before it is changed, so
                    // the loaded database stays as it was.
                    q[static_cast<size_t>(f)] = t;
                }
                levels[static_cast<size_t>(l - 1)].push_back(q);
            }
        // The image is built anew from the changed texts, and from here on it is both what is
        // exported and what the import must give back.
        image = DatabaseImage(levels);
    }
    write("db.dat", bytes(image));
    QCOMPARE(run({"izvezi", path("db.dat"), "-o", path("out.csv")}).rc, 0);
    QProcess p;
    // After -c the list sys.argv starts with "-c" itself, so elements 1 to 4 are the four
    // arguments after the script. newline='' leaves line ends to the csv module on both sides;
    // otherwise breaks inside texts could be changed on the way.
    p.start(python, {"-c",
                     "import csv, sys\n"
                     "src, dst, enc, sep = sys.argv[1:5]\n"
                     "with open(src, newline='', encoding='utf-8') as f:\n"
                     "    rows = list(csv.reader(f))\n"
                     "with open(dst, 'w', newline='', encoding=enc) as f:\n"
                     "    csv.writer(f, dialect='excel', delimiter=sep).writerows(rows)\n",
                     path("out.csv"), path("again.csv"), encoding, delimiter});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // The tool's export quotes every field, Python's excel dialect just those that need it. Had
    // the two files been equal, the test would show no more than the plain round trip does.
    QVERIFY(read("again.csv") != read("out.csv")); // written its own way
    // Neither the encoding nor the separator is passed on: the import has to find out both from
    // the file.
    const Run r = run({"uvezi", path("new.dat"), path("again.csv")});
    QVERIFY2(r.rc == 0, r.err.c_str());
    QVERIFY(read("new.dat") == bytes(image));
}

void ToolTests::reportsThatCannotBeWrittenSaySo() {
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    write("db.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("P?", "Film")}, {}, {}, {}})));
    // /dev/full fails every write for want of space. The first two commands lose their report that
    // way and must say so on standard error. The third fails earlier, since its output is a
    // folder, and must give that reason.
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"proveri", path("db.dat")}, "Izvestaj se ne moze ispisati na standardni izlaz."},
        {{"statistika", path("db.dat")}, "Statistika se ne moze ispisati na standardni izlaz."},
        {{"izvezi", path("db.dat"), "-o", m_dir->path()}, "se ne moze upisati: to je folder."},
    };
    for (const auto& c : cases) {
        QProcess p;
        // This has to be set before start, as the output is connected when the process is made.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(KV_TOOL_PROGRAM), c.args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains(c.said), err.constData());
        for (const char ch : err)
            QVERIFY2(static_cast<unsigned char>(ch) < 0x80, err.constData()); // plain letters
    }
}

void ToolTests::countsAgreeWithTheirNouns_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("pitanje");
    QTest::addColumn<QString>("bajt");
    // The form follows the last digit, except after 11 to 14: 1, 21 and 101 take the first form,
    // 2, 4 and 22 the second, and 0, 5, 11, 12, 14, 111 and 112 the third. For "pitanje" the
    // second and third forms look alike, so "bajt" is the one that tells them apart.
    const struct {
        int n;
        const char* pitanje;
        const char* bajt;
    } table[] = {{0, "0 pitanja", "0 bajtova"},       {1, "1 pitanje", "1 bajt"},
                 {2, "2 pitanja", "2 bajta"},         {4, "4 pitanja", "4 bajta"},
                 {5, "5 pitanja", "5 bajtova"},       {11, "11 pitanja", "11 bajtova"},
                 {12, "12 pitanja", "12 bajtova"},    {14, "14 pitanja", "14 bajtova"},
                 {21, "21 pitanje", "21 bajt"},       {22, "22 pitanja", "22 bajta"},
                 {111, "111 pitanja", "111 bajtova"}, {112, "112 pitanja", "112 bajtova"},
                 {101, "101 pitanje", "101 bajt"},    {65535, "65535 pitanja", "65535 bajtova"}};
    for (const auto& row : table)
        QTest::newRow(row.pitanje) << row.n << row.pitanje << row.bajt;
}

void ToolTests::countsAgreeWithTheirNouns() {
    QFETCH(int, n);
    QFETCH(QString, pitanje);
    QFETCH(QString, bajt);
    QCOMPARE(QString::fromStdString(counted(n, "pitanje", "pitanja", "pitanja")), pitanje);
    QCOMPARE(QString::fromStdString(counted(n, "bajt", "bajta", "bajtova")), bajt);
}

void ToolTests::exportLeavesTheEditorsFilesAlone_data() {
    QTest::addColumn<QString>("output");  // beside db.dat, in the test's folder
    QTest::addColumn<bool>("there");      // the file is there before the export
    QTest::addColumn<QString>("refused"); // what the message calls it; empty: written
    QTest::newRow("the record") << "db.dat.izmene" << true << "zapis njenih nesacuvanih izmena";
    QTest::newRow("the record, not there yet")
        << "db.dat.izmene" << false << "zapis njenih nesacuvanih izmena";
    // The folder sub is made by the test so that this path can be followed. A comparison of names
    // as typed would miss that it leads to the record.
    QTest::newRow("the record by another path")
        << "sub/../db.dat.izmene" << true << "zapis njenih nesacuvanih izmena";
    // "link" is a mark for the test, not just a name: the record is written first and a symbolic
    // link to it made after. Writing through the link would overwrite the record.
    QTest::newRow("the record through a link")
        << "link" << true << "zapis njenih nesacuvanih izmena";
    QTest::newRow("a record set aside")
        << "db.dat.izmene-2026-12-16-104500" << true << "sklonjen zapis njenih nesacuvanih izmena";
    QTest::newRow("a record set aside, second of a moment")
        << "db.dat.izmene-2026-12-16-104500-2" << true
        << "sklonjen zapis njenih nesacuvanih izmena";
    QTest::newRow("the save's new file")
        << "db.dat.novo" << false << "nova datoteka u koju urednik upisuje bazu kad je cuva";
    QTest::newRow("a damaged file kept")
        << "db.dat.ostecena-2026-12-16-104500" << true << "sacuvana ostecena datoteka";
    QTest::newRow("a file written behind the lock, kept")
        << "db.dat.promenjena-2026-12-16-104500" << true
        << "sacuvana datoteka koju je promenio drugi program";
    // Names that only begin like the editor's are the user's.
    QTest::newRow("a CSV named after the record") << "db.dat.izmene.csv" << true << "";
    QTest::newRow("a workbook named after the new file") << "db.dat.novo.xlsx" << false << "";
    QTest::newRow("another database's record") << "other.dat.izmene" << true << "";
}

void ToolTests::exportLeavesTheEditorsFilesAlone() {
    QFETCH(QString, output);
    QFETCH(bool, there);
    QFETCH(QString, refused);
    write("db.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("P?")}, {}, {}, {}})));
    QVERIFY(QDir(m_dir->path()).mkpath("sub"));
    const QByteArray before = "the editor's own bytes";
    // The file whose bytes are at stake: for the link it is the record behind it, otherwise the
    // output itself.
    const QString target = output == "link" ? QStringLiteral("db.dat.izmene") : output;
    if (there)
        write(target, before);
    if (output == "link")
        QVERIFY(QFile::link(path("db.dat.izmene"), path("link")));
    const Run r = run({"izvezi", path("db.dat"), "-o", path(output)});
    // With no refusal expected, the file must hold a real export. "PK" are the first bytes of a
    // ZIP container, which an .xlsx is; the other names get CSV and so begin with the header.
    if (refused.isEmpty()) {
        QCOMPARE(r.rc, 0);
        QVERIFY(read(target).startsWith(output.endsWith(".xlsx") ? "PK" : Header));
        return;
    }
    QCOMPARE(r.rc, 2);
    QCOMPARE(QString::fromStdString(r.err), "Izvoz ne moze da se upise u " + path(output) +
                                                ": to ime pripada bazi " + path("db.dat") + " (" +
                                                refused +
                                                "). Izaberite drugo ime; nista nije izvezeno.\n");
    // A refused name that was free stays free, and one that was taken keeps its bytes. Even an
    // empty file left behind under such a name would belong to the editor.
    QCOMPARE(QFile::exists(path(target)), there);
    if (there)
        QCOMPARE(read(target), before);
}

void ToolTests::heldDatabaseIsLeftAlone() {
    const QByteArray before =
        bytes(DatabaseImage({LevelTexts{MakeQuestion("Staro?")}, {}, {}, {}}));
    write("db.dat", before);
    write("in.csv", QByteArray(Header) + "\n1,A?,O,A,B,C,,,,\n");
    {
        // The editor holds its database as this does, for as long as it has it open.
        const HeldFile::Opened editor =
            HeldFile::openExisting(systemFileOps(), path("db.dat").toStdString());
        // The hold lasts as long as editor lives, which is to the end of this block. The import
        // after the block shows that it was the hold, and nothing about the file, that stood in
        // the way.
        QVERIFY(editor.ok());
        const Run r = run({"uvezi", path("db.dat"), path("in.csv")});
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.find("je otvorena u drugom programu") != std::string::npos, r.err.c_str());
        QVERIFY(r.err.find("Nista nije upisano") != std::string::npos);
        QVERIFY(read("db.dat") == before);
        // Reading it is harmless: the checker still checks what is on disk.
        QCOMPARE(run({"proveri", path("db.dat")}).rc, 0);
    }
    QCOMPARE(run({"uvezi", path("db.dat"), path("in.csv")}).rc, 0);
    // The new question has 2 + 1 + 1 + 1 + 1 = 6 characters in its five filled texts, and each of
    // its nine texts, empty ones too, costs one byte more: 15 bytes in all. Nothing else in the
    // file grows.
    QCOMPARE(read("db.dat").size(), before.size() + 9 + 2 + 1 + 1 + 1 + 1);
}

// A file that is no question database is refused by both commands with 2. The import must leave
// its bytes alone, and the export must print nothing, not even a header.
void ToolTests::foreignDatabaseIsLeftAlone() {
    write("in.csv", QByteArray(Header) + "\n1,A?,O,A,B,C,,,,\n");
    const QByteArray foreign = "Ovo nije baza pitanja, nego pismo.";
    write("db.dat", foreign);
    Run r = run({"uvezi", path("db.dat"), path("in.csv")});
    QCOMPARE(r.rc, 2);
    QVERIFY(read("db.dat") == foreign);
    r = run({"izvezi", path("db.dat")});
    QCOMPARE(r.rc, 2);
    QCOMPARE(r.out, std::string());
}

void ToolTests::filesInTheWrongPlaceNamedForWhatTheyAre_data() {
    QTest::addColumn<QStringList>("args"); // names of files in the test's folder
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("said"); // the whole of what is said, {name} for the folder's path
    // Shared by the commands that would have written. The export and the statistics end with words
    // of their own.
    const QString nothing = " Nista nije upisano.\n";
    QTest::newRow("a database as the input")
        << QStringList{"uvezi", "db.dat", "other.dat"} << 2
        << "Datoteka {}other.dat je baza pitanja, a ne CSV ili radna sveska: pitanja iz druge "
           "baze se prenose tako sto se izvezu (kvizomat-tool izvezi {}other.dat -o "
           "pitanja.csv) pa uvezu." +
               nothing;
    QTest::newRow("a binary as the input")
        << QStringList{"uvezi", "db.dat", "program.bin"} << 2
        << "Datoteka {}program.bin nije CSV ni radna sveska: to je binarna datoteka, a ne tekst." +
               nothing;
    QTest::newRow("UTF-16 text as the input")
        << QStringList{"uvezi", "db.dat", "utf16.csv"} << 2
        << "Datoteka {}utf16.csv je tekst u kodiranju UTF-16: sacuvajte je kao CSV u kodiranju "
           "UTF-8 pa je uvezite." +
               nothing;
    QTest::newRow("database and CSV the other way round")
        << QStringList{"uvezi", "in.csv", "db.dat"} << 2
        << "Datoteka {}in.csv nije baza pitanja (to je tekst, mozda CSV): uvezi prima prvo bazu, "
           "pa ulaz (kvizomat-tool uvezi BAZA ULAZ)." +
               nothing;
    QTest::newRow("database and workbook the other way round")
        << QStringList{"uvezi", "in.xlsx", "db.dat"} << 2
        << "Datoteka {}in.xlsx nije baza pitanja (to je radna sveska): uvezi prima prvo bazu, "
           "pa ulaz (kvizomat-tool uvezi BAZA ULAZ)." +
               nothing;
    QTest::newRow("export of a CSV")
        << QStringList{"izvezi", "in.csv"} << 2
        << "Datoteka {}in.csv nije baza pitanja (to je tekst, mozda CSV): nista nije izvezeno.\n";
    QTest::newRow("export of a workbook")
        << QStringList{"izvezi", "in.xlsx"} << 2
        << "Datoteka {}in.xlsx nije baza pitanja (to je radna sveska): nista nije izvezeno.\n";
    QTest::newRow("statistics of a CSV")
        << QStringList{"statistika", "in.csv"} << 1
        << "Datoteka {}in.csv nije baza pitanja (to je tekst, mozda CSV): u njoj nema pitanja za "
           "brojanje.\n";
    QTest::newRow("statistics of a binary")
        << QStringList{"statistika", "program.bin"} << 1
        << "Datoteka {}program.bin nije baza pitanja (to je binarna datoteka, a ne tekst): u njoj "
           "nema pitanja za brojanje.\n";
}

void ToolTests::filesInTheWrongPlaceNamedForWhatTheyAre() {
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, said);
    const QByteArray db = bytes(DatabaseImage({LevelTexts{MakeQuestion("P?")}, {}, {}, {}}));
    write("db.dat", db);
    write("other.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("Drugo?")}, {}, {}, {}})));
    QByteArray program;
    // 7 and 256 have no common factor, so the values go through all 256 bytes before they repeat,
    // 16 times over 4096. Zero bytes and control characters are thus spread over the whole file.
    for (int i = 0; i < 4096; ++i)
        program += static_cast<char>(i * 7 % 256);
    write("program.bin", program);
    const QString text = QString(Header) + "\n1,A?,O,A,B,C,,,,\n";
    // The first two bytes are the mark of little-endian UTF-16. The loop after it adds each
    // character as it lies in memory, two bytes at a time, which matches the mark on a
    // little-endian machine.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : text)
        utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
    write("utf16.csv", utf16);
    const QByteArray csv = text.toUtf8();
    write("in.csv", csv);
    // The workbook is made by the tool itself, so that the rows about workbooks meet a real one.
    QCOMPARE(run({"izvezi", path("db.dat"), "-o", path("in.xlsx")}).rc, 0);
    const QByteArray workbook = read("in.xlsx");

    QStringList named;
    // A word with a dot in it is a file and gets the folder's path; the names of the commands have
    // no dot and stay as they are.
    for (const QString& a : args)
        named << (a.contains('.') ? path(a) : a);
    const Run r = run(named);
    QCOMPARE(r.rc, rc);
    const QString folder = m_dir->path() + '/';
    // A command that could not do its work speaks on standard error and exits with 2. Statistics
    // of a foreign file are still a report, with exit code 1 on standard output. In either case
    // the other stream stays empty.
    if (rc == 2) {
        QCOMPARE(QString::fromStdString(r.err), QString(said).replace("{}", folder));
        QCOMPARE(r.out, std::string());
    } else {
        QCOMPARE(QString::fromStdString(r.out), QString(said).replace("{}", folder));
        QCOMPARE(r.err, std::string());
    }
    // Nothing was written into any of them.
    QCOMPARE(read("db.dat"), db);
    QCOMPARE(read("in.csv"), csv);
    QCOMPARE(read("in.xlsx"), workbook);
}

void ToolTests::statisticsOfADamagedFileSaySoFirst() {
    write("db.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("P?")}, {}, {}, {}})) + "xyz");
    // The three added bytes come after the last level, so the questions are still read and
    // counted. The warning must stand before the numbers, and it makes the exit code 1.
    const Run r = run({"statistika", path("db.dat")});
    QCOMPARE(r.rc, 1);
    QVERIFY2(QString::fromStdString(r.out).startsWith(
                 "Upozorenje: posle nivoa IV ima jos 3 bajta koji ne pripadaju nijednom pitanju "
                 "(urednik ih ne cita).\nPitanja po nivoima:\n  nivo I: 1\n"),
             r.out.c_str());
    // A text with a NUL in it is still text: the rows are read, and the file is not called a
    // binary one.
    write("nul.csv", QByteArray(Header) + "\n1,A\0?,O,A,B,C,,,,\n");
    const Run nul = run({"uvezi", path("new.dat"), path("nul.csv")});
    QVERIFY2(nul.rc != 2, nul.err.c_str());
    QVERIFY2(nul.err.find("binarna") == std::string::npos, nul.err.c_str());
}

// The commands that read the database read it through the file operations given, so that a disk
// that fails is said as such, and nothing is reported from what could not be read.
void ToolTests::theDatabaseIsReadThroughTheFileOperations() {
    // Passes everything on to the real file operations unless told to fail. Both members hold the
    // errno value to fail with, and 0 means no failure. As with the system calls, a failure is -1
    // with errno set, which is where the tool gets its reason from.
    class FailingDisk : public FileOps {
    public:
        int failOpen = 0;
        int failRead = 0;
        int open(const char* path, int flags, mode_t mode) override {
            if (failOpen) {
                errno = failOpen;
                return -1;
            }
            return FileOps::open(path, flags, mode);
        }
        // Fails after an open that succeeded, which is how a bad disk shows itself, and a
        // different path through the tool than a refused open.
        ssize_t pread(int fd, void* buf, size_t count, off_t offset) override {
            if (failRead) {
                errno = failRead;
                return -1;
            }
            return FileOps::pread(fd, buf, count, offset);
        }
    };
    write("db.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("Prvo?")}, {}, {}, {}})));
    // why is the reason expected in the message, and null when the command should succeed. The
    // case without a fault shows that the other two fail because of the fault given.
    struct Case {
        const char* name;
        int failOpen;
        int failRead;
        const char* why;
    };
    const Case cases[] = {
        {"reading fails", 0, EIO, "greska diska pri citanju ili pisanju"},
        {"opening is refused", EACCES, 0, "nema dozvole"},
        {"nothing fails", 0, 0, nullptr},
    };
    for (const Case& c : cases)
        for (const char* command : {"proveri", "statistika", "izvezi"}) {
            // QVERIFY2 prints this text, which tells the combination that failed, since all nine
            // run in one test without rows of a table.
            const QByteArray trace = QByteArray(c.name) + ", " + command;
            FailingDisk disk;
            disk.failOpen = c.failOpen;
            disk.failRead = c.failRead;
            std::ostringstream out, err;
            const int rc = runTool({command, path("db.dat")}, out, err, disk);
            if (!c.why) {
                QVERIFY2(rc == 0, trace.constData());
                QVERIFY2(!out.str().empty(), trace.constData());
                continue;
            }
            QVERIFY2(rc == 2, trace.constData());
            QVERIFY2(out.str().empty(), trace.constData());
            QCOMPARE(err.str(), "Datoteka " + path("db.dat").toStdString() +
                                    " se ne moze procitati: " + c.why + ".\n");
        }
}

// out and err are parts to look for, and an empty part is found in any text. For err the test goes
// further: where it is empty, nothing at all may be written to standard error.
void ToolTests::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("out"); // a part of what is written to standard output
    QTest::addColumn<QString>("err"); // and to standard error

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Upotreba: kvizomat-tool"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "kvizomat-tool 0.4.0.10"
                             << "";
    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << "nedostaje komanda";
    QTest::newRow("unknown command") << QStringList{"obrisi", "x"} << 2 << ""
                                     << "nepoznata komanda";
    // Options named as the user typed them, with their dashes and without a value given.
    QTest::newRow("unknown option") << QStringList{"proveri", "x", "--brzo"} << 2 << ""
                                    << "kvizomat-tool: nepoznata opcija --brzo\n";
    // With one dash and a value attached, the option is named with its dash and without "=1", so
    // the message shows just the part that is unknown.
    QTest::newRow("unknown option, one dash") << QStringList{"proveri", "-brzo=1", "x"} << 2 << ""
                                              << "kvizomat-tool: nepoznata opcija -brzo\n";
    QTest::newRow("missing value") << QStringList{"izvezi", "x", "--nivo"} << 2 << ""
                                   << "kvizomat-tool: opciji --nivo nedostaje vrednost\n";
    QTest::newRow("missing value, short") << QStringList{"izvezi", "x", "-o"} << 2 << ""
                                          << "kvizomat-tool: opciji -o nedostaje vrednost\n";
    // The commands with options of their own name them the same way, and share the help.
    QTest::newRow("unknown option of trazi")
        << QStringList{"trazi", "x", "cevap", "--brzo"} << 2 << ""
        << "kvizomat-tool: nepoznata opcija --brzo\n";
    QTest::newRow("missing value of trazi")
        << QStringList{"trazi", "x", "cevap", "--nivo"} << 2 << ""
        << "kvizomat-tool: opciji --nivo nedostaje vrednost\n";
    QTest::newRow("unknown option of spoji") << QStringList{"spoji", "a", "b", "-brzo"} << 2 << ""
                                             << "kvizomat-tool: nepoznata opcija -brzo\n";
    QTest::newRow("help of spoji")
        << QStringList{"spoji", "--help"} << 0 << "  spoji CILJ IZVOR [IZVOR...] [--json]"
        << "";
    QTest::newRow("no file") << QStringList{"proveri"} << 2 << ""
                             << "nedostaje datoteka baze";
    QTest::newRow("no input") << QStringList{"uvezi", "db.dat"} << 2 << ""
                              << "nedostaje ulaz (CSV datoteka ili radna sveska)";
    QTest::newRow("too many") << QStringList{"proveri", "a", "b"} << 2 << ""
                              << "visak argumenata: b";
    QTest::newRow("level out of range")
        << QStringList{"izvezi", "clean.dat", "--nivo", "5"} << 2 << ""
        << "--nivo mora biti 1, 2, 3 ili 4";
    QTest::newRow("json with export") << QStringList{"izvezi", "clean.dat", "--json"} << 2 << ""
                                      << "--json ide samo uz";
    QTest::newRow("missing database") << QStringList{"proveri", "nema.dat"} << 2 << ""
                                      << "se ne moze procitati: ne postoji";
    QTest::newRow("a folder") << QStringList{"statistika", "."} << 2 << ""
                              << "to je folder";
    QTest::newRow("clean") << QStringList{"proveri", "clean.dat"} << 0
                           << "Nista nije nadjeno: baza je spremna za slanje."
                           << "";
    QTest::newRow("findings") << QStringList{"proveri", "bad.dat"} << 1
                              << "nivo II, pitanje 2: isto pitanje kao nivo I, pitanje 1: \"ŠTA?\""
                              << "";
    // The offered categories are listed even with 0 questions. "Nauka" is not among them, and a
    // category like that comes after the offered ones with its own count. The exit code is 1
    // because the database has findings.
    QTest::newRow("statistics")
        << QStringList{"statistika", "bad.dat"} << 1
        << "  nivo II: 2\n  nivo III: 0\n  nivo IV: 0\n  ukupno: 3\nPitanja po kategorijama:\n"
           "  (bez kategorije): 0\n  Film: 0\n  Muzika: 0\n  Istorija: 0\n  Geografija: 0\n"
           "  Biologija: 0\n  Književnost: 1\n  Sport: 0\n  Kultura (O. Obrazovanje): 0\n"
           "  Ostalo: 0\n  Nauka: 2\n"
        << "";
    // The 2 is for the two questions under "Nauka"; the third question has an offered category.
    // Checks that found nothing are listed with 0.
    QTest::newRow("statistics counts the checks")
        << QStringList{"statistika", "bad.dat"} << 1
        << "  isto pitanje dva puta: 1\n  razmak na pocetku ili kraju teksta: 0\n"
           "  tekst duzi nego sto dijalog prima: 0\n  kategorija koje nema medju ponudjenim: 2\n"
        << "";
}

void ToolTests::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, out);
    QFETCH(QString, err);
    write("clean.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("P?", "Film")}, {}, {}, {}})));
    write("bad.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion(cp("Šta?"), cp("Književnost"))},
                                          LevelTexts{MakeQuestion("Drugo?", "Nauka"),
                                                     MakeQuestion(cp("ŠTA?"), "Nauka")},
                                          {},
                                          {}})));
    // The tables use bare names such as clean.dat, which are looked up in the current folder. It
    // is set for the whole process and for each row, since init makes a new folder every time.
    QDir::setCurrent(m_dir->path());
    const Run r = run(args);
    QCOMPARE(r.rc, rc);
    QVERIFY2(QString::fromStdString(r.out).contains(out), r.out.c_str());
    QVERIFY2(QString::fromStdString(r.err).contains(err), r.err.c_str());
    if (err.isEmpty())
        QCOMPARE(r.err, std::string());
    // The help fits a terminal of 80 columns.
    if (args.value(0) == "--help")
        for (const QString& line : QString::fromStdString(r.out).split(u'\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    // Messages in plain letters; only question texts and categories carry others.
    if (args.value(0) == "--help" || rc == 2)
        for (const char c : r.out + r.err)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, (r.out + r.err).c_str());
}

void ToolTests::reportsForMachines() {
    const QuestionTexts q{"P?", "O", "A", "B", "C", "", "", "", ""};
    QuestionTexts spaced = q;
    spaced[0] = " p? ";
    // Three things are wrong at once: the second question equals the first without its blanks and
    // case, it has blanks at its ends, and two bytes follow the last level.
    write("bad.dat", bytes(DatabaseImage({LevelTexts{q, spaced}, {}, {}, {}})) + "zz");
    const Run r = run({"proveri", path("bad.dat"), "--json"});
    QCOMPARE(r.rc, 1);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(bytes(r.out), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o["baza"].toBool(), true);
    QCOMPARE(o["nivoi"].toArray()[0].toObject()["pitanja"].toInt(), 2);
    const QJsonArray found = o["nalazi"].toArray();
    // The bytes that belong to no question come first, as they have no place in a level. The two
    // findings about the second question follow, the repetition before the blanks.
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0].toObject()["provera"].toString(), QString("visak-bajtova"));
    QCOMPARE(found[2].toObject()["provera"].toString(), QString("razmak-na-kraju"));
    const QJsonObject same = found[1].toObject();
    QCOMPARE(same["provera"].toString(), QString("isto-pitanje"));
    QCOMPARE(same["nivo"].toInt(), 1);
    QCOMPARE(same["pitanje"].toInt(), 2);
    QCOMPARE(same["polje"].toString(), QString("pitanje"));
    QCOMPARE(same["isto_kao"].toObject()["pitanje"].toInt(), 1);
    QVERIFY(!same["poruka"].toString().isEmpty());

    const Run s = run({"statistika", path("bad.dat"), "--json"});
    const QJsonObject st = QJsonDocument::fromJson(bytes(s.out)).object();
    QCOMPARE(st["ukupno"].toInt(), 2);
    // The list of checks is in the order of the Check values, so a value serves as its index.
    // Programs may read it that way, and a check put in the middle would shift those after it.
    QCOMPARE(st["provere"].toArray()[int(Check::SameQuestion)].toObject()["nalaza"].toInt(), 1);
}

// Similar questions are a finding of their own, after every other, with both places, in words and
// for programs.
void ToolTests::similarPairsInTheReport() {
    // All but the question is the same in each, so any pair found is found by its question text.
    // The two sums differ just in their numbers and must not be taken for similar, which is why a
    // single finding is expected.
    const auto q = [](const char* text) {
        return QuestionTexts{cp(text), "O", "A", "B", "C", "", "", "", "Film"};
    };
    write("db.dat", bytes(DatabaseImage(
                        {LevelTexts{q("Koja reka protiče kroz Beograd?"), q("Koliko je 2+2?")},
                         LevelTexts{q("Kroz Beograd protiče koja reka?"), q("Koliko je 3+3?")},
                         {},
                         {}})));
    const Run r = run({"proveri", path("db.dat")});
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.out, std::string("nivo II, pitanje 1: pitanje \"Kroz Beograd protiče koja reka?\" "
                                "slicno je pitanju nivo I, pitanje 1: \"Koja reka protiče kroz "
                                "Beograd?\"\nNadjeno: 1.\n"));
    const Run j = run({"proveri", path("db.dat"), "--json"});
    const QJsonArray found = QJsonDocument::fromJson(bytes(j.out)).object()["nalazi"].toArray();
    // One pair gives one finding, not one from each side. It stands at the later question, II 1,
    // and slicno_kao points back to the earlier one, I 1.
    QCOMPARE(found.size(), 1);
    const QJsonObject similar = found[0].toObject();
    QCOMPARE(similar["provera"].toString(), QString("slicno-pitanje"));
    QCOMPARE(similar["nivo"].toInt(), 2);
    QCOMPARE(similar["pitanje"].toInt(), 1);
    QCOMPARE(similar["slicno_kao"].toObject()["nivo"].toInt(), 1);
    QCOMPARE(similar["slicno_kao"].toObject()["pitanje"].toInt(), 1);
}

// trazi: every question holding the text, by the window's rule, in the levels and texts asked for,
// the match marked; exit 0 when found, 1 when not, 2 for a wrong command line.
void ToolTests::trazi_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("out");
    const QString last = QStringLiteral("Nadjeno pitanja: %1.\n");
    // "cevap" is typed without marks and in small letters and still finds "ćevap" and "Ćevapi".
    // The brackets hold what matched as it is written in the database, so the last "i" stays
    // outside them. The closing line counts questions.
    QTest::newRow("without marks, every level, all texts")
        << QStringList{"cevap"} << 0
        << QStringLiteral("nivo I, pitanje 1, pitanje: Šta je [ćevap]?\n"
                          "nivo III, pitanje 1, odgovor: [Ćevap]i\n") +
               last.arg(2);
    QTest::newRow("one level") << QStringList{"cevap", "--nivo", "3"} << 0
                               << QStringLiteral("nivo III, pitanje 1, odgovor: [Ćevap]i\n") +
                                      last.arg(1);
    QTest::newRow("the question only") << QStringList{"cevap", "--samo-pitanje"} << 0
                                       << QStringLiteral("nivo I, pitanje 1, pitanje: Šta je "
                                                         "[ćevap]?\n") +
                                              last.arg(1);
    // The category is one of the texts searched, again without regard to case; with --samo-pitanje
    // it would be left out like the answers.
    QTest::newRow("a category") << QStringList{"FILM"} << 0
                                << QStringLiteral("nivo III, pitanje 1, kategorija: [Film]\n") +
                                       last.arg(1);
    QTest::newRow("nothing found")
        << QStringList{"burek"} << 1 << QStringLiteral("Nijedno pitanje nije nadjeno.\n");
    QTest::newRow("a level that is none") << QStringList{"cevap", "--nivo", "5"} << 2 << "";
    QTest::newRow("an empty text") << QStringList{""} << 2 << "";
    // The search is refused with 2 and not reported as finding nothing: no database could hold
    // this character, so the text typed is at fault.
    QTest::newRow("a character the database cannot hold") << QStringList{"\u4e2d"} << 2 << "";
}

void ToolTests::trazi() {
    QFETCH(QStringList, options);
    QFETCH(int, rc);
    QFETCH(QString, out);
    write("db.dat",
          bytes(DatabaseImage({LevelTexts{QuestionTexts{cp("Šta je ćevap?"), "jelo", "A", "B", "C",
                                                        "", "", "", "Sport"}},
                               {},
                               LevelTexts{QuestionTexts{"Omiljeno jelo?", cp("Ćevapi"), "A", "B",
                                                        "C", "", "", "", "Film"}},
                               {}})));
    const Run r = run(QStringList{"trazi", path("db.dat")} + options);
    QCOMPARE(r.rc, rc);
    QCOMPARE(QString::fromStdString(r.out), out);
    // Standard error is used for a wrong command line and for nothing else here. Not finding a
    // question is a result, told on standard output with exit code 1.
    QCOMPARE(r.err.empty(), rc != 2);
}

void ToolTests::traziForPrograms() {
    write("db.dat", bytes(DatabaseImage({LevelTexts{},
                                         LevelTexts{QuestionTexts{"Koja reka?", "Sava", cp("Čađ"),
                                                                  "B", "C", "", "", "", ""}},
                                         {},
                                         {}})));
    const Run r = run({"trazi", path("db.dat"), "cad", "--json"});
    QCOMPARE(r.rc, 0);
    const QJsonObject o = QJsonDocument::fromJson(bytes(r.out)).object();
    QCOMPARE(o["nadjeno"].toInt(), 1);
    QCOMPARE(o["samo_pitanje"].toBool(), false);
    const QJsonObject m = o["pitanja"].toArray()[0].toObject();
    QCOMPARE(m["nivo"].toInt(), 2);
    QCOMPARE(m["pitanje"].toInt(), 1);
    // For programs the match is a place in the text and not brackets: od is where it starts,
    // counted from 0, and duzina how long it is. Both count characters: "Čađ" is 3, though it
    // takes 5 bytes in UTF-8. "cad" finds it because "đ" is matched by "d".
    QCOMPARE(m["polje"].toString(), QString("netacan 1"));
    QCOMPARE(m["tekst"].toString(), QString::fromUtf8("Čađ"));
    QCOMPARE(m["od"].toInt(), 0);
    QCOMPARE(m["duzina"].toInt(), 3);
}

namespace {
// Everything but the question is the same, so what the merge takes, leaves out or calls similar
// depends on the question text alone.
QuestionTexts Asked(const char* question) {
    return {cp(question), "O", "A", "B", "C", "", "", "", "Film"};
}
// The question texts of a database file, level by level.
QStringList QuestionsOf(const QByteArray& image) {
    // The image is copied into a buffer that ReadDatabase can share. The texts leave as QString,
    // each with its level in front, so one list shows the order and the level together.
    const auto owned = std::shared_ptr<unsigned char[]>(new unsigned char[size_t(image.size())]);
    std::memcpy(owned.get(), image.constData(), size_t(image.size()));
    ReadDatabase db(owned, size_t(image.size()));
    QStringList out;
    for (int l = 1; l <= LevelCount; ++l)
        for (int i = 0; i < db.count(l); ++i)
            out << QStringLiteral("%1:%2").arg(l).arg(
                fromCp1250(db.list(l).at(i)->field(0).view()));
    return out;
}
} // namespace

// spoji: level by level, the sources in order; the same question (case and blanks aside, in any
// level) left out and counted, a similar one taken and listed; a target that is missing is made.
void ToolTests::spojiMerges() {
    write("cilj.dat",
          bytes(DatabaseImage({LevelTexts{Asked("Ko je napisao Na Drini cupriju?")}, {}, {}, {}})));
    write("a.dat", bytes(DatabaseImage({LevelTexts{Asked(" KO JE napisao na drini cupriju? "),
                                                   Asked("Gde je Kopaonik?"),
                                                   Asked("Koja reka protiče kroz Beograd?")},
                                        LevelTexts{Asked("Koliko je 2+2?")},
                                        {},
                                        {}})));
    write("b.dat", bytes(DatabaseImage({LevelTexts{Asked("Gde je Kopaonik?"),
                                                   Asked("Kroz Beograd protiče koja reka?")},
                                        LevelTexts{Asked("Koliko je 3+3?")},
                                        {},
                                        LevelTexts{Asked("Ko je napisao Na Drini cupriju?")}})));
    // Three questions are left out: the one from a.dat that differs in case and blanks from the
    // target's, "Gde je Kopaonik?" from b.dat, already taken from a.dat, and the one in level IV
    // of b.dat that the target has in level I. What was taken from an earlier source thus counts
    // as existing for the next.
    const Run r = run({"spoji", path("cilj.dat"), path("a.dat"), path("b.dat")});
    QCOMPARE(r.rc, 0);
    QCOMPARE(QuestionsOf(read("cilj.dat")),
             (QStringList{"1:Ko je napisao Na Drini cupriju?", "1:Gde je Kopaonik?",
                          QStringLiteral("1:Koja reka protiče kroz Beograd?"),
                          QStringLiteral("1:Kroz Beograd protiče koja reka?"), "2:Koliko je 2+2?",
                          "2:Koliko je 3+3?"}));
    // The similar question is named by its place in its own source, level I 2 of b.dat, and the
    // one it resembles by its place in the merged database, where it is third: one question was
    // there before, and two came from a.dat.
    const std::string expected =
        "Iz " + path("a.dat").toStdString() +
        " uzeto: nivo I: 2, nivo II: 1, nivo III: 0, nivo IV: 0.\n"
        "Iz " +
        path("b.dat").toStdString() +
        " uzeto: nivo I: 1, nivo II: 1, nivo III: 0, nivo IV: 0.\n"
        "Izostavljeno kao isto pitanje koje vec postoji: 3.\n" +
        path("b.dat").toStdString() +
        ", nivo I, pitanje 2: \"Kroz Beograd protiče koja reka?\" uzeto je, a slicno je pitanju "
        "nivo I, pitanje 3 spojene baze: \"Koja reka protiče kroz Beograd?\"\n";
    QCOMPARE(r.out, expected);

    // Into a target not there yet, for programs.
    const Run j = run({"spoji", path("nov.dat"), path("b.dat"), "--json"});
    // With b.dat as the only source and no target, nothing can repeat: its 2 + 1 + 0 + 1 = 4
    // questions are all taken.
    QCOMPARE(j.rc, 0);
    const QJsonObject o = QJsonDocument::fromJson(bytes(j.out)).object();
    QCOMPARE(o["isto_izostavljeno"].toInt(), 0);
    QCOMPARE(o["izvori"].toArray()[0].toObject()["nivoi"].toArray()[0].toObject()["uzeto"].toInt(),
             2);
    QCOMPARE(QuestionsOf(read("nov.dat")).size(), 4);
}

// A level that would pass 65,535 questions, the editor holding the target, a record of its
// unsaved changes beside it, a damaged source: the merge is refused whole, the target as it was
// (or not made).
void ToolTests::spojiRefusesWithNothingWritten_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("a level that would overflow") << "overflow";
    QTest::newRow("a level that would overflow, the target not there yet") << "overflow-new";
    QTest::newRow("the editor holds the target") << "held";
    QTest::newRow("a record of unsaved changes beside it") << "unsaved";
    QTest::newRow("a damaged source") << "damaged";
}

void ToolTests::spojiRefusesWithNothingWritten() {
    QFETCH(QString, why);
    LevelTexts many;
    // The number makes each question different. Equal ones would be left out as repeated when they
    // come from a source, and the level would not fill up.
    for (int i = 0; i < MaxQuestionsPerLevel - 1; ++i)
        many.push_back(Asked(("Pitanje " + std::to_string(i) + "?").c_str()));
    const QByteArray before =
        bytes(DatabaseImage({why == "overflow" ? many : LevelTexts{Asked("Staro?")}, {}, {}, {}}));
    if (why != "overflow-new")
        write("cilj.dat", before);
    LevelTexts two{Asked("Novo jedno?"), Asked("Novo drugo?")};
    // Here no file is too full alone: a.dat brings 65534 and b.dat two more for the same level.
    // The merge has to add up its sources before it makes the target.
    if (why == "overflow-new") {
        write("a.dat", bytes(DatabaseImage({many, {}, {}, {}})));
        write("b.dat", bytes(DatabaseImage({two, {}, {}, {}})));
    } else {
        write("a.dat", bytes(DatabaseImage({two, {}, {}, {}})) + (why == "damaged" ? "zz" : ""));
        write("b.dat", bytes(DatabaseImage({LevelTexts{}, two, {}, {}})));
    }
    if (why == "unsaved") {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path("cilj.dat")).constData(), &st), 0);
        JournalRecord deleted;
        deleted.kind = RecordKind::Delete;
        deleted.level = 1;
        deleted.index = 0;
        write("cilj.dat.izmene", bytes(journal::encodeHeader(FileIdentity::of(st), 1765000000) +
                                       journal::encodeRecord(deleted)));
    }
    // Lives to the end of the test, so the hold is still on while the merge runs and while the
    // target is read. It stays empty in the other cases.
    std::optional<HeldFile::Opened> editor;
    if (why == "held") {
        editor.emplace(HeldFile::openExisting(systemFileOps(), path("cilj.dat").toStdString()));
        QVERIFY(editor->ok());
    }
    const Run r = run({"spoji", path("cilj.dat"), path("a.dat"), path("b.dat")});
    QCOMPARE(r.rc, 2);
    // A damaged source is found before there is anything to write, and the message says that
    // nothing was merged; the other refusals say that nothing was written.
    QVERIFY2(r.err.find(why == "damaged" ? "Nista nije spojeno" : "Nista nije upisano") !=
                 std::string::npos,
             r.err.c_str());
    QVERIFY(r.out.empty());
    if (why == "overflow-new")
        QVERIFY(!QFile::exists(path("cilj.dat")));
    else
        QVERIFY(read("cilj.dat") == before);
    // 65534 + 2 = 65536, the size the level would reach. Both ways of getting there, with the
    // target full or the sources together, must name the same total.
    if (why.startsWith("overflow"))
        QVERIFY2(r.err.find("Nivo I bi imao 65536 pitanja") != std::string::npos, r.err.c_str());
}

// A merge killed at moments spread over its run: the target is the old database or the whole
// merged one, never a part of it.
void ToolTests::spojiKilledLeavesOldOrNew() {
    const std::string image = fulldb::image(12000);
    write("a.dat", bytes(image));
    const QByteArray old = bytes(DatabaseImage({LevelTexts{Asked("Staro?")}, {}, {}, {}}));
    write("cilj.dat", old);
    // A merge left to finish gives the whole result to compare with. It also replaces cilj.dat, so
    // every round below puts the old database back first.
    QCOMPARE(run({"spoji", path("cilj.dat"), path("a.dat")}).rc, 0);
    const QByteArray whole = read("cilj.dat");
    QVERIFY(whole != old);
    int sawOld = 0, sawNew = 0;
    for (int k = 0; k < 12; ++k) {
        write("cilj.dat", old);
        QProcess p;
        p.start(QStringLiteral(KV_TOOL_PROGRAM), {"spoji", path("cilj.dat"), path("a.dat")});
        QVERIFY(p.waitForStarted());
        QTest::qWait(10 + 25 * k);
        // (A process that has ended has no id: kill(0) would end this test's whole group.)
        if (const qint64 pid = p.processId(); pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        if (p.state() != QProcess::NotRunning)
            QVERIFY(p.waitForFinished(60000));
        const QByteArray now = read("cilj.dat");
        QVERIFY2(now == old || now == whole, qPrintable(QString::number(now.size())));
        (now == old ? sawOld : sawNew)++;
    }
    qInfo("12 kills: %d left the old database, %d the merged one, none a mixture", sawOld, sawNew);
}

void ToolTests::exportOfOneLevel() {
    write("db.dat",
          bytes(DatabaseImage({LevelTexts{MakeQuestion("A?")},
                               LevelTexts{MakeQuestion("B?", "Sport"), MakeQuestion("C?")},
                               {},
                               {}})));
    // Without -o the CSV goes to standard output. The level column stays 2 although one level is
    // asked for, so the file can be imported again as it is. Every field is quoted, the empty
    // category too.
    const Run r = run({"izvezi", path("db.dat"), "--nivo", "2"});
    QCOMPARE(r.rc, 0);
    QCOMPARE(QString::fromStdString(r.out),
             QString(Header) + "\r\n" +
                 "\"2\",\"B?\",\"B? odgovor\",\"B? n1\",\"B? n2\",\"B? n3\",\"B? n4\",\"B? n5\","
                 "\"B? n6\",\"Sport\"\r\n"
                 "\"2\",\"C?\",\"C? odgovor\",\"C? n1\",\"C? n2\",\"C? n3\",\"C? n4\",\"C? n5\","
                 "\"C? n6\",\"\"\r\n");
}

void ToolTests::exportOverALongerFile() {
    // The CSV is written over what the file held: nothing of the old, longer content may remain.
    const QByteArray db =
        bytes(DatabaseImage({LevelTexts{MakeQuestion("A?")}, {}, {}, LevelTexts{}}));
    write("db.dat", db);
    // A mebibyte of x against an export of two lines: an output not cut to its new length would
    // keep nearly all of it.
    write("out.csv", QByteArray(1 << 20, 'x'));
    const Run r = run({"izvezi", path("db.dat"), "-o", path("out.csv")});
    QCOMPARE(r.rc, 0);
    QCOMPARE(read("out.csv"),
             QByteArray(Header) + "\r\n" +
                 "\"1\",\"A?\",\"A? odgovor\",\"A? n1\",\"A? n2\",\"A? n3\",\"A? n4\",\"A? n5\","
                 "\"A? n6\",\"\"\r\n");
}

void ToolTests::exportStopsWhenWritingFails_data() {
    QTest::addColumn<int>("room");
    // 20,000 rows of about 170 bytes go out in pieces of 512 rows made by two threads: the output
    // fails at the header, inside the first piece, a few pieces on (made while the second thread
    // waits for room) and far on.
    QTest::newRow("at once") << 0;
    // At about 170 bytes a row, a piece of 512 rows is some 87,000 bytes. So 50000 runs out inside
    // the first piece, 300000 inside the fourth (three take about 261,000), and 2000000 at around
    // the twenty-third of some forty.
    QTest::newRow("first piece") << 50000;
    QTest::newRow("a few pieces on") << 300000;
    QTest::newRow("far on") << 2000000;
}

void ToolTests::exportStopsWhenWritingFails() {
    QFETCH(int, room);
    // 5000 in each of the four levels, the 20,000 rows that the rooms above are measured against.
    write("db.dat", bytes(fulldb::image(5000)));
    FailingOutput failing(static_cast<size_t>(room));
    std::ostream out(&failing);
    std::ostringstream err;
    // The command must come back with 2 whichever piece failed, and not hang on the thread that
    // makes the rows. One message is expected, not one for each piece refused.
    QCOMPARE(runTool({"izvezi", path("db.dat")}, out, err), 2);
    QCOMPARE(err.str(), std::string("CSV se ne moze ispisati na standardni izlaz.\n"));
}

void ToolTests::failedExportLeavesWhatIsNotAFile() {
    // The output named is a link to a device that refuses every byte: the export fails, and
    // neither the device nor the link to it is removed, as a half-written file of the user's is.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    write("db.dat", bytes(fulldb::image(50)));
    const QString link = path("full-device");
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), link));
    const Run r = run({"izvezi", path("db.dat"), "-o", link});
    QCOMPARE(r.rc, 2);
    QVERIFY(r.err.find("se ne moze upisati") != std::string::npos);
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(QStringLiteral("/dev/full")));
}

// Runs the built program itself, to show that its main passes on the arguments, the output and the
// exit code that the other tests get from runTool directly.
void ToolTests::theProgram() {
    write("bad.dat", bytes(DatabaseImage({LevelTexts{MakeQuestion("P?", "x")}, {}, {}, {}})));
    QProcess p;
    p.start(QStringLiteral(KV_TOOL_PROGRAM), {"proveri", path("bad.dat")});
    QVERIFY(p.waitForFinished(60000));
    // Checked before the exit code, which means something just when the process ended by itself
    // and did not crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardOutput().contains("nivo I, pitanje 1: kategorija \"x\""));
    p.start(QStringLiteral(KV_TOOL_PROGRAM), {"--help"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().contains("uvezi DATOTEKA ULAZ [--nivo N] [--kodiranje KOD]"));
}

// Makes a main with a QCoreApplication and no window system, so the tests run on a machine without
// a display. The .moc include below is needed because a class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(ToolTests)
#include "tool_tests.moc"
