#include "csvio.h"

#include "inorder.h"

#include "core/checks.h"
#include "core/validation.h"
#include "format/cp1250.h"
#include "format/prefault.h"

#include <QStringDecoder>

#include <csv.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Writing.

namespace {

// One row takes at most: the level, and every field with each byte three in UTF-8 (a quote two),
// its two quotes and its comma, and the line end.
constexpr size_t RowRoom = 3 + Question::FieldCount * (3 * MaxTextBytes + 3) + 2;
// The rows are made in pieces of this many (about 90 kilobytes), written one at a time.
constexpr size_t RowsPerPiece = 512;

char* writeRow(char* out, char levelDigit, const StoredQuestion& q) {
    // A field without a quote is what libcsv would make of it anyway, its bytes between two
    // quotes, and is written in place: the level's digit, and every text without a quote (a quote
    // is the same byte in Windows-1250 and UTF-8). A text with a quote goes through libcsv, which
    // doubles it.
    *out++ = '"';
    *out++ = levelDigit;
    *out++ = '"';
    for (int f = 0; f < Question::FieldCount; ++f) {
        *out++ = ',';
        const std::string_view text = q.field(f);
        if (text.find('"') == std::string_view::npos) {
            *out++ = '"';
            out += writeUtf8(out, text);
            *out++ = '"';
        } else {
            char utf8[3 * MaxTextBytes + 1];
            const size_t n = writeUtf8(utf8, text);
            out += csv_write(out, RowRoom, utf8, n);
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace

bool exportCsv(const LoadedDatabase& db, int level, const CsvSink& write) {
    // The rows of the levels asked for, one after the other: level l's begin at first[l].
    size_t first[LevelCount + 2] = {};
    for (int l = 1; l <= LevelCount; ++l)
        first[l + 1] = first[l] + (level == 0 || l == level ? static_cast<size_t>(db.count(l)) : 0);
    const size_t rows = first[LevelCount + 1];

    // The names need no quotes; the header reads as it is documented.
    std::string header;
    for (size_t c = 0; c < CsvColumns.size(); ++c) {
        if (c)
            header += ',';
        header += CsvColumns[c];
    }
    header += "\r\n";
    if (!write(header.data(), header.size()))
        return false;
    return writeInOrder(
        rows, RowsPerPiece,
        [&](size_t i, PieceBuffer& into) {
            int l = 1;
            while (i >= first[l + 1])
                ++l;
            const StoredQuestion q = db.question(l, static_cast<int>(i - first[l]));
            into.commit(writeRow(into.room(RowRoom), static_cast<char>('0' + l), q));
        },
        write);
}

// ---------------------------------------------------------------------------------------------
// Reading.

namespace {

struct RawRow {
    int line = 0;
    std::vector<std::string> fields;
    std::vector<bool> broken; // the field holds a line break
};

struct Parser {
    int line = 0; // the line being fed to libcsv
    RawRow row;
    std::vector<RawRow> rows;

    static void onField(void* s, size_t len, void* self) {
        auto& p = *static_cast<Parser*>(self);
        const std::string_view f(static_cast<const char*>(s), len);
        if (p.row.fields.empty())
            p.row.line = p.line - static_cast<int>(std::count(f.begin(), f.end(), '\n'));
        p.row.fields.emplace_back(f);
        p.row.broken.push_back(f.find_first_of("\r\n") != std::string_view::npos);
    }
    static void onRowEnd(int, void* self) {
        auto& p = *static_cast<Parser*>(self);
        if (!p.row.fields.empty())
            p.rows.push_back(std::move(p.row));
        p.row = RawRow();
    }
};

// Blanks are data: a field keeps its spaces, quoted or not.
int noSpace(unsigned char) {
    return 0;
}

// Splits the bytes into rows; false (with the error added) when they are not well-formed CSV.
bool parseRows(std::string_view bytes, unsigned char delimiter, std::vector<RawRow>& rows,
               std::vector<CsvError>& errors) {
    csv_parser csv;
    if (csv_init(&csv, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        errors.push_back({0, "nema dovoljno memorije za citanje CSV datoteke"});
        return false;
    }
    csv_set_delim(&csv, delimiter);
    csv_set_space_func(&csv, noSpace);
    Parser p;
    // Line by line, so that every row knows the line it begins on.
    size_t at = 0;
    bool ok = true;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        ++p.line;
        const size_t done =
            csv_parse(&csv, bytes.data() + at, end - at, Parser::onField, Parser::onRowEnd, &p);
        if (done != end - at) {
            errors.push_back({p.line, csv_error(&csv) == CSV_EPARSE
                                          ? "neispravan CSV: navodnici nisu na svom mestu"
                                          : "CSV datoteka se ne moze procitati"});
            ok = false;
            break;
        }
        at = end;
    }
    if (ok && csv_fini(&csv, Parser::onField, Parser::onRowEnd, &p) != 0) {
        errors.push_back({p.line, "CSV datoteka se zavrsava unutar polja pod navodnicima"});
        ok = false;
    }
    csv_free(&csv);
    if (ok)
        rows = std::move(p.rows);
    return ok;
}

// The separator: a spreadsheet set to a language that writes decimal commas saves ";". The
// header row has nine of whichever it is.
unsigned char detectDelimiter(std::string_view bytes) {
    const std::string_view first = bytes.substr(0, bytes.find('\n'));
    return std::count(first.begin(), first.end(), ';') > std::count(first.begin(), first.end(), ',')
               ? ';'
               : ',';
}

std::string headerRow() {
    std::string h;
    for (std::string_view c : CsvColumns)
        h += (h.empty() ? "" : ",") + std::string(c);
    return h;
}

std::string trimmedLower(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    std::string out(s.substr(b, e - b));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A text of a field in Windows-1250, or why it cannot be one.
bool toText(const std::string& utf8, QStringDecoder& decoder, std::string& text, std::string& why) {
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        text = utf8;
        return true;
    }
    decoder.resetState();
    const QString s =
        decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError()) {
        why = "nije ispravan UTF-8";
        return false;
    }
    if (auto bytes = toCp1250(s)) {
        text = std::move(*bytes);
        return true;
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (charToCp1250(s[i]))
            continue;
        const char32_t code = s[i].isHighSurrogate() && i + 1 < s.size()
                                  ? QChar::surrogateToUcs4(s[i], s[i + 1])
                                  : s[i].unicode();
        const QString ch = s[i].isHighSurrogate() ? s.mid(i, 2) : s.mid(i, 1);
        why = "ima znak \"" + ch.toStdString() + "\" (U+" +
              QString::number(static_cast<uint>(code), 16)
                  .toUpper()
                  .rightJustified(4, u'0')
                  .toStdString() +
              ") koji Windows-1250 ne moze da zapise";
        break;
    }
    return false;
}

} // namespace

std::vector<CsvQuestion> readCsv(std::string_view bytes, int forcedLevel,
                                 std::vector<CsvError>& errors) {
    std::vector<CsvQuestion> out;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<RawRow> rows;
    if (!parseRows(bytes, detectDelimiter(bytes), rows, errors))
        return out;
    if (rows.empty()) {
        errors.push_back({1, "datoteka je prazna: prvi red mora biti zaglavlje " + headerRow()});
        return out;
    }

    // The header names the columns; they may come in any order, and those that can be empty may
    // be left out.
    const RawRow& header = rows.front();
    std::array<int, CsvColumns.size()> column;
    column.fill(-1);
    if (std::none_of(header.fields.begin(), header.fields.end(), [](const std::string& f) {
            return std::find(CsvColumns.begin(), CsvColumns.end(), trimmedLower(f)) !=
                   CsvColumns.end();
        })) {
        errors.push_back({header.line, "prvi red nije zaglavlje: ocekuje se " + headerRow()});
        return out;
    }
    bool headerOk = true;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string name = trimmedLower(header.fields[i]);
        const auto it = std::find(CsvColumns.begin(), CsvColumns.end(), name);
        if (it == CsvColumns.end()) {
            errors.push_back(
                {header.line, "zaglavlje: nepoznata kolona \"" + header.fields[i] + "\""});
            headerOk = false;
        } else if (column[static_cast<size_t>(it - CsvColumns.begin())] != -1) {
            errors.push_back({header.line, "zaglavlje: kolona " + name + " se ponavlja"});
            headerOk = false;
        } else {
            column[static_cast<size_t>(it - CsvColumns.begin())] = static_cast<int>(i);
        }
    }
    for (size_t c = 0; c < CsvColumns.size(); ++c) {
        const bool required =
            (c == 0 && forcedLevel == 0) || (c >= 1 && isRequiredField(static_cast<int>(c) - 1));
        if (required && column[c] == -1) {
            errors.push_back(
                {header.line, "zaglavlje: nedostaje kolona " + std::string(CsvColumns[c])});
            headerOk = false;
        }
    }
    if (!headerOk)
        return out;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    for (size_t r = 1; r < rows.size(); ++r) {
        const RawRow& row = rows[r];
        // A row a spreadsheet leaves with nothing in it is no question.
        if (std::all_of(row.fields.begin(), row.fields.end(),
                        [](const std::string& f) { return f.empty(); }))
            continue;
        auto fail = [&](std::string reason) { errors.push_back({row.line, std::move(reason)}); };
        if (row.fields.size() != header.fields.size()) {
            fail("red ima " + std::to_string(row.fields.size()) + " polja, a zaglavlje " +
                 std::to_string(header.fields.size()));
            continue;
        }
        CsvQuestion q;
        q.line = row.line;
        bool ok = true;
        if (forcedLevel != 0) {
            q.level = forcedLevel;
        } else {
            const std::string v = trimmedLower(row.fields[static_cast<size_t>(column[0])]);
            if (v.size() == 1 && v[0] >= '1' && v[0] <= '4') {
                q.level = v[0] - '0';
            } else {
                fail("nivo \"" + row.fields[static_cast<size_t>(column[0])] +
                     "\" nije 1, 2, 3 ni 4");
                ok = false;
            }
        }
        for (int f = 0; f < Question::FieldCount; ++f) {
            const int c = column[static_cast<size_t>(f + 1)];
            if (c == -1)
                continue;
            const auto i = static_cast<size_t>(c);
            if (row.broken[i]) {
                fail(std::string(fieldName(f)) +
                     " je u vise redova: tekst mora biti u jednom redu");
                ok = false;
                continue;
            }
            std::string why;
            if (!toText(row.fields[i], decoder, q.texts[static_cast<size_t>(f)], why)) {
                fail(std::string(fieldName(f)) + " " + why);
                ok = false;
                continue;
            }
            const size_t size = q.texts[static_cast<size_t>(f)].size();
            if (size > maxEntryLength(f)) {
                fail(std::string(fieldName(f)) + " ima " + std::to_string(size) +
                     " znakova, a dijalog za unos prima najvise " +
                     std::to_string(maxEntryLength(f)));
                ok = false;
            }
        }
        if (ok) {
            const EntryCheck check = validateEntry(q.texts);
            if (!check.ok) {
                fail(check.message);
                ok = false;
            }
        }
        if (ok)
            out.push_back(std::move(q));
    }
    return out;
}

void checkLevelRoom(const std::vector<CsvQuestion>& rows,
                    const std::array<int, LevelCount + 1>& counts, std::vector<CsvError>& errors) {
    std::array<int, LevelCount + 1> now = counts;
    for (const CsvQuestion& q : rows)
        if (++now[static_cast<size_t>(q.level)] > MaxQuestionsPerLevel)
            errors.push_back({q.line, std::string("nivo ") + levelName(q.level) +
                                          " bi imao vise od " +
                                          std::to_string(MaxQuestionsPerLevel) + " pitanja"});
}
