#pragma once
// The real modal message box, behaving as a Windows user knows it: a box with Yes and No only
// cannot be dismissed (Esc and the title bar's close button do nothing, and the window manager is
// asked for no close button); where there is a Cancel button, dismissing it answers Cancel; and the
// buttons answer to their underlined letters, with Alt or without ("&Da", "&Ne", "&Otkaži"). Like a
// Windows message box it has no minimise or maximise button, and where the window manager offers
// to minimise it all the same, it comes back at once with the window under it.
#include <QMessageBox>

class MessageBoxDialog : public QMessageBox {
    Q_OBJECT
public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Choice { Ok, Cancel, Yes, No };

    MessageBoxDialog(QWidget* parent, Icon icon, Buttons buttons, const QString& text,
                     const QString& caption);

    // Shows the box modally and returns the button chosen.
    Choice run();

    // The button that gives this answer, or none when the box has no such button.
    QPushButton* button(Choice choice) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool dismissable() const { return m_buttons != Buttons::YesNo; }

    Buttons m_buttons;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};
