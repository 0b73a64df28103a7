#pragma once
// Starts the real main window (and the two dialogs, in the program's order) on a database file in
// a temporary directory, and reads back what the window shows.
#include "about/frmabout.h"
#include "dbimage.h"
#include "entry/frmnewedit.h"
#include "format/cp1250.h"
#include "main/forms.h"
#include "main/frmmain.h"

#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class MainWindowFixture {
public:
    MainWindowFixture() = default;
    ~MainWindowFixture() { Stop(); }

    std::string DbPath() const { return (dir.path() + "/pitanja_user.dat").toStdString(); }

    // Puts a database file beside the program (unless image is null) and starts the window.
    TfrmMain* Start(const std::string* image = nullptr) {
        if (image)
            WriteFile(DbPath(), *image);
        frmMain = new TfrmMain(dir.path());
        frmNewEdit = new TfrmNewEdit(frmMain);
        frmAbout = new TfrmAbout(frmMain);
        frmMain->show();
        if (!QTest::qWaitForWindowExposed(frmMain))
            qWarning("main window not exposed");
        frmMain->activateWindow();
        return frmMain;
    }

    TfrmMain* Start(const std::array<LevelTexts, 4>& levels) {
        const std::string image = DatabaseImage(levels);
        return Start(&image);
    }

    // Frees the window without asking anything (the database is freed unsaved).
    void Stop() {
        if (frmMain) {
            frmMain->FormClose();
            delete frmMain;
        }
        frmMain = nullptr;
        frmNewEdit = nullptr;
        frmAbout = nullptr;
    }

    static TfrmMain* W() { return frmMain; }

    // The captions of the rows, top to bottom, as the list shows them.
    static QStringList Captions() {
        QStringList out;
        const QuestionListModel* m = frmMain->lstList->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, 0), Qt::DisplayRole).toString();
        return out;
    }

    static QString StatusText(int panel) { return frmMain->StatusPanels[panel]->text(); }

    QTemporaryDir dir;
};

// The Windows-1250 bytes of a text written in the source as UTF-8.
inline std::string W1250(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}
