#pragma once
// What the window itself says to its user outside its controls' own captions, written once: the
// application's titles, the window's questions and errors and the captions of its boxes, the
// status bar's counts and the hint of a refused character. What the database and the record of
// its changes report is worded by the catalogue (catalogue/), which the tool shares, and shown
// here as a notice. Also the message-box seam through which every box is shown, so that tests
// can stand in for the user.
#include "catalogue/notice.h"

#include <QString>
#include <functional>

struct Finding;

namespace messages {

// --- Titles ---

// The application's title: the caption of the default error report.
inline constexpr char ApplicationTitle[] = "Kvizomat Editor 04";
// The main window's caption.
inline constexpr char MainWindowTitle[] = "Kvizomat Editor 0.4";
inline constexpr char QuestionDialogTitle[] = "Unesi / Izmeni pitanje";
inline constexpr char AboutBoxTitle[] = "O programu";
// The title the about box paints on its picture.
inline constexpr char AboutBoxHeading[] = "KVIZOMAT EDITOR  0.4";
// The tooltip of "Prihvati": the key that does the same.
inline constexpr char AcceptKeyTip[] = "Prihvati (Ctrl+Enter)";
// What a screen reader calls the list of questions.
inline constexpr char QuestionListName[] = "Pitanja";
// What a screen reader says for the empty first item of the category picker.
inline constexpr char NoCategoryName[] = "bez kategorije";

// --- Captions of the boxes ---

// The same captions as the database's notices carry.
inline constexpr const char* Confirmation = CaptionConfirm; // "Potvrda"
inline constexpr const char* Error = CaptionError;          // "Greska"

// --- Questions ---

inline constexpr char SaveBeforeReopening[] =
    "Da li zelite da sacuvate promene pre ponovnog otvaranja?";
inline constexpr char SaveBeforeLeaving[] =
    "Da li zelite da sacuvate promene pre zatvaranja programa?";
inline constexpr char DeleteSelected[] = "Da li zelite da obrisete selektovano pitanje?";
inline constexpr char DeleteAllOfLevel[] =
    "Da li zaista zelite da obrisete sva pitanja selektovane vrste?";
// levelCaption: the target's entry in the move menu.
QString moveTo(const QString& levelCaption);

// --- The find dialog ---

// The command in the menu "Pitanje", and the dialog's title, boxes and list.
inline constexpr char FindCommand[] = "&Trazi pitanje...";
QString findTitle();
QString findLabel();
QString findTextName();
QString findAllLevels();
QString findAllTexts();
QString findListName();
// The list's columns: the level, the question, the text where the match stands.
QString findColumn(int section);
// How many questions hold the text.
QString findCount(int count);
// A question chosen in the find dialog would be hidden by the filter, which was emptied.
QString filterEmptiedForFound();

// --- Errors ---

// The level shown or the move's target already holds as many questions as the file can count.
QString levelFullForNew(const QString& levelCaption);
QString levelFullForMove(const QString& levelCaption);
// A question the entry dialog is about to store raises a finding of entryWarnings (the same
// question already in a level, the answer also among the wrong ones, a wrong answer twice): asked
// as a "Potvrda" question that names what and where, the fields as the dialog's labels name them.
QString entryWarning(const Finding& finding);

// A text got past the dialog's boxes that the store cannot hold.
inline constexpr char TextNotStorable[] =
    "Tekst ne moze da se sacuva: sadrzi znak koji baza ne prima ili je duzi od 255 znakova.";
// A character without a Windows-1250 byte was typed or pasted.
QString refusedCharacterHint();

// --- Spelling in the entry dialog ---

// The entries a box's menu gains on a word the dictionary does not know.
inline constexpr char AddToDictionary[] = "Dodaj u recnik";
inline constexpr char IgnoreWord[] = "Zanemari";
// Said in the dialog where no dictionary is installed.
inline constexpr char SpellingNotChecked[] =
    "Pravopis se ne proverava: recnik nije instaliran (hunspell-sr).";
// The word list kept beside the database could not be written.
QString wordListNotWritten(const QString& path);

// --- Status bar ---

QString questionsShown(int count);
QString questionsInTotal(int count);

// --- The message-box seam ---
//
// Every box goes through ask(). The program installs the real modal box at start-up
// (useRealBoxes); tests install a handler that records what was asked and answers for the user.

// The kinds of box the program shows: the icon and the buttons go together.
enum class BoxKind {
    Question,           // question icon, Yes and No; closing it answers No
    QuestionWithCancel, // question icon, Yes, No and Cancel; closing it answers Cancel
    QuestionDefaultNo,  // as Question, but No is the default button: Enter answers No
    Warning,            // warning icon, OK
    Error,              // error icon, OK
};
enum class Answer { Yes, No, Cancel, Ok };

// Shows a modal box and returns the button the user chose.
Answer ask(BoxKind kind, const QString& text, const QString& caption);
// Shorthands: a Yes/No question under "Potvrda" answered Yes; a warning under "Greska".
bool confirmed(const QString& question);
void warn(const QString& text);

// Who answers the boxes. Without a handler a box is not shown and is answered as if it were
// closed: No for a Yes/No question, Cancel where there is one, OK otherwise.
using BoxHandler = std::function<Answer(BoxKind kind, const QString& text, const QString& caption)>;
// Installs a handler and returns the one it replaces.
BoxHandler setBoxHandler(BoxHandler handler);
// The answer of a box closed without a choice.
Answer closedAnswer(BoxKind kind);
// Shows real modal boxes from now on.
void useRealBoxes();

// Shows what an operation of the database has to tell, once, and returns the answer (a notice
// without anything to tell shows nothing and answers OK).
Answer showNotice(const Notice& notice);

// The default report of an error that a command did not handle: the text with a full stop added,
// under the application's title, error icon, OK.
void showErrorReport(const QString& text);

} // namespace messages
