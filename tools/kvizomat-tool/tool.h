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

// For the commands that parse their own options: parses arguments (the command line after the
// command's name) with parser; false, with an unknown option or a missing value told to err as the
// user typed it ("--brzo", "--nivo"), when they do not parse.
class QCommandLineParser;
bool parseOptions(QCommandLineParser& parser, const QStringList& arguments, std::ostream& err);
