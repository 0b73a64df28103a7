// Texts that point into the bytes read from the file, and the writer that copies runs of unchanged
// texts whole: no text outlives the bytes it points into, and every change reaches the file.
#include "support/store_support.h"

#include "support/qtest_std.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace storetest;

namespace {

// One level block in the file's format.
std::string Block(const std::vector<QuestionTexts>& questions) {
    std::string out;
    AppendLe16(out, static_cast<unsigned>(questions.size()));
    for (const QuestionTexts& q : questions)
        for (const std::string& t : q) {
            out.push_back(static_cast<char>(t.size()));
            out += t;
        }
    return out;
}

std::vector<QuestionTexts> Sample() {
    return {Q("Koji je glavni grad Srbije?", "Beograd", "Novi Sad", "Nis", "Kragujevac"),
            Q("", "", "", "", "", "", "", "", ""), // nine empty texts
            Q("Ko je napisao Na Drini cuprija?", "Andric", "Crnjanski", "Selimovic", "Kis", "Pekic",
              "", "Copic", "Knjizevnost"),
            Q(std::string(255, 'q'), "o", "n1", "n2", "n3", "", "", "", "Sport")};
}

// Bytes a list keeps alive, spoiled when they are let go: a text still pointing into them would
// show the spoiled bytes (and the address sanitizer would stop the test).
std::shared_ptr<const void> Kept(std::string bytes, bool& released) {
    released = false;
    return std::shared_ptr<std::string>(new std::string(std::move(bytes)),
                                        [&released](std::string* s) {
                                            std::fill(s->begin(), s->end(), 'X');
                                            released = true;
                                            delete s;
                                        });
}

// Reads a block's records into room made in the list, as the database reads a level: the list
// keeps the bytes, and the records that are there whole. True when the block is whole.
bool ReadInto(QuestionList& list, const std::shared_ptr<const void>& bytes) {
    const auto* s = static_cast<const std::string*>(bytes.get());
    const auto* data = reinterpret_cast<const unsigned char*>(s->data());
    const unsigned count = questionfile::blockCount(data, 0);
    list.reserveStored(count, bytes);
    size_t made = 0;
    const bool whole = questionfile::readRecords(data + 2, s->size() - 2, count,
                                                 [&](unsigned, const unsigned char* const* at) {
                                                     list.makeStored(at);
                                                     ++made;
                                                 });
    list.keepStored(made);
    return whole;
}

void Load(QuestionList& list, const std::vector<QuestionTexts>& questions, bool& released) {
    QVERIFY(ReadInto(list, Kept(Block(questions), released)));
}

std::vector<QuestionTexts> Texts(const QuestionList& list) {
    std::vector<QuestionTexts> out;
    for (int i = 0; i < list.count(); ++i) {
        QuestionTexts q;
        for (int f = 0; f < Question::FieldCount; ++f)
            q.push_back(list.at(i)->field(f));
        out.push_back(q);
    }
    return out;
}

// A change made to the records read, and the questions the list then holds.
struct Edit {
    const char* name;
    std::function<void(QuestionList&)> apply;
    std::function<void(std::vector<QuestionTexts>&)> expect;
};

std::vector<Edit> Edits() {
    return {
        {"nothing", [](QuestionList&) {}, [](std::vector<QuestionTexts>&) {}},
        {"a text replaced by one as long", [](QuestionList& l) { l.at(0)->Odgovor = "Bgd-123"; },
         [](std::vector<QuestionTexts>& q) { q[0][1] = "Bgd-123"; }},
        {"a text cleared", [](QuestionList& l) { l.at(2)->Netacno2.clear(); },
         [](std::vector<QuestionTexts>& q) { q[2][3] = ""; }},
        {"a text made empty", [](QuestionList& l) { l.at(0)->Pitanje = ""; },
         [](std::vector<QuestionTexts>& q) { q[0][0] = ""; }},
        {"an empty text filled", [](QuestionList& l) { l.at(1)->Kategorija = "Film"; },
         [](std::vector<QuestionTexts>& q) { q[1][8] = "Film"; }},
        {"a text lengthened", [](QuestionList& l) { l.at(3)->Netacno3 += "!"; },
         [](std::vector<QuestionTexts>& q) { q[3][4] += "!"; }},
        {"one byte changed in place", [](QuestionList& l) { l.at(2)->Pitanje[0] = 'k'; },
         [](std::vector<QuestionTexts>& q) { q[2][0][0] = 'k'; }},
        {"a text given its own value", [](QuestionList& l) { l.at(0)->Pitanje = l.at(0)->Pitanje; },
         [](std::vector<QuestionTexts>&) {}},
        {"texts of two records swapped",
         [](QuestionList& l) { std::swap(l.at(0)->Odgovor, l.at(2)->Odgovor); },
         [](std::vector<QuestionTexts>& q) { std::swap(q[0][1], q[2][1]); }},
        {"the first record deleted", [](QuestionList& l) { l.deleteQuestion(l.at(0)); },
         [](std::vector<QuestionTexts>& q) { q.erase(q.begin()); }},
        {"a middle record deleted", [](QuestionList& l) { l.deleteQuestion(l.at(2)); },
         [](std::vector<QuestionTexts>& q) { q.erase(q.begin() + 2); }},
        {"the last record deleted", [](QuestionList& l) { l.deleteQuestion(l.at(3)); },
         [](std::vector<QuestionTexts>& q) { q.pop_back(); }},
        {"a record added",
         [](QuestionList& l) {
             l.add({"Novo?", "da", "ne", "mozda", "nikad", "", "", "", ""});
         },
         [](std::vector<QuestionTexts>& q) {
             q.push_back(Q("Novo?", "da", "ne", "mozda", "nikad"));
         }},
        {"a record moved to the end as a copy",
         [](QuestionList& l) {
             const Question p = *l.at(0);
             l.deleteQuestion(l.at(0));
             l.add({p.Pitanje, p.Odgovor, p.Netacno1, p.Netacno2, p.Netacno3, p.Netacno4,
                    p.Netacno5, p.Netacno6, p.Kategorija});
         },
         [](std::vector<QuestionTexts>& q) { std::rotate(q.begin(), q.begin() + 1, q.end()); }},
    };
}

// Puts a 32-bit little-endian value at a place of a file image.
void PutLe32At(std::string& image, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        image[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The whole questions of each level as reading the blocks one after another from byte 53 finds
// them, up to where the bytes end.
Levels Sequential(const std::string& file) {
    Levels out(4);
    size_t pos = 53;
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    for (size_t l = 0; l < 4 && pos + 2 <= file.size(); ++l) {
        const unsigned count = byte(pos) | (byte(pos + 1) << 8);
        pos += 2;
        for (unsigned n = 0; n < count; ++n) {
            QuestionTexts q;
            for (int f = 0; f < 9; ++f) {
                if (pos >= file.size() || file.size() - pos - 1 < byte(pos))
                    return out;
                q.push_back(file.substr(pos + 1, byte(pos)));
                pos += 1 + byte(pos);
            }
            out[l].push_back(q);
        }
    }
    return out;
}

} // namespace

class CompactStoreTests : public QObject {
    Q_OBJECT

private slots:
    void copiesAndMovesOwnTheirBytesAndOutliveTheList() {
        bool released = false;
        Text copied;
        Text moved;
        std::string converted;
        std::unique_ptr<Question> record;
        {
            QuestionList list;
            Load(list, Sample(), released);
            QCOMPARE_EQ(Texts(list), Sample());
            QVERIFY(list.at(0)->Pitanje.isFileView());
            copied = list.at(0)->Pitanje;
            moved = std::move(list.at(2)->Kategorija);
            converted = list.at(0)->Odgovor;
            record = std::make_unique<Question>(*list.at(3));
            QVERIFY(!(copied.isFileView()));
            QVERIFY(!(moved.isFileView()));
            QVERIFY(!(released));
        }
        QVERIFY(released);
        QCOMPARE_EQ(copied, "Koji je glavni grad Srbije?");
        QCOMPARE_EQ(moved, "Knjizevnost");
        QCOMPARE_EQ(converted, "Beograd");
        QCOMPARE_EQ(record->Pitanje, std::string(255, 'q'));
        QCOMPARE_EQ(record->Kategorija, "Sport");
    }

    void theBytesGoWithTheLastRecordReadFromThem() {
        bool released = false;
        QuestionList list;
        Load(list, Sample(), released);
        Question* const added = list.add({"novo", "o", "1", "2", "3", "", "", "", ""});
        for (int i = 0; i < 3; ++i)
            list.deleteQuestion(list.at(0));
        QVERIFY(!(released));
        list.deleteQuestion(list.at(0));
        QVERIFY(released);
        QCOMPARE_EQ(list.count(), 1);
        QCOMPARE_EQ(list.at(0), added);
        QCOMPARE_EQ(added->Pitanje, "novo");

        // Read again into the same list: a second block of its own.
        bool again = false;
        Load(list, Sample(), again);
        QCOMPARE_EQ(list.count(), 5);
        list.clearAll();
        QVERIFY(again);
    }

    // A block that ends inside a question, or holds more than its count: the records that are there
    // whole are kept, and only the bytes they point into stay with the list. Room given back
    // leaves the list as it was.
    void aBlockNotWholeKeepsItsWholeRecords() {
        const std::string block = Block(Sample());
        std::vector<QuestionTexts> complete = Sample();
        complete.pop_back();
        struct Case {
            const char* name;
            std::string bytes;
            bool whole;
            std::vector<QuestionTexts> kept;
        };
        const Case cases[] = {
            {"whole", block, true, Sample()},
            {"cut three bytes short", block.substr(0, block.size() - 3), false, complete},
            {"cut after the count", block.substr(0, 2), false, {}},
            {"bytes after its last record", block + "x", false, Sample()},
        };
        for (const Case& c : cases) {
            const TestTrace trace(c.name);
            bool released = false;
            {
                QuestionList list;
                list.add({"pre", "o", "1", "2", "3", "", "", "", ""});
                QCOMPARE_EQ(ReadInto(list, Kept(c.bytes, released)), c.whole);
                std::vector<QuestionTexts> expected = {Q("pre", "o", "1", "2", "3")};
                expected.insert(expected.end(), c.kept.begin(), c.kept.end());
                QCOMPARE_EQ(Texts(list), expected);
                // Nothing kept from the bytes: the list lets them go at once.
                QCOMPARE_EQ(released, c.kept.empty());
            }
            QVERIFY(released);
        }

        QuestionList list;
        bool released = false;
        QVERIFY(list.reserveStored(4, Kept(block, released)));
        list.keepStored(0);
        QVERIFY(released);
        QCOMPARE_EQ(list.count(), 0);
        QVERIFY(!list.reserveStored(0, Kept(block, released)));
        list.keepStored(0);
        QCOMPARE_EQ(list.count(), 0);
    }

    // A list read whole has no entries of its own until it changes: every change then finds the
    // records where they were read, in order, and the records added beside them; the bytes go with
    // the last record read from them, and every record of the list's own is freed (the sanitizers
    // tell a record freed twice or not at all).
    void aListReadWholeChangesAsAListedOne() {
        using Entry = std::pair<Question*, QuestionTexts>;
        const QuestionTexts x = Q("Novo?", "da", "ne", "mozda", "nikad");
        bool otherReleased = false;
        bool secondReleased = false; // outlives the lists that keep it
        QuestionList other;
        Load(other, Sample(), otherReleased);
        struct Case {
            const char* name;
            std::function<void(QuestionList&, std::vector<Entry>&)> apply;
        };
        const Case cases[] = {
            {"inserted first",
             [&](QuestionList& l, std::vector<Entry>& m) {
                 m.insert(m.begin(), {l.insert(0, Make(x)), x});
             }},
            {"inserted in the middle",
             [&](QuestionList& l, std::vector<Entry>& m) {
                 m.insert(m.begin() + 2, {l.insert(2, Make(x)), x});
             }},
            {"added",
             [&](QuestionList& l, std::vector<Entry>& m) {
                 m.push_back({l.add(Make(x)), x});
             }},
            {"the first removed",
             [](QuestionList& l, std::vector<Entry>& m) {
                 l.removeAt(0);
                 m.erase(m.begin());
             }},
            {"the last removed",
             [](QuestionList& l, std::vector<Entry>& m) {
                 l.removeAt(l.count() - 1);
                 m.pop_back();
             }},
            {"a middle one deleted",
             [](QuestionList& l, std::vector<Entry>& m) {
                 l.deleteQuestion(l.at(1));
                 m.erase(m.begin() + 1);
             }},
            {"a record of another list deleted",
             [&](QuestionList& l, std::vector<Entry>&) { l.deleteQuestion(other.at(1)); }},
            {"a second block read after it",
             [&](QuestionList& l, std::vector<Entry>& m) {
                 QVERIFY(ReadInto(l, Kept(Block({x, Sample()[0]}), secondReleased)));
                 m.push_back({l.at(4), x});
                 m.push_back({l.at(5), Sample()[0]});
             }},
            {"swapped away and back",
             [&](QuestionList& l, std::vector<Entry>&) {
                 QuestionList own;
                 Question* const mine = own.add(Make(x));
                 l.swap(own);
                 QCOMPARE_EQ(l.count(), 1);
                 QCOMPARE_EQ(l.at(0), mine);
                 QCOMPARE_EQ(own.count(), 4);
                 l.swap(own);
             }},
            {"one of its own put in and taken out again",
             [&](QuestionList& l, std::vector<Entry>&) {
                 l.deleteQuestion(l.insert(1, Make(x)));
                 l.add(Make(x));
                 l.removeAt(l.count() - 1);
             }},
            {"the records taken from both ends, added to in between",
             [&](QuestionList& l, std::vector<Entry>& m) {
                 l.deleteQuestion(l.at(3));
                 m.pop_back();
                 m.insert(m.begin() + 1, {l.insert(1, Make(x)), x});
                 l.removeAt(0);
                 m.erase(m.begin());
             }},
        };
        for (const Case& c : cases) {
            const TestTrace trace(c.name);
            bool released = false;
            {
                QuestionList list;
                Load(list, Sample(), released);
                std::vector<Entry> model;
                for (int i = 0; i < list.count(); ++i)
                    model.push_back({list.at(i), Sample()[static_cast<size_t>(i)]});
                c.apply(list, model);
                QCOMPARE_EQ(list.count(), static_cast<int>(model.size()));
                const std::vector<QuestionTexts> texts = Texts(list);
                for (size_t i = 0; i < model.size(); ++i) {
                    const TestTrace at(testsupport::TraceText() << i);
                    QCOMPARE_EQ(list.at(static_cast<int>(i)), model[i].first);
                    QCOMPARE_EQ(texts[i], model[i].second);
                }
                QVERIFY(!released);
            }
            QVERIFY(released);
        }
        QVERIFY(secondReleased);
        QCOMPARE_EQ(Texts(other), Sample());

        // Deleted to the last record read, one by one: the bytes go with it, the list is empty,
        // and it takes records again as a new list would.
        bool released = false;
        QuestionList list;
        Load(list, Sample(), released);
        for (int n = 4; n > 1; --n)
            list.deleteQuestion(list.at(n / 2));
        QVERIFY(!released);
        list.removeAt(0);
        QVERIFY(released);
        QCOMPARE_EQ(list.count(), 0);
        Load(list, Sample(), released);
        Question* const added = list.add(Make(x));
        QCOMPARE_EQ(list.count(), 5);
        QCOMPARE_EQ(list.at(4), added);
        list.clearAll();
        QVERIFY(released);
        QCOMPARE_EQ(list.count(), 0);
    }

    void everyChangeToTheRecordsReadReachesTheBlock() {
        for (const Edit& e : Edits()) {
            const TestTrace trace1(e.name);
            bool released = false;
            QuestionList list;
            Load(list, Sample(), released);
            e.apply(list);
            std::vector<QuestionTexts> expected = Sample();
            e.expect(expected);
            QCOMPARE_EQ(Texts(list), expected);
            std::string out = "before";
            QVERIFY(writeList(list, out));
            QCOMPARE_EQ(out, "before" + Block(expected));
        }
    }

    void saveAfterEditsWritesWhatTheListsHold() {
        TempDir dir;
        const std::string name = dir.File("baza.dat");
        const Levels levels = {Sample(), {}, Sample(), {Sample()[2]}};
        WriteBytes(name, Encode(levels));
        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QCOMPARE_EQ(Contents(db), levels);

        Levels expected = levels;
        db.list(1).at(1)->Netacno4 = "promenjeno";
        expected[0][1][5] = "promenjeno";
        db.list(3).deleteQuestion(db.list(3).at(0));
        expected[2].erase(expected[2].begin());
        db.list(4).at(0)->Pitanje.clear();
        expected[3][0][0] = "";
        db.list(2).add({"x", "o", "1", "2", "3", "", "", "", ""});
        expected[1].push_back(Q("x", "o", "1", "2", "3"));
        QVERIFY(Save(dbFile));
        QCOMPARE_EQ(ReadBytes(name), Encode(expected));

        dbFile.close();
        Open(dbFile, name);
        QCOMPARE_EQ(Contents(db), expected);
        QVERIFY(boxes.asked.empty());
    }

    // Long runs of unchanged questions are written from the bytes read, the rest from the image:
    // the file must read the same as a file written whole, on the first save and on the next one,
    // whose image is the first one's memory again.
    void longUnchangedRunsAreWrittenFromTheBytesRead() {
        TempDir dir;
        const std::string name = dir.File("baza.dat");
        Levels levels(4);
        for (int level = 0; level < 3; ++level)
            for (int i = 0; i < 3000; ++i)
                levels[static_cast<size_t>(level)].push_back(
                    Q("Pitanje " + std::to_string(level) + "/" + std::to_string(i) +
                          " o necemu sto traje dovoljno dugo",
                      "Odgovor", "Prvi netacan", "Drugi netacan", "Treci netacan", "", "", "",
                      "Kultura"));
        WriteBytes(name, Encode(levels));
        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QCOMPARE_EQ(Contents(db), levels);

        Levels expected = levels;
        db.list(1).at(0)->Pitanje = "Prvo pitanje, promenjeno";
        expected[0][0][0] = "Prvo pitanje, promenjeno";
        db.list(2).at(1500)->Odgovor = "Odgovor iz sredine";
        expected[1][1500][1] = "Odgovor iz sredine";
        db.list(3).deleteQuestion(db.list(3).at(2999));
        expected[2].pop_back();
        db.list(4).add({"x", "o", "1", "2", "3", "", "", "", ""});
        expected[3].push_back(Q("x", "o", "1", "2", "3"));
        db.markAsModified();
        QVERIFY(Save(dbFile));
        QCOMPARE_EQ(ReadBytes(name), Encode(expected));

        db.list(2).deleteQuestion(db.list(2).at(0));
        expected[1].erase(expected[1].begin());
        db.list(1).at(2999)->Kategorija = "Sport";
        expected[0][2999][8] = "Sport";
        db.markAsModified();
        QVERIFY(Save(dbFile));
        QCOMPARE_EQ(ReadBytes(name), Encode(expected));
        QVERIFY(boxes.asked.empty());
    }

    // Open reads the levels side by side where the position table says they are, but only a table
    // that agrees with the blocks may change how: whatever the table says, the file loads as
    // reading the blocks one after another loads it.
    void theTableNeverChangesWhatIsLoaded() {
        const Levels levels = {Sample(), {Sample()[1]}, {}, {Sample()[0], Sample()[3]}};
        const std::string good = Encode(levels);
        // The true positions: 53, then each block after the one before.
        uint32_t at[4] = {53, 0, 0, 0};
        for (int k = 1; k < 4; ++k)
            at[k] =
                at[k - 1] + static_cast<uint32_t>(Block(levels[static_cast<size_t>(k - 1)]).size());

        struct Case {
            const char* name;
            std::function<std::string()> file;
            Levels expected;
        };
        const auto withTable = [&](uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
            std::string f = good;
            const uint32_t p[4] = {p1, p2, p3, p4};
            for (int k = 0; k < 4; ++k)
                PutLe32At(f, 37 + 4 * static_cast<size_t>(k), p[k]);
            return f;
        };
        const Case cases[] = {
            {"the right table", [&] { return good; }, levels},
            {"the right table and bytes after the last block", [&] { return good + "junk"; },
             levels},
            {"a table of zeros", [&] { return withTable(0, 0, 0, 0); }, levels},
            {"a table one byte off", [&] { return withTable(at[0], at[1] + 1, at[2], at[3]); },
             levels},
            {"a table with two levels swapped",
             [&] { return withTable(at[0], at[2], at[1], at[3]); }, levels},
            {"a table that points past the end",
             [&] { return withTable(at[0], at[1], at[2], 1u << 30); }, levels},
            {"a table whose first block is not at 53",
             [&] { return withTable(at[0] + 2, at[1], at[2], at[3]); }, levels},
            {"the right table, a count too big for its block",
             [&] {
                 std::string f = good;
                 f[at[1]] = 2; // the level II block holds one question, its count says two
                 return f;
             },
             {}},
        };
        for (const Case& c : cases) {
            const TestTrace trace2(c.name);
            TempDir dir;
            const std::string name = dir.File("baza.dat");
            WriteBytes(name, c.file());
            Told boxes;
            Database db;
            DatabaseFile dbFile(db);
            Open(dbFile, name);
            QCOMPARE_EQ(Contents(db), Sequential(c.file()));
            if (!c.expected.empty())
                QCOMPARE_EQ(Contents(db), c.expected);
        }
    }

    void readsAndWritesLikeAByteString() {
        Text t = "abc";
        const std::string s = "abc";
        QVERIFY(t == "abc");
        QVERIFY(t == s);
        QVERIFY(s == t);
        QVERIFY(t == std::string_view("abc"));
        QVERIFY(t != "abd");
        QVERIFY(t < Text("abd"));
        QVERIFY(t < "b");
        QVERIFY(Text("") < t);
        QCOMPARE_EQ(t + "d", "abcd");
        QCOMPARE_EQ("x" + t, "xabc");
        QCOMPARE_EQ(t + s, "abcabc");
        QCOMPARE_EQ(t.size(), 3u);
        QVERIFY(!(t.empty()));
        QCOMPARE_EQ(t[1], 'b');
        QCOMPARE_EQ(static_cast<std::string>(t), s);

        // Bytes from 0x80 to 0xFF and zero bytes are kept as they are.
        const std::string bytes("\x00\x9A\xE8\xFF", 4);
        Text b = bytes;
        QCOMPARE_EQ(b.size(), 4u);
        QCOMPARE_EQ(std::string(b), bytes);

        // A text assigned a part of itself, and one that grows past what it had.
        t = std::string_view(t).substr(1);
        QCOMPARE_EQ(t, "bc");
        for (int i = 0; i < 100; ++i)
            t += 'x';
        QCOMPARE_EQ(t.size(), 102u);
        QCOMPARE_EQ(t.view().substr(0, 3), "bcx");
        t.clear();
        QVERIFY(t.empty());
        QCOMPARE_EQ(t, "");
    }
};

QTEST_GUILESS_MAIN(CompactStoreTests)
#include "compact_store_tests.moc"
