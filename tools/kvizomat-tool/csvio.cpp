#include "csvio.h"

#include "inorder.h"

#include "core/checks.h"
#include "format/cp1250.h"

#include <QIODevice>

#include <csv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Writing.

namespace {

// One row takes at most: the level, and every field with each byte three in UTF-8 (a quote two),
// its two quotes and its comma, and the line end.
constexpr size_t RowRoom = 3 + Question::FieldCount * (3 * MaxTextBytes + 3) + 2;
// The rows are made in pieces of this many (about 90 kilobytes), written one at a time.
constexpr size_t RowsPerPiece = 512;

char* writeRow(char* out, char levelDigit, const Question& q) {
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

bool exportCsv(Database& db, int level, const CsvSink& write) {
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
            const Question& q = *db.list(l).at(static_cast<int>(i - first[l]));
            into.commit(writeRow(into.room(RowRoom), static_cast<char>('0' + l), q));
        },
        write);
}

// ---------------------------------------------------------------------------------------------
// Reading.

namespace {

// The five bytes Windows-1250 leaves unassigned: a file that holds one is no Windows-1250 text.
bool unassignedInCp1250(unsigned char b) {
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

// UTF-8 checked a piece at a time: how many well-formed sequences of more than one byte there are
// (no overlong forms, no surrogates, nothing past U+10FFFF), and how many places break the rules;
// and whether a byte Windows-1250 leaves unassigned was seen. Runs of plain ASCII, most of a
// file, are passed over eight bytes at a time.
class Utf8Check {
public:
    void feed(const unsigned char* p, size_t n) {
        for (const unsigned char* e = p + n; p < e; ++p) {
            if (m_need == 0) {
                while (e - p >= 8) {
                    uint64_t w;
                    std::memcpy(&w, p, sizeof w);
                    if (w & 0x8080808080808080ull)
                        break;
                    p += 8;
                }
                if (p == e)
                    break;
                // A letter with a mark, most of what is not ASCII, in one step.
                if (p[0] >= 0xC2 && p[0] <= 0xDF && e - p >= 2 && (p[1] & 0xC0) == 0x80) {
                    m_unassigned = m_unassigned || unassignedInCp1250(p[1]);
                    ++m_sequences;
                    ++p;
                    continue;
                }
            }
            const unsigned char b = *p;
            if (b >= 0x80 && unassignedInCp1250(b))
                m_unassigned = true;
            if (m_need > 0) {
                if (b >= m_lo && b <= m_hi) {
                    m_lo = 0x80;
                    m_hi = 0xBF;
                    if (--m_need == 0)
                        ++m_sequences;
                    continue;
                }
                ++m_broken; // cut short: the byte may begin the next character
                m_need = 0;
            }
            if (b < 0x80)
                continue;
            m_lo = 0x80;
            m_hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                m_need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_need = 2;
                m_lo = b == 0xE0 ? 0xA0 : 0x80;
                m_hi = b == 0xED ? 0x9F : 0xBF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_need = 3;
                m_lo = b == 0xF0 ? 0x90 : 0x80;
                m_hi = b == 0xF4 ? 0x8F : 0xBF;
            } else {
                ++m_broken;
            }
        }
    }
    size_t broken() const { return m_broken + (m_need > 0 ? 1 : 0); }
    size_t sequences() const { return m_sequences; }
    bool unassigned() const { return m_unassigned; }

private:
    bool m_unassigned = false;
    size_t m_broken = 0;
    size_t m_sequences = 0;
    int m_need = 0;
    unsigned char m_lo = 0x80, m_hi = 0xBF;
};

constexpr qint64 PieceSize = qint64{1} << 20;
// The most of a line handed on at once: a longer line comes in pieces, so that a file of one line
// of gigabytes is never held whole.
constexpr size_t LinePiece = 64 << 10;

// Reads the device line by line, each line with its end, remembering where each begins; a line
// longer than LinePiece comes in pieces, all but the last without a line end.
class Lines {
public:
    explicit Lines(QIODevice& in) : m_in(in) {}
    // The next line or piece of one, or false at the end (or when reading fails: failed() says
    // which).
    bool next(std::string_view& line, qint64& offset) {
        for (;;) {
            const size_t end = m_buffer.find('\n', m_at);
            if (end == std::string::npos && m_buffer.size() - m_at >= LinePiece) {
                line = std::string_view(m_buffer).substr(m_at, LinePiece);
                offset = m_base + static_cast<qint64>(m_at);
                m_at += LinePiece;
                return true;
            }
            if (end != std::string::npos || (m_ended && m_at < m_buffer.size())) {
                const size_t stop = std::min(end == std::string::npos ? m_buffer.size() : end + 1,
                                             m_at + LinePiece);
                line = std::string_view(m_buffer).substr(m_at, stop - m_at);
                offset = m_base + static_cast<qint64>(m_at);
                m_at = stop;
                return true;
            }
            if (m_ended)
                return false;
            m_buffer.erase(0, m_at);
            m_base += static_cast<qint64>(m_at);
            m_at = 0;
            const size_t had = m_buffer.size();
            m_buffer.resize(had + static_cast<size_t>(PieceSize));
            const qint64 n = m_in.read(m_buffer.data() + had, PieceSize);
            m_buffer.resize(had + static_cast<size_t>(std::max<qint64>(n, 0)));
            if (n < 0)
                m_failed = true;
            if (n <= 0)
                m_ended = true;
        }
    }
    // Goes back (or on) to offset in the device.
    bool seek(qint64 offset) {
        m_buffer.clear();
        m_at = 0;
        m_base = offset;
        m_ended = false;
        return m_in.seek(offset);
    }
    bool failed() const { return m_failed; }

private:
    QIODevice& m_in;
    std::string m_buffer;
    size_t m_at = 0;
    qint64 m_base = 0; // the device's offset of m_buffer[0]
    bool m_ended = false;
    bool m_failed = false;
};

// The fields of one record as libcsv hands them on.
struct Record {
    bool cp1250 = false;
    SheetRow row;
    int line = 0; // where the record began
    int sheetRow = 0;
    const RowSink* sink = nullptr;
    bool stopped = false;
    // Bytes of the field being read that were let go of: it had passed CellBound.
    size_t dropped = 0;
    // The cells of rows handed on, kept for their room: a field is copied into one of them rather
    // than into a new string, so that reading a row allocates nothing once rows like it were read.
    std::vector<std::string> spare;

    std::string& nextCell() {
        if (spare.empty())
            return row.cells.emplace_back();
        row.cells.push_back(std::move(spare.back()));
        spare.pop_back();
        row.cells.back().clear();
        return row.cells.back();
    }

    // Keeps the field libcsv is gathering within CellBound: the bytes past it are counted and let
    // go of, so that a field of gigabytes (a quote never closed, say) takes no more room than that.
    void bound(csv_parser& csv) {
        if (csv.entry_pos > CellBound) {
            dropped += csv.entry_pos - CellBound;
            csv.entry_pos = CellBound;
        }
    }

    static void onField(void* s, size_t len, void* self) {
        auto& r = *static_cast<Record*>(self);
        const size_t length = len + r.dropped;
        r.dropped = 0;
        if (r.row.cells.size() >= MaxCells) {
            r.row.tooWide = true;
            return;
        }
        if (length > CellBound)
            r.row.notes.push_back(
                {r.row.cells.size(), CellNote::Kind::TooLong, length, std::string()});
        const std::string_view f(static_cast<const char*>(s), std::min(len, CellBound));
        std::string& cell = r.nextCell();
        if (r.cp1250)
            appendUtf8(cell, f);
        else
            cell.assign(f);
    }
    static void onRowEnd(int, void* self) {
        auto& r = *static_cast<Record*>(self);
        r.dropped = 0;
        if (r.row.cells.empty())
            return;
        r.row.line = r.line;
        r.row.row = r.sheetRow;
        if (!r.stopped && !(*r.sink)(std::move(r.row)))
            r.stopped = true;
        // A sink that kept the row took its cells; what it left is kept for its room.
        for (std::string& c : r.row.cells)
            r.spare.push_back(std::move(c));
        r.row.cells.clear();
        r.row.notes.clear();
        r.row.tooWide = false;
    }
};

// Blanks are data: a field keeps its spaces, quoted or not.
int noSpace(unsigned char) {
    return 0;
}

// The separator: a spreadsheet set to a language that writes decimal commas saves ";". The
// header row has nine of whichever it is.
unsigned char detectDelimiter(std::string_view header) {
    return std::count(header.begin(), header.end(), ';') >
                   std::count(header.begin(), header.end(), ',')
               ? ';'
               : ',';
}

// The first line a spreadsheet writes to name the separator: sep=; (quoted or not).
bool separatorLine(std::string_view line, unsigned char& delimiter) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.size() == 7 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, 5);
    if (line.size() != 5 || (line.substr(0, 4) != "sep=" && line.substr(0, 4) != "SEP="))
        return false;
    delimiter = static_cast<unsigned char>(line[4]);
    return delimiter != '"' && delimiter != '\n' && delimiter != '\r';
}

} // namespace

bool readCsv(QIODevice& in, TextEncoding encoding, const RowSink& sink, const ProblemSink& problem,
             CsvFacts& facts, std::string& error) {
    // First pass: what the bytes are, unless the user said.
    bool bom = false;
    {
        char head[3] = {};
        bom = in.peek(head, 3) == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF";
    }
    facts.cp1250 = encoding == TextEncoding::Cp1250;
    if (encoding == TextEncoding::Detect && !bom) {
        // Windows-1250 where the bytes break UTF-8's rules more often than they follow them (a
        // Serbian text in Windows-1250 breaks them at nearly every letter with a mark, and almost
        // never forms a sequence by chance), and where every byte has a character there. A UTF-8
        // file with a damaged byte stays UTF-8, and its row says what is wrong.
        Utf8Check utf8;
        std::string piece(static_cast<size_t>(PieceSize), '\0');
        qint64 n = 0;
        // A byte Windows-1250 has no character for settles it: the rest need not be read.
        while (!utf8.unassigned() && (n = in.read(piece.data(), PieceSize)) > 0)
            utf8.feed(reinterpret_cast<const unsigned char*>(piece.data()), static_cast<size_t>(n));
        if (n < 0) {
            error = "citanje nije uspelo";
            return false;
        }
        facts.cp1250 = !utf8.unassigned() && utf8.broken() > utf8.sequences();
        if (!in.seek(0)) {
            error = "citanje nije uspelo";
            return false;
        }
    }

    Lines lines(in);
    std::string_view line;
    qint64 offset = 0;
    int lineNo = 0;
    int sheetRow = 0;
    if (!facts.cp1250 && bom)
        lines.seek(3);
    unsigned char delimiter = ',';
    bool first = true;

    // The piece before ended inside its line: this one goes on with it.
    bool midLine = false;
    // After a quote out of its place, the rest of the line is let go of.
    bool skipLine = false;
    csv_parser csv;
    if (csv_init(&csv, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        error = "nema dovoljno memorije";
        return false;
    }
    csv_set_space_func(&csv, noSpace);
    Record record;
    record.cp1250 = facts.cp1250;
    record.sink = &sink;
    // A quoted field that goes on past the end of its line: where it began, and where the line
    // after that one begins, to go on from there should the quote turn out never to be closed.
    struct Open {
        bool open = false;
        int line = 0;
        int row = 0;
        qint64 next = 0;
        size_t cells = 0;
    } quote;
    const auto restart = [&](qint64 at, int atLine, int atRow) {
        csv_free(&csv);
        csv_init(&csv, CSV_STRICT | CSV_STRICT_FINI);
        csv_set_space_func(&csv, noSpace);
        csv_set_delim(&csv, delimiter);
        record.row = SheetRow();
        record.dropped = 0;
        quote.open = false;
        midLine = false;
        lines.seek(at);
        lineNo = atLine;
        sheetRow = atRow;
    };
    const auto unclosed = [&] {
        problem({quote.line, quote.row, {}, -1},
                "navodnik otvoren u ovom redu se nigde ne zatvara: polje pod navodnicima mora "
                "da se zavrsi navodnikom");
        restart(quote.next, quote.line, quote.row);
    };
    while (!record.stopped) {
        if (!lines.next(line, offset)) {
            if (lines.failed())
                break;
            // The end: a record whose quoted field is still open never ends.
            if (csv_fini(&csv, Record::onField, Record::onRowEnd, &record) != 0) {
                if (quote.open) {
                    unclosed();
                    continue;
                }
                problem({record.line, record.sheetRow, {}, -1},
                        "datoteka se zavrsava unutar polja pod navodnicima otvorenog u ovom redu");
            }
            break;
        }
        const bool lineStart = !midLine;
        midLine = line.back() != '\n';
        if (skipLine) {
            skipLine = midLine;
            continue;
        }
        // A piece that goes on with a line longer than LinePiece goes on with its record.
        if (lineStart) {
            ++lineNo;
            if (first) {
                first = false;
                if (separatorLine(line, delimiter)) {
                    facts.separatorLine = true;
                    csv_set_delim(&csv, delimiter);
                    continue;
                }
                delimiter = detectDelimiter(line);
                csv_set_delim(&csv, delimiter);
            }
            if (!quote.open) {
                record.line = lineNo;
                record.sheetRow = ++sheetRow;
            }
        }
        const size_t done =
            csv_parse(&csv, line.data(), line.size(), Record::onField, Record::onRowEnd, &record);
        record.bound(csv);
        if (done != line.size()) {
            if (csv_error(&csv) != CSV_EPARSE) {
                error = "nema dovoljno memorije";
                break;
            }
            if (quote.open) {
                unclosed();
            } else {
                problem({record.line, record.sheetRow, {}, -1},
                        "navodnik usred polja: polje sa navodnikom mora ceo biti pod "
                        "navodnicima, a navodnik u tekstu se pise dva puta (\"\")");
                const bool rest = midLine;
                restart(offset + static_cast<qint64>(line.size()), lineNo, sheetRow);
                skipLine = rest;
            }
            continue;
        }
        if (midLine)
            continue;
        // A quoted field still open at the line's end goes on in the next line.
        if (csv.quoted && line.back() == '\n') {
            if (!quote.open || quote.cells != record.row.cells.size()) {
                quote = {true, lineNo, record.sheetRow, offset + static_cast<qint64>(line.size()),
                         record.row.cells.size()};
            }
        } else {
            quote.open = false;
        }
    }
    csv_free(&csv);
    facts.delimiter = static_cast<char>(delimiter);
    facts.lines = lineNo;
    if (lines.failed()) {
        error = "citanje nije uspelo";
        return false;
    }
    return error.empty();
}
