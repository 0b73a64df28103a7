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
class AboutImage : public QWidget {
    Q_OBJECT
public:
    explicit AboutImage(QWidget* parent);

    // The drawing surface, as big as the picture, made the first time it is asked for.
    QImage& canvas();

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_surface;
};

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;

    // The state the two timers tell.
    enum class State { Hidden, Rising, Resting };
    State state() const;

    // Read-only views of the motion, for checking the box from outside.
    const QImage& creditsImage() const { return m_credits; }
    int scrollY() const { return m_motion.scrollY; }
    bool waitPending() const { return m_motion.waitPending; }
    const about::CreditsAnimation& animation() const { return m_motion; }

    void done(int result) override;

public slots:
    // One tick of the rise timer: up one step, resting when centred; the frame is drawn anew.
    void rise();
    // The end of the rest: the rise goes on.
    void endRest();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildCredits();
    void clearImage();
    void drawTitle();
    void blitCredits();
    void centreOnScreen();
    void stopTimers();

    AboutImage* m_image = nullptr;
    QTimer* m_riseTimer = nullptr;
    QTimer* m_restTimer = nullptr;
    QFont m_titleFont;
    QFont m_creditsFont;
    QImage m_credits;
    // scrollY and waitPending, with the sizes they are judged against.
    about::CreditsAnimation m_motion;
};
