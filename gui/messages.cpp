// The texts that take a value, and the message-box seam.
#include "messages.h"

#include "catalogue/catalogue.h"
#include "catalogue/notice.h"
#include "core/checks.h"
#include "core/database.h"
#include "format/cp1250.h"
#include "messageboxdialog.h"

#include <QApplication>
#include <QMainWindow>
#include <utility>

namespace messages {

namespace {
// Joins two sentences: the catalogue's text, then what could not be done. The full stop between
// them is added here, so the catalogue's text is expected without one, while what brings its own.
// The caption goes through UTF-8 both ways, since the catalogue works in std::string.
QString levelFull(const QString& levelCaption, const char* what) {
    QString said = QString::fromStdString(catalogue::levelFull(levelCaption.toStdString()));
    said[0] = said[0].toUpper();
    return said + QStringLiteral(". ") + QLatin1String(what);
}
} // namespace

QString moveTo(const QString& levelCaption) {
    return QStringLiteral("Da li zaista zelite da premestite pitanje u \" %1 \"?")
        .arg(levelCaption);
}

QString levelFullForNew(const QString& levelCaption) {
    return levelFull(levelCaption, "Novo pitanje se ne moze dodati.");
}

QString levelFullForMove(const QString& levelCaption) {
    return levelFull(levelCaption, "Pitanje se ne moze premestiti.");
}

namespace {
// A field as the entry dialog's label names it: "Pitanje", "Odgovor", "Netacan 1" ...
QString labelName(int field) {
    // The field numbers are those of the dialog's boxes: 0 is the question, 1 the answer, 2 to 7
    // the wrong answers. An empty name is returned as it is, because there is no first letter to
    // raise.
    QString name = QString::fromLatin1(catalogue::fieldName(field));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}
} // namespace

// Each known check supplies a sentence saying what was found and where; the question whether to
// save anyway follows it.
QString entryWarning(const Finding& finding) {
    QString where;
    switch (finding.check) {
    case Check::SameQuestion:
        where = QStringLiteral("Isto pitanje vec postoji u nivou %1.")
                    .arg(QLatin1String(levelNumeral(finding.otherLevel)));
        break;
    // The first name is fixed, as field 1 is the answer; finding.field is the wrong answer equal
    // to it. With field 3 this reads "Odgovor vec postoji i kao Netacan 2."
    case Check::AnswerAmongWrong:
        where =
            QStringLiteral("%1 vec postoji i kao %2.").arg(labelName(1), labelName(finding.field));
        break;
    // Both places are wrong answers here: otherField 2 and field 4 give "Netacan 1 vec postoji i
    // kao Netacan 3." The dialog moves the focus to finding.field when the user declines.
    case Check::RepeatedWrong:
        where = QStringLiteral("%1 vec postoji i kao %2.")
                    .arg(labelName(finding.otherField), labelName(finding.field));
        break;
    // The quoted question is user text and may itself contain something like %1. Passing all four
    // values in a single arg() call keeps it literal; chained calls would substitute into it.
    case Check::SimilarQuestion:
        where = QStringLiteral("Slicno pitanje vec postoji u nivou %1: %2%3%4.")
                    .arg(QLatin1String(levelNumeral(finding.otherLevel)), QChar(0x00AB),
                         fromCp1250(finding.file.get().quoted), QChar(0x00BB));
        break;
    default:
        break;
    }
    // The leading space separates this from the full stop that ends each sentence above.
    return where + QStringLiteral(" Da li ipak zelite da ga sacuvate?");
}

QString findTitle() {
    return QStringLiteral("Trazi pitanje");
}

QString findLabel() {
    return QStringLiteral("&Trazi:");
}

QString findTextName() {
    return QStringLiteral("Tekst koji se trazi");
}

// The ampersand marks the accelerator: N here, S in findAllTexts and T in findLabel. Keep the
// three letters distinct when rewording.
QString findAllLevels() {
    return QStringLiteral("U svim &nivoima (inace samo u prikazanom)");
}

QString findAllTexts() {
    return QStringLiteral("U &svim tekstovima pitanja (inace samo u pitanju)");
}

QString findListName() {
    return QStringLiteral("Nadjena pitanja");
}

// Sections other than 0 and 1 get the heading of the last column.
QString findColumn(int section) {
    switch (section) {
    case 0:
        return QStringLiteral("Nivo");
    case 1:
        return QStringLiteral("Pitanje");
    default:
        return QStringLiteral("Gde je nadjeno");
    }
}

QString findCount(int count) {
    return QStringLiteral("Nadjeno pitanja: %1").arg(count);
}

QString filterEmptiedForFound() {
    return QStringLiteral("Filter je ispraznjen.");
}

// The ž is outside Latin-1, so this text cannot be a plain char constant read with fromLatin1, as
// the dialog's title is.
QString refusedCharacterHint() {
    return QStringLiteral("Ovaj znak ne može da se upiše: baza pitanja prima samo slova "
                          "latinice (kodna strana Windows-1250).");
}

QString wordListNotWritten(const QString& path) {
    return QStringLiteral("Rec ne moze da se upise u recnik %1. Do zatvaranja programa se ne "
                          "podvlaci.")
        .arg(path);
}

QString questionsShown(int count) {
    return QStringLiteral("Pitanja u vrsti: %1").arg(count);
}

QString questionsInTotal(int count) {
    return QStringLiteral("Ukupno pitanja: %1").arg(count);
}

namespace {
// A function-local static is built on first use, so a handler can be installed at any point of
// start-up. It is returned by reference for setBoxHandler to replace.
BoxHandler& handler() {
    static BoxHandler h;
    return h;
}
} // namespace

// The caller gets the old handler back and can reinstall it later. Passing an empty one returns
// ask() to the closed answers.
BoxHandler setBoxHandler(BoxHandler h) {
    return std::exchange(handler(), std::move(h));
}

Answer closedAnswer(BoxKind kind) {
    switch (kind) {
    case BoxKind::Question:
    case BoxKind::QuestionDefaultNo:
        return Answer::No;
    case BoxKind::QuestionWithCancel:
        return Answer::Cancel;
    case BoxKind::Warning:
    case BoxKind::Error:
        break;
    }
    return Answer::Ok;
}

Answer ask(BoxKind kind, const QString& text, const QString& caption) {
    if (!handler())
        return closedAnswer(kind);
    return handler()(kind, text, caption);
}

// Anything but Yes counts as a refusal, so without a handler the result is false and the
// questioned action does not go ahead.
bool confirmed(const QString& question) {
    return ask(BoxKind::Question, question, QLatin1String(Confirmation)) == Answer::Yes;
}

void warn(const QString& text) {
    ask(BoxKind::Warning, text, QLatin1String(Error));
}

Answer showNotice(const Notice& notice) {
    const QString text = QString::fromStdString(notice.text);
    const QString caption = QString::fromStdString(notice.caption);
    switch (notice.kind) {
    case Notice::Kind::None:
        break;
    case Notice::Kind::Warning:
        return ask(BoxKind::Warning, text, caption);
    case Notice::Kind::Error:
        return ask(BoxKind::Error, text, caption);
    case Notice::Kind::Question:
        return ask(BoxKind::Question, text, caption);
    // The notice's own caption is not used for this kind: showErrorReport puts the application's
    // title there.
    case Notice::Kind::FileError:
        showErrorReport(text);
        break;
    }
    return Answer::Ok;
}

void showErrorReport(const QString& text) {
    QString shown = text;
    // A text that already ends with a full stop is left alone, so "Greska" and "Greska." are both
    // shown as "Greska."
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    ask(BoxKind::Error, shown, QString::fromLatin1(ApplicationTitle));
}

namespace {
// The window a box belongs to, which the window manager keeps it above and minimises it with: the
// active window, else the modal one, else the main window. None at start-up, before the main
// window is shown.
QWidget* boxOwner() {
    // The order matters: a box opened from a dialog must belong to that dialog, not to the main
    // window behind it.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

void useRealBoxes() {
    setBoxHandler([](BoxKind kind, const QString& text, const QString& caption) {
        using Buttons = MessageBoxDialog::Buttons;
        // These starting values cover the cases that do not set them: the question kinds keep this
        // icon, Warning and Error keep the single OK button.
        QMessageBox::Icon icon = QMessageBox::Question;
        Buttons buttons = Buttons::Ok;
        switch (kind) {
        case BoxKind::Question:
        case BoxKind::QuestionDefaultNo:
            buttons = Buttons::YesNo;
            break;
        case BoxKind::QuestionWithCancel:
            buttons = Buttons::YesNoCancel;
            break;
        case BoxKind::Warning:
            icon = QMessageBox::Warning;
            break;
        case BoxKind::Error:
            icon = QMessageBox::Critical;
            break;
        }
        // The owner is looked up anew for each box, since the active window changes between calls.
        // The box lives on the stack and is gone once its answer is returned.
        MessageBoxDialog box(boxOwner(), icon, buttons, text, caption);
        // The constructor has made "Da" the default, so this has to come after it and before
        // run(). The No button exists because this kind was given the YesNo set above.
        if (kind == BoxKind::QuestionDefaultNo)
            box.setDefaultButton(box.button(MessageBoxDialog::Choice::No));
        switch (box.run()) {
        case MessageBoxDialog::Choice::Yes:
            return Answer::Yes;
        case MessageBoxDialog::Choice::No:
            return Answer::No;
        case MessageBoxDialog::Choice::Cancel:
            return Answer::Cancel;
        case MessageBoxDialog::Choice::Ok:
            break;
        }
        return Answer::Ok;
    });
}

} // namespace messages
