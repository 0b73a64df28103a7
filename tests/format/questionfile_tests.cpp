// The file's reader on whole bytes: where it finds each level's records and what it says is wrong,
// for sound files, damaged ones and ones that are not databases; a wrong position table never
// changes which records it hands on.
#include "format/questionfile.h"

#include "support/dbimage.h"
#include "support/qtest_std.h"

#include <array>
#include <string>
#include <vector>

namespace {

using questionfile::Damage;

// What a sink is handed: each level's records by where they begin, after the last drop.
struct Collected {
    // Offsets from the first byte of the input, not pointers, so lists taken from two different
    // strings can be compared.
    std::array<std::vector<size_t>, LevelCount> records;
    int drops = 0;
};
class Collector {
public:
    Collector(const unsigned char* data, Collected& out) : m_data(data), m_out(out) {}
    void room(int, size_t) {}
    // Only at[0] is used: its distance from the first byte of the input is the record's offset.
    // Both pointers must lie in the same buffer, so the string given to Read has to live until the
    // read is over.
    void record(int k, const unsigned char* const* at) {
        m_out.records[static_cast<size_t>(k)].push_back(static_cast<size_t>(at[0] - m_data));
    }
    // Forgets the records of all levels but keeps counting, so a test sees only what was handed on
    // after the last drop and can still tell that one took place.
    void drop() {
        m_out.records = {};
        ++m_out.drops;
    }

private:
    const unsigned char* m_data;
    Collected& m_out;
};

questionfile::Reading Read(const std::string& bytes, Collected& out) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    Collector sink(data, out);
    return questionfile::read(data, bytes.size(), sink);
}

// ORs the values into one mask, 0 for an empty list. The tests compare the whole mask, so damage
// reported beyond the expected kinds fails a case just as missing damage does.
unsigned Flags(std::initializer_list<Damage> damage) {
    unsigned out = 0;
    for (const Damage d : damage)
        out |= static_cast<unsigned>(d);
    return out;
}

// Overwrites level k's entry in the position table, which starts at byte 37 with four bytes a
// level, lowest byte first. For k = 1 the bytes are 41 to 44, and v = 0x0123 is stored as 23 01 00
// 00. The string must reach past the entry, 53 bytes for k = 3. It is taken by value, so the
// caller's sound image stays as it was.
std::string WithPosition(std::string bytes, int k, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        bytes[37 + 4 * static_cast<size_t>(k) + static_cast<size_t>(b)] =
            static_cast<char>((v >> (8 * b)) & 0xFF);
    return bytes;
}

} // namespace

class QuestionFileTests : public QObject {
    Q_OBJECT

private slots:
    void readsWhereTheRecordsAreAndWhatIsWrong() {
        const std::string sound =
            DatabaseImage({LevelTexts{MakeQuestion("Prvo?"), MakeQuestion("Drugo?", "Sport")},
                           LevelTexts{MakeQuestion("Trece?")}, LevelTexts{},
                           LevelTexts{MakeQuestion("Cetvrto?")}});
        // The undamaged reading is the reference: the offsets collected here are what each damaged
        // case is compared with below.
        Collected whole;
        const questionfile::Reading r = Read(sound, whole);
        QCOMPARE_EQ(r.damage, 0u);
        QCOMPARE_EQ(r.end, sound.size());
        QCOMPARE_EQ(whole.drops, 0);
        // Taken from the table itself, which can be relied on because the reading above had to
        // report no damage; a failed QCOMPARE leaves the method.
        size_t begins[LevelCount];
        for (int k = 0; k < LevelCount; ++k)
            begins[k] = static_cast<size_t>(questionfile::tablePosition(
                reinterpret_cast<const unsigned char*>(sound.data()), k));
        // Two bytes of record count stand between the start of a level and its first record.
        QCOMPARE_EQ(whole.records[0].front(), begins[0] + 2);
        const size_t secondOfLevelI = whole.records[0][1];
        const size_t levelIIEnd = begins[2];

        struct Case {
            const char* name;
            std::string bytes;
            unsigned damage;
            // The level counted from 1 in which the bytes run out, so 3 is level III; 0 when they
            // do not end early or end before level I.
            int endsIn;
            // True when the bytes stop partway through a count or a record, false when they stop
            // exactly between two levels.
            bool cut;
            size_t readable; // with a cut
            std::array<size_t, LevelCount> records;
        };
        // The cuts are worked out from the sound image. 45 bytes are the 37 before the table and
        // two of its four entries. A cut at secondOfLevelI + 5 leaves five bytes of an unfinished
        // record, which readable leaves out, while the single byte of level II's count is included
        // in it.
        const Case cases[] = {
            {"bytes after level IV",
             sound + "xyz",
             Flags({Damage::BytesAfterEnd}),
             0,
             false,
             0,
             {2, 1, 0, 1}},
            {"level II one byte later in the table",
             WithPosition(sound, 1, begins[1] + 1),
             Flags({Damage::PositionTable}),
             0,
             false,
             0,
             {2, 1, 0, 1}},
            {"a table of zeros and bytes after level IV",
             WithPosition(WithPosition(WithPosition(WithPosition(sound, 0, 0), 1, 0), 2, 0), 3, 0) +
                 "x",
             Flags({Damage::PositionTable, Damage::BytesAfterEnd}),
             0,
             false,
             0,
             {2, 1, 0, 1}},
            {"ends inside the position table",
             sound.substr(0, 45),
             Flags({Damage::EndsEarly, Damage::PositionTable}),
             0,
             false,
             0,
             {0, 0, 0, 0}},
            {"ends where level III begins",
             sound.substr(0, levelIIEnd),
             Flags({Damage::EndsEarly, Damage::PositionTable}),
             3,
             false,
             0,
             {2, 1, 0, 0}},
            {"ends where level III begins, the table saying so",
             WithPosition(sound.substr(0, levelIIEnd), 3, static_cast<uint32_t>(levelIIEnd)),
             Flags({Damage::EndsEarly}),
             3,
             false,
             0,
             {2, 1, 0, 0}},
            {"one byte of level II's count",
             sound.substr(0, begins[1] + 1),
             Flags({Damage::EndsEarly}),
             2,
             true,
             begins[1] + 1,
             {2, 0, 0, 0}},
            {"inside level I's second question",
             sound.substr(0, secondOfLevelI + 5),
             Flags({Damage::EndsEarly}),
             1,
             true,
             secondOfLevelI,
             {1, 0, 0, 0}},
            {"not the header",
             "Lumora Kvizomat user baza pitanja    " + sound.substr(37),
             Flags({Damage::NotDatabase}),
             0,
             false,
             0,
             {0, 0, 0, 0}},
            {"empty", "", Flags({Damage::NotDatabase}), 0, false, 0, {0, 0, 0, 0}},
        };
        for (const Case& c : cases) {
            const TestTrace trace(c.name);
            Collected got;
            const questionfile::Reading read = Read(c.bytes, got);
            QCOMPARE_EQ(read.damage, c.damage);
            QCOMPARE_EQ(read.endsIn, c.endsIn);
            QCOMPARE_EQ(read.cut, c.cut);
            if (c.cut)
                QCOMPARE_EQ(read.readable, c.readable);
            for (size_t k = 0; k < LevelCount; ++k) {
                // The records handed on are those of the sound file, where they stand, whatever
                // the table says.
                QCOMPARE_EQ(got.records[k].size(), c.records[k]);
                // The counts in the result must agree with what the sink received, not just with
                // the expected numbers.
                QCOMPARE_EQ(read.records[k], c.records[k]);
                // The sizes were compared first, so the index stays in range. A shortened file is
                // checked against the leading records of the sound one.
                for (size_t i = 0; i < c.records[k]; ++i)
                    QCOMPARE_EQ(got.records[k][i], whole.records[k][i]);
            }
            // The end is where level IV stops, not the length of the input: with "xyz" appended it
            // is still sound.size().
            if (read.has(Damage::BytesAfterEnd))
                QCOMPARE_EQ(read.end, sound.size());
        }
    }
};

QTEST_GUILESS_MAIN(QuestionFileTests)
#include "questionfile_tests.moc"
