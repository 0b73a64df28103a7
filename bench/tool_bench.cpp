// kvizomat-tool on four levels of 65,535 questions: `proveri` and `izvezi`, each beside the
// editor's own opening of the same file with every level read (the same work of reading the file
// and making its questions, which both commands must do first) and beside the floor of all of it,
// reading the whole file into fresh memory; measured in the same run so that the machine's speed
// of the moment weighs on all of them alike.
//
//   tool_bench [--small] [Google Benchmark flags]
//
// The database is the tool's full test database (tests/tool/fulldb.h): everyday lengths, and
// every byte a text may hold, so the checker has findings to report and the export has quotes to
// double. --small runs on a tiny database, only to show that the program works. The program ends
// with one line per command beside the editor's open, reported, and beside the floor of its work:
//   <command>: <ratio>x the editor's open, round by round (...; reported)
//   Proveri: <ratio>x reading the whole file, round by round (reported: ...)
//   Izvezi: <ratio>x reading the whole file and writing ... a file of the CSV's size (target <= 2x)
// and the checker's pass with the similar pairs beside it without them, on this database of random
// texts and on kv_bench's full database of everyday words:
//   Proveri's check with the similar pairs, everyday words: <ratio>x the check without them ...
// and the export to .xlsx beside the CSV export, each from the file to a file:
//   Izvezi .xlsx: <ratio>x the CSV export, round by round (<ms>; target <= 3x)
// and the same as programs of their own, with the processor time of all their threads beside it:
//   Izvezi .xlsx as a program: <ratio>x the CSV export as a program (processor time <ratio>x; ...)
// and last `uvezi` of the whole database into a new file from the CSV, the .xlsx and the .ods,
// each as a program beside the CSV export, with its peak memory beside the database file (the
// programs are started through peakrun, so that the peak is the program's own, as /usr/bin/time
// -f %M gives it):
//   Uvezi from CSV: <ratio>x the CSV export as a program (...; target <= 3x), peak <MB> = ...
//   Uvezi from .xlsx: <ratio>x the import from CSV (...; target <= 2x), peak <MB> = ...
// It reports, it does not judge: the exit status is 0 whatever the ratios are.
#include "tests/tool/fulldb.h"

#include "core/checks.h"
#include "core/databasefile.h"
#include "core/similar.h"
#include "tools/kvizomat-tool/tool.h"
#include "tools/kvizomat-tool/workbook.h"

#include "freshmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "benchargs.h"
#include "inputs.h"
#include "spellbench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QString g_file;   // the database
QString g_csv;    // where izvezi writes
QString g_book;   // where the workbook export writes, without its ending
int g_failed = 0; // a command that did not end as expected

// The editor's open with every level read: a window reads levels II to IV only when they are
// shown, but both commands read all four, so an open of level I alone would leave out three
// quarters of the work they are measured against.
bool OpenEveryLevel(DatabaseFile& file) {
    return file.open(g_file.toStdString(), DatabaseFile::Reading::AtOnce).outcome ==
           OpenResult::Outcome::Loaded;
}

// The floor of reading a database: the whole file into fresh memory with one read.
bool ReadWholeFile() {
    const int fd = ::open(g_file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    FreshMemory buffer(static_cast<size_t>(st.st_size));
    const ssize_t n = ::read(fd, buffer.get(), static_cast<size_t>(st.st_size));
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
    return n == st.st_size;
}

// The floor of an export of the file: the file read whole, and a new file of the CSV's size written
// beside the output, synced and put in its place, as izvezi puts its output in place.
bool ReadAndWriteExport(size_t csvBytes) {
    if (!ReadWholeFile())
        return false;
    const QByteArray pending = (g_csv + ".floor").toLocal8Bit();
    const int fd = ::open(pending.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    FreshMemory bytes(csvBytes);
    std::memset(bytes.get(), 'x', csvBytes);
    const bool written =
        ::write(fd, bytes.get(), csvBytes) == static_cast<ssize_t>(csvBytes) && ::fsync(fd) == 0;
    ::close(fd);
    return written &&
           ::rename(pending.constData(), (g_csv + ".floor-out").toLocal8Bit().constData()) == 0;
}

void ReadWhole(benchmark::State& state) {
    for (auto _ : state)
        if (!ReadWholeFile())
            ++g_failed;
}

void EditorOpen(benchmark::State& state) {
    for (auto _ : state) {
        auto db = std::make_unique<Database>();
        auto file = std::make_unique<DatabaseFile>(*db);
        if (!OpenEveryLevel(*file))
            ++g_failed;
        for (int l = 1; l <= LevelCount; ++l)
            benchmark::DoNotOptimize(db->list(l).count());
        // Freeing the lists is not part of opening.
        state.PauseTiming();
        file.reset();
        db.reset();
        state.ResumeTiming();
    }
}

void Command(benchmark::State& state, const QStringList& args, int expected) {
    std::ofstream sink("/dev/null");
    for (auto _ : state)
        if (runTool(args, sink, sink) != expected)
            ++g_failed;
}

void Proveri(benchmark::State& state) {
    // The full database has findings (blanks at the ends, categories beyond the picker's).
    Command(state, {"proveri", g_file}, ExitProblems);
}

void Izvezi(benchmark::State& state) {
    Command(state, {"izvezi", g_file, "-o", g_csv}, ExitOk);
}

// The export to a workbook, as the user runs it: izvezi -o full.xlsx (or .ods). False when it
// fails.
bool ExportWorkbook(WorkbookKind kind) {
    std::ostringstream sink;
    const QString output = g_book + (kind == WorkbookKind::Xlsx ? ".xlsx" : ".ods");
    return runTool({"izvezi", g_file, "-o", output}, sink, sink) == ExitOk;
}

void IzveziXlsx(benchmark::State& state) {
    for (auto _ : state)
        if (!ExportWorkbook(WorkbookKind::Xlsx))
            ++g_failed;
}

void IzveziOds(benchmark::State& state) {
    for (auto _ : state)
        if (!ExportWorkbook(WorkbookKind::Ods))
            ++g_failed;
}

// Keeps the median of every benchmark's repetitions, by name, as it prints them.
// The checker's pass over the full database's bytes, as `proveri` makes it, without and with the
// similar pairs: the same bytes, read once, checked in every round.
std::shared_ptr<const unsigned char[]> g_image;
size_t g_imageSize = 0;

// The same on kv_bench's full database of everyday words (114 of them), where a few words stand
// in most questions and the similar pass finds far more candidates than on random texts.
std::shared_ptr<const unsigned char[]> g_everyday;
size_t g_everydaySize = 0;

struct Image {
    const std::shared_ptr<const unsigned char[]>* bytes;
    const size_t* size;
};

void CheckWithoutSimilar(benchmark::State& state, Image image) {
    for (auto _ : state) {
        Database db;
        DatabaseFile file(db);
        file.readBytes(*image.bytes, *image.size);
        Findings found = checkDatabase(file);
        benchmark::DoNotOptimize(found.size());
    }
}

void CheckWithSimilar(benchmark::State& state, Image image) {
    for (auto _ : state) {
        Database db;
        DatabaseFile file(db);
        file.readBytes(*image.bytes, *image.size);
        Findings found = checkDatabaseAndSimilarPairs(file);
        benchmark::DoNotOptimize(found.size());
    }
}

// spoji of two databases whose levels together are the full database's (each level half of it,
// the second with every question begun anew so that none is the same), beside uvezi of the same
// questions from CSV (the merged database exported), each into a target that is not there yet.
QString g_halfA, g_halfB, g_mergedCsv, g_target;

// The file's bytes of a database whose every question's text is begun with "B".
std::string Rebegun(const std::string& image) {
    auto owned = std::shared_ptr<unsigned char[]>(new unsigned char[image.size()]);
    std::memcpy(owned.get(), image.data(), image.size());
    Database db;
    DatabaseFile file(db);
    file.readBytes(owned, image.size());
    std::string blocks;
    int32_t positions[LevelCount];
    for (int l = 1; l <= LevelCount; ++l) {
        positions[l - 1] = static_cast<int32_t>(DatabaseHeaderSize + 16 + blocks.size());
        blocks += static_cast<char>(db.count(l) & 0xFF);
        blocks += static_cast<char>(db.count(l) >> 8);
        for (int i = 0; i < db.count(l); ++i)
            for (int f = 0; f < Question::FieldCount; ++f) {
                std::string t(db.list(l).at(i)->field(f).view());
                if (f == 0)
                    t = ("B" + t).substr(0, 254);
                blocks += static_cast<char>(static_cast<unsigned char>(t.size()));
                blocks += t;
            }
    }
    std::string out(DatabaseHeader, DatabaseHeaderSize);
    for (int32_t p : positions)
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((static_cast<uint32_t>(p) >> (8 * b)) & 0xFF);
    return out + blocks;
}

void Spoji(benchmark::State& state) {
    std::ofstream sink("/dev/null");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(g_target);
        state.ResumeTiming();
        if (runTool({"spoji", g_target, g_halfA, g_halfB}, sink, sink) != ExitOk)
            ++g_failed;
    }
}

void UveziMerged(benchmark::State& state) {
    std::ofstream sink("/dev/null");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(g_target);
        state.ResumeTiming();
        if (runTool({"uvezi", g_target, g_mergedCsv}, sink, sink) != ExitOk)
            ++g_failed;
    }
}

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[r.run_name.function_name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && !median.count(r.run_name.function_name))
                median[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// The editor's opening of a database as a program of its own: what a start of the editor does
// with the file, with every level read, and nothing else.
int OpenOnly(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Database db;
    DatabaseFile dbFile(db);
    if (dbFile.open(argv[2], DatabaseFile::Reading::AtOnce).outcome != OpenResult::Outcome::Loaded)
        return 1;
    int questions = 0;
    for (int l = 1; l <= LevelCount; ++l)
        questions += db.list(l).count();
    return questions > 0 ? 0 : 1;
}

// What a program of its own took: wall time and the processor time of all its threads, in ms.
struct ProgramTime {
    double wall = -1, cpu = -1;
    long peakKb = 0; // its largest resident size
};

// Runs a program with its output thrown away; wall -1 when it could not run or ended with another
// status than expected. It is started by peakrun (peakrun.cpp), which reports on descriptor 3 the
// program's own wall time, processor time and peak resident size: started from here, the child
// would count this process's size into its peak (it shares this memory until its exec).
ProgramTime RunProgramTimed(const std::vector<std::string>& args, int expected) {
    std::vector<char*> argv;
    static char peakrun[] = KV_PEAKRUN_PATH;
    argv.push_back(peakrun);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    std::string line;
    char piece[128];
    for (ssize_t n; (n = read(report[0], piece, sizeof piece)) > 0;)
        line.append(piece, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return {};
    int childStatus = 0;
    long peakKb = 0;
    double wall = 0, cpu = 0;
    if (std::sscanf(line.c_str(), "%d %ld %lf %lf", &childStatus, &peakKb, &wall, &cpu) != 4 ||
        !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != expected)
        return {};
    return {wall, cpu, peakKb};
}

// Its wall time in ms, or -1.
double RunProgram(const std::vector<std::string>& args, int expected) {
    return RunProgramTimed(args, expected).wall;
}

// uvezi of the whole database into a new file as a program of its own, from the CSV, the .xlsx and
// the .ods the exports made, round by round beside the CSV export: each import against the export
// of the same rows, a workbook's import against the CSV's, and the peak memory against the
// database file.
void ImportRounds(int rounds, double databaseMb) {
    const std::string file = g_file.toStdString();
    const std::string target = (g_book + "-imported.dat").toStdString();
    const std::string inputs[3] = {g_csv.toStdString(), (g_book + ".xlsx").toStdString(),
                                   (g_book + ".ods").toStdString()};
    std::vector<double> perExport, perCsv[3], ms[3], peakMb[3];
    for (int r = 0; r < rounds; ++r) {
        const ProgramTime csv =
            RunProgramTimed({KV_TOOL_PATH, "izvezi", file, "-o", g_csv.toStdString()}, ExitOk);
        ProgramTime took[3];
        for (int k = 0; k < 3; ++k) {
            std::remove(target.c_str());
            took[k] = RunProgramTimed({KV_TOOL_PATH, "uvezi", target, inputs[k]}, ExitOk);
        }
        if (csv.wall <= 0 || took[0].wall <= 0 || took[1].wall <= 0 || took[2].wall <= 0) {
            ++g_failed;
            continue;
        }
        perExport.push_back(took[0].wall / csv.wall);
        for (int k = 0; k < 3; ++k) {
            perCsv[k].push_back(took[k].wall / took[0].wall);
            ms[k].push_back(took[k].wall);
            peakMb[k].push_back(double(took[k].peakKb) / 1024.0);
        }
    }
    std::remove(target.c_str());
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("\n%d rounds of uvezi as a program, into a new file (database %.1f MiB):\n", rounds,
                databaseMb);
    std::printf("Uvezi from CSV: %.2fx the CSV export as a program (%.0f ms; target <= 3x), "
                "peak %.0f MiB = %.2fx the database (target <= 2x)\n",
                median(perExport), median(ms[0]), median(peakMb[0]),
                median(peakMb[0]) / databaseMb);
    const char* const kinds[3] = {"CSV", ".xlsx", ".ods"};
    for (int k = 1; k < 3; ++k)
        std::printf("Uvezi from %s: %.2fx the import from CSV (%.0f ms; target <= 2x), peak %.0f "
                    "MiB = %.2fx the database (target <= 2x)\n",
                    kinds[k], median(perCsv[k]), median(ms[k]), median(peakMb[k]),
                    median(peakMb[k]) / databaseMb);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open-only") == 0)
        return OpenOnly(argc, argv);
    bool small = false;
    std::vector<char*> args;
    int benchArgc = 0;
    if (!bench::initialize(argc, argv, 5, small, benchArgc, args))
        return 1;
    QCoreApplication app(benchArgc, args.data());

    QTemporaryDir scratch(QDir::tempPath() + "/kv-tool-bench-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "tool_bench: cannot make a scratch directory\n");
        return 1;
    }
    g_file = scratch.filePath("full.dat");
    g_csv = scratch.filePath("full.csv");
    g_book = scratch.filePath("full");
    const std::string image = fulldb::image(small ? 300 : MaxQuestionsPerLevel);
    {
        std::ofstream f(g_file.toStdString(), std::ios::binary);
        f.write(image.data(), static_cast<std::streamsize>(image.size()));
        if (!f) {
            std::fprintf(stderr, "tool_bench: cannot write %s\n", qPrintable(g_file));
            return 1;
        }
    }
    std::printf("database: %d questions, %.1f MB, in %s\n",
                LevelCount * (small ? 300 : MaxQuestionsPerLevel), double(image.size()) / 1e6,
                qPrintable(scratch.path()));
    if (small)
        std::printf("tiny input (--small): the program is checked, the ratios mean nothing\n");
    std::fflush(stdout);

    benchmark::RegisterBenchmark("ReadWholeFile", ReadWhole)->Unit(benchmark::kMillisecond);
    {
        auto owned = std::shared_ptr<unsigned char[]>(new unsigned char[image.size()]);
        std::memcpy(owned.get(), image.data(), image.size());
        g_image = owned;
        g_imageSize = image.size();
    }
    {
        const int half = small ? 150 : MaxQuestionsPerLevel / 2;
        const std::string a = fulldb::image(half);
        const std::string b = Rebegun(a);
        g_halfA = scratch.filePath("half-a.dat");
        g_halfB = scratch.filePath("half-b.dat");
        g_target = scratch.filePath("merged.dat");
        g_mergedCsv = scratch.filePath("merged.csv");
        for (const auto& [name, bytes] : {std::pair{g_halfA, &a}, std::pair{g_halfB, &b}}) {
            std::ofstream f(name.toStdString(), std::ios::binary);
            f.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        }
        std::ofstream sink("/dev/null");
        if (runTool({"spoji", g_target, g_halfA, g_halfB}, sink, sink) != ExitOk ||
            runTool({"izvezi", g_target, "-o", g_mergedCsv}, sink, sink) != ExitOk)
            ++g_failed;
    }
    benchmark::RegisterBenchmark("Spoji", Spoji)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("UveziMerged", UveziMerged)->Unit(benchmark::kMillisecond);
    {
        const bench::Input everyday =
            bench::Generate("full", LevelCount, small ? 300 : MaxQuestionsPerLevel, false);
        auto owned = std::shared_ptr<unsigned char[]>(new unsigned char[everyday.image.size()]);
        std::memcpy(owned.get(), everyday.image.data(), everyday.image.size());
        g_everyday = owned;
        g_everydaySize = everyday.image.size();
    }
    const Image random{&g_image, &g_imageSize}, everyday{&g_everyday, &g_everydaySize};
    benchmark::RegisterBenchmark("CheckWithoutSimilar", CheckWithoutSimilar, random)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CheckWithSimilar", CheckWithSimilar, random)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CheckWithoutSimilar/everyday", CheckWithoutSimilar, everyday)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CheckWithSimilar/everyday", CheckWithSimilar, everyday)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("EditorOpen", EditorOpen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Proveri", Proveri)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Izvezi", Izvezi)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IzveziXlsx", IzveziXlsx)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IzveziOds", IzveziOds)->Unit(benchmark::kMillisecond);
    bench::RegisterSpellingTool(small, scratch.filePath("words.dat").toStdString());
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.median.count("Spoji") && reporter.median.count("UveziMerged") &&
        reporter.median["UveziMerged"] > 0)
        std::printf("Spoji of two databases into one: %.2fx uvezi of the same questions from CSV "
                    "(%.1f ms against %.1f ms; target <= 2x)\n",
                    reporter.median["Spoji"] / reporter.median["UveziMerged"],
                    reporter.median["Spoji"], reporter.median["UveziMerged"]);
    for (const auto& [suffix, what] :
         {std::pair{"", "random texts"}, std::pair{"/everyday", "everyday words"}}) {
        const std::string with = std::string("CheckWithSimilar") + suffix;
        const std::string without = std::string("CheckWithoutSimilar") + suffix;
        if (reporter.median.count(with) && reporter.median.count(without) &&
            reporter.median[without] > 0)
            std::printf("Proveri's check with the similar pairs, %s: %.2fx the check without "
                        "them (%.1f ms against %.1f ms; target <= 3x)\n",
                        what, reporter.median[with] / reporter.median[without],
                        reporter.median[with], reporter.median[without]);
    }

    // The medians above come from runs taken at different moments; on a shared machine the cost
    // of fresh memory alone can differ several times between them. So the ratios are also taken
    // round by round: the editor's open, then each command, one right after the other, and the
    // median of each command's per-round ratio is the figure.
    const int rounds = small ? 2 : 15;
    std::vector<double> perRound[2], perRoundCpu[2], perRead[2];
    std::vector<double> openMs, openCpuMs, readMs, openPerRead, xlsxPerCsv, xlsxMs;
    std::ofstream sink("/dev/null");
    // Wall time, and the processor time of this thread beside it: on a busy machine the wall
    // clock also counts the time other programs had the processor.
    struct Took {
        double wall, cpu;
    };
    const auto timed = [](auto&& f) {
        const auto cpuNow = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        };
        const double c0 = cpuNow();
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return Took{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count(),
                    cpuNow() - c0};
    };
    // The floor writes as many bytes as the export does: one export first tells how many.
    if (runTool({"izvezi", g_file, "-o", g_csv}, sink, sink) != ExitOk)
        ++g_failed;
    const size_t csvBytes = static_cast<size_t>(QFileInfo(g_csv).size());
    std::vector<double> exportFloor;
    for (int r = 0; r < rounds; ++r) {
        const Took read = timed([&] {
            if (!ReadWholeFile())
                ++g_failed;
        });
        const Took written = timed([&] {
            if (!ReadAndWriteExport(csvBytes))
                ++g_failed;
        });
        auto db = std::make_unique<Database>();
        auto file = std::make_unique<DatabaseFile>(*db);
        const Took open = timed([&] {
            if (!OpenEveryLevel(*file))
                ++g_failed;
            for (int l = 1; l <= LevelCount; ++l)
                benchmark::DoNotOptimize(db->list(l).count());
        });
        file.reset();
        db.reset();
        readMs.push_back(read.wall);
        openMs.push_back(open.wall);
        openCpuMs.push_back(open.cpu);
        openPerRead.push_back(open.wall / read.wall);
        const Took proveri = timed([&] {
            if (runTool({"proveri", g_file}, sink, sink) != ExitProblems)
                ++g_failed;
        });
        const Took izvezi = timed([&] {
            if (runTool({"izvezi", g_file, "-o", g_csv}, sink, sink) != ExitOk)
                ++g_failed;
        });
        // The workbook right after the CSV, each the whole export from the file to the file.
        const Took xlsx = timed([&] {
            if (!ExportWorkbook(WorkbookKind::Xlsx))
                ++g_failed;
        });
        xlsxPerCsv.push_back(xlsx.wall / izvezi.wall);
        xlsxMs.push_back(xlsx.wall);
        perRound[0].push_back(proveri.wall / open.wall);
        perRound[1].push_back(izvezi.wall / open.wall);
        perRead[0].push_back(proveri.wall / read.wall);
        perRead[1].push_back(izvezi.wall / read.wall);
        exportFloor.push_back(izvezi.wall / written.wall);
        perRoundCpu[0].push_back(proveri.cpu / open.cpu);
        perRoundCpu[1].push_back(izvezi.cpu / open.cpu);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("\n%d rounds: reading the whole file %.1f ms; the editor's open of every level "
                "%.1f ms (median; processor time %.1f ms), %.2fx reading the file\n",
                rounds, median(readMs), median(openMs), median(openCpuMs), median(openPerRead));
    const char* const commands[2] = {"Proveri", "Izvezi"};
    for (int c = 0; c < 2; ++c) {
        const double gb = reporter.median[commands[c]];
        const double open = reporter.median["EditorOpen"];
        std::printf("%s: %.2fx the editor's open, round by round (processor time %.2fx; medians "
                    "above %.2fx; reported)\n",
                    commands[c], median(perRound[c]), median(perRoundCpu[c]),
                    open > 0 ? gb / open : 0.0);
    }
    // The open above makes its questions as views of the file it maps, without copying a text,
    // and so takes less than even a read of the file: it is not the floor of the commands' work,
    // which reads every byte of every text (proveri folds each and groups the questions to find
    // the same one twice; izvezi quotes each and writes a file larger than the database). Their
    // targets are against the floors of that work.
    // Reported, its target restated: proveri makes every check of the checker and finds the
    // similar pairs, and the checks alone (CheckWithoutSimilar above) are some four times the read.
    // What is held to a target is the similar pairs' cost beside the checks (within 3x, above).
    std::printf(
        "Proveri: %.2fx reading the whole file, round by round (reported: every check, "
        "itself some 4x the read, and the similar pairs; the target is the similar pairs' line)\n",
        median(perRead[0]));
    std::printf("Izvezi: %.2fx reading the whole file and writing, syncing and renaming a file of "
                "the CSV's %.1f MB, round by round (target <= 2x)\n",
                median(exportFloor), double(csvBytes) / 1e6);
    std::printf("Izvezi .xlsx: %.2fx the CSV export, round by round (%.1f ms; target <= 3x)\n",
                median(xlsxPerCsv), median(xlsxMs));

    // The same as programs of their own, as a user runs them: each a fresh process, so that no
    // memory is warm from a run before it.
    std::vector<double> wholeOpen, whole[2], wholeXlsx, wholeXlsxCpu;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string file = g_file.toStdString();
    for (int r = 0; r < rounds; ++r) {
        const double open = RunProgram({self, "--open-only", file}, 0);
        const double proveri = RunProgram({KV_TOOL_PATH, "proveri", file}, ExitProblems);
        const ProgramTime csv =
            RunProgramTimed({KV_TOOL_PATH, "izvezi", file, "-o", g_csv.toStdString()}, ExitOk);
        const ProgramTime xlsx = RunProgramTimed(
            {KV_TOOL_PATH, "izvezi", file, "-o", (g_book + ".xlsx").toStdString()}, ExitOk);
        const double izvezi = csv.wall;
        if (open <= 0 || proveri <= 0 || izvezi <= 0 || xlsx.wall <= 0) {
            ++g_failed;
            continue;
        }
        wholeXlsx.push_back(xlsx.wall / csv.wall);
        wholeXlsxCpu.push_back(xlsx.cpu / std::max(csv.cpu, 1e-3));
        wholeOpen.push_back(open);
        whole[0].push_back(proveri / open);
        whole[1].push_back(izvezi / open);
    }
    std::printf("\n%d rounds of programs of their own: opening the database as the editor does "
                "%.1f ms (median)\n",
                rounds, median(wholeOpen));
    for (int c = 0; c < 2; ++c)
        std::printf("%s as a program: %.2fx the editor's open as a program (reported; the targets "
                    "are against the floors above)\n",
                    commands[c], median(whole[c]));
    std::printf("Izvezi .xlsx as a program: %.2fx the CSV export as a program (processor time "
                "%.2fx; target <= 3x)\n",
                median(wholeXlsx), median(wholeXlsxCpu));
    bench::ReportSpellingTool(reporter.median);
    if (!ExportWorkbook(WorkbookKind::Ods))
        ++g_failed;
    ImportRounds(small ? 1 : 5, double(image.size()) / (1024.0 * 1024.0));
    if (g_failed)
        std::printf("a command did not end as expected (%d times)\n", g_failed);
    return 0;
}
