#pragma once
// A moment in local time as a part of a file name, 2026-12-16-104500: the copies the program keeps
// beside the database (a damaged file, a record of changes that could not be applied) are named
// with it, so that they sort by age and never take each other's name within a day.
#include <ctime>
#include <string>

inline std::string dateStamp(time_t when = time(nullptr)) {
    struct tm local;
    localtime_r(&when, &local);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &local);
    return buf;
}
