// The editor as the tests of unsaved work run it in a child process: the real window on a database
// in the directory given, with the signals and the session tied as the program ties them. It makes
// one edit of every kind through the window's commands, writes what the database then holds to
// expected.dat beside it, prints "ready", and runs until it is killed or told to end. With "dialog"
// or "box" it is in the middle of a command when it says ready: the question dialog is open, or
// the real box asking whether to save before reopening. With "start" it makes no edit: it is
// ready while the box about a record of unsaved changes is up, as the program starts. With "loop"
// it adds numbered questions until it is killed, printing each number once its command returned.
#include "support/journal_edits.h"

#include "gui/messages.h"
#include "gui/sessionend.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: journal_child DIR idle|dialog|box|start|loop\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    messages::setBoxHandler([](messages::BoxKind kind, const QString&, const QString&) {
        return kind == messages::BoxKind::Question ? messages::Answer::Yes
                                                   : messages::closedAnswer(kind);
    });
    EndSignals endSignals;
    if (mode == "start") {
        // Asked about the record of unsaved changes a killed editor left: ready while that box
        // is up, inside the open step of start-up, as the program is started.
        messages::useRealBoxes();
        QTimer::singleShot(0, [] {
            std::fputs(QApplication::activeModalWidget() ? "ready\n" : "no box at start-up\n",
                       stdout);
            std::fflush(stdout);
        });
        MainWindow window(dir);
        window.openAtStart();
        if (EndSignals::wasRequested())
            return 0;
        window.endWithSession(endSignals);
        window.show();
        return QApplication::exec();
    }
    auto* window = new MainWindow(dir);
    window->openAtStart();
    window->endWithSession(endSignals);
    window->show();
    if (mode == "loop") {
        // New questions one after another until killed, each number told once its command has
        // returned.
        Database& db = window->database();
        for (int k = 1;; ++k) {
            db.apply(
                Command::add(1, db.count(1), journaltest::Texts("Pitanje " + std::to_string(k))));
            std::printf("%d\n", k);
            std::fflush(stdout);
        }
    }
    {
        WindowParts parts(window);
        journaltest::MakeAll(&parts);
        WriteFile((dir + QStringLiteral("/expected.dat")).toStdString(),
                  journaltest::ImageOf(window->database()));
        // In the middle of a command, a modal dialog or box must be up by now.
        const bool midCommand = mode != "idle";
        const auto ready = [midCommand] {
            const bool modal = QApplication::activeModalWidget() != nullptr;
            std::fputs(modal == midCommand ? "ready\n" : "no modal window where one is due\n",
                       stdout);
            std::fflush(stdout);
        };
        // Zero timers run in the order they were started: the second one runs inside the modal
        // loop the first one opens.
        if (mode == "dialog") {
            QTimer::singleShot(0, parts.spbNovoPitanje, &QAction::trigger);
            QTimer::singleShot(0, ready);
        } else if (mode == "box") {
            messages::useRealBoxes();
            QTimer::singleShot(0, parts.mnmOtvori, &QAction::trigger);
            QTimer::singleShot(0, ready);
        } else {
            ready();
        }
    }
    const int rc = QApplication::exec();
    delete window;
    return rc;
}
