#pragma once
// The modal dialog in which one question is typed or changed. It only holds texts: the commands
// that use it put texts into its boxes and into lblVrsta before Execute and read the boxes after
// an accepted showing.
#include <QDialog>

class QLabel;
class QLineEdit;
class QToolButton;

class TfrmNewEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewEdit(QWidget* parent = nullptr);

    // Shows the dialog modally (cleared first when asked) and returns whether it was accepted.
    bool Execute(bool ClearFirst);

    // The controls, public like a designed form's fields.
    QLineEdit* txtPitanje = nullptr;
    QLineEdit* txtOdgovor = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtN1 = nullptr;
    QLineEdit* txtN2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtN3 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtN4 = nullptr;
    QLineEdit* txtN5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* txtN6 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblVrsta = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QToolButton* spbCancel = nullptr;
    QToolButton* spbOk = nullptr;
    QWidget* Bevel1 = nullptr;

    // Qt sizes a window without its frame; these stand for the border and caption of a sizeable
    // window, so that the outer size is client + frame (outer minimum 300 x 500).
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void FormResize();
    void spbOkClick();
    void spbCancelClick();

    void ClearFields();
    bool Validate();
    void ShowError(const QString& Msg);

    bool Accepted = false; // the outcome of the current or last showing

    bool m_shownBefore = false; // only the first showing is centred
};
