#pragma once
// `kvizomat-tool spoji CILJ IZVOR [IZVOR...] [--json]`: the questions of writers' databases merged
// into one, level by level, in order.
#include <QStringList>

#include <iosfwd>
#include <string>

class FileOps;

// arguments: the command line after "spoji".
int spoji(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops);

// What the editor holds of a database, as `uvezi` asks it (tool.cpp): the file is open in another
// program; a record of unsaved changes stands beside it, with when they began and its name.
bool databaseHeldElsewhere(const QString& path);
bool editorHasUnsavedChanges(const QString& path, std::string& since, std::string& record);
