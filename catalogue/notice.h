#pragma once
// What an operation on the database has to tell the user, in words: the text, the caption of its
// box and the kind of box, as the catalogue makes it from the operation's result. The database
// never shows anything itself; the window shows a notice once, through its message seam, and asks
// a question before it calls the operation again with the user's consent; the tool prints the
// text.
#include <string>

// The captions of the boxes the database's notices are shown in.
inline constexpr char CaptionError[] = "Greska";
inline constexpr char CaptionConfirm[] = "Potvrda";
// The save of a database that holds no file.
inline constexpr char CaptionNoFile[] = "Greska 32567";

struct Notice {
    enum class Kind {
        None,      // nothing to tell
        Warning,   // OK, warning icon
        Error,     // OK, error icon
        Question,  // Yes/No, question icon
        FileError, // the default error report: the platform's wording for a file that cannot be
                   // created or opened (caption the application's title, a full stop added)
    };
    Kind kind = Kind::None;
    std::string text;
    std::string caption;

    bool isEmpty() const { return kind == Kind::None; }

    static Notice warning(std::string text) {
        return {Kind::Warning, std::move(text), CaptionError};
    }
    static Notice error(std::string text, std::string caption = CaptionError) {
        return {Kind::Error, std::move(text), std::move(caption)};
    }
    static Notice question(std::string text) {
        return {Kind::Question, std::move(text), CaptionConfirm};
    }
    static Notice fileError(std::string text) { return {Kind::FileError, std::move(text), {}}; }
};
