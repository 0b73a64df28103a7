// New question and change question, through the entry dialog.
#include "frmmain.h"

#include "entry/frmnewedit.h"
#include "format/cp1250.h"
#include "forms.h"
#include "gui/messagebox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <optional>

namespace {

std::array<QLineEdit*, 8> boxes() {
    return {frmNewEdit->txtPitanje, frmNewEdit->txtOdgovor, frmNewEdit->txtN1, frmNewEdit->txtN2,
            frmNewEdit->txtN3,      frmNewEdit->txtN4,      frmNewEdit->txtN5, frmNewEdit->txtN6};
}

// The eight texts of the dialog as store bytes. The boxes refuse characters outside
// Windows-1250 and hold at most 255 of them, so this fails only if something slipped past them;
// then nothing is stored rather than something altered.
std::optional<std::array<Text, 8>> boxTexts() {
    std::array<Text, 8> out;
    const auto b = boxes();
    for (size_t i = 0; i < b.size(); ++i) {
        auto bytes = toCp1250(b[i]->text());
        if (!bytes || bytes->size() > MaxTextBytes) {
            MessageBox("Tekst ne moze da se sacuva: sadrzi znak koji baza ne prima ili je duzi "
                       "od 255 znakova.",
                       "Greska", MB_OK | MB_ICONERROR);
            return std::nullopt;
        }
        out[i] = std::move(*bytes);
    }
    return out;
}

} // namespace

void TfrmMain::spbNovoPitanjeClick() {
    if (!DatabaseOpen() || !CurrentList)
        return;
    // The file counts a level's questions in 16 bits: a full level is refused before the user
    // types anything, rather than after.
    if (CurrentList->count() >= MaxQuestionsPerLevel) {
        MessageBox("Vrsta pitanja \"" + cmbVrsta->currentText().toStdString() + "\" vec ima " +
                       std::to_string(MaxQuestionsPerLevel) +
                       " pitanja, koliko baza najvise prima. Novo pitanje se ne moze dodati.",
                   "Greska", MB_OK | MB_ICONWARNING);
        return;
    }
    frmNewEdit->lblVrsta->setText(cmbVrsta->currentText());
    if (!frmNewEdit->Execute(true))
        return;
    const auto t = boxTexts();
    if (!t)
        return;
    Baza->setModified(true);
    // The new row goes last, whatever the filter and the sort, until the next refill.
    Question* record = CurrentList->addQuestion((*t)[0], (*t)[1], (*t)[2], (*t)[3], (*t)[4],
                                                (*t)[5], (*t)[6], (*t)[7], Text());
    lstList->Model()->AppendRow(record);
    UpdateStatus();
}

void TfrmMain::spbIzmeniClick() {
    if (!DatabaseOpen())
        return;
    const int row = lstList->SelectedRow();
    if (row < 0)
        return;
    Question* record = lstList->Model()->Record(row);
    frmNewEdit->lblVrsta->setText(cmbVrsta->currentText());
    const auto b = boxes();
    for (int i = 0; i < 8; ++i)
        b[static_cast<size_t>(i)]->setText(fromCp1250(record->field(i)));
    if (!frmNewEdit->Execute(false))
        return;
    const auto t = boxTexts();
    if (!t)
        return;
    Baza->setModified(true);
    // The category is not edited here and stays as it was.
    for (int i = 0; i < 8; ++i)
        record->field(i) = (*t)[static_cast<size_t>(i)];
    lstList->Model()->RowChanged(row);
    UpdateStatus();
}

void TfrmMain::actNovExecute() {
    // Enter in the category picker belongs to the picker, not to a new question.
    const bool pickerHasFocus = cm->hasFocus() || (cm->view() && cm->view()->hasFocus());
    if (!pickerHasFocus && spbNovoPitanje->isEnabled())
        spbNovoPitanjeClick();
}

void TfrmMain::actEditExecute() {
    if (spbIzmeni->isEnabled())
        spbIzmeniClick();
}
