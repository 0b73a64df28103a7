#pragma once
// The modal dialog in which one question is typed or changed.
#include <QDialog>

class QLabel;
class QLineEdit;

class TfrmNewEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewEdit(QWidget* parent = nullptr);

    // Shows the dialog modally (cleared first when asked) and returns whether it was accepted.
    bool Execute(bool ClearFirst);

    QLineEdit* txtPitanje = nullptr;
    QLineEdit* txtOdgovor = nullptr;
    QLineEdit* txtN1 = nullptr;
    QLineEdit* txtN2 = nullptr;
    QLineEdit* txtN3 = nullptr;
    QLineEdit* txtN4 = nullptr;
    QLineEdit* txtN5 = nullptr;
    QLineEdit* txtN6 = nullptr;
    QLabel* lblVrsta = nullptr;
};
