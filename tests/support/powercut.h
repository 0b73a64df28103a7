#pragma once
// Power cuts at the file-operations seam. PowerCutLog is a FileOps that does every call for real
// and records, for the files of one folder, each write, size change, sync, directory change
// (a file made, renamed, linked, removed) and directory sync, with marks the test puts between
// them. From that log, states() builds every folder a file system that keeps only what was synced
// could leave after a power cut after any step: the names as the last directory sync left them
// and any prefix of the directory changes since (an unsynced rename done or not), each file as
// its last sync left it and any prefix of its writes since, the last of them perhaps cut short
// (in half, or at any sector's end). Each state is made in a folder of its own, with the files'
// modification times as they were; the file operations it gives back (StateOps) report each file's
// inode as it was at the step, so that what the program wrote of a file's identity is found again
// after the cut.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "format/fileops.h"

namespace powercut {

// What a disk writes whole or not at all.
inline constexpr size_t kSector = 512;

struct Op {
    enum class Kind { Write, Resize, Extend, Sync, Create, Rename, Link, Unlink, DirSync, Mark };
    Kind kind = Kind::Mark;
    int file = -1;    // Write, Resize, Extend, Sync, Create
    size_t at = 0;    // Write: offset; Resize, Extend: the length
    std::string data; // Write: the bytes; Mark: its words
    std::string name; // Create, Rename, Link, Unlink: the name (in the folder); Rename, Link: from
    std::string to;   // Rename, Link: the new name
    timespec mtime{}; // Write, Resize, Extend: the file's modification time after it
};

// A file as the log knows it.
struct File {
    std::string initial;
    timespec mtime{};
    ino_t ino = 0;
};

// Reports the inodes a state's files had when the log was made.
class StateOps : public FileOps {
public:
    std::map<ino_t, ino_t> inodes;
    int fstat(int fd, struct stat* st) override {
        const int r = FileOps::fstat(fd, st);
        if (r == 0)
            if (const auto it = inodes.find(st->st_ino); it != inodes.end())
                st->st_ino = it->second;
        return r;
    }
};

class PowerCutLog : public FileOps {
public:
    // Records the files of folder (which must exist; the files in it now are taken as synced).
    explicit PowerCutLog(const std::string& folder)
        : m_dir(std::filesystem::canonical(folder).string()) {
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
            if (!e.is_regular_file())
                continue;
            struct stat st;
            ::stat(e.path().c_str(), &st);
            const int id = adopt(e.path().string(), st);
            m_names[e.path().filename().string()] = id;
        }
    }

    void mark(const std::string& words) {
        Op op;
        op.kind = Op::Kind::Mark;
        op.data = words;
        m_ops.push_back(op);
    }
    const std::vector<Op>& ops() const { return m_ops; }

    int open(const char* path, int flags, mode_t mode) override {
        const std::string name = inFolder(path);
        struct stat before;
        const bool existed = ::lstat(path, &before) == 0;
        const int fd = FileOps::open(path, flags, mode);
        if (fd < 0 || name.empty())
            return fd;
        if (flags & O_DIRECTORY) {
            m_fds[fd] = -2;
            return fd;
        }
        struct stat st;
        ::fstat(fd, &st);
        if (!S_ISREG(st.st_mode))
            return fd;
        if (!existed && (flags & O_CREAT)) {
            const int id = static_cast<int>(m_files.size());
            m_files.push_back({std::string(), st.st_mtim, st.st_ino});
            m_byInode[st.st_ino] = id;
            Op op;
            op.kind = Op::Kind::Create;
            op.file = id;
            op.name = name;
            m_ops.push_back(op);
        } else if (!m_byInode.count(st.st_ino)) {
            adopt(path, st);
        }
        m_fds[fd] = m_byInode[st.st_ino];
        return fd;
    }
    int close(int fd) override {
        m_fds.erase(fd);
        return FileOps::close(fd);
    }
    ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        const ssize_t n = FileOps::pwrite(fd, buf, count, offset);
        if (n > 0 && tracked(fd)) {
            Op op = dataOp(fd, Op::Kind::Write);
            op.at = static_cast<size_t>(offset);
            op.data.assign(static_cast<const char*>(buf), static_cast<size_t>(n));
            m_ops.push_back(op);
        }
        return n;
    }
    int ftruncate(int fd, off_t length) override {
        const int r = FileOps::ftruncate(fd, length);
        if (r == 0 && tracked(fd)) {
            Op op = dataOp(fd, Op::Kind::Resize);
            op.at = static_cast<size_t>(length);
            m_ops.push_back(op);
        }
        return r;
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        const int r = FileOps::fallocate(fd, mode, offset, length);
        if (r == 0 && mode == 0 && tracked(fd)) {
            Op op = dataOp(fd, Op::Kind::Extend);
            op.at = static_cast<size_t>(offset + length);
            m_ops.push_back(op);
        }
        return r;
    }
    int fsync(int fd) override { return synced(fd, FileOps::fsync(fd)); }
    int fdatasync(int fd) override { return synced(fd, FileOps::fdatasync(fd)); }
    int rename(const char* from, const char* to) override {
        return named(Op::Kind::Rename, from, to, FileOps::rename(from, to));
    }
    int link(const char* from, const char* to) override {
        return named(Op::Kind::Link, from, to, FileOps::link(from, to));
    }
    int unlink(const char* path) override {
        return named(Op::Kind::Unlink, path, nullptr, FileOps::unlink(path));
    }

    // Every state a power cut after step `cut` (0: before the first) could leave, each made in a
    // folder of its own below `under` and handed to check with its file operations; returns how
    // many there were.
    size_t
    states(size_t cut, const std::string& under,
           const std::function<void(const std::string& folder, StateOps& ops)>& check) const {
        // The names: as the last directory sync before the cut left them, then a prefix of the
        // changes since.
        size_t synced = 0;
        for (size_t i = 0; i < cut; ++i)
            if (m_ops[i].kind == Op::Kind::DirSync)
                synced = i + 1;
        std::vector<size_t> changes;
        for (size_t i = synced; i < cut; ++i)
            if (isNameChange(m_ops[i].kind))
                changes.push_back(i);
        size_t count = 0;
        for (size_t done = 0; done <= changes.size(); ++done) {
            std::map<std::string, int> names = m_names;
            for (size_t i = 0; i < synced; ++i)
                applyName(names, m_ops[i]);
            for (size_t c = 0; c < done; ++c)
                applyName(names, m_ops[changes[c]]);
            std::vector<int> files;
            for (const auto& [n, id] : names)
                if (std::find(files.begin(), files.end(), id) == files.end())
                    files.push_back(id);
            // Each file's choices: how many of its unsynced writes reached the disk, and whether
            // the last of them only in part.
            std::vector<std::vector<std::string>> contents;
            std::vector<std::vector<timespec>> times;
            for (const int id : files) {
                contents.emplace_back();
                times.emplace_back();
                fileChoices(id, cut, contents.back(), times.back());
            }
            std::vector<size_t> pick(files.size(), 0);
            for (;;) {
                make(names, files, contents, times, pick, under, check);
                ++count;
                size_t f = 0;
                while (f < pick.size() && ++pick[f] == contents[f].size())
                    pick[f++] = 0;
                if (f == pick.size())
                    break;
            }
        }
        return count;
    }

private:
    static bool isNameChange(Op::Kind k) {
        return k == Op::Kind::Create || k == Op::Kind::Rename || k == Op::Kind::Link ||
               k == Op::Kind::Unlink;
    }
    static void applyName(std::map<std::string, int>& names, const Op& op) {
        switch (op.kind) {
        case Op::Kind::Create:
            names[op.name] = op.file;
            break;
        case Op::Kind::Rename:
            if (const auto it = names.find(op.name); it != names.end()) {
                const int id = it->second;
                names.erase(it);
                names[op.to] = id;
            }
            break;
        case Op::Kind::Link:
            if (const auto it = names.find(op.name); it != names.end())
                names[op.to] = it->second;
            break;
        case Op::Kind::Unlink:
            names.erase(op.name);
            break;
        default:
            break;
        }
    }
    static void applyData(std::string& bytes, const Op& op, size_t keep) {
        switch (op.kind) {
        case Op::Kind::Write:
            if (bytes.size() < op.at + keep)
                bytes.resize(op.at + keep, '\0');
            bytes.replace(op.at, keep, op.data, 0, keep);
            break;
        case Op::Kind::Resize:
            bytes.resize(op.at, '\0');
            break;
        case Op::Kind::Extend:
            if (bytes.size() < op.at)
                bytes.resize(op.at, '\0');
            break;
        default:
            break;
        }
    }
    void fileChoices(int id, size_t cut, std::vector<std::string>& out,
                     std::vector<timespec>& times) const {
        std::string bytes = m_files[static_cast<size_t>(id)].initial;
        timespec mtime = m_files[static_cast<size_t>(id)].mtime;
        std::vector<const Op*> open;
        for (size_t i = 0; i < cut; ++i) {
            const Op& op = m_ops[i];
            if (op.file != id)
                continue;
            if (op.kind == Op::Kind::Sync) {
                for (const Op* o : open) {
                    applyData(bytes, *o, o->data.size());
                    mtime = o->mtime;
                }
                open.clear();
            } else if (op.kind == Op::Kind::Write || op.kind == Op::Kind::Resize ||
                       op.kind == Op::Kind::Extend) {
                open.push_back(&op);
            }
        }
        out.push_back(bytes);
        times.push_back(mtime);
        for (const Op* o : open) {
            // A write cut short: half of it, or as many whole sectors as the disk took.
            std::vector<size_t> parts;
            if (o->kind == Op::Kind::Write && o->data.size() > 1)
                parts.push_back(o->data.size() / 2);
            for (size_t end = (o->at / kSector + 1) * kSector;
                 o->kind == Op::Kind::Write && end < o->at + o->data.size(); end += kSector)
                if (end - o->at != o->data.size() / 2)
                    parts.push_back(end - o->at);
            for (const size_t keep : parts) {
                std::string cut = bytes;
                applyData(cut, *o, keep);
                out.push_back(cut);
                times.push_back(o->mtime);
            }
            applyData(bytes, *o, o->data.size());
            mtime = o->mtime;
            out.push_back(bytes);
            times.push_back(mtime);
        }
    }
    void make(const std::map<std::string, int>& names, const std::vector<int>& files,
              const std::vector<std::vector<std::string>>& contents,
              const std::vector<std::vector<timespec>>& times, const std::vector<size_t>& pick,
              const std::string& under,
              const std::function<void(const std::string&, StateOps&)>& check) const {
        std::string folder = under + "/stateXXXXXX";
        if (!mkdtemp(folder.data()))
            return;
        StateOps ops;
        std::map<int, std::string> made;
        for (const auto& [name, id] : names) {
            const std::string path = folder + "/" + name;
            if (const auto it = made.find(id); it != made.end()) {
                ::link(it->second.c_str(), path.c_str());
                continue;
            }
            const size_t f =
                static_cast<size_t>(std::find(files.begin(), files.end(), id) - files.begin());
            {
                std::ofstream out(path, std::ios::binary);
                const std::string& bytes = contents[f][pick[f]];
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            const timespec when[2] = {times[f][pick[f]], times[f][pick[f]]};
            ::utimensat(AT_FDCWD, path.c_str(), when, 0);
            struct stat st;
            ::stat(path.c_str(), &st);
            ops.inodes[st.st_ino] = m_files[static_cast<size_t>(id)].ino;
            made[id] = path;
        }
        check(folder, ops);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The name in the folder, or empty for a file elsewhere.
    std::string inFolder(const char* path) const {
        const std::filesystem::path p(path);
        std::error_code ec;
        const auto parent = std::filesystem::weakly_canonical(p.parent_path(), ec);
        if (std::string(path) == m_dir)
            return ".";
        return parent.string() == m_dir ? p.filename().string() : std::string();
    }
    int adopt(const std::string& path, const struct stat& st) {
        std::ifstream in(path, std::ios::binary);
        const int id = static_cast<int>(m_files.size());
        m_files.push_back(
            {std::string(std::istreambuf_iterator<char>(in), {}), st.st_mtim, st.st_ino});
        m_byInode[st.st_ino] = id;
        return id;
    }
    bool tracked(int fd) const {
        const auto it = m_fds.find(fd);
        return it != m_fds.end() && it->second >= 0;
    }
    Op dataOp(int fd, Op::Kind kind) const {
        Op op;
        op.kind = kind;
        op.file = m_fds.at(fd);
        struct stat st;
        ::fstat(fd, &st);
        op.mtime = st.st_mtim;
        return op;
    }
    int synced(int fd, int r) {
        const auto it = m_fds.find(fd);
        if (r == 0 && it != m_fds.end()) {
            Op op;
            op.kind = it->second == -2 ? Op::Kind::DirSync : Op::Kind::Sync;
            op.file = it->second == -2 ? -1 : it->second;
            m_ops.push_back(op);
        }
        return r;
    }
    int named(Op::Kind kind, const char* from, const char* to, int r) {
        const std::string a = inFolder(from);
        const std::string b = to ? inFolder(to) : std::string();
        if (r == 0 && !a.empty() && (!to || !b.empty())) {
            Op op;
            op.kind = kind;
            op.name = a;
            op.to = b;
            m_ops.push_back(op);
        }
        return r;
    }

    std::string m_dir;
    std::vector<File> m_files;
    std::map<ino_t, int> m_byInode;
    std::map<int, int> m_fds; // descriptor: file, or -2 for the folder itself
    std::map<std::string, int> m_names;
    std::vector<Op> m_ops;
};

} // namespace powercut
