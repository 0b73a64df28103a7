// kvizomat-tool on the largest database the file format allows: `proveri` and `izvezi` of four
// levels of 65,535 questions, each beside the editor's own opening of the same file, measured in
// the same run so that the machine's speed of the moment weighs on all three alike.
//
//   tool_bench [--small] [Google Benchmark flags]
//
// The database is the tool's full test database (tests/tool/fulldb.h): everyday lengths, and
// every byte a text may hold, so the checker has findings to report and the export has quotes to
// double. --small runs on a tiny database, only to show that the program works. The program ends
// with one line per command:
//   <command>: <ratio>x the editor's open, round by round (...; target <= 2x)
// and the export to .xlsx beside the CSV export, each from the file to a file:
//   Izvezi .xlsx: <ratio>x the CSV export, round by round (<ms>; target <= 3x)
// and the same as programs of their own, with the processor time of all their threads beside it:
//   Izvezi .xlsx as a program: <ratio>x the CSV export as a program (processor time <ratio>x; ...)
// It reports, it does not judge: the exit status is 0 whatever the ratios are.
#include "tests/tool/fulldb.h"

#include "core/checks.h"
#include "core/database.h"
#include "core/similar.h"
#include "tools/kvizomat-tool/tool.h"
#include "tools/kvizomat-tool/workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "benchargs.h"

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

void EditorOpen(benchmark::State& state) {
    const std::string name = g_file.toStdString();
    for (auto _ : state) {
        auto db = std::make_unique<Database>();
        const OpenResult r = db->open(name);
        if (r.outcome != OpenResult::Outcome::Loaded)
            ++g_failed;
        for (int l = 1; l <= LevelCount; ++l)
            benchmark::DoNotOptimize(db->list(l).count());
        // Freeing the lists is not part of opening.
        state.PauseTiming();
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

void CheckWithoutSimilar(benchmark::State& state) {
    for (auto _ : state) {
        LoadedDatabase db;
        Findings found = checkDatabase(g_image, g_imageSize, db);
        benchmark::DoNotOptimize(found.size());
    }
}

void CheckWithSimilar(benchmark::State& state) {
    for (auto _ : state) {
        LoadedDatabase db;
        Findings found = checkDatabase(g_image, g_imageSize, db);
        found.add(Findings(similarPairs(db)));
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
    LoadedDatabase db;
    loadDatabase(owned, image.size(), db);
    std::string blocks;
    int32_t positions[LevelCount];
    for (int l = 1; l <= LevelCount; ++l) {
        positions[l - 1] = static_cast<int32_t>(DatabaseHeaderSize + 16 + blocks.size());
        blocks += static_cast<char>(db.count(l) & 0xFF);
        blocks += static_cast<char>(db.count(l) >> 8);
        for (int i = 0; i < db.count(l); ++i)
            for (int f = 0; f < Question::FieldCount; ++f) {
                std::string t(db.question(l, i).field(f));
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
    if (db.open(argv[2], Database::Reading::AtOnce).outcome != OpenResult::Outcome::Loaded)
        return 1;
    int questions = 0;
    for (int l = 1; l <= LevelCount; ++l)
        questions += db.list(l).count();
    return questions > 0 ? 0 : 1;
}

// What a program of its own took: wall time and the processor time of all its threads, in ms.
struct ProgramTime {
    double wall = -1, cpu = -1;
};

// Runs a program with its output thrown away; wall -1 when it could not run or ended with another
// status than expected.
ProgramTime RunProgramTimed(const std::vector<std::string>& args, int expected) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected)
        return {};
    const auto msOf = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return {ms, msOf(usage.ru_utime) + msOf(usage.ru_stime)};
}

// Its wall time in ms, or -1.
double RunProgram(const std::vector<std::string>& args, int expected) {
    return RunProgramTimed(args, expected).wall;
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
    benchmark::RegisterBenchmark("CheckWithoutSimilar", CheckWithoutSimilar)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CheckWithSimilar", CheckWithSimilar)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EditorOpen", EditorOpen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Proveri", Proveri)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Izvezi", Izvezi)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IzveziXlsx", IzveziXlsx)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IzveziOds", IzveziOds)->Unit(benchmark::kMillisecond);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.median.count("Spoji") && reporter.median.count("UveziMerged") &&
        reporter.median["UveziMerged"] > 0)
        std::printf("Spoji of two databases into one: %.2fx uvezi of the same questions from CSV "
                    "(%.1f ms against %.1f ms; target <= 2x)\n",
                    reporter.median["Spoji"] / reporter.median["UveziMerged"],
                    reporter.median["Spoji"], reporter.median["UveziMerged"]);
    if (reporter.median.count("CheckWithoutSimilar") && reporter.median.count("CheckWithSimilar") &&
        reporter.median["CheckWithoutSimilar"] > 0)
        std::printf("Proveri's check with the similar pairs: %.2fx the check without them (%.1f ms "
                    "against %.1f ms; target <= 3x)\n",
                    reporter.median["CheckWithSimilar"] / reporter.median["CheckWithoutSimilar"],
                    reporter.median["CheckWithSimilar"], reporter.median["CheckWithoutSimilar"]);

    // The medians above come from runs taken at different moments; on a shared machine the cost
    // of fresh memory alone can differ several times between them. So the ratios are also taken
    // round by round: the editor's open, then each command, one right after the other, and the
    // median of each command's per-round ratio is the figure.
    const int rounds = small ? 2 : 15;
    std::vector<double> perRound[2], perRoundCpu[2];
    std::vector<double> openMs, openCpuMs, xlsxPerCsv, xlsxMs;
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
    for (int r = 0; r < rounds; ++r) {
        auto db = std::make_unique<Database>();
        const Took open = timed([&] {
            if (db->open(g_file.toStdString()).outcome != OpenResult::Outcome::Loaded)
                ++g_failed;
            for (int l = 1; l <= LevelCount; ++l)
                benchmark::DoNotOptimize(db->list(l).count());
        });
        db.reset();
        openMs.push_back(open.wall);
        openCpuMs.push_back(open.cpu);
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
        perRoundCpu[0].push_back(proveri.cpu / open.cpu);
        perRoundCpu[1].push_back(izvezi.cpu / open.cpu);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("\n%d rounds: the editor's open %.1f ms (median; processor time %.1f ms)\n", rounds,
                median(openMs), median(openCpuMs));
    const char* const commands[2] = {"Proveri", "Izvezi"};
    for (int c = 0; c < 2; ++c) {
        const double gb = reporter.median[commands[c]];
        const double open = reporter.median["EditorOpen"];
        std::printf("%s: %.2fx the editor's open, round by round (processor time %.2fx; medians "
                    "above %.2fx; target <= 2x)\n",
                    commands[c], median(perRound[c]), median(perRoundCpu[c]),
                    open > 0 ? gb / open : 0.0);
    }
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
        std::printf("%s as a program: %.2fx the editor's open as a program (target <= 2x)\n",
                    commands[c], median(whole[c]));
    std::printf("Izvezi .xlsx as a program: %.2fx the CSV export as a program (processor time "
                "%.2fx; target <= 3x)\n",
                median(wholeXlsx), median(wholeXlsxCpu));
    if (g_failed)
        std::printf("a command did not end as expected (%d times)\n", g_failed);
    return 0;
}
