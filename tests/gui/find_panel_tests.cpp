// The find dialog (Ctrl+F) through the real main window: its command in the menu, the matches as
// the text is typed, choosing one with Enter or a double click (its level shown, the question
// selected, the filter emptied when it would hide it, and the status bar saying so), and F2 and
// Delete from the matches through the window's own commands, undone with Ctrl+Z.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/typing.h"

#include "core/database.h"
#include "gui/findpanel.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>

namespace {

FindPanel* Panel() {
    return MainWindowFixture::W()->window->findChild<FindPanel*>(QStringLiteral("frmTrazi"));
}
QLineEdit* FindBox() {
    return Panel()->findChild<QLineEdit*>(QStringLiteral("txtTrazi"));
}
QTreeView* Found() {
    return Panel()->findChild<QTreeView*>(QStringLiteral("lstNadjeno"));
}

// Opens the find dialog with Ctrl+F in the main window and plays the user in it; whatever the
// user leaves open is closed, so that the command returns.
void Find(const std::function<void()>& user) {
    WindowParts* w = MainWindowFixture::W();
    QTimer::singleShot(0, Panel(), [&] {
        QVERIFY(Panel()->isVisible());
        user();
        if (Panel()->isVisible())
            Panel()->reject();
    });
    w->lstList->setFocus();
    QTest::keyClick(w->lstList, Qt::Key_F, Qt::ControlModifier);
    QApplication::setActiveWindow(w->window);
}

// Level III holds the questions looked for; the others are there to be passed over.
std::array<LevelTexts, 4> Levels() {
    return {LevelTexts{MakeQuestion("Prvo", "Film")}, LevelTexts{MakeQuestion("Koliko je sati?")},
            LevelTexts{MakeQuestion("Koja reka?"), MakeQuestion(W1250("Šta je ćevap?")),
                       MakeQuestion("Kolika je reka?"), MakeQuestion(W1250("Gde se jede ćevap?"))},
            LevelTexts{}};
}

const Question* Selected(WindowParts* w) {
    return w->lstList->questions()->record(w->lstList->selectedRow());
}

} // namespace

class FindPanelTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    // The command stands in "Pitanje" with Ctrl+F, its letter shared with no other item there.
    void theCommand() {
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        const auto* find = w->window->findChild<QAction*>(QStringLiteral("mnmTrazi"));
        QVERIFY(find);
        QVERIFY(w->Pitanje1->actions().contains(const_cast<QAction*>(find)));
        QCOMPARE(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QSet<QChar> letters;
        for (const QAction* a : w->Pitanje1->actions()) {
            const QString t = a->text();
            const qsizetype at = t.indexOf(QLatin1Char('&'));
            if (a == find || at < 0 || at + 1 >= t.size())
                continue;
            letters.insert(t[at + 1].toLower());
        }
        const QString t = find->text();
        QVERIFY(!letters.contains(t[t.indexOf(QLatin1Char('&')) + 1].toLower()));
        // The boxes have names a screen reader reads.
        QVERIFY(!FindBox()->accessibleName().isEmpty());
        QVERIFY(!Found()->accessibleName().isEmpty());
        QAbstractItemModelTester tester(Found()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Matches as typed, without the marks; where to look narrows them.
    void matchesAsTyped() {
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        ChooseLevelIn(w, 2);
        int all = -1, typedSoFar = -1, levelShown = -1, questionOnly = -1;
        QString count;
        Find([&] {
            TypeText(FindBox(), QStringLiteral("ce"));
            typedSoFar = Panel()->matchCount();
            TypeText(FindBox(), QStringLiteral("vap"));
            all = Panel()->matchCount();
            count = Panel()->findChild<QLabel*>(QStringLiteral("lblNadjeno"))->text();
            Panel()->findChild<QCheckBox*>(QStringLiteral("chkSviNivoi"))->setChecked(false);
            levelShown = Panel()->matchCount();
            Panel()->findChild<QCheckBox*>(QStringLiteral("chkSviNivoi"))->setChecked(true);
            FindBox()->setText(QStringLiteral("reka"));
            Panel()->findChild<QCheckBox*>(QStringLiteral("chkSviTekstovi"))->setChecked(false);
            questionOnly = Panel()->matchCount();
        });
        QVERIFY(typedSoFar >= 2);
        QCOMPARE(all, 2);
        QCOMPARE(count, QStringLiteral("Nadjeno pitanja: 2"));
        QCOMPARE(levelShown, 0); // level II shown
        QCOMPARE(questionOnly, 2);
    }

    // Enter chooses the first match until the user moves, Down then Enter the next, a double
    // click the one clicked: the window shows its level with the question selected and in view;
    // a filter that would hide it is emptied, and the status bar says so.
    void choosingAMatch_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("how"); // 0 Enter, 1 Down and Enter, 2 double click on the second
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("Enter, no filter") << "" << 0 << QStringLiteral("Šta je ćevap?") << false;
        QTest::newRow("Enter, a filter that shows it")
            << QStringLiteral("Š") << 0 << QStringLiteral("Šta je ćevap?") << false;
        QTest::newRow("Enter, a filter that hides it")
            << "Ko" << 0 << QStringLiteral("Šta je ćevap?") << true;
        QTest::newRow("Down and Enter") << "" << 1 << QStringLiteral("Gde se jede ćevap?") << false;
        QTest::newRow("a double click, a filter that hides it")
            << "Ko" << 2 << QStringLiteral("Gde se jede ćevap?") << true;
    }
    void choosingAMatch() {
        QFETCH(QString, filter);
        QFETCH(int, how);
        QFETCH(QString, chosen);
        QFETCH(bool, emptied);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        w->txtFilter->setText(filter);
        bool closed = false;
        Find([&] {
            TypeText(FindBox(), QStringLiteral("cevap"));
            if (how == 1) {
                QTest::keyClick(FindBox(), Qt::Key_Down);
                QTest::keyClick(FindBox(), Qt::Key_Return);
            } else if (how == 2) {
                const QRect r = Found()->visualRect(Found()->model()->index(1, 1));
                QTest::mouseClick(Found()->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(Found()->viewport(), Qt::LeftButton, {}, r.center());
            } else {
                QTest::keyClick(FindBox(), Qt::Key_Return);
            }
            closed = !Panel()->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(w->cmbVrsta->currentIndex(), 2);
        QVERIFY(Selected(w));
        QCOMPARE(fromCp1250(Selected(w)->Pitanje), chosen);
        QCOMPARE(w->txtFilter->text(), emptied ? QString() : filter);
        const auto* status = w->window->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
        QCOMPARE(status->text() == QStringLiteral("Filter je ispraznjen."), emptied);
        // In view.
        const QRect row =
            w->lstList->visualRect(w->lstList->questions()->index(w->lstList->selectedRow(), 0));
        QVERIFY(w->lstList->viewport()->rect().intersects(row));
    }

    // F2 from the matches changes the question through the entry dialog, Delete deletes it after
    // the window's own question; the matches follow; Ctrl+Z takes each back.
    void changeAndDeleteFromTheMatches() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        DialogParts* d = MainWindowFixture::Dialog();
        int afterChange = -1, afterDelete = -1;
        Find([&] {
            // The question only: its answers hold the text too.
            Panel()->findChild<QCheckBox*>(QStringLiteral("chkSviTekstovi"))->setChecked(false);
            TypeText(FindBox(), QStringLiteral("cevap"));
            Found()->setFocus();
            QTimer::singleShot(0, d->dialog, [&] {
                QVERIFY(d->dialog->isVisible());
                d->txtPitanje->setText(QStringLiteral("Šta je burek?"));
                QTest::mouseClick(d->spbOk, Qt::LeftButton);
            });
            QTest::keyClick(Found(), Qt::Key_F2);
            afterChange = Panel()->matchCount();
            boxes.Answer(messages::Answer::Yes);
            QTest::keyClick(Found(), Qt::Key_Delete);
            afterDelete = Panel()->matchCount();
        });
        QCOMPARE(afterChange, 1);
        QCOMPARE(afterDelete, 0);
        QuestionList& three = w->database().list(3);
        QCOMPARE(three.count(), 3);
        QCOMPARE(fromCp1250(three.at(1)->Pitanje), QStringLiteral("Šta je burek?"));
        QCOMPARE(boxes.asked.size(), size_t(1)); // the delete's question
        QTest::keyClick(w->lstList, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(three.count(), 4);
        QCOMPARE(fromCp1250(three.at(3)->Pitanje), QStringLiteral("Gde se jede ćevap?"));
        QTest::keyClick(w->lstList, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fromCp1250(three.at(1)->Pitanje), QStringLiteral("Šta je ćevap?"));
    }

private:
    static void ChooseLevelIn(WindowParts* w, int level) {
        w->cmbVrsta->setCurrentIndex(level - 1);
        emit w->cmbVrsta->activated(level - 1);
    }
};

QTEST_MAIN(FindPanelTests)
#include "find_panel_tests.moc"
