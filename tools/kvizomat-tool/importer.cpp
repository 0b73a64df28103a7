#include "importer.h"

#include "csvio.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/plural.h"
#include "core/questionlist.h"
#include "core/validation.h"
#include "format/cp1250.h"

#include <QStringDecoder>

#include <algorithm>
#include <unordered_map>

std::string columnLetters(int column) {
    std::string letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

namespace {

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

// The level a cell names: 1 to 4, or I to IV as the program shows levels; 0 for anything else.
int levelOf(std::string_view cell) {
    const std::string v = trimmedLower(cell);
    static const char* const numerals[] = {"i", "ii", "iii", "iv"};
    for (int l = 1; l <= LevelCount; ++l)
        if (v == std::to_string(l) || v == numerals[l - 1])
            return l;
    return 0;
}

// A cell's text in Windows-1250, or why it cannot be one.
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

bool samePlace(const Place& a, const Place& b) {
    return a.row == b.row && a.line == b.line && a.sheet == b.sheet;
}

} // namespace

Importer::Importer(int forcedLevel, const LevelCounts& counts)
    : m_forcedLevel(forcedLevel), m_counts(counts) {}

Place Importer::placeOf(const SheetRow& row, int column) const {
    return {row.line, row.row, row.sheet, column};
}

void Importer::refuse(const Place& place, std::string reason) {
    const bool sameRow = m_refusedRows > 0 && samePlace(place, m_lastRefused);
    if (!sameRow) {
        ++m_refusedRows;
        m_lastRefused = place;
    }
    if (m_refusedRows <= ListedRows)
        m_listed.push_back({place, std::move(reason)});
}

void Importer::take(SheetRow&& row) {
    if (m_sheets.empty() || row.sheet != m_sheets.back()) {
        m_sheets.push_back(row.sheet);
        m_inSheet = false;
    }
    // A row a spreadsheet leaves with nothing in it is no question, and no header either.
    if (std::all_of(row.cells.begin(), row.cells.end(),
                    [](const std::string& c) { return c.empty(); }))
        return;
    if (!m_inSheet) {
        m_inSheet = true;
        takeHeader(row);
    } else if (m_headerOk) {
        takeQuestion(row);
    }
}

void Importer::finish(int lastLine) {
    if (m_sheets.empty() || !m_inSheet)
        refuse({lastLine > 0 ? 1 : 0, 1, {}, -1},
               "datoteka je prazna: prvi red mora biti zaglavlje " + headerRow());
}

void Importer::takeHeader(const SheetRow& header) {
    m_headerOk = false;
    m_headerWidth = header.cells.size();
    m_column.fill(-1);
    const Place place = placeOf(header);
    if (std::none_of(header.cells.begin(), header.cells.end(), [](const std::string& f) {
            return std::find(CsvColumns.begin(), CsvColumns.end(), trimmedLower(f)) !=
                   CsvColumns.end();
        })) {
        refuse(place, "prvi red nije zaglavlje: ocekuje se " + headerRow());
        return;
    }
    bool ok = true;
    for (size_t i = 0; i < header.cells.size(); ++i) {
        const std::string name = trimmedLower(header.cells[i]);
        if (name.empty())
            continue; // a column without a name: its cells must stay empty
        const auto it = std::find(CsvColumns.begin(), CsvColumns.end(), name);
        Place cell = place;
        cell.column = header.line == 0 ? static_cast<int>(i) : -1;
        if (it == CsvColumns.end()) {
            refuse(cell, "zaglavlje: nepoznata kolona \"" + header.cells[i] + "\"");
            ok = false;
        } else if (m_column[static_cast<size_t>(it - CsvColumns.begin())] != -1) {
            refuse(cell, "zaglavlje: kolona " + name + " se ponavlja");
            ok = false;
        } else {
            m_column[static_cast<size_t>(it - CsvColumns.begin())] = static_cast<int>(i);
        }
    }
    for (size_t c = 0; c < CsvColumns.size(); ++c) {
        const bool required =
            (c == 0 && m_forcedLevel == 0) || (c >= 1 && isRequiredField(static_cast<int>(c) - 1));
        if (required && m_column[c] == -1) {
            refuse(place, "zaglavlje: nedostaje kolona " + std::string(CsvColumns[c]));
            ok = false;
        }
    }
    m_headerOk = ok;
}

void Importer::takeQuestion(const SheetRow& row) {
    const bool workbook = row.line == 0;
    // A CSV row of another width than the header has its cells out of their columns; a
    // workbook leaves out the empty cells at a row's end.
    if (!workbook && row.cells.size() != m_headerWidth) {
        refuse(placeOf(row),
               "red ima " +
                   counted(static_cast<long long>(row.cells.size()), "polje", "polja", "polja") +
                   ", a zaglavlje " + std::to_string(m_headerWidth));
        return;
    }
    const auto cell = [&](int column) -> const std::string& {
        static const std::string none;
        return column >= 0 && static_cast<size_t>(column) < row.cells.size()
                   ? row.cells[static_cast<size_t>(column)]
                   : none;
    };
    const auto at = [&](int column) { return placeOf(row, workbook ? column : -1); };
    bool ok = true;
    for (size_t i = m_headerWidth; i < row.cells.size(); ++i)
        if (!row.cells[i].empty()) {
            refuse(at(static_cast<int>(i)), "tekst van kolona koje zaglavlje imenuje");
            ok = false;
            break;
        }

    ImportQuestion q;
    q.line = row.line;
    q.row = row.row;
    q.sheet = static_cast<int>(m_sheets.size()) - 1;
    if (m_forcedLevel != 0) {
        q.level = m_forcedLevel;
    } else {
        q.level = levelOf(cell(m_column[0]));
        if (q.level == 0) {
            refuse(at(m_column[0]), "nivo " + catalogue::quoted(cell(m_column[0])) +
                                        " nije 1, 2, 3 ni 4 (ni I, II, III, IV)");
            ok = false;
        }
    }
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8,
                                               QStringConverter::Flag::Stateless);
    for (int f = 0; f < Question::FieldCount; ++f) {
        const int c = m_column[static_cast<size_t>(f + 1)];
        if (c == -1)
            continue;
        const std::string& text = cell(c);
        if (text.find_first_of("\r\n") != std::string::npos) {
            refuse(at(c), std::string(catalogue::fieldName(f)) +
                              " je u vise redova: tekst mora biti u jednom redu");
            ok = false;
            continue;
        }
        std::string why;
        if (!toText(text, decoder, q.texts[static_cast<size_t>(f)], why)) {
            refuse(at(c), std::string(catalogue::fieldName(f)) + " " + why);
            ok = false;
            continue;
        }
        const size_t size = q.texts[static_cast<size_t>(f)].size();
        if (size > maxEntryLength(f)) {
            refuse(at(c), std::string(catalogue::fieldName(f)) + " ima " +
                              counted(static_cast<long long>(size), "znak", "znaka", "znakova") +
                              ", a dijalog za unos prima najvise " +
                              std::to_string(maxEntryLength(f)));
            ok = false;
        }
    }
    if (ok) {
        const EntryCheck check = validateEntry(q.texts);
        if (!check.ok) {
            refuse(placeOf(row), catalogue::entryMessage(check.problem));
            ok = false;
        }
    }
    if (!ok)
        return;
    int& count = m_counts[static_cast<size_t>(q.level)];
    if (levelIsFull(count)) {
        refuse(placeOf(row), std::string("nivo ") + levelName(q.level) + " bi imao vise od " +
                                 std::to_string(MaxQuestionsPerLevel) + " pitanja");
        return;
    }
    ++count;
    m_questions.push_back(std::move(q));
}

std::vector<RowNote> Importer::warnings(Database& db, size_t& moreRows) const {
    // Every question of the database by its same-question key, the first place it stands.
    struct Seen {
        int level = 0;
        int row = 0;       // in the level, from 1
        int imported = -1; // or the question taken from the input
    };
    std::unordered_map<std::string, Seen> seen;
    db.readAllLevels();
    for (int l = 1; l <= LevelCount; ++l) {
        const QuestionList& list = db.list(l);
        for (int i = 0; i < list.count(); ++i)
            seen.try_emplace(sameTextKey(list.at(i)->field(0).view()), Seen{l, i + 1});
    }

    std::vector<RowNote> notes;
    size_t rows = 0;
    moreRows = 0;
    std::vector<Finding> found;
    for (size_t i = 0; i < m_questions.size(); ++i) {
        const ImportQuestion& q = m_questions[i];
        std::array<std::string_view, Question::FieldCount> texts;
        for (int f = 0; f < Question::FieldCount; ++f)
            texts[static_cast<size_t>(f)] = q.texts[static_cast<size_t>(f)];
        found.clear();
        checkQuestion(texts, q.level, 0, found);
        std::string same;
        const std::string key = sameTextKey(texts[0]);
        if (!key.empty()) {
            const auto [it, isNew] = seen.try_emplace(key, Seen{0, 0, static_cast<int>(i)});
            if (!isNew) {
                const Seen& first = it->second;
                if (first.imported < 0) {
                    same = std::string("isto pitanje vec postoji u bazi: nivo ") +
                           levelName(first.level) + ", pitanje " + std::to_string(first.row);
                } else {
                    const ImportQuestion& other = m_questions[static_cast<size_t>(first.imported)];
                    same = "isto pitanje kao u redu " +
                           std::to_string(other.line ? other.line : other.row);
                    if (other.sheet != q.sheet)
                        same += " lista \"" + sheetName(other.sheet) + "\"";
                }
            }
        }
        if (found.empty() && same.empty())
            continue;
        if (++rows > ListedRows) {
            ++moreRows;
            continue;
        }
        const Place place{q.line, q.row, sheetName(q.sheet), -1};
        if (!same.empty())
            notes.push_back({place, same});
        for (const Finding& f : found) {
            std::string text;
            catalogue::describeInto(text, f, texts);
            notes.push_back({place, std::move(text)});
        }
    }
    return notes;
}
