// Delete one question, delete all questions of the level, move a question to another level, and
// the pop-up menu that offers them.
#include "frmmain.h"

#include "format/cp1250.h"
#include "gui/messagebox.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>

namespace {
bool confirmed(const std::string& question) {
    return MessageBox(question, "Potvrda", MB_ICONQUESTION | MB_YESNO) == IDYES;
}

// Removes the selected row and leaves no row selected. The view would otherwise hand its current
// row, and with it the selection, on to a neighbour, so that the next Delete or move would act on
// a question the user never chose.
void removeSelectedRow(TListView* list, int row) {
    list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    list->Model()->RemoveRow(row);
}
} // namespace

void TfrmMain::mnmPopUpPopup() {
    ppmIzmeniP->setEnabled(spbIzmeni->isEnabled());
    ppmObrisiP->setEnabled(spbObrisi->isEnabled());
    QAction* const targets[] = {mnmKat1, mnmKat2, mnmKat3, mnmKat4};
    for (QAction* a : targets)
        a->setEnabled(false);
    if (!DatabaseOpen() || lstList->SelectedRow() < 0 || !CurrentList)
        return;
    // A question can only be moved to a level other than its own.
    for (int level = 1; level <= LevelCount; ++level)
        targets[level - 1]->setEnabled(&Baza->list(level) != CurrentList);
}

void TfrmMain::spbObrisiClick() {
    const int row = lstList->SelectedRow();
    if (!DatabaseOpen() || !CurrentList || row < 0)
        return;
    if (!confirmed("Da li zelite da obrisete selektovano pitanje?"))
        return;
    Question* record = lstList->Model()->Record(row);
    // The row goes first, so that it never refers to the freed record.
    removeSelectedRow(lstList, row);
    CurrentList->deleteQuestion(record);
    Baza->setModified(true);
    UpdateStatus();
}

void TfrmMain::spbObrisiSveClick() {
    // Only the rows shown count: with every question hidden by the filter nothing is asked.
    if (!DatabaseOpen() || lstList->Model()->count() == 0 || !CurrentList)
        return;
    if (!confirmed("Da li zaista zelite da obrisete sva pitanja selektovane vrste?"))
        return;
    lstList->Model()->Clear();
    CurrentList->clearAll();
    Baza->setModified(true);
    UpdateStatus();
}

void TfrmMain::mnmKat1Click(QAction* Sender) {
    const int tag = Sender ? Sender->data().toInt() : 0;
    if (!(100 < tag && tag < 105))
        return;
    const int row = lstList->SelectedRow();
    if (!DatabaseOpen() || !CurrentList || row < 0)
        return;
    QuestionList& target = Baza->list(tag - 100);
    if (&target == CurrentList)
        return; // the pop-up never offers it; a question stays where it is
    const std::string caption = Sender->text().toStdString();
    // The file counts a level's questions in 16 bits: a full level takes no more, and the
    // question stays where it is. Refused before the user is asked to confirm.
    if (target.count() >= MaxQuestionsPerLevel) {
        MessageBox("Vrsta pitanja \"" + caption + "\" vec ima " +
                       std::to_string(MaxQuestionsPerLevel) +
                       " pitanja, koliko baza najvise prima. Pitanje se ne moze premestiti.",
                   "Greska", MB_OK | MB_ICONWARNING);
        return;
    }
    if (!confirmed("Da li zaista zelite da premestite pitanje u \" " + caption + " \"?"))
        return;
    Question* record = lstList->Model()->Record(row);
    target.addQuestion(record->Pitanje, record->Odgovor, record->Netacno1, record->Netacno2,
                       record->Netacno3, record->Netacno4, record->Netacno5, record->Netacno6,
                       record->Kategorija);
    removeSelectedRow(lstList, row);
    CurrentList->deleteQuestion(record);
    UpdateStatus();
    Baza->setModified(true);
}

void TfrmMain::actDelExecute() {
    if (spbObrisi->isEnabled())
        spbObrisiClick();
}

void TfrmMain::actObrisiSveExecute() {
    if (spbObrisiSve->isEnabled())
        spbObrisiSveClick();
}
