#pragma once
// The main window: the frame, its menus and shortcuts, the lifetime of the one database, the
// question list with its filter and sort, and the commands on listed questions. The handlers are
// split by concern over several files:
//   frmmain.cpp            the frame, menus, actions and the window-wide keys
//   database_commands.cpp  open/reopen, save, exit, the close question, the status bar
//   question_list.cpp      FillList, the filter test, the sort, the list's selection
//   list_commands.cpp      delete one, delete all, move to another level, the pop-up menu
//   category_picker.cpp    the category picker placed over a row's category cell
//   question_commands.cpp  new question and change question
#include "core/database.h"
#include "listview.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QWidget;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // appDir: the directory that holds the database; empty means the executable's directory.
    explicit TfrmMain(const QString& appDir = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Controls, by the names the rest of the program uses.
    QWidget* Panel1;
    QWidget* Panel3;
    QLabel* Label5;
    QComboBox* cmbVrsta;
    QLabel* Label1;
    QLineEdit* txtFilter;
    QCheckBox* chkSort;
    TListView* lstList;
    QComboBox* cm;
    QStatusBar* Status;
    QLabel* StatusPanels[3];

    // Main menu.
    QMenu* Datoteka1;
    QAction* mnmOtvori;
    QAction* Sacuvaj1;
    QAction* Kraj1;
    QMenu* Pitanje1;
    QAction* spbNovoPitanje;
    QAction* spbIzmeni;
    QAction* spbObrisi;
    QAction* spbObrisiSve;
    QMenu* Pomoc1;
    QAction* Oprogramu1;

    // Pop-up menu of the list.
    QMenu* mnmPopUp;
    QAction* ppmNovoP;
    QAction* ppmIzmeniP;
    QMenu* Prenesi1;
    QAction* mnmKat1;
    QAction* mnmKat2;
    QAction* mnmKat3;
    QAction* mnmKat4;
    QAction* ppmObrisiP;
    QAction* ppmObrisiSP;
    QAction* Oprogramu2;

    // Action list: window-wide keys tied to no menu item.
    QAction* actEdit;
    QAction* actDel;
    QAction* actNov;
    QAction* actObrisiSve;

    // The database and the level shown, for the commands and for tests.
    Database& database() { return *Baza; }
    QuestionList* Current() const { return CurrentList; }
    const QString& Directory() const { return AppDir; }

    // Handlers, by concern.
    void FormCreate();
    void mnmOtvoriClick();
    void Sacuvaj1Click();
    void Kraj1Click();
    bool FormCloseQuery();
    void FormClose();
    void UpdateStatus();

    void cmbVrstaChange();
    void txtFilterChange();
    void lstListSelectItem(int row, bool Selected);

    void mnmPopUpPopup();
    void spbObrisiClick();
    void spbObrisiSveClick();
    void mnmKat1Click(QAction* Sender);
    void actDelExecute();
    void actObrisiSveExecute();

    void lstListMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void cmChange();
    void cmExit();
    void chkSortMouseDown();
    void lstListResize();
    void Panel3Click();

    void spbNovoPitanjeClick();
    void spbIzmeniClick();
    void actNovExecute();
    void actEditExecute();

    void Oprogramu1Click();

    // The list's sort order: -1, 0 or 1 by caption, under the user's locale, case ignored.
    static int CompareCaptions(const QString& Item1, const QString& Item2, int Data);
    // The filter test: the question begins with the filter text, a-z and A-Z folded together.
    static bool PassesFilter(const Text& Pitanje, const Text& Filter);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildMenus();
    void FillList(int Level);
    void PlaceCategoryPicker(int X, int Y);
    // Shows the empty database after the lists were emptied behind the rows' back, so that no
    // row ever refers to a freed record.
    void ShowEmptyDatabase();
    // The database exists and is open (it is freed when the window closes).
    bool DatabaseOpen() const { return Baza && Baza->isOpen(); }
    // The level shown, 1..4, from the level picker.
    int LevelShown() const;

    QString AppDir;
    QuestionList* CurrentList = nullptr;
    std::unique_ptr<Database> Baza;
};
