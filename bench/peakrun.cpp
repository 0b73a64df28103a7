// peakrun: runs one program and tells how long it took and its largest resident size, as
// /usr/bin/time -f %M does, for tool_bench, which starts it in its place.
//
//   peakrun PROGRAM [ARGUMENT...]
//
// The program's standard streams are peakrun's; when descriptor 3 is open, one line goes there
// once the program has ended: "<exit status> <peak KiB> <wall ms> <processor ms>", the status as
// wait gives it. Why a program in between: tool_bench is a large process, and a child it starts
// with posix_spawn shares its memory until the exec (vfork), so the kernel counts the bench's own
// size into the child's peak (ru_maxrss keeps the largest size of every memory the process had).
// peakrun is small: the peak of a program it starts is that program's own, give or take the
// megabyte or so peakrun itself holds. It exits with the program's exit code (127 when it cannot
// start it, 128 + the signal that killed it).
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double msSince(const timespec& from) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - from.tv_sec) * 1e3 + double(now.tv_nsec - from.tv_nsec) / 1e6;
}

double msOf(const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peakrun PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // The report's descriptor is not the program's.
    const bool report = fcntl(3, F_SETFD, FD_CLOEXEC) == 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
        return 127;
    int status = 0;
    rusage usage{};
    pid_t got;
    while ((got = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (got != pid)
        return 127;
    const double wall = msSince(start);
    if (report) {
        char line[128];
        const int n =
            std::snprintf(line, sizeof line, "%d %ld %.3f %.3f\n", status, usage.ru_maxrss, wall,
                          msOf(usage.ru_utime) + msOf(usage.ru_stime));
        if (n > 0 && write(3, line, static_cast<size_t>(n)) != n)
            return 127;
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
