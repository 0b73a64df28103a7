// Benchmarks of the editor on the largest databases its file format allows: opening and saving the
// file, refilling the question list as a keystroke in the filter box or a tick of the sort box
// does, the warnings "Prihvati" looks for in the whole database, and the memory a full database
// takes with every level read, each beside its floor (the least that any program must do for the
// same result); the sort also under the C locale, beside the same under a Serbian one.
//
//   kv_bench [--small] [Google Benchmark flags]
//
// The inputs are generated here, the same on every run: "full" is four levels of 65,535 questions
// with texts of everyday lengths, "worst" is one full level whose every text is 255 bytes, and
// "largest" four such levels, the largest file the format allows (604 MB), for what is of the
// whole file: the open (every level read), the save and the memory.
// --small (or KV_BENCH_SMALL=1) runs everything on tiny databases, only to show that it works.
// The list is driven through the real main window on Qt's offscreen platform, and a refill is
// timed until the view has repainted. The program ends with one line per target:
//   <target>: <ratio>x its floor (target <= <limit>x)
// It reports, it does not judge: the exit status is 0 whatever the ratios are.
#include "core/checks.h"
#include "core/databasefile.h"
#include "core/filter.h"
#include "core/search.h"
#include "core/searchindex.h"
#include "core/similar.h"
#include "format/cp1250.h"
#include "freshmemory.h"
#include "gui/mainwindow.h"
#include "gui/messages.h"
#include "gui/questionlistmodel.h"
#include "gui/questionlistview.h"
#include "gui/resources.h"
#include "gui/style.h"
#include "inputs.h"
#include "spellbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include "benchargs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Generate;
using bench::Input;

// ---------------------------------------------------------------------------------------------
// Where the files live: one scratch directory, so that Save and its floor write to the same file
// system.

QTemporaryDir* g_scratch = nullptr;

std::string ScratchFile(const std::string& name) {
    return (g_scratch->path() + "/" + QString::fromStdString(name)).toStdString();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

// A message box in a benchmark means that something went wrong (a damaged file, a failed save):
// say so and stop, rather than time the wrong thing.
void RefuseMessageBoxes() {
    messages::setBoxHandler(
        [](messages::BoxKind, const QString& text, const QString& caption) -> messages::Answer {
            std::fprintf(stderr, "kv_bench: unexpected message box \"%s\": %s\n",
                         qPrintable(caption), qPrintable(text));
            std::exit(2);
        });
}

// Runs what the event loop has pending: the view's delayed layout and the repaint it asks for.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// Open and Save.

int TotalQuestions(Database& b) {
    int n = 0;
    for (int level = 1; level <= LevelCount; ++level)
        n += b.list(level).count();
    return n;
}

// The open of a database: with every level read, the same work as the floor's read of the whole
// file; or as a window opens it, reading the level it shows first and the others when shown.
void BM_Open(benchmark::State& st, const Input* db, bool everyLevel) {
    const std::string path = ScratchFile("open-" + db->name + ".dat");
    for (auto _ : st) {
        auto baza = std::make_unique<Database>();
        auto file = std::make_unique<DatabaseFile>(*baza);
        file->open(path,
                   everyLevel ? DatabaseFile::Reading::AtOnce : DatabaseFile::Reading::WhenNeeded);
        st.PauseTiming();
        if (TotalQuestions(*baza) != db->questions) {
            st.SkipWithError("Open did not load every question");
            break;
        }
        file.reset();
        baza.reset();
        st.ResumeTiming();
    }
}

// The floor: the same bytes into fresh memory with one read.
void BM_OpenFloor(benchmark::State& st, const Input* db) {
    const std::string path = ScratchFile("open-" + db->name + ".dat");
    for (auto _ : st) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat s;
        fstat(fd, &s);
        auto buffer = std::make_unique<FreshMemory>(static_cast<size_t>(s.st_size));
        const ssize_t n = read(fd, buffer->get(), static_cast<size_t>(s.st_size));
        close(fd);
        benchmark::DoNotOptimize(buffer->get());
        benchmark::ClobberMemory();
        st.PauseTiming();
        if (n != static_cast<ssize_t>(db->image.size())) {
            st.SkipWithError("the floor's read was short");
            break;
        }
        buffer.reset();
        st.ResumeTiming();
    }
}

// A save after the user changed the first question of level I, so that every byte after it moves:
// the usual save, and no cheaper than saving an unchanged database.
void BM_Save(benchmark::State& st, const Input* db) {
    const std::string path = ScratchFile("save-" + db->name + ".dat");
    Database baza;
    DatabaseFile bazaFile(baza);
    bazaFile.open(path);
    Question& first = *baza.list(1).at(0);
    const std::string original = first.Pitanje;
    const std::string changed = original.substr(0, original.size() - 1);
    bool change = true;
    for (auto _ : st) {
        st.PauseTiming();
        first.Pitanje = change ? changed : original;
        change = !change;
        baza.markAsModified();
        st.ResumeTiming();

        if (!bazaFile.save().saved()) {
            st.SkipWithError("Save failed");
            break;
        }
    }
}

// The floor: the same bytes written over the file with one write, then synced, since Save must
// leave the database on the disk and not only in the page cache.
void BM_SaveFloor(benchmark::State& st, const Input* db) {
    const std::string path = ScratchFile("save-" + db->name + "-floor.dat");
    WriteWhole(path, db->image);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    for (auto _ : st) {
        const ssize_t n = pwrite(fd, db->image.data(), db->image.size(), 0);
        if (n != static_cast<ssize_t>(db->image.size()) || fsync(fd) != 0) {
            st.SkipWithError("the floor's write failed");
            break;
        }
    }
    close(fd);
}

// Not a target's floor, a figure beside it: what a save must do at least when, like this one, it
// rewrites the file in place and can put the old bytes back after a failure: read them (one read
// into fresh memory), then write the new bytes with one write, and sync.
void BM_SaveWithRollbackFloor(benchmark::State& st, const Input* db) {
    const std::string path = ScratchFile("save-" + db->name + "-floor.dat");
    WriteWhole(path, db->image);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    for (auto _ : st) {
        FreshMemory old(db->image.size());
        const ssize_t r = pread(fd, old.get(), db->image.size(), 0);
        const ssize_t n = pwrite(fd, db->image.data(), db->image.size(), 0);
        if (r != static_cast<ssize_t>(db->image.size()) ||
            n != static_cast<ssize_t>(db->image.size()) || fsync(fd) != 0) {
            st.SkipWithError("the floor's read or write failed");
            break;
        }
        benchmark::DoNotOptimize(old.get());
    }
    close(fd);
}

// The floor of a save that leaves the old file or the new one whatever happens: the same bytes
// written into a new file beside the old one with one write, synced, and renamed over it. Unlike
// the write in place above, the new file's pages are new to the kernel too, which on a large file
// is most of the cost.
void BM_SaveNewFileFloor(benchmark::State& st, const Input* db) {
    const std::string path = ScratchFile("save-" + db->name + "-floor-new.dat");
    WriteWhole(path, db->image);
    const std::string pending = path + ".new";
    for (auto _ : st) {
        const int fd = open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t n = fd < 0 ? -1 : write(fd, db->image.data(), db->image.size());
        if (n != static_cast<ssize_t>(db->image.size()) || fsync(fd) != 0 || close(fd) != 0 ||
            rename(pending.c_str(), path.c_str()) != 0) {
            st.SkipWithError("the floor's write failed");
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The question list, driven through the real main window.

// Counts the paints of the list's viewport, to make sure that a timed refill includes one.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The window and the controls a benchmark works, found by their object names.
struct Window {
    std::unique_ptr<QTemporaryDir> dir;
    MainWindow* window = nullptr;
    QComboBox* cmbVrsta = nullptr;
    QLineEdit* txtFilter = nullptr;
    QCheckBox* chkSort = nullptr;
    QuestionListView* lstList = nullptr;
    PaintCounter paints;

    Database& database() { return window->database(); }
};

std::map<std::string, std::unique_ptr<Window>> g_windows;

// One window per database, started once, the way the program starts: it opens the file beside it
// and shows level I.
Window& WindowFor(const Input& db) {
    auto& slot = g_windows[db.name];
    if (!slot) {
        slot = std::make_unique<Window>();
        slot->dir = std::make_unique<QTemporaryDir>(g_scratch->path() + "/window-XXXXXX");
        WriteWhole((slot->dir->path() + "/pitanja_user.dat").toStdString(), db.image);
        MainWindow* w = new MainWindow(slot->dir->path());
        w->openAtStart();
        slot->window = w;
        slot->cmbVrsta = w->findChild<QComboBox*>(QStringLiteral("cmbVrsta"));
        slot->txtFilter = w->findChild<QLineEdit*>(QStringLiteral("txtFilter"));
        slot->chkSort = w->findChild<QCheckBox*>(QStringLiteral("chkSort"));
        slot->lstList = w->findChild<QuestionListView*>(QStringLiteral("lstList"));
        if (!slot->cmbVrsta || !slot->txtFilter || !slot->chkSort || !slot->lstList)
            throw std::runtime_error("the main window lacks a control the benchmarks work");
        slot->lstList->viewport()->installEventFilter(&slot->paints);
        w->show();
        Settle();
        if (db.level != 1) {
            slot->cmbVrsta->setCurrentIndex(db.level - 1);
            emit slot->cmbVrsta->activated(db.level - 1);
            Settle();
        }
    }
    return *slot;
}

// The view's response to a refill, short of painting: the layouts the status bar asks for (the
// list lays its rows out, scroll range and headers, as part of the refill). The paint that
// follows is timed on its own (BM_Repaint): it draws the rows on screen, a screenful whatever the
// size of the level, and costs the same as any other repaint.
void Respond(Window*) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The timed steps, kept out of line so that a profiler can be pointed at them
// (valgrind --tool=callgrind --toggle-collect='*Timed*').
[[gnu::noinline]] void TimedKeystroke(Window* w, const QString& filter) {
    w->txtFilter->setText(filter);
    Respond(w);
}

[[gnu::noinline]] void TimedSortTick(Window* w) {
    w->chkSort->setChecked(true);
    Respond(w);
}

[[gnu::noinline]] void TimedRepaint() {
    Settle();
}

// A filter that no question matches: the cheap state a timed keystroke starts from.
const QString kNoMatch = QStringLiteral("#");

std::vector<Question*> FloorFilter(const QuestionList& list, std::string_view filter) {
    std::vector<Question*> rows;
    const int count = list.count();
    rows.reserve(static_cast<size_t>(count));
    if (filter.empty()) { // every question begins with the empty text
        for (int i = 0; i < count; ++i)
            rows.push_back(list.at(i));
        return rows;
    }
    for (int i = 0; i < count; ++i) {
        Question* const p = list.at(i);
        if (passesFilter(p->Pitanje, filter))
            rows.push_back(p);
    }
    return rows;
}

void BM_Keystroke(benchmark::State& st, const Input* db, const char* filter) {
    Window& win = WindowFor(*db);
    Window* w = &win;
    w->chkSort->setChecked(false);
    const size_t expected =
        FloorFilter(w->database().list(db->level), *toCp1250(QString(filter))).size();
    for (auto _ : st) {
        st.PauseTiming();
        w->txtFilter->setText(kNoMatch);
        Settle();
        const int paints = win.paints.paints;
        st.ResumeTiming();

        TimedKeystroke(w, QString::fromLatin1(filter));

        st.PauseTiming();
        Settle();
        if (win.paints.paints == paints) {
            st.SkipWithError("the list was not repainted");
            break;
        }
        if (static_cast<size_t>(w->lstList->questions()->count()) != expected) {
            st.SkipWithError("the list does not show the rows the floor found");
            break;
        }
        st.ResumeTiming();
    }
    st.counters["rows"] = static_cast<double>(expected);
}

// The repaint after a keystroke that shows the whole level: not part of the refill's figures
// (see Respond), reported beside them.
void BM_Repaint(benchmark::State& st, const Input* db) {
    Window& win = WindowFor(*db);
    Window* w = &win;
    w->chkSort->setChecked(false);
    for (auto _ : st) {
        st.PauseTiming();
        w->txtFilter->setText(kNoMatch);
        Settle();
        w->txtFilter->setText(QString());
        Respond(w);
        const int paints = win.paints.paints;
        st.ResumeTiming();

        TimedRepaint();

        st.PauseTiming();
        if (win.paints.paints == paints) {
            st.SkipWithError("the list was not repainted");
            break;
        }
        st.ResumeTiming();
    }
}

// The floor of a keystroke: one pass over the level that applies the same prefix test and
// collects the references. Between passes the window goes through what it goes through between
// timed keystrokes (the rows found shown and painted, then the filter that matches nothing), so
// that the pass finds the caches as the real refill finds them.
void BM_KeystrokeFloor(benchmark::State& st, const Input* db, const char* filter) {
    Window& win = WindowFor(*db);
    Window* w = &win;
    w->chkSort->setChecked(false);
    const QuestionList& list = w->database().list(db->level);
    const std::string bytes = *toCp1250(QString(filter));
    size_t rows = 0;
    for (auto _ : st) {
        st.PauseTiming();
        w->txtFilter->setText(QString::fromLatin1(filter));
        Settle();
        w->txtFilter->setText(kNoMatch);
        Settle();
        st.ResumeTiming();

        std::vector<Question*> found = FloorFilter(list, bytes);
        benchmark::DoNotOptimize(found.data());
        rows = found.size();
    }
    st.counters["rows"] = static_cast<double>(rows);
}

// The sorted refill under the run's collation locale (a Serbian one unless told otherwise), or
// under the one given: the sort must be as quick in a locale the collator has no rules for.
void BM_Sorted(benchmark::State& st, const Input* db, const char* locale) {
    const QLocale before;
    if (locale)
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    Window& win = WindowFor(*db);
    Window* w = &win;
    w->txtFilter->setText(QString());
    for (auto _ : st) {
        st.PauseTiming();
        w->chkSort->setChecked(false);
        Settle();
        const int paints = win.paints.paints;
        st.ResumeTiming();

        TimedSortTick(w);

        st.PauseTiming();
        Settle();
        if (win.paints.paints == paints) {
            st.SkipWithError("the list was not repainted");
            break;
        }
        if (w->lstList->questions()->count() != db->levelCount) {
            st.SkipWithError("the sorted list does not show the whole level");
            break;
        }
        st.ResumeTiming();
    }
    w->chkSort->setChecked(false);
    Settle();
    QLocale::setDefault(before);
}

// The floor of a sorted refill: the level's references sorted by their captions' bytes, with the
// window doing between sorts what it does between timed ticks.
void BM_SortedFloor(benchmark::State& st, const Input* db) {
    Window& win = WindowFor(*db);
    Window* w = &win;
    w->txtFilter->setText(QString());
    const QuestionList& list = w->database().list(db->level);
    for (auto _ : st) {
        st.PauseTiming();
        w->chkSort->setChecked(true);
        w->chkSort->setChecked(false);
        Settle();
        st.ResumeTiming();

        std::vector<Question*> rows = FloorFilter(list, {});
        std::sort(rows.begin(), rows.end(), [](Question* a, Question* b) {
            return std::string_view(a->Pitanje) < std::string_view(b->Pitanje);
        });
        benchmark::DoNotOptimize(rows.data());
    }
}

// ---------------------------------------------------------------------------------------------
// "Prihvati" in the question dialog: what the question typed is warned of, against the whole
// database. The question typed is the last one of the last level with its last letter changed, so
// that it stands nowhere and the whole database is looked through, its texts compared to the
// end with a question that begins and runs as they do.

Question TypedQuestion(Database& b) {
    Question q = *b.list(LevelCount).at(b.list(LevelCount).count() - 1);
    std::string text = q.Pitanje;
    text.back() = text.back() == '!' ? '.' : '!';
    q.Pitanje = text;
    return q;
}

// The window's database with every level read, as it is once the window has been idle.
Database& WholeDatabase(const Input& db) {
    Database& b = WindowFor(db).database();
    for (int level = 1; level <= LevelCount; ++level)
        b.list(level);
    return b;
}

void BM_EntryWarnings(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    const Question typed = TypedQuestion(b);
    for (auto _ : st) {
        std::vector<Finding> found = entryWarnings(typed, b, nullptr);
        benchmark::DoNotOptimize(found.data());
        if (!found.empty()) {
            st.SkipWithError("the question typed is warned of");
            break;
        }
    }
}

// The floor: one pass over every question's first text, compared byte for byte with the question
// typed: the least any look through the questions does.
void BM_EntryWarningsFloor(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    const Question typed = TypedQuestion(b);
    const std::string_view text = typed.Pitanje;
    for (auto _ : st) {
        int same = 0;
        for (int level = 1; level <= LevelCount; ++level) {
            const QuestionList& list = b.list(level);
            for (int i = 0; i < list.count(); ++i)
                same += list.at(i)->Pitanje.view() == text;
        }
        benchmark::DoNotOptimize(same);
    }
}

// The fourth warning alone: the question typed looked up among the words of every question, made
// once beforehand (as the window makes them at the first "Prihvati" and keeps them in step).
void BM_SimilarWarning(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    const Question typed = TypedQuestion(b);
    SimilarQuestions similar(b);
    similar.similarTo(typed.Pitanje.view(), nullptr);
    for (auto _ : st) {
        const auto found = similar.similarTo(typed.Pitanje.view(), nullptr);
        benchmark::DoNotOptimize(found);
    }
}

// Making the words of every question, once, at the first "Prihvati".
void BM_SimilarWords(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    const Question typed = TypedQuestion(b);
    for (auto _ : st) {
        SimilarQuestions similar(b);
        const auto found = similar.similarTo(typed.Pitanje.view(), nullptr);
        benchmark::DoNotOptimize(found);
    }
}

// ---------------------------------------------------------------------------------------------
// The find panel: every match of a three-letter text typed without marks ("sta", which finds
// "Šta" and "stanovnika" alike), in all nine texts of every question of the whole database, all
// of them listed and counted.

void BM_Find(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    int count = 0;
    for (auto _ : st) {
        const SearchResult r = findQuestions(b, "sta", SearchScope{});
        count = r.count;
        benchmark::DoNotOptimize(r.matches.data());
    }
    st.counters["matches"] = count;
}

// The floor: the same pass with the bytes compared as they stand, no folding (std::string_view's
// own find, which finds only "sta" itself).
void BM_FindFloor(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    for (auto _ : st) {
        int count = 0;
        for (int level = 1; level <= LevelCount; ++level) {
            const QuestionList& list = b.list(level);
            for (int i = 0; i < list.count(); ++i)
                for (int f = 0; f < Question::FieldCount; ++f)
                    if (list.at(i)->field(f).view().find("sta") != std::string_view::npos) {
                        ++count;
                        break;
                    }
        }
        benchmark::DoNotOptimize(count);
    }
}

// The same find through the folded texts of every level made once beforehand (as the window makes
// them at its first find and makes a level again after it changes).
void BM_FindIndexed(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    SearchIndex index(b);
    index.find("sta", SearchScope{});
    int count = 0;
    for (auto _ : st) {
        const SearchResult r = index.find("sta", SearchScope{});
        count = r.count;
        benchmark::DoNotOptimize(r.matches.data());
    }
    st.counters["matches"] = count;
    st.counters["index_MiB"] = double(index.bytes()) / (1024.0 * 1024.0);
}

// The find after a command has changed one level: that level's folded texts made again first (told
// of a change as a command tells it, without changing the database the other figures share).
void BM_FindAfterChange(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    SearchIndex index(b);
    index.find("sta", SearchScope{});
    for (auto _ : st) {
        index.questionChanged(1, 0);
        const SearchResult r = index.find("sta", SearchScope{});
        benchmark::DoNotOptimize(r.matches.data());
    }
}

// Making those folded texts, once, at the first find (which then costs Find/full/indexed more).
void BM_FindIndexBuild(benchmark::State& st, const Input* db) {
    Database& b = WholeDatabase(*db);
    for (auto _ : st) {
        SearchIndex index(b);
        index.prepare(SearchScope{});
        benchmark::DoNotOptimize(index.bytes());
    }
}

// ---------------------------------------------------------------------------------------------
// Peak memory: the program's own start-up in a fresh process, once on an empty database and once
// on the full one.

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// The child: start the main window (which makes its two dialogs) as main() does, on the database in
// dir, and report the peak resident size; with everyLevel, once the user has shown every level.
int RssProbe(int argc, char** argv, const QString& dir, bool everyLevel) {
    QApplication app(argc, argv);
    resources::init();
    style::registerTahoma();
    RefuseMessageBoxes();
    auto* window = new MainWindow(dir); // with its two dialogs
    window->openAtStart();
    window->show();
    Settle();
    if (everyLevel) {
        // As the user showing each level in turn would: the database hands each over when asked.
        for (int level = 1; level <= LevelCount; ++level)
            window->database().list(level);
        Settle();
    }
    const auto* list = window->findChild<QuestionListView*>(QStringLiteral("lstList"));
    std::printf("peak_kb %ld rows %d\n", StatusKb("VmHWM"), list ? list->questions()->count() : -1);
    std::fflush(stdout);
    delete window;
    return 0;
}

struct Peak {
    long kb = -1;
    int rows = -1;
};

Peak ProbePeak(const QString& dir, bool everyLevel = false) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(everyLevel ? "--rss-probe-every-level" : "--rss-probe"), dir});
    Peak out;
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return out;
    const QByteArray text = p.readAllStandardOutput();
    std::sscanf(text.constData(), "peak_kb %ld rows %d", &out.kb, &out.rows);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The report.

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms; // by the name the benchmark was registered under

private:
    std::set<std::string> m_medians;

public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            // The median of the repetitions when there are several, else the one run.
            if (r.run_type == Run::RT_Iteration && !m_medians.count(r.run_name.function_name))
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
                m_medians.insert(r.run_name.function_name);
            }
        }
    }
};

struct Target {
    std::string label;
    std::string measured;
    std::string floor;
    int limit;
};

std::string Quoted(const char* filter) {
    return *filter ? std::string("\"") + filter + "\"" : std::string("empty");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // Collation under the users' own language unless told otherwise.
    const QByteArray localeName = qEnvironmentVariableIsSet("KV_BENCH_LOCALE")
                                      ? qgetenv("KV_BENCH_LOCALE")
                                      : QByteArray("sr_Latn_RS");
    QLocale::setDefault(QLocale(QString::fromLatin1(localeName)));

    if (argc == 3 && std::strcmp(argv[1], "--rss-probe") == 0)
        return RssProbe(argc, argv, QString::fromLocal8Bit(argv[2]), false);
    if (argc == 3 && std::strcmp(argv[1], "--rss-probe-every-level") == 0)
        return RssProbe(argc, argv, QString::fromLocal8Bit(argv[2]), true);

    bool small = false;
    std::vector<char*> args;
    int benchArgc = 0;
    if (!bench::initialize(argc, argv, 3, small, benchArgc, args))
        return 1;

    QApplication app(benchArgc, args.data());
    resources::init();
    style::registerTahoma();
    RefuseMessageBoxes();

    const QString scratchBase = qEnvironmentVariableIsSet("KV_BENCH_DIR")
                                    ? qEnvironmentVariable("KV_BENCH_DIR")
                                    : QDir::tempPath();
    QTemporaryDir scratch(scratchBase + "/kv-bench-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "kv_bench: cannot make a scratch directory in %s\n",
                     qPrintable(scratchBase));
        return 1;
    }
    g_scratch = &scratch;

    const int perLevel = small ? 400 : MaxQuestionsPerLevel;
    static const Input full = Generate("full", LevelCount, perLevel, false);
    static const Input worst = Generate("worst", 1, small ? 200 : MaxQuestionsPerLevel, true);
    // The largest file the format allows: four full levels of 255-byte texts. The windows' own
    // benchmarks work on one level, which "worst" is; the open, the save and the memory are of
    // the whole file, so they take this too.
    static const Input largest =
        Generate("largest", LevelCount, small ? 200 : MaxQuestionsPerLevel, true);
    for (const Input* db : {&full, &worst, &largest}) {
        std::printf("%-5s database: %d questions, %.1f MB; question %.0f bytes, answer %.0f bytes "
                    "on average\n",
                    db->name.c_str(), db->questions, double(db->image.size()) / 1e6,
                    db->questionBytes, db->answerBytes);
        WriteWhole(ScratchFile("open-" + db->name + ".dat"), db->image);
        WriteWhole(ScratchFile("save-" + db->name + ".dat"), db->image);
    }
    std::printf("files in %s; collation locale %s\n", qPrintable(scratch.path()),
                qPrintable(QLocale().bcp47Name()));
    if (small)
        std::printf("tiny inputs (--small): the program is checked, the ratios mean nothing\n");
    std::fflush(stdout);

    static const char* const kFilters[] = {"", "k", "kol"};
    std::vector<Target> targets;
    // Beside the same sort under the run's locale (limits in tenths).
    std::vector<Target> sortedUnderC;
    // Each timed refill comes with untimed work around it (the repaint, the state it starts
    // from), which would make the usual way of choosing a number of iterations run for minutes;
    // these take a fixed number.
    auto add = [small](const std::string& name, int iterations, auto fn, auto... a) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), fn, a...);
        b->UseRealTime()->Unit(benchmark::kMillisecond);
        if (small)
            b->Iterations(2);
        else if (iterations > 0)
            b->Iterations(iterations);
    };
    constexpr int kChosen = 0; // as Google Benchmark chooses
    for (const Input* db : {&full, &worst, &largest}) {
        const std::string d = db->name;
        add("Open/" + d, kChosen, BM_Open, db, true);
        add("Open/" + d + "/floor", kChosen, BM_OpenFloor, db);
        targets.push_back(
            {"Open of every level, " + d + " database", "Open/" + d, "Open/" + d + "/floor", 3});
    }
    // What a window waits for before it shows the first level: reported, beside the same floor.
    add("Open/full/shown-level", kChosen, BM_Open, &full, false);
    for (const Input* db : {&full, &worst, &largest}) {
        const std::string d = db->name;
        add("Save/" + d, kChosen, BM_Save, db);
        add("Save/" + d + "/floor", kChosen, BM_SaveFloor, db);
        add("Save/" + d + "/floor-with-rollback-read", kChosen, BM_SaveWithRollbackFloor, db);
        add("Save/" + d + "/floor-new-file", kChosen, BM_SaveNewFileFloor, db);
        // A save must leave the old file whole until the new one is: its floor writes a new file.
        // The write over the old file in place is cheaper (its pages are in the kernel already)
        // but is not the same work; it is reported beside.
        targets.push_back(
            {"Save, " + d + " database", "Save/" + d, "Save/" + d + "/floor-new-file", 3});
        targets.push_back({"Save, " + d + " database, beside one write in place and a sync",
                           "Save/" + d, "Save/" + d + "/floor", 0});
    }
    for (const Input* db : {&full, &worst}) {
        const std::string d = db->name;
        for (const char* f : kFilters) {
            const std::string n = "FillList/" + d + "/filter:" + (*f ? f : "(empty)");
            add(n, 30, BM_Keystroke, db, f);
            add(n + "/floor", 30, BM_KeystrokeFloor, db, f);
            targets.push_back(
                {"Keystroke refill, " + d + " level, filter " + Quoted(f), n, n + "/floor", 5});
        }
        add("FillList/" + d + "/repaint", 30, BM_Repaint, db);
        const std::string n = "FillList/" + d + "/sorted";
        add(n, 10, BM_Sorted, db, static_cast<const char*>(nullptr));
        add(n + "/C", 10, BM_Sorted, db, "C");
        add(n + "/floor", 10, BM_SortedFloor, db);
        targets.push_back({"Sorted refill, " + d + " level", n, n + "/floor", 10});
        sortedUnderC.push_back(
            {"Sorted refill under the C locale, " + d + " level", n + "/C", n, 12});
    }

    add("EntryWarnings/full", kChosen, BM_EntryWarnings, &full);
    add("EntryWarnings/full/floor", kChosen, BM_EntryWarningsFloor, &full);
    bench::RegisterSpellingKeystroke(small);
    add("SimilarWarning/full", kChosen, BM_SimilarWarning, &full);
    add("SimilarWords/full", 3, BM_SimilarWords, &full);
    add("Find/full", kChosen, BM_Find, &full);
    add("Find/full/floor", kChosen, BM_FindFloor, &full);
    add("Find/full/indexed", kChosen, BM_FindIndexed, &full);
    add("Find/full/index-build", kChosen, BM_FindIndexBuild, &full);
    add("Find/full/indexed-after-change", kChosen, BM_FindAfterChange, &full);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    for (auto& [name, win] : g_windows)
        delete win->window; // frees the database unsaved
    g_windows.clear();

    // Peak memory, each start in a process of its own.
    QTemporaryDir emptyDir(scratch.path() + "/rss-empty-XXXXXX");
    QTemporaryDir fullDir(scratch.path() + "/rss-full-XXXXXX");
    QTemporaryDir largestDir(scratch.path() + "/rss-largest-XXXXXX");
    WriteWhole((fullDir.path() + "/pitanja_user.dat").toStdString(), full.image);
    WriteWhole((largestDir.path() + "/pitanja_user.dat").toStdString(), largest.image);
    const Peak baseline = ProbePeak(emptyDir.path());
    const Peak loaded = ProbePeak(fullDir.path());
    const Peak loadedAll = ProbePeak(fullDir.path(), true);
    const Peak largestAll = ProbePeak(largestDir.path(), true);
    const double fileMb = double(full.image.size()) / (1024.0 * 1024.0);
    if (baseline.kb > 0 && loaded.kb > 0)
        std::printf("\nPeak RSS: empty window %.1f MiB, full database %.1f MiB (%d rows shown), "
                    "file %.1f MiB\n",
                    baseline.kb / 1024.0, loaded.kb / 1024.0, loaded.rows, fileMb);
    if (baseline.kb > 0 && loadedAll.kb > 0 && largestAll.kb > 0)
        std::printf("Peak RSS with every level shown: full database %.1f MiB; largest %.1f MiB, "
                    "file %.1f MiB\n",
                    loadedAll.kb / 1024.0, largestAll.kb / 1024.0,
                    double(largest.image.size()) / (1024.0 * 1024.0));

    // Save beside the least that a save which can put the old bytes back must do.
    for (const Input* db : {&full, &worst, &largest}) {
        const auto save = collector.ms.find("Save/" + db->name);
        const auto floor = collector.ms.find("Save/" + db->name + "/floor-with-rollback-read");
        if (save != collector.ms.end() && floor != collector.ms.end() && floor->second > 0)
            std::printf("Save, %s database, beside reading the old bytes + one write + sync: "
                        "%.2fx\n",
                        db->name.c_str(), save->second / floor->second);
    }
    // What a keystroke that shows a whole level costs with its repaint, beside its floor.
    for (const Input* db : {&full, &worst}) {
        const auto refill = collector.ms.find("FillList/" + db->name + "/filter:(empty)");
        const auto paint = collector.ms.find("FillList/" + db->name + "/repaint");
        const auto floor = collector.ms.find("FillList/" + db->name + "/filter:(empty)/floor");
        if (refill != collector.ms.end() && paint != collector.ms.end() &&
            floor != collector.ms.end() && floor->second > 0)
            std::printf("Repaint after a refill, %s level: %.2f ms; with it the refill (empty "
                        "filter) takes %.2f ms, %.1fx its floor\n",
                        db->name.c_str(), paint->second, refill->second + paint->second,
                        (refill->second + paint->second) / floor->second);
    }

    // The warnings of "Prihvati" must come within a frame.
    {
        const auto check = collector.ms.find("EntryWarnings/full");
        const auto floor = collector.ms.find("EntryWarnings/full/floor");
        if (check != collector.ms.end() && floor != collector.ms.end() && floor->second > 0)
            std::printf("Warnings at \"Prihvati\", full database: %.2f ms (a frame: 16 ms), "
                        "%.2fx its floor\n",
                        check->second, check->second / floor->second);
    }

    bench::ReportSpellingKeystroke(collector.ms);
    // The similar question's warning must come within a tenth of a frame.
    {
        const auto similar = collector.ms.find("SimilarWarning/full");
        const auto floor = collector.ms.find("EntryWarnings/full/floor");
        const auto words = collector.ms.find("SimilarWords/full");
        if (similar != collector.ms.end() && floor != collector.ms.end() &&
            words != collector.ms.end() && floor->second > 0)
            std::printf("Similar question's warning, full database: %.3f ms (a tenth of a frame: "
                        "1.67 ms), %.2fx a bare pass over the questions; the words made once at "
                        "the first \"Prihvati\": %.0f ms\n",
                        similar->second, similar->second / floor->second, words->second);
    }
    // The find's matches, as typed, must come within a frame.
    {
        const auto find = collector.ms.find("Find/full");
        const auto floor = collector.ms.find("Find/full/floor");
        if (find != collector.ms.end() && floor != collector.ms.end() && floor->second > 0)
            std::printf("Find of a three-letter text, full database, all nine texts: %.2f ms (a "
                        "frame: 16.7 ms), %.2fx its floor\n",
                        find->second, find->second / floor->second);
        const auto indexed = collector.ms.find("Find/full/indexed");
        const auto made = collector.ms.find("Find/full/index-build");
        if (indexed != collector.ms.end() && made != collector.ms.end() &&
            floor != collector.ms.end() && floor->second > 0)
            std::printf("The same through every level's folded texts made once: %.2f ms, %.2fx the "
                        "floor; making them, at the first find: %.2f ms\n",
                        indexed->second, indexed->second / floor->second, made->second);
    }

    std::printf("\n");
    for (const Target& t : targets) {
        const auto m = collector.ms.find(t.measured);
        const auto f = collector.ms.find(t.floor);
        const std::string target =
            t.limit > 0 ? "target <= " + std::to_string(t.limit) + "x" : std::string("reported");
        if (m == collector.ms.end() || f == collector.ms.end() || f->second <= 0) {
            std::printf("%s: not measured (%s)\n", t.label.c_str(), target.c_str());
            continue;
        }
        std::printf("%s: %.2fx its floor (%s)\n", t.label.c_str(), m->second / f->second,
                    target.c_str());
    }
    for (const Target& t : sortedUnderC) {
        const auto m = collector.ms.find(t.measured);
        const auto f = collector.ms.find(t.floor);
        if (m == collector.ms.end() || f == collector.ms.end() || f->second <= 0)
            std::printf("%s: not measured (target <= %.1fx)\n", t.label.c_str(), t.limit / 10.0);
        else
            std::printf("%s: %.2fx the same under %s (target <= %.1fx)\n", t.label.c_str(),
                        m->second / f->second, localeName.constData(), t.limit / 10.0);
    }
    {
        const auto shown = collector.ms.find("Open/full/shown-level");
        const auto floor = collector.ms.find("Open/full/floor");
        if (shown != collector.ms.end() && floor != collector.ms.end() && floor->second > 0)
            std::printf("Open, full database, level I read as a window shows it first: %.2fx the "
                        "floor of reading the whole file (reported)\n",
                        shown->second / floor->second);
    }
    // Memory beyond the empty window's, beside the file: with the level a start shows (reported),
    // and with every level read, which is what a user who looks at all four levels comes to.
    const auto memory = [&](const char* label, const Peak& peak, const Input& db, bool target) {
        if (baseline.kb <= 0 || peak.kb <= 0)
            std::printf("%s: not measured%s\n", label, target ? " (target <= 4x)" : "");
        else
            std::printf("%s: %.2fx the file%s\n", label,
                        (double(peak.kb - baseline.kb) * 1024.0) / double(db.image.size()),
                        target ? " (target <= 4x)" : " (reported)");
    };
    memory("Peak memory after opening the full database, level I shown", loaded, full, false);
    memory("Peak memory with every level of the full database read", loadedAll, full, true);
    memory("Peak memory with every level of the largest database read", largestAll, largest, true);
    return 0;
}
