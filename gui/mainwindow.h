#pragma once
// The main window: a frame that wires the parts together. It holds the one database from start-up
// to closing, builds the filter bar, the question list with its category picker, the menus, the
// window-wide keys and the status bar, and runs the commands: open again, save, leave (with its
// question), new, change, delete, delete all and move a question, and the about box. The list's
// rows and their records are kept in step by the list model; the two dialogs are its children.
#include "catalogue/notice.h"
#include "format/fileops.h"

#include <QMainWindow>
#include <QSize>
#include <array>
#include <memory>
#include <optional>

class AboutBox;
class CategoryPicker;
class FindPanel;
class EndSignals;
class LevelReader;
class ChangeJournal;
class SearchIndex;
class SimilarQuestions;
class StoreListener;
class UndoHistory;
struct Command;
class Database;
class DatabaseFile;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QuestionDialog;
class QuestionList;
class QuestionListModel;
class QuestionListView;
class WindowFrame;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and its two dialogs; touches no file and asks nothing. The database
    // exists from here on, closed until openAtStart. appDir: the directory that holds the
    // database; empty means the executable's directory. ops: the file operations of the database
    // and its record of changes (a test's, to make them fail).
    explicit MainWindow(const QString& appDir = QString(), QWidget* parent = nullptr,
                        FileOps& ops = systemFileOps());
    // Frees the database unsaved and asks nothing (closing the window is what asks).
    ~MainWindow() override;

    // The second step of start-up, once, before the window is shown: opens the database file
    // (creating it when missing) and shows level I. The boxes this can ask in (a record of
    // unsaved changes offered back, a file that cannot be opened) come before the window, as the
    // program starts.
    void openAtStart();

    // The database, which exists from construction to destruction.
    Database& database() { return *m_database; }
    DatabaseFile& databaseFile() { return *m_file; }
    // The level shown, or none until a level has been shown.
    QuestionList* currentList() const;
    // The directory of the database, ending in '/'.
    const QString& directory() const { return m_appDir; }

    // The program is told to end (a signal, or a session that ends without asking): the window
    // closes at once, asking nothing and saving nothing; the record of unsaved changes stays,
    // whole, for the next start. Open boxes and dialogs are closed unanswered first.
    void endWithoutAsking();
    // The desktop session ends and lets the program ask: the leave question, as if the window were
    // closed. False when the user (or a failed save) keeps the window open: the logout is to be
    // cancelled.
    bool leaveForSessionEnd();
    // Ties the window to the ways a program is told to end: the signals, and the session
    // manager's request to commit data. Both end the event loop once the window has closed.
    void endWithSession(EndSignals& endSignals);

public slots:
    // Moves the selected question to the level an entry of the move menu names by its data
    // (101..104 for the levels I..IV), after asking. Does nothing for any other entry.
    void moveSelectedQuestion(const QAction* entry);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The window's keys, taken before the focused control and the open drop-down lists see them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    // A key that the focused control would claim for itself but that the window takes first
    // (undo and redo too, unless a text box has typing of its own to undo or redo).
    bool takesShortcutFirst(QObject* watched, const QKeyEvent* key) const;
    // A key pressed in the open list of the level picker or the category picker: the window's
    // command for it, if any, runs. True when the key is used up.
    bool keyInOpenList(QObject* watched, const QKeyEvent* key);
    // The frame the window manager really draws has become known: the outer size and the
    // smallest one count it.
    void frameFound(const QMargins& before);

    // Start-up and open again: asks to save changes first, then opens the file anew and shows
    // level I.
    void openDatabase();
    void saveDatabase();
    // Saves, asking first where the database needs the user's consent, and tells the user why
    // when it could not. True when the file holds the database.
    bool save();
    // The question before leaving; false keeps the window open.
    bool maybeLeave();
    // At open: a record of unsaved changes beside the file is offered back, or kept aside.
    void recoverUnsavedChanges();
    // The changes were saved or dropped: their record goes, or the user hears why it stays.
    void dropRecordOfChanges();
    // Says, once, that the record of changes could not be written, if it could not.
    void showRecordFailure();
    // The program is told to end: no answer of an open box counts, nothing unsaved is dropped.
    bool ending() const;
    // The database closed: no row may keep referring to a freed record.
    void showEmptyDatabase();
    void updateStatus();
    // The database exists and is open.
    bool databaseOpen() const;

    // Rebuilds the rows from a level (1..4) under the filter and the sort.
    void fillList(int level);
    void refill();
    // The level picked, 1..4, or 0 when none is.
    int levelShown() const;
    void selectionChanged(bool selected);
    void writeCategory(const QString& category);

    // The database has applied a command (the rows have followed it already).
    void commandApplied();
    // A command ends the filter box's own undo history.
    void endFilterHistory();
    // Undo and redo of the commands on questions; the list then shows the level and the row
    // concerned, as after the command itself.
    void undo();
    void redo();
    // goneRow: for a step that removes a question, the row it stood in before (rowAboutToGo).
    void showStep(const Command& applied, int goneRow);
    // Shows the level under the filter and the sort and returns the row of the question at index.
    int rowAboutToGo(int level, int index);
    // The captions of undo and redo name what they would do; disabled with nothing to do.
    void updateUndoActions();
    void newQuestion();
    void changeSelectedQuestion();
    void deleteSelectedQuestion();
    void deleteAllQuestions();
    // The find dialog (Ctrl+F), and the question it names shown: its level, the question selected
    // and in view, the filter emptied when it would hide it.
    void findQuestion();
    void showFound(int level, int index);
    void updatePopUpMenu();
    void showAbout();

    QString m_appDir;
    std::unique_ptr<Database> m_database;
    // The file of m_database, destroyed before it.
    std::unique_ptr<DatabaseFile> m_file;
    // The record of unsaved changes, which hears of every command the database applies.
    std::unique_ptr<ChangeJournal> m_journal;
    // Why the record could not be written, not said yet.
    std::optional<Notice> m_recordFailure;
    // Hears of every command the database applies, for the status bar.
    std::unique_ptr<StoreListener> m_follower;
    // The words of every question, for the warning of a similar one at "Prihvati".
    std::unique_ptr<SimilarQuestions> m_similar;
    // Every level's folded texts, for the find panel: made at its first find, kept in step.
    std::unique_ptr<SearchIndex> m_findIndex;
    // The commands since the database was opened, to undo and redo.
    std::unique_ptr<UndoHistory> m_history;
    // endWithoutAsking is under way: closing asks nothing and keeps the record.
    bool m_ending = false;
    // Reads the levels not read yet while the user is idle.
    LevelReader* m_levelReader = nullptr;
    WindowFrame* m_frame = nullptr;
    // The outer size of the window when it is neither maximised nor minimised: at first 825 x 471
    // (at the screen position 132, 157).
    QSize m_restoredOuter{825, 471};

    QWidget* m_topBar = nullptr;
    QComboBox* m_levelPicker = nullptr;
    QLineEdit* m_filter = nullptr;
    QCheckBox* m_sort = nullptr;
    QuestionListView* m_list = nullptr;
    QuestionListModel* m_rows = nullptr;
    CategoryPicker* m_picker = nullptr;
    std::array<QLabel*, 3> m_statusPanels{};

    QAction* m_newAction = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_deleteAllAction = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QMenu* m_popUp = nullptr;
    QAction* m_popUpEdit = nullptr;
    QAction* m_popUpDelete = nullptr;
    std::array<QAction*, 4> m_moveTargets{};

    QuestionDialog* m_questionDialog = nullptr;
    AboutBox* m_aboutBox = nullptr;
    FindPanel* m_findPanel = nullptr;
};
