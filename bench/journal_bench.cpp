// What the record of unsaved changes costs a command: one command as the window runs it (a change
// of a question's nine texts, the question of the last row of a full level, so that finding its
// place in the level reads the whole level, applied by the database with the rows following) with
// its record appended and synced, the same command without a record, and the floor of a durable
// record: the same bytes appended to a file with one write and one fdatasync. The files live in
// KV_BENCH_DIR (or the temporary directory): put it on the disk the database lives on, since the
// sync is what the figure is about.
//
//   journal_bench [--small] [Google Benchmark flags]
//
// Then "delete all" on the full level and its undo, each with its record, as the window runs them
// (the rows following, the history keeping the level's records for the undo).
//
// It ends with two lines: the command with its record, without it, and the floor; the delete of
// all and its undo; in milliseconds. Then the targets: the record is one append and one fdatasync,
// as the floor is, so a command with its record takes at most twice the command without it and
// the floor together; "delete all" and its undo each stay within 100 ms, the time within which a
// response still reads as immediate (their records are as short as a command's, or the level's
// questions after a save).
#include "catalogue/catalogue.h"
#include "core/databasefile.h"
#include "core/history.h"
#include "core/journal.h"
#include "gui/questionlistmodel.h"
#include "inputs.h"

#include "benchargs.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

QTemporaryDir* g_scratch = nullptr;
const bench::Input* g_input = nullptr;

std::string ScratchFile(const std::string& name) {
    return (g_scratch->path() + "/" + QString::fromStdString(name)).toStdString();
}

// A full level open in a database, shown in the list model.
struct Open {
    explicit Open(const std::string& name) {
        {
            std::ofstream f(ScratchFile(name), std::ios::binary | std::ios::trunc);
            f.write(g_input->image.data(), static_cast<std::streamsize>(g_input->image.size()));
        }
        if (!dbFile.open(ScratchFile(name)).holdsFile())
            throw std::runtime_error("cannot open " + name);
        rows.follow(&db);
        rows.showLevel(g_input->level, QString(), false);
    }
    Database db;
    DatabaseFile dbFile{db};
    QuestionListModel rows;
};

Question Changed(const Question& q, bool flip) {
    Question out = q;
    out.Pitanje = flip ? std::string(q.Pitanje).substr(0, q.Pitanje.size() / 2) + "?"
                       : std::string(q.Pitanje) + "!";
    return out;
}

void BM_Command(benchmark::State& st, bool recorded) {
    Open open(recorded ? "recorded.dat" : "unrecorded.dat");
    ChangeJournal journal(open.dbFile);
    std::string failure;
    journal.onFailure(
        [&](const ChangeJournal::WriteFailure& f) { failure = catalogue::notice(f).text; });
    if (recorded)
        open.db.addListener(&journal);
    const int last = open.rows.count() - 1;
    const Question base = *open.rows.record(last);
    bool flip = false;
    for (auto _ : st) {
        st.PauseTiming();
        const Question q = Changed(base, flip = !flip);
        st.ResumeTiming();
        open.db.apply(Command::change(g_input->level, open.rows.indexOf(last), q));
    }
    open.db.removeListener(&journal);
    if (!failure.empty())
        st.SkipWithError(failure.c_str());
    (void)journal.discard();
}

// "Delete all" of the full level shown, or its undo: the other of the two runs untimed between.
void BM_DeleteAll(benchmark::State& st, bool undo) {
    Open open(undo ? "undo.dat" : "deleteall.dat");
    ChangeJournal journal(open.dbFile);
    std::string failure;
    journal.onFailure(
        [&](const ChangeJournal::WriteFailure& f) { failure = catalogue::notice(f).text; });
    open.db.addListener(&journal);
    UndoHistory history(open.db);
    const int level = g_input->level;
    for (auto _ : st) {
        if (undo) {
            st.PauseTiming();
            open.db.apply(Command::removeAll(level));
            st.ResumeTiming();
            history.undo();
        } else {
            open.db.apply(Command::removeAll(level));
            st.PauseTiming();
            history.undo();
            st.ResumeTiming();
        }
    }
    if (open.db.count(level) != g_input->levelCount)
        st.SkipWithError("the level did not come back whole");
    if (!failure.empty())
        st.SkipWithError(failure.c_str());
    open.db.removeListener(&journal);
    (void)journal.discard();
}

// The floor: the record's bytes appended with one write and made durable with one fdatasync.
void BM_RecordFloor(benchmark::State& st) {
    Open open("floor.dat");
    const Question& q = *open.rows.record(open.rows.count() - 1);
    JournalRecord r;
    r.kind = RecordKind::Change;
    r.index = open.rows.count() - 1;
    for (int f = 0; f < Question::FieldCount; ++f)
        r.texts.push_back(q.field(f).str());
    const std::string bytes = journal::encodeRecord(r);
    const std::string path = ScratchFile("floor.izmene");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    off_t end = 0;
    for (auto _ : st) {
        if (::pwrite(fd, bytes.data(), bytes.size(), end) != static_cast<ssize_t>(bytes.size()) ||
            ::fdatasync(fd) != 0) {
            st.SkipWithError("the floor's write failed");
            break;
        }
        end += static_cast<off_t>(bytes.size());
    }
    ::close(fd);
}

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred &&
                (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv) {
    bool small = false;
    std::vector<char*> args;
    int benchArgc = 0;
    if (!bench::initialize(argc, argv, 3, small, benchArgc, args))
        return 1;
    QCoreApplication app(benchArgc, args.data());
    const QString base = qEnvironmentVariableIsSet("KV_BENCH_DIR")
                             ? qEnvironmentVariable("KV_BENCH_DIR")
                             : QDir::tempPath();
    QTemporaryDir scratch(base + "/kv-journal-bench-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "journal_bench: cannot make a scratch directory in %s\n",
                     qPrintable(base));
        return 1;
    }
    g_scratch = &scratch;
    static const bench::Input full =
        bench::Generate("full", 1, small ? 400 : MaxQuestionsPerLevel, false);
    g_input = &full;
    std::printf("one level of %d questions; files in %s\n", full.levelCount,
                qPrintable(scratch.path()));

    const auto add = [small](const char* name, auto fn, auto... a) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn, a...);
        b->UseRealTime()->Unit(benchmark::kMillisecond);
        if (small)
            b->Iterations(2);
    };
    add("Command/recorded", BM_Command, true);
    add("Command/unrecorded", BM_Command, false);
    add("Command/record-floor", BM_RecordFloor);
    add("DeleteAll/recorded", BM_DeleteAll, false);
    add("DeleteAll/undo", BM_DeleteAll, true);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const auto recorded = collector.ms.find("Command/recorded");
    const auto unrecorded = collector.ms.find("Command/unrecorded");
    const auto floor = collector.ms.find("Command/record-floor");
    if (recorded == collector.ms.end() || unrecorded == collector.ms.end() ||
        floor == collector.ms.end()) {
        std::printf("\nOne command with its record: not measured\n");
        return 0;
    }
    std::printf("\nOne command with its record: %.3f ms (without it %.3f ms; one append + "
                "fdatasync %.3f ms)\n",
                recorded->second, unrecorded->second, floor->second);
    const auto deleteAll = collector.ms.find("DeleteAll/recorded");
    const auto undo = collector.ms.find("DeleteAll/undo");
    if (deleteAll != collector.ms.end() && undo != collector.ms.end())
        std::printf("Delete all of the full level, recorded: %.3f ms; its undo: %.3f ms\n",
                    deleteAll->second, undo->second);
    std::printf("\nOne command with its record: %.2fx the command without it and the floor "
                "together (target <= 2x)\n",
                recorded->second / (unrecorded->second + floor->second));
    if (deleteAll != collector.ms.end() && undo != collector.ms.end())
        std::printf("Delete all of the full level, recorded: %.1f%% of 100 ms; its undo: %.1f%% "
                    "(target <= 100%%)\n",
                    deleteAll->second, undo->second);
    return 0;
}
