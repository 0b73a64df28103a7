#pragma once
// Why writing to the disk failed, in the words the program tells its user (the system's errno
// name where there are no plainer words), for every message about a file that could not be written;
// and a folder in which a file cannot be made, renamed or removed, with what the user can do.
#include <cerrno>
#include <cstring>
#include <filesystem>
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

// The folder does not let the program make, rename or remove a file in it.
inline bool folderRefused(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}
inline std::string whyFolderRefused(int err, const std::string& folder) {
    return "u folder " + folder + " ne moze da se upisuje (" +
           (err == EROFS ? "disk je samo za citanje" : "nemate dozvolu za pisanje u njega") + ")";
}
inline constexpr char FolderAdvice[] = "Omogucite pisanje u taj folder ili premestite program u "
                                       "folder u koji moze da se upisuje";

// Why the file at path could not be made, renamed, removed or written.
inline std::string whyFileFailed(int err, const std::string& path) {
    return folderRefused(err)
               ? whyFolderRefused(err, std::filesystem::path(path).parent_path().string())
               : whyWriteFailed(err);
}
