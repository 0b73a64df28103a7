// The program entry: the application and its main window, which owns everything else.
#include "app/datafolder.h"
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

    // Caught from before the window opens the database: a signal while it asks about unsaved
    // changes closes that box unanswered, and the program ends once the open step is over.
    EndSignals endSignals;
    MainWindow window(
        databaseFolder(QCoreApplication::applicationDirPath(), QStringLiteral(KV_INSTALLED_DIR)));
    // Its questions (unsaved changes found, a file that cannot be opened) come before the window.
    window.openAtStart();
    if (EndSignals::wasRequested())
        return 0; // the window is freed unsaved; a record of unsaved changes stays as it was
    window.endWithSession(endSignals);
    window.showMaximized();
    return QApplication::exec();
}
