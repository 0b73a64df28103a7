// The editor without a mouse: Ctrl+Enter accepts the entry dialog as "Prihvati" does, F4 and
// Alt+Down open the category picker over the selected row's cell as a press there does, and no two
// items of one menu answer to the same letter (Alt+T then N opens the new-question dialog).
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"

#include "gui/messages.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QAbstractItemView>
#include <QMenuBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

std::array<LevelTexts, 4> Levels() {
    return {LevelTexts{MakeQuestion("Prvo", "Ostalo"), MakeQuestion("Drugo", "Film"),
                       MakeQuestion("Trece")},
            {},
            {},
            {}};
}

WindowParts* W() {
    return MainWindowFixture::W();
}

const QStringList kValid = {
    "Glavni grad Srbije?", "Beograd", "Nis", "Novi Sad", "Subotica", "", "", ""};

// Runs `user` once the dialog is up, then closes it if it is still open; true when the dialog
// was accepted.
bool RunDialog(QuestionDialog* dialog, const std::function<void()>& user, bool* leftOpen) {
    QTimer::singleShot(0, dialog, [=] {
        if (!QTest::qWaitForWindowExposed(dialog))
            QTest::qFail("the dialog was not shown", __FILE__, __LINE__);
        else
            user();
        *leftOpen = dialog->isVisible();
        if (dialog->isVisible())
            dialog->reject();
    });
    return dialog->exec() == QDialog::Accepted;
}

// The mnemonic letter of a caption, or none.
QChar Mnemonic(const QString& caption) {
    const QKeySequence m = QKeySequence::mnemonic(caption);
    if (m.isEmpty())
        return {};
    return QKeySequence(m[0].key()).toString().at(0).toUpper();
}

// A delete made and taken back: both undo and redo are enabled, their captions naming it.
void UndoAndRedoNameACommand(MessageBoxScript& boxes) {
    boxes.Answer(Answer::Yes);
    W()->lstList->setSelectedRow(0);
    W()->spbObrisi->trigger();
    Named<QAction>(W()->window, "mnmPonisti")->trigger();
    QVERIFY(Named<QAction>(W()->window, "mnmPonovi")->isEnabled());
}

} // namespace

class KeyboardTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }
    void cleanup() { QToolTip::hideText(); }

    // Ctrl+Enter (either Enter) from any box does what a click on "Prihvati" does: accepts
    // complete texts, and for missing ones says what is missing and keeps the dialog open.
    void ctrlEnterAcceptsAsPrihvati_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("complete");
        QTest::newRow("Ctrl+Return, question box") << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Ctrl+Enter (keypad), last box") << int(Qt::Key_Enter) << 7 << true;
        QTest::newRow("Ctrl+Return, answer missing") << int(Qt::Key_Return) << 3 << false;
    }
    void ctrlEnterAcceptsAsPrihvati() {
        QFETCH(int, key);
        QFETCH(int, box);
        QFETCH(bool, complete);
        QWidget main;
        main.show();
        MessageBoxScript boxes;
        auto* dialog = new QuestionDialog(&main);
        DialogParts d(dialog);
        QStringList texts = kValid;
        if (!complete)
            texts[1].clear();
        for (int i = 0; i < 8; ++i)
            d.boxes()[size_t(i)]->setText(texts[i]);
        bool leftOpen = false;
        const bool accepted = RunDialog(
            dialog,
            [&] {
                QLineEdit* b = d.boxes()[size_t(box)];
                b->setFocus();
                const Qt::KeyboardModifiers mods = key == Qt::Key_Enter
                                                       ? Qt::ControlModifier | Qt::KeypadModifier
                                                       : Qt::ControlModifier;
                QTest::keyClick(b, Qt::Key(key), mods);
            },
            &leftOpen);
        QCOMPARE(accepted, complete);
        QCOMPARE(leftOpen, !complete);
        if (complete) {
            QVERIFY(boxes.asked.empty());
        } else {
            QCOMPARE(boxes.asked.size(), size_t(1));
            QCOMPARE(boxes.asked[0].kind, BoxKind::Warning);
        }
    }

    // The key is told where the mouse user looks for it.
    void prihvatiTellsItsKey() {
        QuestionDialog dialog;
        DialogParts d(&dialog);
        QVERIFY(d.spbOk->toolTip().contains(QStringLiteral("Ctrl+Enter")));
        QVERIFY(d.spbOk->toolTip().contains(QStringLiteral("Prihvati")));
    }

    // A whole question from the keyboard alone: Enter in the list opens the dialog, Tab goes from
    // box to box, Ctrl+Enter accepts, and the question is stored.
    void aQuestionAddedWithKeysAlone() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(Levels());
        W()->lstList->setFocus();
        bool leftOpen = false;
        QTimer::singleShot(0, W()->dialog.dialog, [&] {
            QuestionDialog* dialog = W()->dialog.dialog;
            if (!QTest::qWaitForWindowExposed(dialog))
                return;
            for (int i = 0; i < 5; ++i) {
                QTest::keyClicks(dialog->focusWidget(), kValid[i]);
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            }
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return, Qt::ControlModifier);
            leftOpen = dialog->isVisible();
            if (leftOpen)
                dialog->reject();
        });
        QTest::keyClick(W()->lstList, Qt::Key_Return);
        QVERIFY(!leftOpen);
        QCOMPARE(W()->database().count(1), 4);
        QCOMPARE(W()->database().list(1).at(3)->Pitanje, std::string("Glavni grad Srbije?"));
        QCOMPARE(W()->database().list(1).at(3)->Netacno3, std::string("Subotica"));
    }

    // F4 and Alt+Down on a selected row open the picker over its category cell with its list
    // open, where a press in that cell opens it; its keys then pick a category.
    void keysOpenThePicker_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    }
    void keysOpenThePicker() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(Levels());
        QuestionListView* list = W()->lstList;
        list->setFocus();
        // No row selected: nothing opens.
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!W()->cm->isVisible());

        list->setSelectedRow(1);
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(W()->cm->isVisible());
        QVERIFY(W()->cm->view()->isVisible());
        // The row stays the one chosen (Alt+Down does not move on), the cell is that row's.
        QCOMPARE(list->selectedRow(), 1);
        const QRect cell = list->visualRect(list->questions()->index(1, 8));
        const QPoint cellTopLeft = list->viewport()->mapTo(W()->Panel1, cell.topLeft());
        QCOMPARE(W()->cm->geometry().topLeft(), cellTopLeft);
        QCOMPARE(W()->cm->width(), list->columnWidth(8));
        QCOMPARE(W()->cm->currentText(), QStringLiteral("Film"));
        QCOMPARE(W()->database().list(1).at(1)->Kategorija, std::string("Film"));

        // Down picks the next name ("Muzika" follows "Film"), which is written.
        QTest::keyClick(W()->cm->view(), Qt::Key_Down);
        QCOMPARE(W()->database().list(1).at(1)->Kategorija, std::string("Muzika"));
        QVERIFY(!W()->cm->isVisible());
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(boxes.asked.empty());
    }

    // No two items of one menu (the menu bar's menus, their items, the pop-up menu and its move
    // menu) share an accelerator letter, whatever undo and redo name.
    void noTwoItemsOfAMenuShareALetter() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(Levels());
        UndoAndRedoNameACommand(boxes);

        QList<QWidget*> menus{W()->window->menuBar()};
        for (QMenu* m : W()->window->findChildren<QMenu*>())
            menus << m;
        for (QWidget* menu : menus) {
            QHash<QChar, QString> taken;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const QChar letter = Mnemonic(a->text());
                if (letter.isNull())
                    continue;
                QVERIFY2(!taken.contains(letter),
                         qPrintable(QStringLiteral("%1: \"%2\" and \"%3\" share %4")
                                        .arg(menu->objectName(), taken.value(letter), a->text(),
                                             QString(letter))));
                taken.insert(letter, a->text());
            }
        }
    }

    // N in the open "Pitanje" menu starts a new question.
    void nInTheQuestionMenuStartsANewQuestion() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(Levels());
        UndoAndRedoNameACommand(boxes);
        W()->Pitanje1->popup(W()->window->mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(W()->Pitanje1));
        bool shown = false;
        QTimer::singleShot(0, W()->dialog.dialog, [&] {
            shown = W()->dialog.dialog->isVisible();
            W()->dialog.dialog->reject();
        });
        QTest::keyClick(W()->Pitanje1, Qt::Key_N);
        QTRY_VERIFY(shown);
        QVERIFY(!W()->Pitanje1->isVisible());
    }
};

QTEST_MAIN(KeyboardTests)
#include "keyboard_tests.moc"
