#pragma once
// `kvizomat-tool trazi BAZA TEKST [--nivo N] [--samo-pitanje] [--json]`: every question of a
// database that holds a text, by the window's find rule (core/search.h).
#include <QStringList>

#include <iosfwd>
#include <memory>

class FileOps;

// arguments: the command line after "trazi".
int trazi(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops);

// The database file's bytes, read as every command of the tool reads them (tool.cpp); false, with
// the reason told on err, when it cannot be read.
bool readDatabaseFile(FileOps& ops, const QString& path,
                      std::shared_ptr<const unsigned char[]>& image, size_t& size,
                      std::ostream& err);
