#pragma once
// kvizomat-tool's commands, callable without a process so that tests can run them: proveri,
// statistika, izvezi and uvezi. Messages are Serbian in plain letters; question texts are shown in
// UTF-8.
#include <QStringList>

#include <iosfwd>

class FileOps;

// Exit codes: all well; problems found or rows refused; a file cannot be read or written (or the
// command line is wrong).
enum ToolExit { ExitOk = 0, ExitProblems = 1, ExitFailure = 2 };

// arguments are the command line without the program's name.
int runTool(const QStringList& arguments, std::ostream& out, std::ostream& err);
// The same, reading the database for proveri, statistika and izvezi through ops (tests make them
// fail).
int runTool(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops);

// For the commands that parse their own options: the option the parser did not know, as the user
// typed it ("--brzo"), and the option given last without the value it takes ("--nivo").
QString typedOption(const QStringList& arguments, const QString& name);
QString optionMissingItsValue(const QStringList& arguments);
