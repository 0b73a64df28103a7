// Power cuts at every step of the writes that keep the user's work: the editor's changes recorded
// one by one, a save with the record's mark, the record removed, more changes after it (a level
// given back among them, written out whole), a damaged file replaced and kept beside by a second
// name, and the tool's import that replaces the database.
// Every state a file system that keeps only what was synced could leave (see support/powercut.h)
// must open as the old database or the new one, never lose a change that was recorded before the
// cut, and give back, when asked, an exact prefix of the changes: never more than were made, never
// a question that gives nothing back. The number of states tried is printed.
#include "support/powercut.h"
#include "support/store_support.h"

#include "core/history.h"
#include "core/journal.h"
#include "tools/kvizomat-tool/tool.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sstream>

using namespace storetest;

namespace {

// Level II large enough that giving it back takes the record three parts and many sectors.
Levels Start() {
    Levels l = {{Q("prvo", "o", "a", "b", "c"), Q("drugo", "o", "a", "b", "c")},
                {},
                {},
                {Q("cetvrto", "o", "a", "b", "c", "d", "e", "f", "kat")}};
    for (int i = 0; i < 600; ++i)
        l[1].push_back(Q("pitanje " + std::to_string(i), "o", "a", "b", "c"));
    return l;
}
const Levels kStart = Start();

// Which of the states a folder may hold after the cut its database and record give.
struct Outcome {
    bool opened = false;
    Levels file;     // what the file holds, before any change is given back
    Levels restored; // and after the changes offered are given back
    bool asked = false;
    bool setAside = false;
};

Outcome OpenAfterCut(const std::string& folder, powercut::StateOps& ops) {
    Outcome o;
    Database db;
    DatabaseFile dbFile(db, ops);
    const OpenResult opened =
        dbFile.open(folder + "/pitanja_user.dat", DatabaseFile::Reading::AtOnce);
    o.opened = opened.outcome == OpenResult::Outcome::Loaded;
    if (!opened.holdsFile())
        return o;
    o.file = Contents(db);
    ChangeJournal journal(dbFile, ops);
    const ChangeJournal::Found found = journal.find();
    o.asked = found.what == ChangeJournal::Found::What::Belongs;
    o.setAside = found.what == ChangeJournal::Found::What::SetAside;
    if (o.asked && !journal.restore(found.reading))
        o.setAside = true;
    o.restored = Contents(db);
    journal.release();
    return o;
}

// Where in the log: how many marks of each kind come before step cut.
size_t MarksBefore(const powercut::PowerCutLog& log, size_t cut, const std::string& words) {
    size_t n = 0;
    for (size_t i = 0; i < cut; ++i)
        n += log.ops()[i].kind == powercut::Op::Kind::Mark && log.ops()[i].data == words;
    return n;
}

int IndexOf(const std::vector<Levels>& states, const Levels& l, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < states.size(); ++i)
        if (states[i] == l)
            return static_cast<int>(i);
    return -1;
}

} // namespace

class PowerCutTests : public QObject {
    Q_OBJECT

    size_t m_states = 0;

    // Every state after every step of log, made below dir, each judged by judge (empty: sound);
    // the faults found, the first 20, one a line.
    QString explore(const powercut::PowerCutLog& log, const TempDir& dir,
                    const std::function<QString(size_t cut, const std::string& folder,
                                                powercut::StateOps&)>& judge) {
        const std::string under = dir.File("states");
        std::filesystem::create_directory(under);
        QStringList faults;
        for (size_t cut = 0; cut <= log.ops().size(); ++cut)
            m_states += log.states(cut, under, [&](const std::string& f, powercut::StateOps& ops) {
                const QString why = judge(cut, f, ops);
                if (!why.isEmpty() && faults.size() < 20)
                    faults << QString("step %1 of %2: %3").arg(cut).arg(log.ops().size()).arg(why);
            });
        return faults.join('\n');
    }

private slots:
    void cleanupTestCase() { qInfo("power-cut states tried: %zu", m_states); }

    // The editor: three changes (the last a delete of a whole level), a save, the record removed,
    // then an undo of the delete (the level written out, the first entry of a new record, as the
    // save took the delete's own record with it), of a change, and one change more, never saved.
    void editorsChangesAndSave() {
        TempDir dir;
        const std::string folder = std::filesystem::canonical(dir.Path()).string();
        const std::string name = folder + "/pitanja_user.dat";
        WriteBytes(name, Encode(kStart));
        powercut::PowerCutLog log(folder);
        std::vector<Levels> states; // after each change
        int savedAt = 0;
        {
            Database db;
            DatabaseFile dbFile(db, log);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile, log);
            db.addListener(&journal);
            dbFile.setSaveObserver(&journal);
            UndoHistory history(db);
            states.push_back(Contents(db));
            const auto made = [&] {
                states.push_back(Contents(db));
                log.mark("change");
            };
            QVERIFY(!db.apply(Command::add(1, 2, Make(Q("novo", "o", "a", "b", "c")))).refused());
            made();
            QVERIFY(
                !db.apply(Command::change(1, 0, Make(Q("prvo!", "o", "a", "b", "c")))).refused());
            made();
            QVERIFY(!db.apply(Command::removeAll(2)).refused());
            made();
            QVERIFY(dbFile.save().saved());
            log.mark("saved");
            savedAt = static_cast<int>(states.size()) - 1;
            QVERIFY(journal.discard());
            QVERIFY(history.undo()); // the delete of level II: its questions written out
            made();
            QVERIFY(history.undo()); // the change
            made();
            QVERIFY(!db.apply(Command::remove(4, 0)).refused());
            made();
            db.removeListener(&journal);
        } // ended without saving
        const QString faults =
            explore(log, dir, [&](size_t cut, const std::string& f, powercut::StateOps& ops) {
                const int made = static_cast<int>(MarksBefore(log, cut, "change"));
                const bool saved = MarksBefore(log, cut, "saved") > 0;
                const Outcome o = OpenAfterCut(f, ops);
                const int file = o.file == states[0] ? 0 : IndexOf(states, o.file, savedAt);
                const int restored = IndexOf(states, o.restored, std::max(file, 0));
                QString why;
                if (!o.opened)
                    why = "the database did not open as it was";
                else if (file != 0 && file != savedAt)
                    why = "the file is neither the old database nor the saved one";
                else if (saved && file != savedAt)
                    why = "a save that was done is lost";
                else if (o.setAside)
                    why = "the record of changes was set aside";
                else if (restored < made)
                    why = QString("changes made were lost: %1 given back of %2")
                              .arg(restored)
                              .arg(made);
                else if (o.asked && restored == file)
                    why = "asked to give back changes that change nothing";
                return why;
            });
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // A damaged file replaced with the user's consent, kept beside the new one by a second name:
    // after the cut the name holds the old file or the new one, and a kept copy, where there is
    // one, is the old file whole.
    void damagedFileKeptBeside() {
        TempDir dir;
        const std::string folder = std::filesystem::canonical(dir.Path()).string();
        const std::string name = folder + "/pitanja_user.dat";
        const std::string whole = Encode(kStart);
        const std::string old = whole.substr(0, whole.size() / 2);
        WriteBytes(name, old);
        powercut::PowerCutLog log(folder);
        Levels saved;
        std::string keptName;
        {
            Database db;
            DatabaseFile dbFile(db, log);
            QCOMPARE(int(dbFile.open(name).outcome), int(OpenResult::Outcome::Damaged));
            db.list(3).add(Make(Q("novo", "o", "a", "b", "c")));
            db.markAsModified();
            const std::time_t asked = std::time(nullptr);
            const SaveResult question = dbFile.save(0, asked);
            QCOMPARE(int(question.reason), int(SaveResult::Reason::Damaged));
            keptName = std::filesystem::path(question.keepAs).filename().string();
            QVERIFY(dbFile.save(question.consent, asked).saved());
            saved = Contents(db);
            log.mark("saved");
        }
        const QString faults =
            explore(log, dir, [&](size_t cut, const std::string& f, powercut::StateOps&) {
                const bool done = MarksBefore(log, cut, "saved") > 0;
                const std::string bytes = ReadBytes(f + "/pitanja_user.dat");
                const std::string kept = f + "/" + keptName;
                QString why;
                if (bytes != old) {
                    WriteBytes(f + "/probe.dat", bytes);
                    Database db;
                    DatabaseFile dbFile(db);
                    if (!dbFile.open(f + "/probe.dat").holdsFile() || Contents(db) != saved)
                        why = "neither the old file nor the new one";
                } else if (done) {
                    why = "a save that was done is lost";
                }
                if (std::filesystem::exists(kept) && ReadBytes(kept) != old)
                    why = "the kept copy is not the old file";
                return why;
            });
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The tool's import replaces the database the way a save does.
    void toolsImport() {
        TempDir dir;
        const std::string folder = std::filesystem::canonical(dir.Path()).string();
        const std::string name = folder + "/pitanja_user.dat";
        WriteBytes(name, Encode(kStart));
        QTemporaryDir inputs;
        const QString csv = inputs.filePath("uvoz.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("nivo,pitanje,odgovor,netacan1,netacan2,netacan3,netacan4,netacan5,netacan6,"
                    "kategorija\r\n"
                    "1,Uvezeno jedan,o,a,b,c,,,,\r\n"
                    "3,Uvezeno dva,o,a,b,c,,,,\r\n");
        }
        powercut::PowerCutLog log(folder);
        std::ostringstream out, err;
        const int code = runTool({"uvezi", QString::fromStdString(name), csv}, out, err, log);
        QVERIFY2(code == 0, err.str().c_str());
        log.mark("done");
        Database after;
        DatabaseFile afterFile(after);
        QVERIFY(afterFile.open(name).holdsFile());
        const std::vector<Levels> states = {kStart, Contents(after)};
        QVERIFY(states[1] != states[0]);
        afterFile.close();
        const QString faults =
            explore(log, dir, [&](size_t cut, const std::string& f, powercut::StateOps& ops) {
                const bool done = MarksBefore(log, cut, "done") > 0;
                const Outcome o = OpenAfterCut(f, ops);
                const int file = IndexOf(states, o.file);
                QString why;
                if (!o.opened || file < 0)
                    why = "neither the old database nor the imported one";
                else if (done && file != 1)
                    why = "an import that was done is lost";
                else if (o.asked || o.setAside)
                    why = "a record of changes appeared";
                return why;
            });
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

QTEST_GUILESS_MAIN(PowerCutTests)
#include "power_cut_tests.moc"
