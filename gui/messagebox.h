#pragma once
// Every question and error the program asks goes through MessageBox. The GUI installs a handler
// that shows a real modal box; tests install one that records the call and answers for the user.
#include <functional>
#include <string>

// Button sets and icons, with the values the rest of the program speaks in.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Texts are UTF-8. Returns the button chosen; closing the box counts as Cancel where there is one,
// otherwise as No (Yes/No) or OK.
using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

// Installs a handler and returns the one it replaces. Without a handler the box is not shown and
// the answer is the "closed" answer of its button set.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// The application's title: the caption of the default error report.
inline constexpr const char* ApplicationTitle = "Kvizomat Editor 04";

// The default report of an error that a command did not handle: the text with a full stop added,
// under the application's title, error icon, OK.
void showErrorReport(const std::string& text);
