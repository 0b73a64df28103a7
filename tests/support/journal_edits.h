#pragma once
// The edits the tests of the record of unsaved changes make through the real window: every kind of
// command, on a sorted list, so that the rows shown are not in the order the level holds them.
// The caller's message-box seam answers the commands' questions Yes.
#include "mainwindow_fixture.h"
#include "store_support.h"

#include <QComboBox>

namespace journaltest {

inline std::array<LevelTexts, 4> Start() {
    return {LevelTexts{MakeQuestion("Prvo", "Sport"), MakeQuestion("Drugo", "Film"),
                       MakeQuestion("Trece")},
            LevelTexts{MakeQuestion("Jedino")}, LevelTexts{MakeQuestion("Stari", "Ostalo")},
            LevelTexts{MakeQuestion("Cetvrto"), MakeQuestion("Peto")}};
}

inline Question Texts(const std::string& question, const std::string& category = "") {
    const QuestionTexts t = MakeQuestion(question, category);
    Question q;
    for (int f = 0; f < Question::FieldCount; ++f)
        q.field(f) = t[static_cast<size_t>(f)];
    return q;
}

inline void ShowLevel(WindowParts* w, int level) {
    w->cmbVrsta->setCurrentIndex(level - 1);
    emit w->cmbVrsta->activated(level - 1);
}

// The kinds of edit, one command each.
enum class Edit { Add, Change, Category, Delete, DeleteAll, Move };

inline void Make(WindowParts* w, Edit edit) {
    const QuestionListModel* rows = w->lstList->questions();
    Database& db = w->window->database();
    // Sorted: Drugo, Prvo, Trece at level I (store order Prvo, Drugo, Trece).
    w->chkSort->setChecked(true);
    ShowLevel(w, 1);
    switch (edit) {
    // Applied straight to the database (no dialog), each to the question of a row as shown.
    case Edit::Add:
        db.apply(Command::add(1, db.count(1), Texts("Novo \x9A\xE8", "Nauka")));
        break;
    case Edit::Change:
        db.apply(Command::change(1, rows->indexOf(0), Texts("Drugo izmenjeno", "Film")));
        break;
    case Edit::Category:
        db.apply(Command::setCategory(1, rows->indexOf(1), Text("Istorija")));
        break;
    case Edit::Delete:
        w->lstList->setSelectedRow(0);
        w->spbObrisi->trigger();
        break;
    case Edit::DeleteAll:
        ShowLevel(w, 4);
        w->spbObrisiSve->trigger();
        break;
    case Edit::Move:
        w->lstList->setSelectedRow(2);
        w->window->moveSelectedQuestion(w->mnmKat3);
        break;
    }
}

// One of every kind, in an order where each depends on the ones before it.
inline void MakeAll(WindowParts* w) {
    for (Edit e :
         {Edit::Add, Edit::Change, Edit::Category, Edit::Move, Edit::Delete, Edit::DeleteAll})
        Make(w, e);
}

// What the database holds, as the bytes of a file.
inline std::string ImageOf(Database& db) {
    return storetest::Encode(storetest::Contents(db));
}

} // namespace journaltest
