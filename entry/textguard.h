#pragma once
// Limits on what the user can put into a text box of the entry dialog.
class QLineEdit;

// Every text ends up in the store, which holds at most this many bytes per text (one character is
// one byte in Windows-1250).
inline constexpr int StoreTextLimit = 255;

// Keeps typed and pasted text within `limit` characters and within Windows-1250 (a refused
// character shows the code-page hint). A paste that does not fit is cut to the room left, as in a
// box with a maximum length.
//
// A text that the program puts in with setText is kept whole even when it is longer than the
// limit: QLineEdit::setMaxLength would cut it, so the limit is enforced on edits instead. Such a
// text can be shortened but not lengthened by the user.
void GuardTextBox(QLineEdit* edit, int limit);
