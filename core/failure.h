#pragma once
// Why writing to the disk failed, in the words the program tells its user (the system's errno
// name where there are no plainer words), for every message about a file that could not be written.
#include <cerrno>
#include <cstring>
#include <string>

inline std::string whyWriteFailed(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "na disku nema dovoljno mesta";
    case EIO:
        return "doslo je do greske pri pisanju na disk";
    case EFBIG:
        return "datoteka bi bila prevelika";
    case ENOMEM:
        return "nema dovoljno memorije";
    default: {
        const char* name = strerrorname_np(err);
        return std::string("sistemska greska ") + (name ? name : std::to_string(err));
    }
    }
}
