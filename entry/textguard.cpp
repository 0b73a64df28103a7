#include "textguard.h"

#include "platform/gui.h"

#include <QLineEdit>
#include <QSet>
#include <QValidator>
#include <algorithm>

namespace {

class TLimitValidator : public QValidator {
public:
    TLimitValidator(QLineEdit* edit, const QValidator* codePage, int limit)
        : QValidator(edit), edit_(edit), codePage_(codePage), limit_(limit), last_(edit->text()) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            last_ = text;
            if (text.size() > limit_)
                longTexts_.insert(text);
        });
    }

    State validate(QString& input, int& pos) const override {
        // setText starts a fresh undo history, so an unmodified box holds what the program put
        // there (or what undo brought back of it). It is taken as it is. Refusing it would also
        // be wrong for another reason: QLineEdit stops reverting refused edits while its current
        // text is marked invalid.
        if (!edit_->isModified()) {
            longTexts_.clear();
            return Acceptable;
        }
        if (codePage_ && codePage_->validate(input, pos) == Invalid)
            return Invalid;
        // Undo and redo bring back texts that were accepted before, long ones included.
        if (input.size() <= limit_ || input.size() < last_.size() || input == last_ ||
            longTexts_.contains(input))
            return Acceptable;
        // A text longer than the limit (put in by the program) may only get shorter.
        if (last_.size() > limit_)
            return Invalid;

        // Keep as much of the inserted piece as fits. One edit replaces one stretch, so what lies
        // outside the common beginning and end of the old and new text is what was inserted.
        const qsizetype common = std::min(last_.size(), input.size());
        qsizetype head = 0;
        while (head < common && last_[head] == input[head])
            ++head;
        qsizetype tail = 0;
        while (tail < common - head &&
               last_[last_.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const qsizetype room = limit_ - head - tail; // head + tail <= last_.size() <= limit_
        const QString fitted = input.left(head) + input.mid(head, room) + input.right(tail);
        if (fitted == last_)
            return Invalid; // nothing of it fits: the box is full
        input = fitted;
        pos = int(head + room);
        return Acceptable;
    }

private:
    QLineEdit* edit_;
    const QValidator* codePage_;
    int limit_;
    QString last_;                    // the text before the edit being validated
    mutable QSet<QString> longTexts_; // texts over the limit this box has held since setText
};

} // namespace

void GuardTextBox(QLineEdit* edit, int limit) {
    // The store's own limit is a hard stop that setText respects as well; the store never gives
    // out a longer text, so nothing the program puts in is cut by it.
    edit->setMaxLength(StoreTextLimit);
    platform::GuardCp1250(edit);
    edit->setValidator(new TLimitValidator(edit, edit->validator(), limit));
}
