// The lifetime of the database: start-up, reopen, save, leaving, and the status bar's counts.
#include "frmmain.h"

#include "platform/errors.h"
#include "platform/messagebox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSignalBlocker>

using namespace platform;

namespace {
const char* const kFileName = "pitanja_user.dat";
}

void TfrmMain::FormCreate() {
    CurrentList = nullptr;
    QString dir = AppDir.isEmpty() ? QCoreApplication::applicationDirPath() : AppDir;
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    AppDir = dir;
    Baza = std::make_unique<TUserBaza>();
    mnmOtvoriClick();
}

void TfrmMain::mnmOtvoriClick() {
    const bool reopening = Baza->Opened;
    if (reopening) {
        if (Baza->Modified && MessageBox("Da li zelite da sacuvate promene pre ponovnog otvaranja?",
                                         "Potvrda", MB_ICONQUESTION | MB_YESNO) == IDYES) {
            // The user asked to keep the changes: when they could not be written, nothing is
            // closed; answering No next time discards them on purpose.
            if (!Baza->Save())
                return;
        }
        Baza->Close();
    }
    // The lists are empty now: no row may keep referring to a freed record, whatever follows.
    ShowEmptyDatabase();
    try {
        Baza->Open(QFile::encodeName(AppDir + QLatin1String(kFileName)).toStdString());
    } catch (const EFileError& e) {
        ShowErrorReport(e.what());
        // At start-up the window then shows no level at all; after a reopen it shows the empty
        // database at level I rather than the rows of a closed one.
        if (reopening) {
            const QSignalBlocker quiet(cmbVrsta);
            cmbVrsta->setCurrentIndex(0);
            FillList(1);
        }
        return;
    }
    {
        const QSignalBlocker quiet(cmbVrsta);
        cmbVrsta->setCurrentIndex(0);
    }
    FillList(1);
}

void TfrmMain::ShowEmptyDatabase() {
    CurrentList = nullptr;
    lstList->Model()->Clear();
    cm->hide();
}

void TfrmMain::Sacuvaj1Click() {
    if (DatabaseOpen())
        Baza->Save();
}

void TfrmMain::Kraj1Click() {
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

bool TfrmMain::FormCloseQuery() {
    if (!Baza || !Baza->Opened)
        return true;
    const int answer = Baza->Modified
                           ? MessageBox("Da li zelite da sacuvate promene pre zatvaranja programa?",
                                        "Potvrda", MB_ICONQUESTION | MB_YESNOCANCEL)
                           : IDNO;
    if (answer == IDYES) {
        // Leaving after a failed save would lose what the user asked to keep.
        if (!Baza->Save())
            return false;
        Baza->Close();
        // Should the close still be called off (a session shutdown that another program
        // refuses), the window must not show rows of the freed records.
        ShowEmptyDatabase();
        UpdateStatus();
        return true;
    }
    return answer == IDNO;
}

void TfrmMain::FormClose() {
    ShowEmptyDatabase();
    Baza.reset();
}

void TfrmMain::UpdateStatus() {
    StatusPanels[0]->setText(QStringLiteral("Pitanja u vrsti: %1").arg(lstList->Model()->Count()));
    int total = 0;
    if (Baza && Baza->Opened)
        for (int level = 1; level <= LevelCount; ++level)
            total += Baza->Lists[level].Count();
    StatusPanels[1]->setText(QStringLiteral("Ukupno pitanja: %1").arg(total));
}
