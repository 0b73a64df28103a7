#include "importer.h"

#include "csvio.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/plural.h"
#include "core/questionlist.h"
#include "core/validation.h"
#include "format/cp1250.h"
#include "format/parallel.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

// A header cell as the name of a column: case and marks folded ("Netačan" is "netacan", "Đ" is
// "d"), blanks, "_" and "-" left out, so that "netacan 1", "Netačan1" and "NETACAN_1" all name
// netacan1.
std::string columnKey(std::string_view utf8) {
    const QString name =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(std::min<size_t>(utf8.size(), 64)))
            .normalized(QString::NormalizationForm_D);
    std::string key;
    for (const QChar c : name) {
        if (c.isMark() || c.isSpace() || c == u'_' || c == u'-')
            continue;
        const QChar l = c.toLower();
        if (l == QChar(0x111)) // đ, which has no mark to take off
            key += 'd';
        else if (l.unicode() < 0x80)
            key += static_cast<char>(l.unicode());
        else
            key += QString(l).toStdString();
    }
    return key;
}

// The column a header cell names, or -1.
int knownColumn(std::string_view cell) {
    const std::string key = columnKey(cell);
    const auto it = std::find(CsvColumns.begin(), CsvColumns.end(), key);
    return it == CsvColumns.end() ? -1 : static_cast<int>(it - CsvColumns.begin());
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

// The hash of a text's same-question key, 0 when the key is empty: a match is found by it alone,
// the key itself not kept, and confirmed on the texts.
uint32_t keyHashOf(std::string_view text) {
    const std::string key = sameTextKey(text);
    return key.empty() ? 0 : static_cast<uint32_t>(std::hash<std::string_view>()(key)) | 1;
}

// The Windows-1250 byte of each character of the Basic Multilingual Plane's first 0x2200 code
// points that has one (0 for none): every character Windows-1250 holds lies below U+2200.
constexpr char32_t TableEnd = 0x2200;
const std::array<unsigned char, TableEnd>& cp1250Bytes() {
    static const std::array<unsigned char, TableEnd> table = [] {
        std::array<unsigned char, TableEnd> t{};
        for (char32_t c = 0x80; c < TableEnd; ++c)
            if (const auto b = charToCp1250(QChar(static_cast<char16_t>(c))))
                t[c] = *b;
        return t;
    }();
    return table;
}

// UTF-8 to Windows-1250 straight from the bytes: false where the text holds anything the table
// does not give (a broken sequence, a character Windows-1250 has not), which the slow way words.
// control says whether it holds a control byte other than the tab (a line break among them).
bool quickText(std::string_view utf8, std::string& text, bool& control) {
    const auto& table = cp1250Bytes();
    text.resize(utf8.size()); // a text in Windows-1250 is never longer than in UTF-8
    char* out = text.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const e = p + utf8.size();
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < e) {
        const unsigned char b = *p;
        if (b < 0x80) {
            control = control || isControlByte(b);
            *out++ = static_cast<char>(b);
            ++p;
            continue;
        }
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            if (e - p < 2 || !continuation(p[1]))
                return false;
            c = (char32_t{b} & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (e - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            c = (char32_t{b} & 0x0F) << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3F);
            if (c < 0x800)
                return false;
            p += 3;
        } else {
            return false;
        }
        if (c >= TableEnd || table[c] == 0)
            return false;
        *out++ = static_cast<char>(table[c]);
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return true;
}

// A cell's text in Windows-1250, or why it cannot be one. control: it may hold a control byte (a
// line break among them); false only when it holds none.
bool toText(const std::string& utf8, QStringDecoder& decoder, std::string& text, std::string& why,
            bool& control) {
    control = false;
    if (quickText(utf8, text, control))
        return true;
    control = true;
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

// A value quoted in a message: whole when short, otherwise its first 60 characters, "…" and its
// length, so that no message line grows with what the input holds. length is the value's whole
// length in bytes where the reader kept only its start (0: the value is whole).
std::string quoted(std::string_view utf8, size_t length = 0) {
    constexpr size_t Shown = 60;
    size_t end = 0;
    size_t characters = 0;
    while (end < utf8.size() && characters < Shown) {
        ++end;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            ++end;
        ++characters;
    }
    const size_t whole = std::max(length, utf8.size());
    // A control character shown as a C escape ("\n", "\x00"): as it stands it would break the
    // message's line or not show at all.
    std::string shown;
    for (const char c : utf8.substr(0, end)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            shown += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown += std::string("\\x") + hex[b >> 4] + hex[b & 15];
        }
    }
    if (end == utf8.size() && whole == utf8.size())
        return "\"" + shown + "\"";
    return "\"" + shown + "…\" (" +
           counted(static_cast<long long>(whole), "bajt", "bajta", "bajtova") + ")";
}

const CellNote* noteOf(const SheetRow& row, size_t column, CellNote::Kind kind) {
    for (const CellNote& n : row.notes)
        if (n.column == column && n.kind == kind)
            return &n;
    return nullptr;
}

size_t lengthOf(const SheetRow& row, size_t column) {
    const CellNote* n = noteOf(row, column, CellNote::Kind::TooLong);
    return n ? n->length : 0;
}

// A literal "_xHHHH_" in a text: the form a spreadsheet gives a character XML cannot hold, left
// as it stands by a program that did not take it back (a tab of an .ods saved again as CSV).
bool hasEscapeForm(std::string_view t) {
    for (size_t i = t.find("_x"); i != std::string_view::npos; i = t.find("_x", i + 1)) {
        if (i + 7 > t.size() || t[i + 6] != '_')
            continue;
        if (std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                        t.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            return true;
    }
    return false;
}

// What a cell that is not a text was, and what was taken of it, for a warning: "datum 2027-01-01
// uzet kao tekst 46388".
std::string takenAs(const CellNote& n, const std::string& taken) {
    std::string what;
    switch (n.kind) {
    case CellNote::Kind::Number:
        what = "broj " + n.shown + " uzet";
        break;
    case CellNote::Kind::Date:
        what = "datum " + n.shown + " uzet";
        break;
    case CellNote::Kind::Boolean:
        what = std::string("logicka vrednost ") +
               (n.shown == "0" || n.shown == "false" ? "FALSE" : "TRUE") + " uzeta";
        break;
    case CellNote::Kind::Formula:
        what = "formula " + quoted(n.shown) + " uzeta";
        break;
    default:
        break;
    }
    return what + " kao tekst " + (taken.size() <= 60 ? taken : quoted(taken));
}

bool samePlace(const Place& a, const Place& b) {
    return a.row == b.row && a.line == b.line && a.sheet == b.sheet;
}

} // namespace

// What the warnings need of each question taken on its own (its checks, and the hash of its
// key), made on a second thread while the next rows are read and taken, rather than all of it
// after the last row: the rows taken are handed over a few hundred at a time; the warnings wait
// for the rest. The questions never move (their list's room is reserved, their texts stand in
// blocks that never move), so the thread reads them where they stand.
struct Importer::Checks {
    // Handed over this many at a time.
    static constexpr size_t Batch = 256;

    Checks(const Importer& importer, size_t room)
        : importer(importer), key(new uint32_t[room]), flagged(new bool[room]) {}
    ~Checks() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        more.notify_one();
        thread.reset(); // waits for it
    }

    // The taker's: the first n questions can be checked.
    void handOver(size_t n) {
        if (!thread)
            thread = std::make_unique<SecondThread>([this] { run(); });
        std::lock_guard lock(mutex);
        taken = n;
        more.notify_one();
    }
    // Every one of the first n checked: what the thread has not done (all of them, where no
    // thread could be started) is done here. The thread's failure is passed on.
    void finish(size_t n) {
        {
            std::lock_guard lock(mutex);
            taken = n;
            last = true;
        }
        more.notify_one();
        if (thread)
            thread->join();
        for (; done < n; ++done)
            check(done);
    }

    void run() {
        for (;;) {
            size_t until;
            bool end;
            {
                std::unique_lock lock(mutex);
                more.wait(lock, [&] { return taken > done || last || stop; });
                if (stop)
                    return;
                until = taken;
                end = last;
            }
            for (; done < until; ++done)
                check(done);
            if (end)
                return;
        }
    }
    void check(size_t i) {
        const ImportQuestion& q = importer.m_questions.data()[i];
        const ImportTexts texts = importer.texts(q);
        found.clear();
        checkQuestion(texts, q.level, 0, found);
        flagged[i] = !found.empty();
        key[i] = keyHashOf(texts[0]);
    }

    const Importer& importer;
    std::unique_ptr<uint32_t[]> key;
    std::unique_ptr<bool[]> flagged;
    std::vector<Finding> found;
    size_t done = 0; // the thread's, until it has ended
    std::mutex mutex;
    std::condition_variable more;
    size_t taken = 0;
    bool last = false, stop = false;
    std::unique_ptr<SecondThread> thread;
};

Importer::~Importer() = default;

Importer::Importer(int forcedLevel, const LevelCounts& counts)
    : m_forcedLevel(forcedLevel), m_counts(counts) {
    // As many rows as the levels have room for, at most: the list of them never moves as it
    // grows (its pages are touched only as far as it is filled).
    size_t room = 0;
    for (int l = 1; l <= LevelCount; ++l)
        if (forcedLevel == 0 || l == forcedLevel)
            room +=
                static_cast<size_t>(MaxQuestionsPerLevel -
                                    std::min(MaxQuestionsPerLevel, counts[static_cast<size_t>(l)]));
    m_questions.reserve(room);
    m_checks = std::make_unique<Checks>(*this, room);
}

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

void Importer::note(const Place& place, std::string text) {
    if (m_inputNotes.size() < ListedRows)
        m_inputNotes.push_back({place, std::move(text)});
    else
        ++m_moreInputNotes;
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
    else if (m_headers == 0 && m_refusedRows == 0)
        refuse({0, 0, {}, -1}, "nijedan list nema zaglavlje " + headerRow() +
                                   " u prvom redu: nema sta da se uveze");
}

void Importer::takeHeader(const SheetRow& header) {
    m_headerOk = false;
    m_headerWidth = header.cells.size();
    m_column.fill(-1);
    const Place place = placeOf(header);
    const bool workbook = header.line == 0;
    if (std::none_of(header.cells.begin(), header.cells.end(),
                     [](const std::string& f) { return knownColumn(f) >= 0; })) {
        // A writer's sheet of notes beside the questions: left out, and said so. A CSV is one
        // table, which must have the header.
        if (workbook)
            note(place, "list je izostavljen: prvi red nije zaglavlje " + headerRow());
        else
            refuse(place, "prvi red nije zaglavlje: ocekuje se " + headerRow());
        return;
    }
    ++m_headers;
    bool ok = true;
    for (size_t i = 0; i < header.cells.size(); ++i) {
        if (trimmedLower(header.cells[i]).empty())
            continue; // a column without a name: its cells must stay empty
        const int known = knownColumn(header.cells[i]);
        Place cell = place;
        cell.column = workbook ? static_cast<int>(i) : -1;
        if (known < 0) {
            // A writer's own column ("napomena", "autor"): its cells are left out.
            note(cell, "kolona " + quoted(header.cells[i], lengthOf(header, i)) +
                           " nije kolona pitanja: izostavljena je");
        } else if (m_column[static_cast<size_t>(known)] != -1) {
            refuse(cell, "zaglavlje: kolona " +
                             std::string(CsvColumns[static_cast<size_t>(known)]) + " se ponavlja");
            ok = false;
        } else {
            m_column[static_cast<size_t>(known)] = static_cast<int>(i);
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
    if (row.tooWide) {
        refuse(placeOf(row), "red ima vise od " + std::to_string(MaxCells) + " kolona");
        return;
    }
    // A cell longer than any text may be, wherever it stands: the reader kept only its start.
    for (const CellNote& n : row.notes) {
        if (n.kind != CellNote::Kind::TooLong)
            continue;
        const auto column = static_cast<int>(n.column);
        const auto field = std::find(m_column.begin() + 1, m_column.end(), column);
        const std::string what =
            field != m_column.end()
                ? std::string(catalogue::fieldName(static_cast<int>(field - m_column.begin()) - 1))
            : column == m_column[0] ? std::string("nivo")
                                    : "kolona " + columnLetters(column);
        refuse(at(column),
               what + " " + quoted(row.cells[n.column], n.length) +
                   " je duzi od ijednog teksta pitanja (najvise " +
                   counted(static_cast<long long>(MaxTextBytes), "znak", "znaka", "znakova") + ")");
        ok = false;
    }
    if (!ok)
        return;
    for (size_t i = m_headerWidth; i < row.cells.size(); ++i)
        if (!row.cells[i].empty()) {
            refuse(at(static_cast<int>(i)), "tekst van kolona koje zaglavlje imenuje");
            ok = false;
            break;
        }

    ImportQuestion q;
    std::array<std::string, Question::FieldCount>& texts = m_row;
    for (std::string& t : texts)
        t.clear();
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
        const auto lineBreak = [](const std::string& t) {
            return t.find('\n') != std::string::npos || t.find('\r') != std::string::npos;
        };
        // A line break is named before anything else the text holds. Looked for only in a text
        // that holds a control byte, as the conversion tells: a line break is one.
        std::string why;
        bool control = false;
        const bool converted = toText(text, decoder, texts[static_cast<size_t>(f)], why, control);
        if (control && lineBreak(text)) {
            refuse(at(c), std::string(catalogue::fieldName(f)) + catalogue::LineBreakWords);
            ok = false;
            continue;
        }
        if (!converted) {
            refuse(at(c), std::string(catalogue::fieldName(f)) + " " + why);
            ok = false;
            continue;
        }
        // NUL and the other control characters no one types: a text is what the dialog makes.
        if (const size_t c0 =
                control ? controlByteAt(texts[static_cast<size_t>(f)]) : static_cast<size_t>(-1);
            c0 != static_cast<size_t>(-1)) {
            refuse(at(c), std::string(catalogue::fieldName(f)) + " " +
                              catalogue::controlCharacterWords(texts[static_cast<size_t>(f)], c0));
            ok = false;
            continue;
        }
        const size_t size = texts[static_cast<size_t>(f)].size();
        if (size > maxEntryLength(f)) {
            refuse(at(c), std::string(catalogue::fieldName(f)) + " ima " +
                              counted(static_cast<long long>(size), "znak", "znaka", "znakova") +
                              ", a dijalog za unos prima najvise " +
                              std::to_string(maxEntryLength(f)));
            ok = false;
        }
    }
    // Cells that were not texts: an error or a formula without its value has nothing to take;
    // the rest are taken as the text they stored, and said so once the row is taken.
    std::vector<RowNote> taken;
    for (const CellNote& n : row.notes) {
        const auto column = static_cast<int>(n.column);
        const bool level = column == m_column[0];
        if (n.kind == CellNote::Kind::TooLong ||
            (!level && std::find(m_column.begin() + 1, m_column.end(), column) == m_column.end()))
            continue;
        if (n.kind == CellNote::Kind::Error) {
            refuse(at(column), "celija ima gresku " + quoted(cell(column)) +
                                   " umesto teksta: ispravite formulu ili upisite tekst");
            ok = false;
        } else if (n.kind == CellNote::Kind::NoValue) {
            refuse(at(column), "formula " + quoted(n.shown) +
                                   " nema sacuvanu vrednost (program koji je zapisao list je nije "
                                   "izracunao): sacuvajte list u tabelarnom programu ili upisite "
                                   "tekst");
            ok = false;
        } else if (!(level && n.kind == CellNote::Kind::Number)) {
            // A level typed as a number is what a writer means by it.
            taken.push_back({at(column), takenAs(n, cell(column))});
        }
    }
    for (int f = 0; f < Question::FieldCount; ++f) {
        const int c = m_column[static_cast<size_t>(f + 1)];
        if (c >= 0 && hasEscapeForm(cell(c)))
            taken.push_back({at(c), std::string(catalogue::fieldName(f)) + " " + quoted(cell(c)) +
                                        " ima oblik _xHHHH_ kako stoji: tako tabelarni program "
                                        "zapisuje znak koji ne moze da sacuva (tab je _x0009_)"});
    }
    if (ok) {
        const EntryCheck check = validateEntry(texts);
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
    size_t bytes = texts.size();
    for (const std::string& t : texts)
        bytes += t.size();
    unsigned char* out = roomFor(q.level, bytes);
    q.at = out;
    for (const std::string& t : texts) {
        *out++ = static_cast<unsigned char>(t.size());
        out = std::copy(t.begin(), t.end(), out);
    }
    m_questions.push_back(q);
    if (m_questions.size() % Checks::Batch == 0)
        m_checks->handOver(m_questions.size());
    for (RowNote& n : taken)
        note(n.place, std::move(n.text));
}

// A block of a megabyte holds some four hundred questions of the longest texts and thousands of
// everyday ones; its pages are touched only as far as it is filled.
constexpr size_t TextBlockBytes = size_t{1} << 20;

unsigned char* Importer::roomFor(int level, size_t bytes) {
    int& filling = m_filling[static_cast<size_t>(level)];
    if (filling < 0 || TextBlockBytes - m_blocks[static_cast<size_t>(filling)].used < bytes) {
        TextBlock block;
        block.bytes = std::make_shared_for_overwrite<unsigned char[]>(TextBlockBytes);
        block.level = level;
        filling = static_cast<int>(m_blocks.size());
        m_blocks.push_back(std::move(block));
    }
    TextBlock& block = m_blocks[static_cast<size_t>(filling)];
    unsigned char* at = block.bytes.get() + block.used;
    block.used += bytes;
    ++block.questions;
    return at;
}

ImportTexts Importer::texts(const ImportQuestion& q) const {
    ImportTexts texts;
    const unsigned char* at = q.at;
    for (std::string_view& t : texts) {
        t = std::string_view(reinterpret_cast<const char*>(at + 1), *at);
        at += 1 + *at;
    }
    return texts;
}

void Importer::releaseQuestions() {
    m_checks.reset(); // it reads the questions
    std::vector<ImportQuestion>().swap(m_questions);
    std::vector<TextBlock>().swap(m_blocks);
    m_filling.fill(-1);
}

std::shared_ptr<QuestionList> Importer::storedLevel(int level, bool last) {
    if (last) {
        m_checks.reset(); // it reads the questions
        std::vector<ImportQuestion>().swap(m_questions);
    }
    auto list = std::make_shared<QuestionList>();
    // The level's records in one block, which keeps all of its text blocks: the list is that block
    // itself then, with no entry of its own for each record.
    auto keep = std::make_shared<std::vector<std::shared_ptr<unsigned char[]>>>();
    size_t questions = 0;
    for (const TextBlock& block : m_blocks)
        if (block.level == level && block.bytes) {
            keep->push_back(block.bytes);
            questions += block.questions;
        }
    list->reserveStored(questions, std::move(keep));
    // A level's questions stand in its blocks in the order they were taken, block after block.
    for (TextBlock& block : m_blocks) {
        if (block.level != level || !block.bytes)
            continue;
        const unsigned char* at = block.bytes.get();
        const unsigned char* fields[Question::FieldCount];
        for (size_t i = 0; i < block.questions; ++i) {
            for (const unsigned char*& f : fields) {
                f = at;
                at += 1 + *at;
            }
            list->makeStored(fields);
        }
        if (last)
            block.bytes.reset(); // the list keeps it
    }
    list->keepStored(questions);
    return list;
}

std::vector<RowNote> Importer::warnings(Database& db, size_t& moreRows) {
    // Each question's own checks and the hash of its key, made as the rows were taken: the last
    // few, and all of them where no second thread could be started, are made now.
    if (!m_checks)
        m_checks = std::make_unique<Checks>(*this, m_questions.size());
    m_checks->finish(m_questions.size());
    const Checks& checks = *m_checks;

    // The same question: every question of the database, then every question taken, in order,
    // numbered so (the database's first); an imported one is the same as the latest before it,
    // among the database's and the imported ones not the same as any before them, whose text is
    // the same. Sorted by hash, each group of equal hashes is gone through on its own, in order:
    // a few bytes a question, rather than a node of a hash table each.
    size_t inDatabase = 0;
    std::array<size_t, LevelCount + 2> firstOfLevel{};
    for (int l = 1; l <= LevelCount; ++l) {
        firstOfLevel[static_cast<size_t>(l)] = inDatabase;
        inDatabase += static_cast<size_t>(db.list(l).count());
    }
    firstOfLevel[LevelCount + 1] = inDatabase;
    const auto placeInDatabase = [&](size_t n) {
        int l = 1;
        while (n >= firstOfLevel[static_cast<size_t>(l) + 1])
            ++l;
        return std::pair{l, static_cast<int>(n - firstOfLevel[static_cast<size_t>(l)])};
    };
    const auto textOf = [&](size_t n) {
        if (n < inDatabase) {
            const auto [l, i] = placeInDatabase(n);
            return db.list(l).at(i)->field(0).view();
        }
        return texts(m_questions[n - inDatabase])[0];
    };
    struct Keyed {
        uint32_t hash;
        uint32_t n;
        bool operator<(const Keyed& o) const { return hash != o.hash ? hash < o.hash : n < o.n; }
    };
    std::vector<size_t> sameAs(m_questions.size(), SIZE_MAX);
    {
        std::vector<Keyed> keyed;
        keyed.reserve(inDatabase + m_questions.size());
        for (int l = 1; l <= LevelCount; ++l) {
            const QuestionList& list = db.list(l);
            for (int i = 0; i < list.count(); ++i)
                if (const uint32_t h = keyHashOf(list.at(i)->field(0).view()))
                    keyed.push_back({h, static_cast<uint32_t>(firstOfLevel[static_cast<size_t>(l)] +
                                                              static_cast<size_t>(i))});
        }
        for (size_t i = 0; i < m_questions.size(); ++i)
            if (const uint32_t h = checks.key[i])
                keyed.push_back({h, static_cast<uint32_t>(inDatabase + i)});
        std::sort(keyed.begin(), keyed.end());
        std::vector<size_t> firsts; // of the group, the latest last
        for (size_t g = 0; g < keyed.size();) {
            size_t end = g + 1;
            while (end < keyed.size() && keyed[end].hash == keyed[g].hash)
                ++end;
            firsts.clear();
            for (size_t k = g; k < end; ++k) {
                const size_t n = keyed[k].n;
                if (n < inDatabase || end - g == 1) {
                    firsts.push_back(n);
                    continue;
                }
                const std::string_view text = textOf(n);
                const auto it = std::find_if(firsts.rbegin(), firsts.rend(),
                                             [&](size_t f) { return sameText(textOf(f), text); });
                if (it != firsts.rend())
                    sameAs[n - inDatabase] = *it;
                else
                    firsts.push_back(n);
            }
            g = end;
        }
    }

    std::vector<RowNote> notes;
    size_t rows = 0;
    moreRows = 0;
    std::vector<Finding> found;
    for (size_t i = 0; i < m_questions.size(); ++i) {
        const ImportQuestion& q = m_questions[i];
        const ImportTexts texts = this->texts(q);
        std::string same;
        if (const size_t first = sameAs[i]; first != SIZE_MAX) {
            if (first < inDatabase) {
                const auto [l, at] = placeInDatabase(first);
                same = std::string("isto pitanje vec postoji u bazi: nivo ") + levelName(l) +
                       ", pitanje " + std::to_string(at + 1);
            } else {
                const ImportQuestion& other = m_questions[first - inDatabase];
                same = "isto pitanje kao u redu " +
                       std::to_string(other.line ? other.line : other.row);
                if (other.sheet != q.sheet)
                    same += " lista \"" + sheetName(other.sheet) + "\"";
            }
        }
        if (!checks.flagged[i] && same.empty())
            continue;
        if (++rows > ListedRows) {
            ++moreRows;
            continue;
        }
        found.clear();
        checkQuestion(texts, q.level, 0, found);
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
