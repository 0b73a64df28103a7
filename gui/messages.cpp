// The texts that take a value, and the message-box seam.
#include "messages.h"

#include "core/database.h"
#include "core/notice.h"
#include "messagebox.h"
#include "messageboxdialog.h"

#include <QApplication>

namespace messages {

namespace {
QString levelFull(const QString& levelCaption, const char* what) {
    return QStringLiteral("Vrsta pitanja \"%1\" vec ima %2 pitanja, koliko baza najvise prima. %3")
        .arg(levelCaption)
        .arg(MaxQuestionsPerLevel)
        .arg(QLatin1String(what));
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

QString refusedCharacterHint() {
    return QStringLiteral("Ovaj znak ne može da se upiše: baza pitanja prima samo slova "
                          "latinice (kodna strana Windows-1250).");
}

QString questionsShown(int count) {
    return QStringLiteral("Pitanja u vrsti: %1").arg(count);
}

QString questionsInTotal(int count) {
    return QStringLiteral("Ukupno pitanja: %1").arg(count);
}

Answer ask(BoxKind kind, const QString& text, const QString& caption) {
    unsigned flags = MB_OK;
    switch (kind) {
    case BoxKind::Question:
        flags = MB_ICONQUESTION | MB_YESNO;
        break;
    case BoxKind::QuestionWithCancel:
        flags = MB_ICONQUESTION | MB_YESNOCANCEL;
        break;
    case BoxKind::Warning:
        flags = MB_OK | MB_ICONWARNING;
        break;
    case BoxKind::Error:
        flags = MB_OK | MB_ICONERROR;
        break;
    }
    switch (MessageBox(text.toStdString(), caption.toStdString(), flags)) {
    case IDYES:
        return Answer::Yes;
    case IDNO:
        return Answer::No;
    case IDCANCEL:
        return Answer::Cancel;
    default:
        return Answer::Ok;
    }
}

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
    case Notice::Kind::FileError:
        showErrorReport(text);
        break;
    }
    return Answer::Ok;
}

void showErrorReport(const QString& text) {
    ::showErrorReport(text.toStdString());
}

void useRealBoxes() {
    setMessageBoxHandler([](const std::string& text, const std::string& caption, unsigned flags) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (flags & 0xF0) {
        case MB_ICONERROR:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case MB_ICONWARNING:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
        default:
            break;
        }
        using Buttons = MessageBoxDialog::Buttons;
        Buttons buttons = Buttons::Ok;
        switch (flags & 0x0F) {
        case MB_YESNO:
            buttons = Buttons::YesNo;
            break;
        case MB_YESNOCANCEL:
            buttons = Buttons::YesNoCancel;
            break;
        case MB_OKCANCEL:
            buttons = Buttons::OkCancel;
            break;
        default:
            break;
        }
        MessageBoxDialog box(QApplication::activeWindow(), icon, buttons,
                             QString::fromStdString(text), QString::fromStdString(caption));
        switch (box.run()) {
        case MessageBoxDialog::Choice::Yes:
            return int(IDYES);
        case MessageBoxDialog::Choice::No:
            return int(IDNO);
        case MessageBoxDialog::Choice::Cancel:
            return int(IDCANCEL);
        case MessageBoxDialog::Choice::Ok:
            break;
        }
        return int(IDOK);
    });
}

} // namespace messages
