// The program entry: the application and its main window, which owns everything else.
#include "gui/mainwindow.h"
#include "gui/messages.h"
#include "gui/resources.h"
#include "gui/sessionend.h"
#include "gui/style.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvizomat-editor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kvizomat-editor"));
    resources::init();
    QApplication::setWindowIcon(resources::appIcon());
    style::registerTahoma();
    messages::useRealBoxes();

    // Caught from before the window opens the database: a signal meanwhile is heard once the
    // event loop runs, and ends the program cleanly then.
    EndSignals endSignals;
    MainWindow window;
    endWithSession(window, endSignals);
    window.showMaximized();
    return QApplication::exec();
}
