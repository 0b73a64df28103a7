// The lifetime of the database: start-up, reopen, save, leaving, and the status bar's counts.
#include "frmmain.h"

#include "gui/messagebox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSignalBlocker>

namespace {
const char* const kFileName = "pitanja_user.dat";

// Shows what the database has to tell, once.
int showNotice(const Notice& notice) {
    switch (notice.kind) {
    case Notice::Kind::None:
        return IDOK;
    case Notice::Kind::Warning:
        return MessageBox(notice.text, notice.caption, MB_OK | MB_ICONWARNING);
    case Notice::Kind::Error:
        return MessageBox(notice.text, notice.caption, MB_OK | MB_ICONERROR);
    case Notice::Kind::Question:
        return MessageBox(notice.text, notice.caption, MB_YESNO | MB_ICONQUESTION);
    case Notice::Kind::FileError:
        showErrorReport(notice.text);
        return IDOK;
    }
    return IDOK;
}

// Saves, asking first where the database needs the user's consent; tells the user why when it
// could not. True when the file holds the database.
bool saveDatabase(Database& db) {
    unsigned consent = 0;
    for (;;) {
        const SaveResult result = db.save(consent);
        if (result.outcome != SaveResult::Outcome::NeedsConsent) {
            showNotice(result.notice);
            return result.saved();
        }
        if (showNotice(result.notice) != IDYES)
            return false;
        consent |= result.consent;
    }
}
} // namespace

void TfrmMain::FormCreate() {
    CurrentList = nullptr;
    QString dir = AppDir.isEmpty() ? QCoreApplication::applicationDirPath() : AppDir;
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    AppDir = dir;
    Baza = std::make_unique<Database>();
    mnmOtvoriClick();
}

void TfrmMain::mnmOtvoriClick() {
    const bool reopening = Baza->isOpen();
    if (reopening) {
        if (Baza->isModified() &&
            MessageBox("Da li zelite da sacuvate promene pre ponovnog otvaranja?", "Potvrda",
                       MB_ICONQUESTION | MB_YESNO) == IDYES) {
            // The user asked to keep the changes: when they could not be written, nothing is
            // closed; answering No next time discards them on purpose.
            if (!saveDatabase(*Baza))
                return;
        }
        Baza->close();
    }
    // The lists are empty now: no row may keep referring to a freed record, whatever follows.
    ShowEmptyDatabase();
    const OpenResult opened =
        Baza->open(QFile::encodeName(AppDir + QLatin1String(kFileName)).toStdString());
    showNotice(opened.notice);
    if (!opened.holdsFile()) {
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
        saveDatabase(*Baza);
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
    if (!Baza || !Baza->isOpen())
        return true;
    const int answer = Baza->isModified()
                           ? MessageBox("Da li zelite da sacuvate promene pre zatvaranja programa?",
                                        "Potvrda", MB_ICONQUESTION | MB_YESNOCANCEL)
                           : IDNO;
    if (answer == IDYES) {
        // Leaving after a failed save would lose what the user asked to keep.
        if (!saveDatabase(*Baza))
            return false;
        Baza->close();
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
    StatusPanels[0]->setText(QStringLiteral("Pitanja u vrsti: %1").arg(lstList->Model()->count()));
    int total = 0;
    if (Baza && Baza->isOpen())
        for (int level = 1; level <= LevelCount; ++level)
            total += Baza->list(level).count();
    StatusPanels[1]->setText(QStringLiteral("Ukupno pitanja: %1").arg(total));
}
