// The real message box: Serbian buttons with their accelerator letters, the dismissing rules of
// the Windows box for each button set, and the frame it asks the window manager for.
#include "messageboxdialog.h"

#include "windowmanager.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

MessageBoxDialog::MessageBoxDialog(QWidget* parent, Icon icon, Buttons buttons, const QString& text,
                                   const QString& caption)
    : QMessageBox(parent), m_buttons(buttons) {
    setWindowTitle(caption);
    setText(text);
    setIcon(icon);
    switch (buttons) {
    case Buttons::Ok:
        m_ok = addButton(QStringLiteral("OK"), AcceptRole);
        break;
    case Buttons::OkCancel:
        m_ok = addButton(QStringLiteral("OK"), AcceptRole);
        m_cancel = addButton(QStringLiteral("&Otkaži"), RejectRole);
        break;
    case Buttons::YesNo:
        m_yes = addButton(QStringLiteral("&Da"), YesRole);
        m_no = addButton(QStringLiteral("&Ne"), NoRole);
        break;
    case Buttons::YesNoCancel:
        m_yes = addButton(QStringLiteral("&Da"), YesRole);
        m_no = addButton(QStringLiteral("&Ne"), NoRole);
        m_cancel = addButton(QStringLiteral("&Otkaži"), RejectRole);
        break;
    }
    // The first button is the default, as on Windows.
    setDefaultButton(m_ok ? m_ok : m_yes);
    // Dismissing a box answers Cancel where it has one and OK where OK is all it has. A Yes/No box
    // has no answer for it: Qt would take No, which at "save before reopening?" throws the changes
    // away, so Esc and the close button are refused there, and no close button is asked for.
    if (m_cancel)
        setEscapeButton(m_cancel);
    else if (m_ok)
        setEscapeButton(m_ok);
    if (!dismissable())
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    keepModalOnScreen(this);
}

MessageBoxDialog::Choice MessageBoxDialog::run() {
    exec();
    const QAbstractButton* clicked = clickedButton();
    if (clicked && clicked == m_yes)
        return Choice::Yes;
    if (clicked && clicked == m_no)
        return Choice::No;
    if (clicked && clicked == m_ok)
        return Choice::Ok;
    if (m_cancel)
        return Choice::Cancel;
    return m_ok ? Choice::Ok : Choice::No; // a Yes/No box cannot close unanswered
}

QPushButton* MessageBoxDialog::button(Choice choice) const {
    switch (choice) {
    case Choice::Ok:
        return m_ok;
    case Choice::Cancel:
        return m_cancel;
    case Choice::Yes:
        return m_yes;
    case Choice::No:
        return m_no;
    }
    return nullptr;
}

void MessageBoxDialog::keyPressEvent(QKeyEvent* event) {
    if (!dismissable() && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    // QMessageBox itself lets a button's accelerator letter work without Alt.
    QMessageBox::keyPressEvent(event);
}

void MessageBoxDialog::showEvent(QShowEvent* event) {
    // The window exists now and is not mapped yet: the window manager reads the hints when it
    // maps it.
    if (!event->spontaneous())
        askForPlainDialogFrame(this, dismissable());
    QMessageBox::showEvent(event);
}

void MessageBoxDialog::closeEvent(QCloseEvent* event) {
    if (!dismissable()) {
        event->ignore();
        return;
    }
    QMessageBox::closeEvent(event);
}
