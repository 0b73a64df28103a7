// Spelling in the question dialog: what each box underlines and offers for a table of words with
// the real Serbian dictionary, a suggestion replacing its word and taken back with Ctrl+Z, "Dodaj u
// recnik" writing the word list and "Zanemari" passing a word over, the right click and the menu
// key, the boxes' own behaviour kept, and a machine without a dictionary.
#include "support/messagebox_script.h"

#include "support/dbimage.h"
#include "support/mainwindow_fixture.h"
#include "support/typing.h"

#include "catalogue/catalogue.h"
#include "core/spelling.h"
#include "gui/messages.h"
#include "gui/questiondialog.h"
#include "gui/spellhighlighter.h"
#include "tools/kvizomat-tool/tool.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <sstream>
#include <tuple>

namespace {

// The dictionary the package recommends, from where Debian puts it (the tests run with DICPATH
// unset, as the program does).
std::shared_ptr<SpellChecker> RealChecker(const QString& wordList = QString()) {
    auto dictionary = openHunspell(QStringLiteral("sr_Latn_RS"), dictionaryFolders());
    if (!dictionary)
        qFatal("the Serbian Latin dictionary (hunspell-sr) is not installed");
    return std::make_shared<SpellChecker>(std::move(dictionary), UserWords(wordList));
}

struct Shown {
    explicit Shown(std::function<std::shared_ptr<SpellChecker>()> open) {
        dialog.setSpelling(std::move(open));
        dialog.setQuestion(Question());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    QuestionDialog dialog;
    DialogParts parts{&dialog};
    SpellingBoxes& spelling() { return *dialog.spelling(); }
};

// The words a box underlines, as texts.
QStringList Underlined(SpellingBoxes& s, QLineEdit* box) {
    QStringList out;
    for (const WordSpan& w : s.underlined(box))
        out << box->text().mid(w.start, w.length);
    return out;
}

// The captions of the entries the menu would gain on the word at position.
QStringList MenuCaptions(SpellingBoxes& s, QLineEdit* box, int position) {
    QObject owner;
    QStringList out;
    for (QAction* a : s.menuEntries(box, position, &owner))
        out << a->text();
    return out;
}

// Red pixels in the lower half of a box: the wavy line under a word.
int RedPixels(QLineEdit* box) {
    const QImage image = box->grab().toImage();
    if (qEnvironmentVariableIsSet("KV_DUMP"))
        image.save(qEnvironmentVariable("KV_DUMP"));
    int red = 0;
    for (int y = image.height() / 2; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    return red;
}

// Opens the box's context menu as a right click on `position` would, and triggers the entry
// captioned `caption` once the menu is up.
void ChooseFromMenu(QLineEdit* box, int position, const QString& caption, bool keyboard = false) {
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text() == caption) {
                chosen = true;
                menu->close();
                a->trigger();
                return;
            }
        menu->close();
    });
    if (keyboard) {
        box->setFocus();
        box->setCursorPosition(position);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                box->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(box, &event);
    } else {
        // Just left of the boundary after the character at position.
        QPoint p;
        for (int px = 0; px < box->width(); ++px)
            if (box->cursorPositionAt(QPoint(px, box->height() / 2)) == position + 1) {
                p = QPoint(px - 2, box->height() / 2);
                break;
            }
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, box->mapToGlobal(p));
        QApplication::sendEvent(box, &event);
    }
    QVERIFY2(chosen, qPrintable(caption));
}

} // namespace

class SpellingDialogTests : public QObject {
    Q_OBJECT
private slots:
    void init() { m_boxes.emplace(); }
    void cleanup() { m_boxes.reset(); }

    // A table of words typed into the question box with the real dictionary: whether the box
    // underlines it and what the menu offers first.
    void wordTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("underlined");
        QTest::addColumn<QString>("firstSuggestion");
        QTest::newRow("known") << "Koji je glavni grad" << QStringList() << QString();
        QTest::newRow("known with marks") << "protiče kroz" << QStringList() << QString();
        QTest::newRow("marks left out")
            << "reka protice kroz" << QStringList{"protice"} << "protiče";
        QTest::newRow("soft c left out") << "cevap" << QStringList{"cevap"} << "ćevap";
        QTest::newRow("wrong mark") << "čevap" << QStringList{"čevap"} << "ćevap";
        QTest::newRow("dj for đ") << "medju nama" << QStringList{"medju"} << "među";
        QTest::newRow("capital") << "Protice reka" << QStringList{"Protice"} << "Protiče";
        QTest::newRow("all capitals") << "PROTICE" << QStringList{"PROTICE"} << "PROTIČE";
        QTest::newRow("unknown") << "Kojji je grad" << QStringList{"Kojji"} << "Koji";
        QTest::newRow("numbers") << "1389 i 1914" << QStringList() << QString();
        QTest::newRow("word with digits") << "mp3 3D" << QStringList() << QString();
        QTest::newRow("single letters") << "x y q" << QStringList() << QString();
        QTest::newRow("abbreviations") << "NATO FIFA SFRJ" << QStringList() << QString();
        QTest::newRow("five capitals") << "XQZWV" << QStringList{"XQZWV"} << QString();
        QTest::newRow("punctuation") << "(protice)?" << QStringList{"protice"} << "protiče";
        // The question box takes 254 characters: the last word ends at its last one.
        QString longText;
        while (longText.size() < 246)
            longText += QStringLiteral("grad ");
        longText = longText.left(246) + QStringLiteral(" protice");
        QTest::newRow("at the 254th character") << longText << QStringList{"protice"} << "protiče";
    }
    void wordTable() {
        QFETCH(QString, text);
        QFETCH(QStringList, underlined);
        QFETCH(QString, firstSuggestion);
        Shown s([] { return RealChecker(); });
        QLineEdit* box = s.parts.txtPitanje;
        box->setFocus();
        TypeText(box, text);
        QCOMPARE(box->text(), text); // typed whole: the box's limit and validator let it in
        QCOMPARE(Underlined(s.spelling(), box), underlined);
        if (underlined.isEmpty()) {
            QCOMPARE(RedPixels(box), 0);
            return;
        }
        // Drawn: the red wavy line is there (the box shows its end, where the typing is).
        QVERIFY(RedPixels(box) > 10);
        const int at = int(text.indexOf(underlined.last()));
        const QStringList menu = MenuCaptions(s.spelling(), box, at + 1);
        QVERIFY(menu.size() >= 2);
        QVERIFY(menu.size() <= MaxMenuSuggestions + 2);
        QCOMPARE(menu.at(menu.size() - 2), QString::fromLatin1(messages::AddToDictionary));
        QCOMPARE(menu.last(), QString::fromLatin1(messages::IgnoreWord));
        if (!firstSuggestion.isEmpty())
            QCOMPARE(menu.first(), firstSuggestion);
    }

    // Every one of the eight boxes is checked, the answers as well as the question.
    void everyBoxChecked() {
        Shown s([] { return RealChecker(); });
        for (QLineEdit* box : s.parts.boxes()) {
            box->setText(QStringLiteral("Nis cevap"));
            QCOMPARE(Underlined(s.spelling(), box), (QStringList{"Nis", "cevap"}));
        }
        // A text given to the dialog is checked as it is shown.
        Question q;
        q.field(1) = *toCp1250(QStringLiteral("protice"));
        s.dialog.setQuestion(q);
        QCOMPARE(Underlined(s.spelling(), s.parts.txtOdgovor), QStringList{"protice"});
        QCOMPARE(Underlined(s.spelling(), s.parts.txtPitanje), QStringList());
    }

    // A suggestion chosen from the right-click menu replaces the word; Ctrl+Z in the box takes the
    // replacement back whole, and Ctrl+Z again the typing before it.
    void suggestionReplacesAndUndoes() {
        Shown s([] { return RealChecker(); });
        QLineEdit* box = s.parts.txtPitanje;
        box->setFocus();
        TypeText(box, QStringLiteral("Reka protice kroz grad"));
        ChooseFromMenu(box, 7, QStringLiteral("protiče"));
        QCOMPARE(box->text(), QStringLiteral("Reka protiče kroz grad"));
        QCOMPARE(Underlined(s.spelling(), box), QStringList());
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("Reka protice kroz grad"));
        QCOMPARE(Underlined(s.spelling(), box), QStringList{"protice"});
        QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("Reka protiče kroz grad"));
        // The menu key asks about the word at the cursor.
        box->setText(QStringLiteral("cevap i pivo"));
        ChooseFromMenu(box, 2, QStringLiteral("ćevap"), /*keyboard=*/true);
        QCOMPARE(box->text(), QStringLiteral("ćevap i pivo"));
        // What "Prihvati" takes is the corrected text.
        QCOMPARE(s.dialog.question()->field(0), *toCp1250(QStringLiteral("ćevap i pivo")));
    }

    // On a word that is known, or on no word, the box's own menu comes as it always has.
    void ownMenuOnKnownWord() {
        Shown s([] { return RealChecker(); });
        QLineEdit* box = s.parts.txtPitanje;
        box->setText(QStringLiteral("grad protice"));
        QVERIFY(MenuCaptions(s.spelling(), box, 1).isEmpty());
        QVERIFY(!MenuCaptions(s.spelling(), box, 8).isEmpty());
        // The standard entries are still under the spelling ones.
        std::unique_ptr<QMenu> standard(box->createStandardContextMenu());
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                captions << a->text();
            menu->close();
        });
        box->setCursorPosition(8);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                box->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(box, &event);
        for (QAction* a : standard->actions())
            QVERIFY2(captions.contains(a->text()), qPrintable(a->text()));
    }

    // "Dodaj u recnik" keeps the word in the list beside the database, one word a line in UTF-8,
    // read back by the next checker; "Zanemari" passes over it in every box, but only for now.
    void addAndIgnore() {
        QTemporaryDir dir;
        const QString list = userWordListPath(dir.path());
        {
            Shown s([list] { return RealChecker(list); });
            QLineEdit* box = s.parts.txtPitanje;
            box->setText(QStringLiteral("Kvizomatić i Zrććk"));
            s.parts.txtN1->setText(QStringLiteral("Kvizomatić"));
            ChooseFromMenu(box, 2, QString::fromLatin1(messages::AddToDictionary));
            QCOMPARE(Underlined(s.spelling(), box), QStringList{"Zrććk"});
            QCOMPARE(Underlined(s.spelling(), s.parts.txtN1), QStringList());
            ChooseFromMenu(box, 15, QString::fromLatin1(messages::IgnoreWord));
            QCOMPARE(Underlined(s.spelling(), box), QStringList());
        }
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QStringLiteral("Kvizomatić\n").toUtf8());
        Shown again([list] { return RealChecker(list); });
        again.parts.txtPitanje->setText(QStringLiteral("Kvizomatić i Zrććk"));
        QCOMPARE(Underlined(again.spelling(), again.parts.txtPitanje), QStringList{"Zrććk"});
    }

    // A word list that cannot be written: the word is passed over until the program ends, and the
    // user is told once.
    void wordListNotWritable() {
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("no/such/folder/recnik_user.txt"));
        m_boxes.reset();
        MessageBoxScript boxes;
        boxes.Answer(messages::Answer::Ok);
        Shown s([list] { return RealChecker(list); });
        s.parts.txtPitanje->setText(QStringLiteral("Zrććk"));
        ChooseFromMenu(s.parts.txtPitanje, 1, QString::fromLatin1(messages::AddToDictionary));
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked.front().text, messages::wordListNotWritten(list).toStdString());
        QCOMPARE(Underlined(s.spelling(), s.parts.txtPitanje), QStringList());
    }

    // The boxes keep what they do: the limit of a box and the Windows-1250 guard still hold with
    // the underlining on.
    void boxesKeepTheirLimits() {
        Shown s([] { return RealChecker(); });
        QLineEdit* answer = s.parts.txtOdgovor;
        answer->setFocus();
        TypeText(answer, QString(70, u'x'));
        QCOMPARE(answer->text().size(), 60);
        answer->clear();
        TypeText(answer, QStringLiteral("protice\u0416"));
        QCOMPARE(answer->text(), QStringLiteral("protice"));
        QCOMPARE(Underlined(s.spelling(), answer), QStringList{"protice"});
    }

    // No dictionary installed (an empty dictionary path): nothing is underlined, the box's own menu
    // comes, and the dialog says once that spelling is not checked.
    void withoutDictionary() {
        qputenv("DICPATH", "");
        Shown s([] { return std::make_shared<SpellChecker>(openUserDictionary(), UserWords()); });
        qunsetenv("DICPATH");
        QLineEdit* box = s.parts.txtPitanje;
        box->setFocus();
        TypeText(box, QStringLiteral("Reka protice"));
        QCOMPARE(Underlined(s.spelling(), box), QStringList());
        QVERIFY(MenuCaptions(s.spelling(), box, 7).isEmpty());
        QCOMPARE(RedPixels(box), 0);
        auto* notice = s.dialog.findChild<QLabel*>(QStringLiteral("lblPravopis"));
        QVERIFY(notice);
        QCOMPARE(notice->text(), QString::fromLatin1(messages::SpellingNotChecked));
        QVERIFY(notice->isVisible());
        // Shown again, it is still the one line.
        s.dialog.hide();
        s.dialog.show();
        QCOMPARE(s.dialog.findChildren<QLabel*>(QStringLiteral("lblPravopis")).size(), 1);
        // With a dictionary there is no such line.
        Shown checked([] { return RealChecker(); });
        QVERIFY(!checked.dialog.findChild<QLabel*>(QStringLiteral("lblPravopis")));
    }

    // The main window's dialog reads and writes the word list beside the database (the user's data
    // folder when installed).
    void windowKeepsWordListBesideDatabase() {
        MainWindowFixture f;
        const QString list = f.dir.filePath(QStringLiteral("recnik_user.txt"));
        QVERIFY(UserWords(list).add(QStringLiteral("Zrććk")));
        WindowParts* w = f.Start();
        QStringList underlined;
        QTimer::singleShot(0, w->dialog.dialog, [&] {
            QuestionDialog* d = w->dialog.dialog;
            auto* box = d->findChild<QLineEdit*>(QStringLiteral("txtPitanje"));
            box->setText(QStringLiteral("Zrććk protice"));
            underlined = Underlined(*d->spelling(), box);
            QObject owner;
            for (QAction* a : d->spelling()->menuEntries(box, 8, &owner))
                if (a->text() == QString::fromLatin1(messages::AddToDictionary))
                    a->trigger();
            d->reject();
        });
        w->spbNovoPitanje->trigger();
        QCOMPARE(underlined, QStringList{"protice"});
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("Zrććk\nprotice\n"));
    }

    // The dialog and proveri --pravopis agree on one database: every word the dialog underlines
    // in any box of any question is the one the tool names there, and nothing else. The database
    // holds words of every kind: known, without marks, with a wrong mark, capitals, numbers,
    // abbreviations, a word at the end of a full question box, a word from the user's list.
    void dialogAndToolAgree() {
        QTemporaryDir dir;
        const auto cp = [](const char* utf8) { return *toCp1250(QString::fromUtf8(utf8)); };
        QString full;
        while (full.size() < 246)
            full += QStringLiteral("reka ");
        full = full.left(246) + QStringLiteral(" protice");
        const std::vector<std::array<const char*, 8>> texts = {
            {"Koja reka protice kroz Beograd?", "Sava", "Dunav", "Nis", "Tisa", "", "", ""},
            {"Šta je čevap?", "jelo", "cevap", "NATO 1914", "mp3", "Kvizomatić", "Ibar", "x"},
            {"MEDJU kojim RECIMA?", "Medju", "PROTICE", "Đak", "djak", "", "", ""},
        };
        std::array<LevelTexts, 4> levels;
        for (size_t i = 0; i < texts.size(); ++i) {
            QuestionTexts q;
            for (size_t f = 0; f < 8; ++f)
                q[f] = cp(texts[i][f]);
            levels[i % 2 ? 3 : 0].push_back(q);
        }
        QuestionTexts longOne = levels[0].front();
        longOne[0] = *toCp1250(full);
        levels[2].push_back(longOne);
        const QString db = dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), DatabaseImage(levels));
        const QString list = userWordListPath(dir.path());
        UserWords(list).add(QStringLiteral("Kvizomatić"));

        std::ostringstream out, err;
        runTool({"proveri", db, "--pravopis", "--json"}, out, err);
        using Place = std::tuple<int, int, QString, QString>; // level, question, field, word
        std::multiset<Place> tool;
        const QJsonObject report =
            QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
        for (const QJsonValue v : report["pravopis"].toArray()) {
            const QJsonObject o = v.toObject();
            tool.insert({o["nivo"].toInt(), o["pitanje"].toInt(), o["polje"].toString(),
                         o["rec"].toString()});
        }

        Shown s([list] { return RealChecker(list); });
        std::multiset<Place> dialog;
        for (int level = 1; level <= 4; ++level)
            for (size_t row = 0; row < levels[size_t(level - 1)].size(); ++row) {
                Question q;
                for (int f = 0; f < 9; ++f)
                    q.field(f) = levels[size_t(level - 1)][row][size_t(f)];
                s.dialog.setQuestion(q);
                const auto boxes = s.parts.boxes();
                for (int f = 0; f < 8; ++f)
                    for (const QString& w : Underlined(s.spelling(), boxes[size_t(f)]))
                        dialog.insert(
                            {level, int(row) + 1, QString::fromLatin1(catalogue::fieldName(f)), w});
            }
        QCOMPARE(dialog, tool);
        // And they found what is wrong, and only that.
        const std::multiset<Place> expected = {
            {1, 1, "pitanje", "protice"},   {1, 1, "netacan 2", "Nis"},
            {1, 2, "pitanje", "MEDJU"},     {1, 2, "odgovor", "Medju"},
            {1, 2, "netacan 1", "PROTICE"}, {1, 2, "netacan 3", "djak"},
            {3, 1, "pitanje", "protice"},   {3, 1, "netacan 2", "Nis"},
            {4, 1, "pitanje", "čevap"},     {4, 1, "netacan 1", "cevap"}};
        QCOMPARE(tool, expected);
    }

private:
    std::optional<MessageBoxScript> m_boxes;
};

QTEST_MAIN(SpellingDialogTests)
#include "spelling_dialog_tests.moc"
