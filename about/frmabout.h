#pragma once
// The borderless about box: the title at the top and the credits rising beneath it, resting a
// while when centred. A double click closes it.
#include "creditsanimation.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QWidget>

class QTimer;

// The picture that covers the whole box. Frames are composed on its off-screen surface and
// painted whole, so no half-drawn frame reaches the screen.
class TAboutImage : public QWidget {
    Q_OBJECT
public:
    explicit TAboutImage(QWidget* parent);

    // The drawing surface, as big as the picture, made the first time it is asked for.
    QImage& Canvas();
    QFont CanvasFont;

signals:
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_surface;
};

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    int ShowModal();

    TAboutImage* Image1;
    QTimer* tmrUp;
    QTimer* tmrWait;

    // The box's event handlers, bound in the constructor.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void tmrUpTimer();
    void tmrWaitTimer();
    void Image1DblClick();

    // The state the two timers tell.
    enum class TState { Hidden, Rising, Resting };
    TState State() const;

    // Read-only views of the private fields, for checking the box from outside.
    const QImage& CreditsImage() const { return Credits; }
    int ScrollY() const { return Anim.ScrollY; }
    bool WaitPending() const { return Anim.WaitPending; }
    const about::TCreditsAnimation& Animation() const { return Anim; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    void done(int result) override;

private:
    void BuildCredits();
    void ClearImage();
    void DrawTitle();
    void BlitCredits();
    void CentreOnScreen();

    QImage Credits;
    QFont CreditsFont;
    // ScrollY and WaitPending, with the sizes they are judged against.
    about::TCreditsAnimation Anim;
};
