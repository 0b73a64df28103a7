// The commands applied by the database: each changes the lists as it says and tells the listeners,
// before and after, in order; every refusal changes nothing and tells nobody; and the record of
// unsaved changes, the first listener, has each command on disk before the lists change.
#include "support/store_support.h"

#include "core/databasefile.h"
#include "core/journal.h"

#include <functional>

using namespace storetest;

namespace {

// Builds a question that has its required texts: the question itself, "q o" as its right answer
// and three wrong answers. The other three wrong answers stay empty, and the category comes last.
QuestionTexts T(const std::string& q, const std::string& category = "") {
    return Q(q, q + " o", "a", "b", "c", "", "", "", category);
}

// Commands count levels from 1 and questions from 0, so Command::remove(1, 0) takes "a" out of the
// first list here. The levels hold 3, 1, 0 and 1 questions, and the indexes in the rows below
// depend on these counts.
const Levels kStart = {{T("a"), T("b"), T("c")}, {T("d")}, {}, {T("e")}};

// Writes down what it hears, and what the lists held when it heard that a command was coming.
class Log : public StoreListener {
public:
    explicit Log(Database& db) : m_db(db) {}
    std::vector<std::string> heard;
    // Overwritten at each announcement, so after several commands it shows the lists as they were
    // before the last one.
    Levels before;
    // May be left empty. When set, it runs inside the announcement, after the lists have been
    // copied and before the command changes them.
    std::function<void()> onAboutToApply;

    void aboutToApply(const Command&) override {
        heard.push_back("about");
        before = Contents(m_db);
        if (onAboutToApply)
            onAboutToApply();
    }
    void questionInserted(int level, int index) override { Note("inserted", level, index); }
    void questionChanged(int level, int index) override { Note("changed", level, index); }
    void questionAboutToBeRemoved(int level, int index) override { Note("removing", level, index); }
    void levelAboutToBeReset(int level) override { Note("resetting", level); }
    void levelReset(int level) override { Note("reset", level); }
    void applied(const Command&) override { heard.push_back("applied"); }

private:
    // An index of -1 means that the event concerns a whole level and is left out of the text:
    // Note("reset", 1) gives "reset 1", while Note("inserted", 2, 1) gives "inserted 2 1". Index 0
    // is a real position and is written.
    void Note(const char* what, int level, int index = -1) {
        heard.push_back(std::string(what) + " " + std::to_string(level) +
                        (index >= 0 ? " " + std::to_string(index) : ""));
    }
    Database& m_db;
};

using Heard = std::vector<std::string>;

} // namespace

// QFETCH and addColumn carry the values through Qt's meta-type system, which has to know these
// types. The macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Levels)
Q_DECLARE_METATYPE(Heard)
Q_DECLARE_METATYPE(Refusal::Reason)

class StoreTests : public QObject {
    Q_OBJECT

private slots:
    void commandChangesTheListsAndTellsInOrder_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Levels>("after");
        QTest::addColumn<Heard>("heard");
        // Level 1 holds three questions, so index 3 is the place just past the last one, where a
        // new question goes.
        QTest::newRow("new question, at the end")
            << Command::add(1, 3, Make(T("x", "Film")))
            << Levels{{T("a"), T("b"), T("c"), T("x", "Film")}, {T("d")}, {}, {T("e")}}
            << Heard{"about", "inserted 1 3", "applied"};
        QTest::newRow("change") << Command::change(1, 1, Make(T("y")))
                                << Levels{{T("a"), T("y"), T("c")}, {T("d")}, {}, {T("e")}}
                                << Heard{"about", "changed 1 1", "applied"};
        QTest::newRow("category, the other texts kept")
            << Command::setCategory(1, 2, "Sport")
            << Levels{{T("a"), T("b"), T("c", "Sport")}, {T("d")}, {}, {T("e")}}
            << Heard{"about", "changed 1 2", "applied"};
        QTest::newRow("delete") << Command::remove(1, 0)
                                << Levels{{T("b"), T("c")}, {T("d")}, {}, {T("e")}}
                                << Heard{"about", "removing 1 0", "applied"};
        // The whole level is announced by one pair of resets, not by a removal for each of its
        // three questions.
        QTest::newRow("delete all") << Command::removeAll(1) << Levels{{}, {T("d")}, {}, {T("e")}}
                                    << Heard{"about", "resetting 1", "reset 1", "applied"};
        // The target had one question, so the moved one arrives there at index 1. It is inserted
        // before the source is removed, and a listener therefore hears of the question in both
        // levels for a moment, never in neither.
        QTest::newRow("move: at the end of the target, then gone here")
            << Command::move(1, 1, 2) << Levels{{T("a"), T("c")}, {T("d"), T("b")}, {}, {T("e")}}
            << Heard{"about", "inserted 2 1", "removing 1 1", "applied"};
    }
    void commandChangesTheListsAndTellsInOrder() {
        QFETCH(Command, command);
        QFETCH(Levels, after);
        QFETCH(Heard, heard);
        Database db;
        DatabaseFile dbFile(db);
        Fill(db, kStart);
        Log log(db);
        db.addListener(&log);
        QVERIFY(!db.apply(command).refused());
        QCOMPARE_EQ(Contents(db), after);
        QCOMPARE_EQ(log.heard, heard);
        QCOMPARE_EQ(log.before, kStart); // told before anything changed
        QVERIFY(db.isModified());
        db.removeListener(&log);
        // Level 4 still has its question in each row, since none of the commands above touches it.
        // The command is accepted and would be heard if the log were still registered.
        QVERIFY(!db.apply(Command::removeAll(4)).refused());
        QCOMPARE_EQ(log.heard, heard); // no longer listening
    }

    void refusedCommandChangesNothing_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Refusal::Reason>("reason");
        QTest::addColumn<int>("level"); // the level named in the refusal
        QTest::addColumn<int>("field"); // for a text refused, -1 otherwise
        // The longest length allowed, as the refusal reports it; 0 in a row means that it is not
        // compared.
        QTest::addColumn<int>("most");
        using R = Refusal::Reason;
        // Complete and within the limits, so each copy below has exactly one thing wrong with it.
        const Question q = Make(T("x"));
        Question noAnswer = q;
        noAnswer.Odgovor.clear();
        Question noThirdWrong = q;
        noThirdWrong.Netacno3.clear();
        Question longQuestion = q;
        // Each long text is one byte over the limit its row expects: 255 against 254, 61 against
        // 60, and 256 against 255.
        longQuestion.Pitanje = std::string(255, 'p');
        Question longAnswer = q;
        longAnswer.Netacno2 = std::string(61, 'n');
        Question overFile = q;
        overFile.Netacno6 = std::string(256, 'n');
        // The level 0 in this row and the next is a filler: the level is not compared for
        // NotACommand.
        QTest::newRow("no such level") << Command::add(5, 0, q) << R::NotACommand << 0 << -1 << 0;
        QTest::newRow("negative index") << Command::remove(1, -1) << R::NotACommand << 0 << -1 << 0;
        QTest::newRow("new, not at the end")
            << Command::add(1, 2, q) << R::NotAtEnd << 1 << -1 << 0;
        QTest::newRow("new without its answer")
            << Command::add(1, 3, noAnswer) << R::TextMissing << 1 << 1 << 0;
        // Fields are numbered in the order of the texts: 0 is the question, 1 the right answer, 2
        // to 7 the wrong answers and 8 the category. The third wrong answer is therefore field 4.
        QTest::newRow("changed without the third wrong answer")
            << Command::change(1, 0, noThirdWrong) << R::TextMissing << 1 << 4 << 0;
        QTest::newRow("new question longer than its box")
            << Command::add(1, 3, longQuestion) << R::TextTooLong << 1 << 0 << 254;
        QTest::newRow("new answer longer than its box")
            << Command::add(1, 3, longAnswer) << R::TextTooLong << 1 << 3 << 60;
        QTest::newRow("changed text longer than the file holds")
            << Command::change(1, 0, overFile) << R::TextTooLong << 1 << 7 << 255;
        QTest::newRow("category longer than the file holds")
            << Command::setCategory(1, 0, std::string(256, 'k')) << R::TextTooLong << 1 << 8 << 255;
        QTest::newRow("change past the end")
            << Command::change(1, 3, q) << R::NoSuchQuestion << 1 << -1 << 0;
        QTest::newRow("delete past the end")
            << Command::remove(4, 1) << R::NoSuchQuestion << 4 << -1 << 0;
        QTest::newRow("move past the end")
            << Command::move(2, 1, 3) << R::NoSuchQuestion << 2 << -1 << 0;
        QTest::newRow("move to its own level")
            << Command::move(1, 0, 1) << R::NoSuchTarget << 1 << -1 << 0;
        QTest::newRow("move to no level")
            << Command::move(1, 0, 0) << R::NoSuchTarget << 1 << -1 << 0;
        // The index is the end of the full level, so the position is right and only the lack of
        // room can refuse it.
        QTest::newRow("new in a full level")
            << Command::add(3, MaxQuestionsPerLevel, q) << R::LevelFull << 3 << -1 << 0;
        QTest::newRow("move to a full level")
            << Command::move(1, 0, 3) << R::LevelFull << 3 << -1 << 0;
    }
    void refusedCommandChangesNothing() {
        QFETCH(Command, command);
        QFETCH(Refusal::Reason, reason);
        QFETCH(int, level);
        QFETCH(int, field);
        QFETCH(int, most);
        Database db;
        DatabaseFile dbFile(db);
        Fill(db, kStart);
        // Level III full: the file counts a level's questions in 16 bits.
        for (int i = 0; i < MaxQuestionsPerLevel; ++i)
            db.list(3).add(Make(T("f")));
        // The two rows about a full level mean nothing unless level 3 really is full, and the rows
        // for level 1 must not be refused for lack of room.
        QVERIFY(!db.hasRoom(3));
        QVERIFY(db.hasRoom(1));
        const Levels before = Contents(db);
        Log log(db);
        db.addListener(&log);
        const Refusal refusal = db.apply(command);
        QCOMPARE(int(refusal.reason), int(reason));
        if (reason != Refusal::Reason::NotACommand)
            QCOMPARE(refusal.level, level);
        if (field >= 0) {
            QCOMPARE(refusal.field, field);
            if (most)
                QCOMPARE(refusal.most, size_t(most));
        }
        QVERIFY(Contents(db) == before);
        QVERIFY(log.heard.empty());
        // Filling the lists directly has not set the flag, so a set flag here would come from the
        // refused command.
        QVERIFY(!db.isModified());
    }

    // The record of unsaved changes hears first: by the time anyone else hears that a command
    // is coming, the command is on disk and the lists are as they were.
    void recordHasTheCommandBeforeTheListsChange() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile);
        // Listeners hear in the order they were added. The journal must come before the log, or
        // the log would count the records before the current command was written.
        db.addListener(&journal);
        Log log(db);
        db.addListener(&log);
        size_t recorded = 0;
        log.onAboutToApply = [&] {
            // Reads the record back from the disk and not from the journal object, so it counts
            // what a later start would find.
            recorded = journal::read(systemFileOps(), journal.path()).records.size();
        };
        const std::vector<Command> commands = {Command::add(2, 1, Make(T("x"))),
                                               Command::move(1, 0, 2), Command::removeAll(4)};
        for (size_t i = 0; i < commands.size(); ++i) {
            QVERIFY(!db.apply(commands[i]).refused());
            // The count already includes the command being announced: 1 during the first, 2 during
            // the second, 3 during the third.
            QCOMPARE_EQ(recorded, i + 1);
        }
        // The state before the third command: "x" was added to level 2, "a" was moved behind it,
        // and level 4 still has its "e".
        QCOMPARE_EQ(log.before, (Levels{{T("b"), T("c")}, {T("d"), T("x"), T("a")}, {}, {T("e")}}));
        QVERIFY(journal::read(systemFileOps(), journal.path()).records ==
                std::vector<JournalRecord>({journal::recordOf(commands[0]),
                                            journal::recordOf(commands[1]),
                                            journal::recordOf(commands[2])}));
        const Levels shown = Contents(db);
        db.removeListener(&log);
        db.removeListener(&journal);
        // Nothing was saved, so the database file still holds the starting lists and the three
        // changes exist only in the record left beside it.
        journal.release();
        dbFile.close();

        // The replay applies the same commands through the same code, and writes none again.
        Database again;
        DatabaseFile againFile(again);
        QVERIFY(againFile.open(name).holdsFile());
        ChangeJournal replay(againFile);
        // Registered before the restore, as in normal use, so that the count of records below can
        // show whether replayed commands were written a second time.
        again.addListener(&replay);
        ChangeJournal::Found found = replay.find();
        QCOMPARE(int(found.what), int(ChangeJournal::Found::What::Belongs));
        QVERIFY(replay.restore(found.reading));
        QCOMPARE_EQ(Contents(again), shown);
        QVERIFY(again.isModified());
        // Still the three original records; a replay that recorded its own commands would have
        // made the record longer.
        QCOMPARE_EQ(journal::read(systemFileOps(), replay.path()).records.size(), size_t{3});
        again.removeListener(&replay);
    }
};

QTEST_MAIN(StoreTests)
#include "store_tests.moc"
