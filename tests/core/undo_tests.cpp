// Undo and redo of the six commands: each undone gives the file it had before, byte for byte, and
// redone the file after it; a chain undone to its start gives the database as it was opened; and
// after a kill right after an undo, the record of unsaved changes brings back exactly what was
// shown, also for a level given back after a save, whose questions the record then holds itself.
#include "support/store_support.h"

#include "core/databasefile.h"
#include "core/history.h"
#include "core/journal.h"

#include <memory>

using namespace storetest;

namespace {

QuestionTexts T(const std::string& q, const std::string& category = "") {
    return Q(q, q + " o", "a", "b", "c", "", "", "", category);
}

// Level I has a question the file holds without its answer and one with texts of 255 bytes, which
// no command could have written: putting them back must not be refused.
Levels Start() {
    const std::string longest(255, '\x9e');
    return {{T("prvo"), Q("bez odgovora", "", "a", "b", "c"),
             Q(longest, "o", "a", "b", "c", "", "", "", longest)},
            {T("drugo", "Film")},
            {},
            {T("cetvrto"), T("peto")}};
}

// A database opened from its file in a directory of its own, with its history and its record of
// unsaved changes, as the window keeps them.
struct Session {
    explicit Session(const std::string& name) {
        if (!dbFile.open(name).holdsFile())
            throw std::runtime_error("cannot open " + name);
        db.addListener(&journal);
    }
    ~Session() { db.removeListener(&journal); }
    // Saves, as the window does: the file holds the lists, and the record goes.
    bool Save() { return dbFile.save().saved() && journal.discard().ok(); }
    // Ends as a kill would: nothing saved, the record left on disk, the file let go.
    static void Kill(std::unique_ptr<Session>& s) {
        s->journal.release();
        s.reset();
    }

    Database db;
    DatabaseFile dbFile{db};
    ChangeJournal journal{dbFile};
    UndoHistory history{db};
};

// What a later start brings back from the record beside name.
Levels Recovered(const std::string& name) {
    Database db;
    DatabaseFile dbFile(db);
    if (!dbFile.open(name).holdsFile())
        return {};
    ChangeJournal journal(dbFile);
    ChangeJournal::Found found = journal.find();
    if (found.what != ChangeJournal::Found::What::Belongs)
        return {{T(catalogue::notice(found).text)}};
    if (const auto restored = journal.restore(found.reading); !restored)
        return {{T(catalogue::notice(restored.error()).text)}};
    journal.release();
    return Contents(db);
}

} // namespace

Q_DECLARE_METATYPE(Command)

class UndoTests : public QObject {
    Q_OBJECT

private slots:
    void eachCommandUndoneAndRedone_data() {
        QTest::addColumn<Command>("command");
        QTest::newRow("new question") << Command::add(2, 1, Make(T("novo", "Sport")));
        QTest::newRow("change of a question the file holds without its answer")
            << Command::change(1, 1, Make(T("sada potpuno")));
        QTest::newRow("category") << Command::setCategory(1, 0, "Istorija");
        QTest::newRow("delete in the middle") << Command::remove(1, 1);
        QTest::newRow("delete of the 255-byte texts") << Command::remove(1, 2);
        QTest::newRow("delete all") << Command::removeAll(1);
        QTest::newRow("move from the middle") << Command::move(1, 1, 4);
        QTest::newRow("move to an empty level") << Command::move(4, 0, 3);
    }
    void eachCommandUndoneAndRedone() {
        QFETCH(Command, command);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string original = Encode(Start());
        WriteBytes(name, original);
        auto session = std::make_unique<Session>(name);
        Session& s = *session;
        QVERIFY(!s.history.canUndo());
        QVERIFY(!s.db.apply(command).refused());
        QCOMPARE(int(s.history.nextUndo()->kind), int(command.kind));
        QVERIFY(s.Save());
        const std::string after = ReadBytes(name);
        QVERIFY(after != original);

        // A save keeps the history; the undo makes the database modified again.
        QVERIFY(s.history.undo());
        QVERIFY(s.db.isModified());
        QVERIFY(!s.history.canUndo());
        QCOMPARE(int(s.history.nextRedo()->kind), int(command.kind));
        const Levels undone = Contents(s.db);
        QVERIFY(s.Save());
        QCOMPARE_EQ(ReadBytes(name), original);

        QVERIFY(s.history.redo());
        QVERIFY(!s.history.canRedo());
        const Levels redone = Contents(s.db);
        QVERIFY(s.Save());
        QCOMPARE_EQ(ReadBytes(name), after);
        // Killed right after the second undo: the start brings back what was shown.
        QVERIFY(s.history.undo());
        Session::Kill(session);
        QCOMPARE_EQ(Recovered(name), undone);
        (void)redone;
    }

    // A chain of commands, each on what the one before left, undone to the start gives the
    // database as it was opened; redone, the state at the end of the chain. A new command after
    // an undo leaves nothing to redo.
    void chainUndoneToTheStartGivesTheOpenedDatabase() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string original = Encode(Start());
        WriteBytes(name, original);
        auto session = std::make_unique<Session>(name);
        Session& s = *session;
        const std::vector<Command> chain = {Command::move(1, 0, 2),
                                            Command::add(1, 2, Make(T("novo"))),
                                            Command::change(1, 2, Make(T("izmenjeno"))),
                                            Command::setCategory(2, 1, "Sport"),
                                            Command::removeAll(2),
                                            Command::remove(1, 0),
                                            Command::add(2, 0, Make(T("posle brisanja"))),
                                            Command::move(4, 1, 1)};
        for (const Command& c : chain)
            QVERIFY2(!s.db.apply(c).refused(), "the chain must be applicable");
        const Levels end = Contents(s.db);
        int undone = 0;
        while (s.history.undo())
            ++undone;
        QCOMPARE_EQ(undone, int(chain.size()));
        QCOMPARE_EQ(Contents(s.db), Start());
        QVERIFY(s.Save());
        QCOMPARE_EQ(ReadBytes(name), original);
        while (s.history.redo()) {
        }
        QCOMPARE_EQ(Contents(s.db), end);

        QVERIFY(s.history.undo());
        QVERIFY(s.history.canRedo());
        QVERIFY(!s.db.apply(Command::remove(1, 0)).refused());
        QVERIFY(!s.history.canRedo());
    }

    // Killed right after an undo (or a redo), the next start gives exactly what was shown: the
    // undo's own record was written and synced before it took effect.
    void killAfterAnUndoRecoversWhatWasShown_data() {
        QTest::addColumn<QString>("steps");
        // c: a command of the list below, u: undo, r: redo, s: save.
        QTest::newRow("delete undone") << "cu";
        QTest::newRow("delete, undone, redone") << "cur";
        QTest::newRow("three undone after a save") << "cccscuuu";
        QTest::newRow("delete all undone") << "cccccuuuuu";
        QTest::newRow("delete all undone after a save") << "ccccc"
                                                           "s"
                                                           "uu";
        QTest::newRow("delete all redone and undone again") << "cccccuurruu";
    }
    void killAfterAnUndoRecoversWhatWasShown() {
        QFETCH(QString, steps);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        Levels start = Start();
        // Level IV large enough that its questions, written out, take several parts.
        for (int i = 0; i < 700; ++i)
            start[3].push_back(T("pitanje " + std::to_string(i)));
        WriteBytes(name, Encode(start));
        const std::vector<Command> commands = {
            Command::remove(1, 1), Command::move(4, 3, 2), Command::add(3, 0, Make(T("novo"))),
            Command::setCategory(4, 0, "Sport"), Command::removeAll(4)};
        auto session = std::make_unique<Session>(name);
        Session& s = *session;
        size_t next = 0;
        for (const QChar step : steps) {
            if (step == 'c')
                QVERIFY(!s.db.apply(commands[next++]).refused());
            else if (step == 'u')
                QVERIFY(s.history.undo());
            else if (step == 'r')
                QVERIFY(s.history.redo());
            else
                QVERIFY(s.Save());
        }
        const Levels shown = Contents(s.db);
        Session::Kill(session);
        QCOMPARE_EQ(Recovered(name), shown);
    }

    // Giving back a full level takes one small record, as its delete did, while the delete is in
    // the record: the questions are in memory already and are named, not written again.
    void levelGivenBackIsNamedNotWritten() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        Levels start(4);
        for (int i = 0; i < 3000; ++i)
            start[1].push_back(T("pitanje " + std::to_string(i), "Film"));
        WriteBytes(name, Encode(start));
        auto session = std::make_unique<Session>(name);
        Session& s = *session;
        QVERIFY(!s.db.apply(Command::removeAll(2)).refused());
        const auto size = [&] { return ReadBytes(s.journal.path()).size(); };
        const size_t afterDelete = size();
        QVERIFY(s.history.undo());
        QCOMPARE_EQ(size() - afterDelete, afterDelete - journal::HeaderSize);
        QCOMPARE_EQ(s.db.count(2), 3000);
        Session::Kill(session);
        QCOMPARE_EQ(Recovered(name), start);
    }
};

QTEST_MAIN(UndoTests)
#include "undo_tests.moc"
