#include "platform.h"

#include "format/cp1250.h"
#include "messagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>

void installQtMessageBox() {
    setMessageBoxHandler([](const std::string& text, const std::string& caption, unsigned flags) {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QString::fromStdString(caption));
        box.setText(QString::fromStdString(text));
        switch (flags & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        // Serbian button texts; the first button is the default.
        QPushButton* yes = nullptr;
        QPushButton* no = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* ok = nullptr;
        switch (flags & 0x0F) {
        case MB_YESNO:
            yes = box.addButton(QStringLiteral("Da"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(no);
            break;
        case MB_YESNOCANCEL:
            yes = box.addButton(QStringLiteral("Da"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
            cancel = box.addButton(QStringLiteral("Otkaži"), QMessageBox::RejectRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(cancel);
            break;
        case MB_OKCANCEL:
            ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            cancel = box.addButton(QStringLiteral("Otkaži"), QMessageBox::RejectRole);
            box.setDefaultButton(ok);
            box.setEscapeButton(cancel);
            break;
        default:
            ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            box.setDefaultButton(ok);
            box.setEscapeButton(ok);
            break;
        }
        box.exec();
        const auto* clicked = box.clickedButton();
        if (clicked == yes && yes)
            return int(IDYES);
        if (clicked == no && no)
            return int(IDNO);
        if (clicked == ok && ok)
            return int(IDOK);
        if (cancel)
            return int(IDCANCEL);
        return (flags & 0x0F) == MB_YESNO ? int(IDNO) : int(IDOK);
    });
}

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

void guardCp1250(QLineEdit* edit) {
    auto* v = new Cp1250Validator(edit);
    QObject::connect(v, &Cp1250Validator::refused, edit, [edit] { showHint(edit); });
    edit->setValidator(v);
}

void guardCp1250(QComboBox* combo) {
    auto* v = new Cp1250Validator(combo);
    QObject::connect(v, &Cp1250Validator::refused, combo, [combo] { showHint(combo); });
    combo->setValidator(v);
}
