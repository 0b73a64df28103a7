#pragma once
// How the program ends when it is not the user who closes the window. SIGTERM, SIGHUP and SIGINT
// (a shutdown, a closed terminal, Ctrl+C) end it cleanly: the signal handler only writes a byte
// to a socket, and the event loop, hearing it, closes the window without asking or saving; the
// record of unsaved changes is complete already, since every command synced its record. A desktop
// session that ends and lets the program ask gets the window's leave question, as if the window
// were closed; one that does not let it ask leaves the record as it is.
#include <QObject>

class QSocketNotifier;

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Catches SIGTERM, SIGHUP and SIGINT from now on. One at a time in a process.
    explicit EndSignals(QObject* parent = nullptr);
    // Gives the three signals back their default action.
    ~EndSignals() override;

    // One of the signals has arrived since the program started: whatever asks the user now is
    // answered by nobody, and nothing may be dropped on such an answer.
    static bool wasRequested();

signals:
    // One of the signals arrived (told from the event loop, never from the handler), after any
    // box or dialog open then was closed unanswered.
    void endRequested(int signal);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};

// Closes the modal boxes and dialogs that are open, unanswered, innermost first.
void closeModalWindows();
