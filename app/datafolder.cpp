#include "app/datafolder.h"

#include <QDir>
#include <QFileInfo>

QString databaseFolder(const QString& exeDir, const QString& installedDir) {
    const QString installed = QFileInfo(installedDir).canonicalFilePath();
    if (installed.isEmpty() || QFileInfo(exeDir).canonicalFilePath() != installed)
        return exeDir;

    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QLatin1String("/.local/share");
    const QString folder = QDir::cleanPath(data + QLatin1String("/kvizomat-editor"));
    QDir().mkpath(folder);
    // The old launcher's copy of the program; a folder or a link of that name is not ours to
    // remove.
    const QFileInfo oldCopy(folder + QLatin1String("/kvizomat-editor"));
    if (oldCopy.isFile() && !oldCopy.isSymLink())
        QFile::remove(oldCopy.filePath());
    return folder;
}
