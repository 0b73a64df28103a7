// kvizomat-tool: the question database without the editor's window (see tool.h).
#include "tool.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvizomat-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int rc = runTool(arguments, std::cout, std::cerr);
    // A write that fails, as on a full disk, may show only in the stream's state after the flush,
    // so that state overrides the command's own result.
    std::cout.flush();
    if (!std::cout)
        return ExitFailure;
    return rc;
}
