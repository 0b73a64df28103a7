// The validators that guard the text boxes.
#include "textguard.h"

#include "core/question.h"
#include "format/cp1250.h"
#include "messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QToolTip>
#include <algorithm>

QValidator::State Cp1250Validator::validate(QString& input, int&) const {
    if (isCp1250(input))
        return Acceptable;
    emit refused();
    return Invalid;
}

namespace {

void showHint(QWidget* w) {
    QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), messages::refusedCharacterHint(), w);
}

class LimitValidator : public QValidator {
public:
    LimitValidator(QLineEdit* edit, const QValidator* codePage, int limit)
        : QValidator(edit), m_edit(edit), m_codePage(codePage), m_limit(limit),
          m_last(edit->text()) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_last = text;
            if (text.size() > m_limit)
                m_longTexts.insert(text);
        });
    }

    State validate(QString& input, int& pos) const override {
        // setText starts a fresh undo history, so an unmodified box holds what the program put
        // there (or what undo brought back of it). It is taken as it is. Refusing it would also
        // be wrong for another reason: QLineEdit stops reverting refused edits while its current
        // text is marked invalid.
        if (!m_edit->isModified()) {
            m_longTexts.clear();
            return Acceptable;
        }
        if (m_codePage && m_codePage->validate(input, pos) == Invalid)
            return Invalid;
        // Undo and redo bring back texts that were accepted before, long ones included.
        if (input.size() <= m_limit || input.size() < m_last.size() || input == m_last ||
            m_longTexts.contains(input))
            return Acceptable;
        // A text longer than the limit (put in by the program) may only get shorter.
        if (m_last.size() > m_limit)
            return Invalid;

        // Keep as much of the inserted piece as fits. One edit replaces one stretch, so what lies
        // outside the common beginning and end of the old and new text is what was inserted.
        const qsizetype common = std::min(m_last.size(), input.size());
        qsizetype head = 0;
        while (head < common && m_last[head] == input[head])
            ++head;
        qsizetype tail = 0;
        while (tail < common - head &&
               m_last[m_last.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const qsizetype room = m_limit - head - tail; // head + tail <= m_last.size() <= m_limit
        const QString fitted = input.left(head) + input.mid(head, room) + input.right(tail);
        if (fitted == m_last)
            return Invalid; // nothing of it fits: the box is full
        input = fitted;
        pos = int(head + room);
        return Acceptable;
    }

private:
    QLineEdit* m_edit;
    const QValidator* m_codePage;
    int m_limit;
    QString m_last;                    // the text before the edit being validated
    mutable QSet<QString> m_longTexts; // texts over the limit this box has held since setText
};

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

void guardTextBox(QLineEdit* edit, int limit) {
    // The store never gives out a longer text, so nothing the program puts in is cut by this.
    edit->setMaxLength(int(MaxTextBytes));
    guardCp1250(edit);
    edit->setValidator(new LimitValidator(edit, edit->validator(), limit));
}
