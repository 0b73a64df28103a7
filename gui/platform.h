#pragma once
// The parts of the platform that need widgets: the real message box, the application's fonts and
// the guard that keeps characters outside Windows-1250 out of edit boxes.
#include <QFont>
#include <QValidator>

class QLineEdit;
class QComboBox;

// Installs the message box handler that shows a real modal QMessageBox.
void installQtMessageBox();

// Makes "Tahoma" available: Debian ships a metric-compatible one with wine's fonts that
// fontconfig does not list; it is registered from there when needed.
void registerTahoma();

// Tahoma at a character height in pixels (a VCL Font.Height of -pixels).
QFont tahomaFont(int pixelHeight, bool bold = false, bool italic = false);

// Refuses any edit that would put a character without a Windows-1250 byte into the box, typed or
// pasted, and says so through refused(). Texts the program puts in with setText are not checked.
class Cp1250Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1250Validator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;

    // The hint shown when a character is refused.
    static QString Hint();

signals:
    void refused() const;
};

// Puts a Cp1250Validator on a line edit and shows the hint as a tool tip under it when an edit is
// refused.
void guardCp1250(QLineEdit* edit);
void guardCp1250(QComboBox* editableCombo);
