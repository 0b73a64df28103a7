#pragma once
// Limits on what the user can put into a text box: only characters that Windows-1250 holds (the
// store keeps texts as its bytes), and no more of them than the box allows.
#include <QValidator>

class QComboBox;
class QLineEdit;

// Refuses any edit that would put a character without a Windows-1250 byte into the box, typed or
// pasted, and says so through refused(). Texts the program puts in with setText are not checked.
class Cp1250Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1250Validator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;

signals:
    void refused() const;
};

// Puts a Cp1250Validator on a line edit or an editable combo box and shows the hint
// (messages::refusedCharacterHint) as a tool tip under it when an edit is refused.
void guardCp1250(QLineEdit* edit);
void guardCp1250(QComboBox* editableCombo);

// Keeps typed and pasted text within `limit` characters and within Windows-1250 (a refused
// character shows the code-page hint). A paste that does not fit is cut to the room left, as in a
// box with a maximum length.
//
// A text that the program puts in with setText is kept whole even when it is longer than the
// limit: QLineEdit::setMaxLength would cut it, so the limit is enforced on edits instead. Such a
// text can be shortened but not lengthened by the user. The store's own limit (MaxTextBytes; one
// character is one byte in Windows-1250) is a hard stop that setText respects as well.
void guardTextBox(QLineEdit* edit, int limit);
