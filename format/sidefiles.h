#pragma once
// The names of the files the program keeps beside a database, written once: the record of
// unsaved changes and the copies of it set aside, the new file a save writes before it takes the
// database's place, and the damaged file or the file written behind the lock that a save keeps. The
// editor and the tool make them from here, and the tool refuses to write over any of them (its
// export is never one of these).
#include <string>
#include <string_view>

// The record of unsaved changes: the database's name with this added.
inline constexpr char RecordSuffix[] = ".izmene";
// A record set aside: its name, "-", the moment (core/datestamp.h) and perhaps "-2", "-3" ...
inline constexpr char SetAsideSeparator[] = "-";
// The new file of a save, beside the file's place.
inline constexpr char PendingSuffix[] = ".novo";
// A damaged file kept by the save that replaced it: the place's name, this and the moment.
inline constexpr char KeptDamagedInfix[] = ".ostecena-";
// A file another program wrote behind the editor's lock, kept by the save that replaced it: the
// place's name, this and the moment.
inline constexpr char KeptWrittenBehindInfix[] = ".promenjena-";

enum class SideFile { None, Record, SetAsideRecord, Pending, KeptDamaged, KeptWrittenBehind };

// Which of the database's side files name is, for a database known by databaseName; both are
// compared as they are (give them made absolute and with links resolved alike).
inline SideFile sideFileOf(std::string_view databaseName, std::string_view name) {
    if (name.size() <= databaseName.size() || name.substr(0, databaseName.size()) != databaseName)
        return SideFile::None;
    const std::string_view rest = name.substr(databaseName.size());
    const std::string record = std::string(RecordSuffix) + SetAsideSeparator;
    if (rest == RecordSuffix)
        return SideFile::Record;
    if (rest.size() > record.size() && rest.substr(0, record.size()) == record)
        return SideFile::SetAsideRecord;
    if (rest == PendingSuffix)
        return SideFile::Pending;
    const std::string_view damaged = KeptDamagedInfix;
    if (rest.size() > damaged.size() && rest.substr(0, damaged.size()) == damaged)
        return SideFile::KeptDamaged;
    const std::string_view written = KeptWrittenBehindInfix;
    if (rest.size() > written.size() && rest.substr(0, written.size()) == written)
        return SideFile::KeptWrittenBehind;
    return SideFile::None;
}
