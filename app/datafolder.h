// Where the editor keeps its database.
#pragma once

#include <QString>

// Run from any folder (a build folder, a copy of the user's), the editor keeps pitanja_user.dat
// beside its executable. Run as installed, from `installedDir` (the folder the package puts it in;
// compared by canonical path, so links to it count too), it keeps it in the user's own data folder,
// $XDG_DATA_HOME/kvizomat-editor (a relative XDG_DATA_HOME is ignored, as the base directory rules
// say, and ~/.local/share stands for it), which it creates when missing: nobody may write beside an
// installed program, and nothing of the program is copied into a home that may be mounted noexec.
// There, the copy of the editor that older versions ran from that folder is removed; the database
// beside it stays. Returns the folder, whether or not it could be created: the window reports a
// database it cannot create.
QString databaseFolder(const QString& exeDir, const QString& installedDir);
