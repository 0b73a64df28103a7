// The tool's commands on a database whose file another program changed under the editor: the
// editor holds unsaved changes (its record beside the file) made to the file as it was before, and
// the commands say so rather than keep silent, in words and in the JSON report; the import
// refuses to write, as it does over any unsaved changes.
#include "support/store_support.h"

#include "core/journal.h"
#include "tools/kvizomat-tool/tool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <sstream>
#include <unistd.h>

using namespace storetest;

namespace {

const Levels kStart = {{Q("prvo", "o", "a", "b", "c")}, {}, {}, {}};

struct Run {
    int rc = 0;
    std::string out, err;
};

Run Tool(const QStringList& args) {
    std::ostringstream out, err;
    Run r;
    r.rc = runTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

} // namespace

class ChangedUnderEditorTests : public QObject {
    Q_OBJECT

private slots:
    void commandsSayTheFileChangedUnderTheEditor_data() {
        QTest::addColumn<QString>("behind");
        QTest::newRow("nothing") << "";
        QTest::newRow("written in place") << "write";
        QTest::newRow("replaced by a rename") << "replace";
    }
    void commandsSayTheFileChangedUnderTheEditor() {
        QFETCH(QString, behind);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        {
            // The editor records a change and is killed.
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile);
            journal.aboutToApply(Command::remove(1, 0));
        }
        usleep(2000); // a new modification time must differ from the old one
        const std::string other = Encode({{Q("tudje", "o", "a", "b", "c")}, {}, {}, {}});
        if (behind == "write") {
            std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
            f.write(other.data(), static_cast<std::streamsize>(other.size()));
        } else if (behind == "replace") {
            WriteBytes(name + ".tmp", other);
            std::filesystem::rename(name + ".tmp", name);
        }
        const bool changed = !behind.isEmpty();
        const std::string said = changed ? "Upozorenje: ova datoteka je promenjena mimo urednika, "
                                           "a urednik ima nesacuvane izmene od "
                                         : "Upozorenje: urednik ima nesacuvane izmene od ";
        const QString db = QString::fromStdString(name);
        const Run checked = Tool({"proveri", db});
        QVERIFY2(checked.out.starts_with(said), checked.out.c_str());
        QVERIFY2(checked.out.find(name + ".izmene") != std::string::npos, checked.out.c_str());
        const Run counted = Tool({"statistika", db});
        QVERIFY2(counted.out.find(said) != std::string::npos, counted.out.c_str());
        const Run exported = Tool({"izvezi", db});
        QVERIFY2(exported.err.starts_with(said), exported.err.c_str());
        const Run json = Tool({"proveri", "--json", db});
        const QJsonObject unsaved = QJsonDocument::fromJson(QByteArray::fromStdString(json.out))
                                        .object()["nesacuvane_izmene"]
                                        .toObject();
        QCOMPARE(unsaved["datoteka_promenjena"].toBool(), changed);
        QCOMPARE(unsaved["zapis"].toString(), db + ".izmene");
        // The import writes nothing over the editor's changes.
        const std::string before = ReadBytes(name);
        WriteBytes(dir.File("uvoz.csv"), "1,Novo,o,a,b,c\r\n");
        const Run imported = Tool({"uvezi", db, QString::fromStdString(dir.File("uvoz.csv"))});
        QCOMPARE_NE(imported.rc, 0);
        QVERIFY2(imported.err.find("ima nesacuvane izmene iz urednika") != std::string::npos,
                 imported.err.c_str());
        QCOMPARE_EQ(ReadBytes(name), before);
    }
};

QTEST_GUILESS_MAIN(ChangedUnderEditorTests)
#include "changed_under_editor_tests.moc"
