// Inputs made to take the tool's memory, through `uvezi` as a user runs it: a cell of a workbook
// that inflates a thousandfold (.xlsx and .ods), a CSV field and a CSV line of many megabytes, a
// level ("nivo") of a megabyte. Each must be refused with its place, in message lines of a bounded
// length, by a process whose peak memory stays within a fixed bound (measured by the kernel, as
// the process's maximum resident size) however large the hostile part is. The files are made here,
// small but for what they inflate to.
#include <QTemporaryDir>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QByteArray Header = "nivo,pitanje,odgovor,netacan1,netacan2,netacan3,kategorija\r\n";

struct Outcome {
    int rc = -1;
    long peakKb = 0;
    QByteArray err;
};

// The tool run as a program, its standard error kept in a file; its peak memory from the kernel.
Outcome runTool(const QStringList& args, const QString& errPath) {
    std::vector<std::string> storage{KV_TOOL_PROGRAM};
    for (const QString& a : args)
        storage.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.toLocal8Bit().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Outcome o;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return o;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return o;
    o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.peakKb = usage.ru_maxrss;
    QFile f(errPath);
    if (f.open(QIODevice::ReadOnly))
        o.err = f.readAll();
    return o;
}

// Writes `repeat` copies of `middle` between head and tail, a megabyte at a time.
bool writeStretched(QIODevice& out, const QByteArray& head, const QByteArray& middle, qint64 repeat,
                    const QByteArray& tail) {
    if (out.write(head) != head.size())
        return false;
    QByteArray block;
    const qint64 perBlock = std::max<qint64>(1, (1 << 20) / middle.size());
    for (qint64 i = 0; i < perBlock; ++i)
        block += middle;
    for (qint64 done = 0; done < repeat;) {
        const qint64 n = std::min(perBlock, repeat - done);
        const QByteArray piece = n == perBlock ? block : block.left(n * middle.size());
        if (out.write(piece) != piece.size())
            return false;
        done += n;
    }
    return out.write(tail) == tail.size();
}

// A workbook of the given entries, the stretched one last.
bool writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& small,
              const QString& name, const QByteArray& head, const QByteArray& middle, qint64 repeat,
              const QByteArray& tail) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& [n, content] : small) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(n)))
            return false;
        f.write(content);
        f.close();
    }
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    const bool ok = writeStretched(f, head, middle, repeat, tail);
    f.close();
    zip.close();
    return ok && zip.getZipError() == 0;
}

const QByteArray MainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

std::vector<std::pair<QString, QByteArray>> xlsxParts() {
    return {{"[Content_Types].xml",
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"xl/workbook.xml",
             "<workbook " + MainNs +
                 " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships\"><sheets><sheet name=\"List\" sheetId=\"1\" r:id=\"rId1\"/>"
                 "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "</Relationships>"}};
}

QByteArray xlsxRow(int r, const QStringList& cells) {
    QByteArray row = "<row r=\"" + QByteArray::number(r) + "\">";
    for (const QString& c : cells)
        row += "<c t=\"inlineStr\"><is><t>" + c.toUtf8() + "</t></is></c>";
    return row + "</row>";
}

const QByteArray OdsNs = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"";

QByteArray odsRow(const QStringList& cells) {
    QByteArray row = "<table:table-row>";
    for (const QString& c : cells)
        row += "<table:table-cell office:value-type=\"string\"><text:p>" + c.toUtf8() +
               "</text:p></table:table-cell>";
    return row + "</table:table-row>";
}

const QStringList HeaderCells = {"nivo",     "pitanje",  "odgovor",   "netacan1",
                                 "netacan2", "netacan3", "kategorija"};
const QStringList Good = {"1", "Pitanje?", "Da", "Ne", "Mozda", "Nikad", "Film"};

} // namespace

class HostileTests : public QObject {
    Q_OBJECT
private slots:
    void boundedForAnyInput_data();
    void boundedForAnyInput();

private:
    QTemporaryDir m_dir;
};

void HostileTests::boundedForAnyInput_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("place");  // what the refusal must name
    QTest::addColumn<QString>("reason"); // and why

    QVERIFY(m_dir.isValid());
    const auto at = [&](const char* name) { return m_dir.filePath(QLatin1String(name)); };
    // 256 MiB of text where one cell stands; each inflates from about a thousandth of that.
    constexpr qint64 Big = qint64{256} << 20;

    {
        const QString path = at("cell.xlsx");
        QByteArray head = "<worksheet " + MainNs + "><sheetData>" + xlsxRow(1, HeaderCells) +
                          "<row r=\"2\"><c t=\"inlineStr\"><is><t>1</t></is></c>"
                          "<c t=\"inlineStr\"><is><t>";
        QByteArray tail = "</t></is></c></row>" + xlsxRow(3, Good) + "</sheetData></worksheet>";
        auto parts = xlsxParts();
        QVERIFY(writeZip(path, parts, "xl/worksheets/sheet1.xml", head, "a", Big, tail));
        QVERIFY(QFileInfo(path).size() < Big / 500);
        QTest::newRow("xlsx: an inline string of 256 MiB")
            << path << "list \"List\", red 2, kolona B"
            << "pitanje \"aaaa";
    }
    {
        // Shared strings by the hundred thousand, which every cell may name: the table is held
        // in memory only up to a bound, the rest in a temporary file.
        const QString path = at("shared.xlsx");
        auto parts = xlsxParts();
        parts.emplace_back("xl/worksheets/sheet1.xml",
                           "<worksheet " + MainNs + "><sheetData>" + xlsxRow(1, HeaderCells) +
                               "<row r=\"2\"><c t=\"inlineStr\"><is><t>1</t></is></c>"
                               "<c t=\"s\"><v>299999</v></c></row>" +
                               xlsxRow(3, Good) + "</sheetData></worksheet>");
        QVERIFY(writeZip(path, parts, "xl/sharedStrings.xml", "<sst " + MainNs + ">",
                         "<si><t>" + QByteArray(1000, 's') + "</t></si>", 300000, "</sst>"));
        QTest::newRow("xlsx: 300 MB of shared strings") << path << "list \"List\", red 2, kolona B"
                                                        << "pitanje ima 1000 znakova";
    }
    {
        const QString path = at("spaces.ods");
        QByteArray head =
            "<office:document-content " + OdsNs +
            "><office:body><office:spreadsheet><table:table table:name=\"List\">" +
            odsRow(HeaderCells) +
            "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>1</text:p>"
            "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>";
        QByteArray tail = "</text:p></table:table-cell></table:table-row>" + odsRow(Good) +
                          "</table:table></office:spreadsheet></office:body>"
                          "</office:document-content>";
        QVERIFY(writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}},
                         "content.xml", head, "x<text:s text:c=\"32767\"/>", Big / 32, tail));
        QTest::newRow("ods: a cell of spaces by the gigabyte")
            << path << "list \"List\", red 2, kolona B"
            << "pitanje \"x";
    }
    {
        const QString path = at("field.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(writeStretched(f, Header + "1,\"", "ab\r\n", Big / 4,
                               "\",Da,Ne,Mozda,Nikad,Film\r\n1,P,Da,Ne,Mozda,Nikad,Film\r\n"));
        QTest::newRow("csv: a quoted field of 256 MiB over many lines") << path << "red 2:"
                                                                        << "pitanje \"ab\\r\\nab";
    }
    {
        const QString path = at("line.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(writeStretched(f, Header + "1,", "b", Big, ",Da,Ne,Mozda,Nikad,Film\r\n"));
        QTest::newRow("csv: one line of 256 MiB") << path << "red 2"
                                                  << "pitanje \"bbbb";
    }
    {
        const QString path = at("nivo.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(writeStretched(f, Header, "9", 100 << 10, ",P,Da,Ne,Mozda,Nikad,Film\r\n"));
        QTest::newRow("csv: a level of 100 KiB") << path << "red 2"
                                                 << "nivo \"9999";
    }
}

void HostileTests::boundedForAnyInput() {
    QFETCH(QString, file);
    QFETCH(QString, place);
    QFETCH(QString, reason);
    const QString db = m_dir.filePath(QStringLiteral("db.dat"));
    QFile::remove(db);
    const Outcome o = runTool({"uvezi", db, file}, m_dir.filePath(QStringLiteral("err.txt")));
    QCOMPARE(o.rc, 1); // rows refused, nothing written
    QVERIFY2(o.err.contains(place.toUtf8()) && o.err.contains(reason.toUtf8()),
             o.err.left(2000).constData());
    for (const QByteArray& line : o.err.split('\n'))
        QVERIFY2(line.size() < 300, line.left(300).constData());
    QVERIFY(!QFile::exists(db));
    // The tool's own code and libraries take some 15 MB. Under AddressSanitizer its shadow memory
    // and the quarantine of freed blocks (256 MB at most, by default) come on top: the input's
    // 256 MiB, held even once, would still show through both bounds.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long BoundKb = 640 << 10;
#else
    constexpr long BoundKb = 80 << 10;
#endif
    qInfo("peak memory: %ld KiB; %s", o.peakKb, o.err.left(300).constData());
    QVERIFY2(o.peakKb < BoundKb, qPrintable(QString::number(o.peakKb) + " KiB"));
}

QTEST_GUILESS_MAIN(HostileTests)
#include "hostile_tests.moc"
