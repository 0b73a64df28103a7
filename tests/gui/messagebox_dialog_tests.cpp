// The real message box, driven by keys and close requests as a user would: a Yes/No box cannot be
// dismissed, a box with Cancel is dismissed as Cancel, and the buttons answer to their letters with
// or without Alt.
#include "gui/messageboxdialog.h"
#include "gui/messages.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Buttons = MessageBoxDialog::Buttons;
using Choice = MessageBoxDialog::Choice;
Q_DECLARE_METATYPE(Buttons)
Q_DECLARE_METATYPE(Choice)
Q_DECLARE_METATYPE(messages::BoxKind)
Q_DECLARE_METATYPE(messages::Answer)

namespace {

// Close rows ignore the key and modifiers columns, which they fill with 0 and none.
enum class Act { Key, Close };

} // namespace
Q_DECLARE_METATYPE(Act)

class MessageBoxDialogTests : public QObject {
    Q_OBJECT

private slots:
    void dismissingAndLetters_data();
    void dismissingAndLetters();
    void buttonTexts_data();
    void buttonTexts();
    void yesNoBoxAsksForNoCloseButton();
    void enterTakesTheDefaultOfTheKind_data();
    void enterTakesTheDefaultOfTheKind();
    void minimisedBoxComesBack_data();
    void minimisedBoxComesBack();
};

// Each row must stream its values in the order the columns are added here, with exactly the column
// types.
void MessageBoxDialogTests::dismissingAndLetters_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Act>("act");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Whether the box is still open after the act; if so the test then presses Yes (or OK).
    QTest::addColumn<bool>("staysOpen");
    // In rows that stay open this is the result of the follow-up press, so Yes after Esc in a
    // Yes/No box does not mean that Esc answered Yes.
    QTest::addColumn<Choice>("answer");

    // The columns are int, and QTest checks the type of every streamed value, so the Qt enums are
    // converted first.
    const int none = Qt::NoModifier;
    const int alt = Qt::AltModifier;
    QTest::newRow("Yes/No: Esc does nothing")
        << Buttons::YesNo << Act::Key << int(Qt::Key_Escape) << none << true << Choice::Yes;
    QTest::newRow("Yes/No: the close button does nothing")
        << Buttons::YesNo << Act::Close << 0 << none << true << Choice::Yes;
    // The letters come from the ampersands in the captions: D from "&Da", N from "&Ne" and, with
    // Cancel, O from "&Otkaži".
    QTest::newRow("Yes/No: D") << Buttons::YesNo << Act::Key << int(Qt::Key_D) << none << false
                               << Choice::Yes;
    QTest::newRow("Yes/No: N") << Buttons::YesNo << Act::Key << int(Qt::Key_N) << none << false
                               << Choice::No;
    QTest::newRow("Yes/No: Alt+D")
        << Buttons::YesNo << Act::Key << int(Qt::Key_D) << alt << false << Choice::Yes;
    QTest::newRow("Yes/No: Alt+N")
        << Buttons::YesNo << Act::Key << int(Qt::Key_N) << alt << false << Choice::No;
    QTest::newRow("Yes/No: Enter takes the first button")
        << Buttons::YesNo << Act::Key << int(Qt::Key_Return) << none << false << Choice::Yes;
    QTest::newRow("Yes/No: another letter does nothing")
        << Buttons::YesNo << Act::Key << int(Qt::Key_X) << none << true << Choice::Yes;
    QTest::newRow("Yes/No/Cancel: Esc answers Cancel")
        << Buttons::YesNoCancel << Act::Key << int(Qt::Key_Escape) << none << false
        << Choice::Cancel;
    QTest::newRow("Yes/No/Cancel: the close button answers Cancel")
        << Buttons::YesNoCancel << Act::Close << 0 << none << false << Choice::Cancel;
    QTest::newRow("Yes/No/Cancel: O")
        << Buttons::YesNoCancel << Act::Key << int(Qt::Key_O) << none << false << Choice::Cancel;
    QTest::newRow("Yes/No/Cancel: N")
        << Buttons::YesNoCancel << Act::Key << int(Qt::Key_N) << none << false << Choice::No;
    QTest::newRow("Yes/No/Cancel: D")
        << Buttons::YesNoCancel << Act::Key << int(Qt::Key_D) << none << false << Choice::Yes;
    QTest::newRow("OK: Esc answers OK")
        << Buttons::Ok << Act::Key << int(Qt::Key_Escape) << none << false << Choice::Ok;
    QTest::newRow("OK: the close button answers OK")
        << Buttons::Ok << Act::Close << 0 << none << false << Choice::Ok;
}

// run() holds this function until the box closes, so the act is queued beforehand and plays inside
// the box's own event loop.
void MessageBoxDialogTests::dismissingAndLetters() {
    QFETCH(Buttons, buttons);
    QFETCH(Act, act);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, staysOpen);
    QFETCH(Choice, answer);

    MessageBoxDialog box(nullptr, QMessageBox::Question, buttons, QStringLiteral("Pitanje?"),
                         QStringLiteral("Potvrda"));
    bool acted = false;
    bool openAfterAct = false;
    QTimer::singleShot(0, &box, [&] {
        QVERIFY(box.isVisible());
        // Alt and a letter is a shortcut, which works in the active window only.
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        if (act == Act::Key)
            QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else
            box.close();
        // qWait below runs a nested event loop. Even if the act has closed the box, run() cannot
        // return before this lambda ends, so both flags are set by the time they are checked.
        acted = true;
        // A button's letter clicks it after a short press animation; wait for it to happen or not.
        QTest::qWait(300);
        openAfterAct = box.isVisible();
        if (openAfterAct) {
            // button() gives null for a choice the box lacks, so an OK box falls through to Ok.
            QPushButton* first =
                box.button(Choice::Yes) ? box.button(Choice::Yes) : box.button(Choice::Ok);
            first->click();
        }
    });
    const Choice chosen = box.run();
    QVERIFY(acted);
    // This check tells a box closed by the act from one closed by the follow-up click; the answer
    // alone could be Yes in both cases.
    QCOMPARE(openAfterAct, staysOpen);
    QCOMPARE(chosen, answer);
}

void MessageBoxDialogTests::buttonTexts_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("Yes/No") << Buttons::YesNo << QStringList{"&Da", "&Ne"};
    QTest::newRow("Yes/No/Cancel")
        << Buttons::YesNoCancel << QStringList{"&Da", "&Ne", QString::fromUtf8("&Otkaži")};
    QTest::newRow("OK") << Buttons::Ok << QStringList{"OK"};
}

void MessageBoxDialogTests::buttonTexts() {
    QFETCH(Buttons, buttons);
    QFETCH(QStringList, texts);
    MessageBoxDialog box(nullptr, QMessageBox::Question, buttons, QStringLiteral("Pitanje?"),
                         QStringLiteral("Potvrda"));
    QStringList shown;
    // The order is that of this list, not of the layout. An OK box skips the first three choices
    // and yields just "OK".
    for (Choice c : {Choice::Yes, Choice::No, Choice::Cancel, Choice::Ok})
        if (box.button(c))
            shown << box.button(c)->text();
    QCOMPARE(shown, texts);
    // The first button is the default: Enter takes it.
    QVERIFY(box.defaultButton() == box.button(Choice::Yes) ||
            box.defaultButton() == box.button(Choice::Ok));
}

void MessageBoxDialogTests::yesNoBoxAsksForNoCloseButton() {
    MessageBoxDialog yesNo(nullptr, QMessageBox::Question, Buttons::YesNo, QStringLiteral("?"),
                           QStringLiteral("Potvrda"));
    QVERIFY(!(yesNo.windowFlags() & Qt::WindowCloseButtonHint));
    MessageBoxDialog withCancel(nullptr, QMessageBox::Question, Buttons::YesNoCancel,
                                QStringLiteral("?"), QStringLiteral("Potvrda"));
    // Without CustomizeWindowHint Qt gives a dialog its default title bar, close button included.
    // With it, the button has to be asked for explicitly, so either state passes.
    QVERIFY(!(withCancel.windowFlags() & Qt::CustomizeWindowHint) ||
            (withCancel.windowFlags() & Qt::WindowCloseButtonHint));
}

// The seam's real boxes: Enter takes Yes in a confirmation, No where the kind says No is the
// default (a question whose Yes would store something the user may not have meant).
void MessageBoxDialogTests::enterTakesTheDefaultOfTheKind_data() {
    QTest::addColumn<messages::BoxKind>("kind");
    QTest::addColumn<messages::Answer>("answer");
    QTest::newRow("Yes/No") << messages::BoxKind::Question << messages::Answer::Yes;
    QTest::newRow("Yes/No, No by default")
        << messages::BoxKind::QuestionDefaultNo << messages::Answer::No;
}

void MessageBoxDialogTests::enterTakesTheDefaultOfTheKind() {
    QFETCH(messages::BoxKind, kind);
    QFETCH(messages::Answer, answer);
    messages::useRealBoxes();
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<MessageBoxDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keyClick(box, Qt::Key_Return);
        pressed = true;
        // Answered whatever happened, so that a failure does not leave the box waiting.
        if (box->isVisible())
            box->button(Choice::Yes)->click();
    });
    const messages::Answer given =
        messages::ask(kind, QStringLiteral("Pitanje?"), QStringLiteral("Potvrda"));
    messages::setBoxHandler({});
    QVERIFY(pressed);
    QCOMPARE(given, answer);
}

// The window manager may minimise a box whatever it is asked (and take the window under it along,
// or minimise that window alone): the box comes straight back, and the window under it with it, so
// that the program never leaves nothing on screen. A box with no window under it, as the question
// asked at start-up before the main window exists, comes back by itself.
void MessageBoxDialogTests::minimisedBoxComesBack_data() {
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("boxMinimised");
    QTest::addColumn<bool>("ownerMinimised");
    QTest::newRow("the box") << true << true << false;
    QTest::newRow("the window under it") << true << false << true;
    QTest::newRow("both") << true << true << true;
    QTest::newRow("no window under it") << false << true << false;
}

void MessageBoxDialogTests::minimisedBoxComesBack() {
    QFETCH(bool, owned);
    QFETCH(bool, boxMinimised);
    QFETCH(bool, ownerMinimised);
    QWidget owner;
    owner.resize(400, 300);
    if (owned) {
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
    }
    MessageBoxDialog box(owned ? &owner : nullptr, QMessageBox::Question, Buttons::YesNo,
                         QStringLiteral("Pitanje?"), QStringLiteral("Potvrda"));
    bool boxBack = false;
    bool ownerBack = false;
    QTimer::singleShot(0, &box, [&] {
        if (boxMinimised)
            box.setWindowState(box.windowState() | Qt::WindowMinimized);
        if (ownerMinimised)
            owner.setWindowState(owner.windowState() | Qt::WindowMinimized);
        boxBack = QTest::qWaitFor(
            [&] { return box.isVisible() && !(box.windowState() & Qt::WindowMinimized); });
        ownerBack = QTest::qWaitFor([&] { return !(owner.windowState() & Qt::WindowMinimized); });
        // Answered whatever happened, so that a failure does not leave the box waiting.
        box.button(Choice::Yes)->click();
    });
    QCOMPARE(box.run(), Choice::Yes);
    QVERIFY(boxBack);
    QVERIFY(ownerBack);
}

QTEST_MAIN(MessageBoxDialogTests)
#include "messagebox_dialog_tests.moc"
