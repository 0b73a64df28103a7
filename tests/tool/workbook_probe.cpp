// The workbook code on its own, for scripts/office-roundtrip.sh: makes a test database, writes it
// as a workbook, and compares a workbook (as a spreadsheet program saved it again) with the
// database it came from, cell by cell and byte by byte.
//
//   workbook_probe database full|awkward OUT.dat [PER_LEVEL]
//   workbook_probe write DB.dat OUT.xlsx|OUT.ods
//   workbook_probe compare DB.dat BOOK.xlsx|BOOK.ods
//   workbook_probe expect DB.dat OUT.json
//
// expect writes the rows a workbook of DB.dat must show (the header, then each question as its
// level's digit and its nine texts in UTF-8) as a JSON array of arrays, for a reader in another
// language (tests/tool/second_reader.py) to compare with what it reads.
//
// Exit status 0 when the step succeeded (compare: every row equal), 1 otherwise.
#include "awkward.h"
#include "fulldb.h"
#include "support/dbimage.h"
#include "support/readdatabase.h"

#include "core/checks.h"
#include "format/cp1250.h"
#include "tools/kvizomat-tool/csvio.h"
#include "tools/kvizomat-tool/workbook.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

bool load(const char* path, ReadDatabase& db) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    std::shared_ptr<unsigned char[]> image(new unsigned char[static_cast<size_t>(bytes.size())]);
    std::memcpy(image.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
    db.file.readBytes(std::move(image), static_cast<size_t>(bytes.size()));
    return db.isDatabase();
}

// The rows expected: the header, then every question, each as its level's digit and its nine
// texts, the empty ones at the end left out as the reader leaves them out.
std::vector<std::vector<std::string>> expectedRows(Database& db) {
    std::vector<std::vector<std::string>> expected;
    expected.emplace_back(CsvColumns.begin(), CsvColumns.end());
    for (int l = 1; l <= LevelCount; ++l)
        for (int i = 0; i < db.count(l); ++i) {
            std::vector<std::string> row{std::to_string(l)};
            for (int t = 0; t < Question::FieldCount; ++t)
                row.push_back(fromCp1250(db.list(l).at(i)->field(t).view()).toStdString());
            while (row.back().empty())
                row.pop_back();
            expected.push_back(std::move(row));
        }
    return expected;
}

std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", b);
            out += u;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

int expect(Database& db, const char* path) {
    std::string out = "[";
    bool firstRow = true;
    for (const auto& row : expectedRows(db)) {
        out += firstRow ? "\n[" : ",\n[";
        firstRow = false;
        for (size_t c = 0; c < row.size(); ++c)
            out += (c ? "," : "") + json(row[c]);
        out += "]";
    }
    out += "\n]\n";
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   f.write(out.data(), static_cast<qint64>(out.size())) ==
                       static_cast<qint64>(out.size())
               ? 0
               : 1;
}

int compare(Database& db, const char* book) {
    QFile f(QString::fromLocal8Bit(book));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", book);
        return 1;
    }
    const std::vector<std::vector<std::string>> expected = expectedRows(db);
    size_t n = 0;
    int differences = 0;
    std::string error;
    const bool read = readWorkbook(
        f,
        [&](SheetRow&& row) {
            if (n < expected.size() && row.cells != expected[n]) {
                if (++differences <= 10) {
                    std::fprintf(stderr, "row %d differs:\n", row.row);
                    for (size_t c = 0; c < std::max(row.cells.size(), expected[n].size()); ++c) {
                        const std::string got = c < row.cells.size() ? row.cells[c] : "";
                        const std::string want = c < expected[n].size() ? expected[n][c] : "";
                        if (got != want)
                            std::fprintf(stderr, "  column %zu: read \"%s\", written \"%s\"\n",
                                         c + 1, got.c_str(), want.c_str());
                    }
                }
            }
            ++n;
            return true;
        },
        error);
    if (!read) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (n != expected.size()) {
        std::fprintf(stderr, "%zu rows read, %zu written\n", n, expected.size());
        return 1;
    }
    std::printf("%s: %zu rows, %d differ\n", book, n, differences);
    return differences ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "database") == 0) {
        const std::string image =
            std::strcmp(argv[2], "awkward") == 0
                ? DatabaseImage(awkward::levels())
                : fulldb::image(argc > 4 ? std::atoi(argv[4]) : MaxQuestionsPerLevel);
        QFile f(QString::fromLocal8Bit(argv[3]));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       f.write(image.data(), static_cast<qint64>(image.size())) ==
                           static_cast<qint64>(image.size())
                   ? 0
                   : 1;
    }
    ReadDatabase db;
    if (argc != 4 || !load(argv[2], db)) {
        std::fprintf(stderr, "usage: workbook_probe database full|awkward OUT.dat [PER_LEVEL]\n"
                             "       workbook_probe write|compare DB.dat BOOK.xlsx|BOOK.ods\n"
                             "       workbook_probe expect DB.dat OUT.json\n");
        return 1;
    }
    if (std::strcmp(argv[1], "compare") == 0)
        return compare(db, argv[3]);
    if (std::strcmp(argv[1], "expect") == 0)
        return expect(db, argv[3]);
    const auto kind = workbookKindForName(QString::fromLocal8Bit(argv[3]));
    QFile out(QString::fromLocal8Bit(argv[3]));
    std::string error;
    if (std::strcmp(argv[1], "write") != 0 || !kind ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !writeWorkbook(*kind, db, 0, out, error)) {
        std::fprintf(stderr, "cannot write %s %s\n", argv[3], error.c_str());
        return 1;
    }
    return 0;
}
