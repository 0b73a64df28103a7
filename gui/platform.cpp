/*
 * Connects the message box calls, which know only strings and flags, to real Qt dialogs, and
 * supplies the font and the input guard for edit boxes. The installed handler decodes the flags
 * into an icon and a button set, runs the dialog and turns its choice back into an ID constant.
 * The font is only named when it is requested, so it has to be registered beforehand where the
 * system lacks it.
 */
#include "platform.h"

#include "format/cp1250.h"
#include "messagebox.h"
#include "messageboxdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QToolTip>

void installQtMessageBox() {
    setMessageBoxHandler([](const std::string& text, const std::string& caption, unsigned flags) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The icon field is compared whole, not bit by bit: MB_ICONWARNING (0x30) contains the
        // bits of both MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20).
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

// Needs the application object to exist, as Qt's font database does. A file that is absent is
// skipped silently, and text then falls back to a sans-serif substitute through the style hint in
// tahomaFont.
void registerTahoma() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char* path :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    }
}

QFont tahomaFont(int pixelHeight, bool bold, bool italic) {
    QFont f(QStringLiteral("Tahoma"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// There is no Intermediate result: Invalid makes the line edit drop the whole change, so a paste
// with one bad character inserts nothing.
QValidator::State Cp1250Validator::validate(QString& input, int&) const {
    if (isCp1250(input))
        return Acceptable;
    emit refused();
    return Invalid;
}

QString Cp1250Validator::Hint() {
    return QStringLiteral("Ovaj znak ne može da se upiše: baza pitanja prima samo slova "
                          "latinice (kodna strana Windows-1250).");
}

namespace {
void showHint(QWidget* w) {
    QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), Cp1250Validator::Hint(), w);
}
} // namespace

// setValidator does not take ownership, so the edit is made the validator's parent and frees it.
void guardCp1250(QLineEdit* edit) {
    auto* v = new Cp1250Validator(edit);
    QObject::connect(v, &Cp1250Validator::refused, edit, [edit] { showHint(edit); });
    edit->setValidator(v);
}

// The combo must already be editable, because the validator is passed on to its line edit.
void guardCp1250(QComboBox* combo) {
    auto* v = new Cp1250Validator(combo);
    QObject::connect(v, &Cp1250Validator::refused, combo, [combo] { showHint(combo); });
    combo->setValidator(v);
}
