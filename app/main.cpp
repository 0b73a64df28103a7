// The program entry: the application, its three forms in order, the message loop.
#include "about/frmabout.h"
#include "app/resources.h"
#include "entry/frmnewedit.h"
#include "gui/platform.h"
#include "main/forms.h"
#include "main/frmmain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvizomat-editor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kvizomat-editor"));
    resources::Init();
    QApplication::setWindowIcon(resources::AppIcon());
    registerTahoma();
    installQtMessageBox();

    frmMain = new TfrmMain;
    frmNewEdit = new TfrmNewEdit(frmMain);
    frmAbout = new TfrmAbout(frmMain);
    frmMain->showMaximized();
    const int rc = QApplication::exec();
    delete frmMain; // owns the two dialogs
    return rc;
}
