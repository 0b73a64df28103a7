#pragma once
// The borderless about box with the rising credits.
#include <QDialog>

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    int ShowModal() { return exec(); }
};
