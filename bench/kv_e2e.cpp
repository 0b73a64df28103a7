// What the user waits for, end to end: the real main window in a real X server (Xvfb) with a
// window manager (openbox), maximised on a 1280 x 1024 screen, driven by key events that come
// through the X server as a keyboard's would. Each figure is the time from the moment the key
// event is sent to the X server to the end of the last frame the window paints after it, flushed
// and taken in by the X server; beside it the same action on a database of 60 questions a level,
// and the action's floor.
//
//   kv_e2e [--small] [--rounds N] [--repeats N] [--only ACTION] [--full-only | --sixty-only]
//
// Actions: a filter keystroke both ways ("k" on an empty filter, BackSpace back to it), a level
// change (Down and Up in the level selector), ticking the sort box (Space), reopening (Ctrl+O),
// each on a database of four levels of 65,535 questions (the format's limit) and on one of four
// levels of 60 that are the first 60 questions of each full level (level I begins with 60
// questions that pass "k"), so that both paint the same rows and only the level's size differs;
// and start-up, a fresh process on the full database, on the 60-question one and on
// an empty one. The program ends with one line per target:
//   <target>: <ratio>x <what it is compared with> (target <= <limit>x)
// It reports, it does not judge: the exit status is 0 whatever the ratios are.
//
// The program starts its own Xvfb and openbox and stops them at the end.
#include "benchargs.h"
#include "core/databasefile.h"
#include "core/filter.h"
#include "format/questionfile.h"
#include "freshmemory.h"
#include "gui/mainwindow.h"
#include "gui/messages.h"
#include "gui/resources.h"
#include "gui/style.h"
#include "inputs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Generate;
using bench::Input;

// ---------------------------------------------------------------------------------------------
// Clocks. CLOCK_MONOTONIC is the same clock in every process, so a start-up can be timed from the
// parent's launch to the child's first frame.

double NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---------------------------------------------------------------------------------------------
// The X server and the window manager, started for the run and stopped at its end.

pid_t g_xvfb = 0;
pid_t g_wm = 0;

void StopServers() {
    for (pid_t* p : {&g_wm, &g_xvfb})
        if (*p > 0) {
            kill(*p, SIGTERM);
            waitpid(*p, nullptr, 0);
            *p = 0;
        }
}

// Starts Xvfb on a display it chooses itself (-displayfd), with one 1280 x 1024 screen.
bool StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    g_xvfb = fork();
    if (g_xvfb == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (g_xvfb < 0 || number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// True once a window manager that follows the usual desktop conventions has announced itself.
bool WindowManagerReady(xcb_connection_t* c, xcb_window_t root) {
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom || atom->atom == XCB_NONE) {
        free(atom);
        return false;
    }
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool ready = p && xcb_get_property_value_length(p) == 4;
    free(p);
    free(atom);
    return ready;
}

bool StartWindowManager() {
    g_wm = fork();
    if (g_wm == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (g_wm < 0)
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        ready = WindowManagerReady(c, root);
        if (!ready)
            usleep(25000);
    }
    xcb_disconnect(c);
    return ready;
}

// ---------------------------------------------------------------------------------------------
// The keyboard: key events sent through the X server with the XTest extension, on a connection of
// their own, so that they reach the window the way a keyboard's do (the server, the toolkit's
// reader thread, its event queue).

namespace key {
constexpr uint32_t Up = 0xff52, Down = 0xff54, BackSpace = 0xff08, ControlL = 0xffe3;
constexpr uint32_t Space = 0x20, K = 'k', O = 'o';
} // namespace key

class Keyboard {
public:
    bool Open() {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return false;
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        m_min = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (!map)
            return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count; ++k)
            for (int s = 0; s < map->keysyms_per_keycode; ++s) {
                const xcb_keysym_t sym = syms[k * map->keysyms_per_keycode + s];
                if (sym && !m_codes.count(sym))
                    m_codes[sym] = static_cast<uint8_t>(m_min + k);
            }
        free(map);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        m_root = screen->root;
        // A key is held down while the action it starts runs, and a slow action must not see the
        // server repeat the key.
        const uint32_t off = XCB_AUTO_REPEAT_MODE_OFF;
        free(xcb_request_check(
            m_c, xcb_change_keyboard_control_checked(m_c, XCB_KB_AUTO_REPEAT_MODE, &off)));
        return true;
    }
    ~Keyboard() {
        if (m_c)
            xcb_disconnect(m_c);
    }

    // Sends a press or a release and returns the moment it left for the server.
    double Send(uint32_t sym, bool press) {
        const auto code = m_codes.find(sym);
        if (code == m_codes.end()) {
            std::fprintf(stderr, "kv_e2e: no key for keysym 0x%x\n", sym);
            std::exit(2);
        }
        xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code->second,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        const double sent = NowMs();
        xcb_flush(m_c);
        return sent;
    }

    // Puts the pointer where it covers no control of a maximised window (on its caption), so
    // that no hover effect paints during the run.
    void ParkPointer(int x, int y) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    int m_min = 0;
    std::map<uint32_t, uint8_t> m_codes;
};

// ---------------------------------------------------------------------------------------------
// Frames. The application object notes the end of every frame the program paints: a paint of a
// top-level window comes from an update request or an exposure, and ends with the window's
// backing store flushed to the X server. One round trip to the server then makes sure that it has
// taken the frame in; that moment is the frame's end.

struct FrameLog {
    int frames = 0;
    double lastEnd = 0;    // monotonic ms
    double lastEndCpu = 0; // the process's CPU time at that moment
    int listPaints = 0;    // paints of the question list's viewport
    QSize lastSize;        // the size of the window of the last frame
};
FrameLog g_log;

class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool result = QApplication::notify(receiver, event);
        if (type != QEvent::UpdateRequest && type != QEvent::Expose)
            return result;
        QSize size;
        if (receiver->isWidgetType()) {
            auto* w = static_cast<QWidget*>(receiver);
            if (!w->isWindow() || type != QEvent::UpdateRequest)
                return result;
            size = w->size();
        } else if (receiver->isWindowType()) {
            size = static_cast<QWindow*>(receiver)->size();
        } else {
            return result;
        }
        if (m_x11 == nullptr)
            if (auto* x = nativeInterface<QNativeInterface::QX11Application>())
                m_x11 = x->connection();
        if (m_x11)
            free(xcb_get_input_focus_reply(m_x11, xcb_get_input_focus(m_x11), nullptr));
        ++g_log.frames;
        g_log.lastEnd = NowMs();
        g_log.lastEndCpu = CpuMs();
        g_log.lastSize = size;
        return result;
    }

private:
    xcb_connection_t* m_x11 = nullptr;
};

class PaintCounter : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++g_log.listPaints;
        return false;
    }
};

constexpr double kQuietMs = 120;     // no frame for this long: the window has settled
constexpr double kTimeoutMs = 20000; // an action that takes longer has failed

// Runs the event loop until `done` holds, a frame (and, with needListPaint, a paint of the list)
// has ended since the counts given, and no frame has followed for kQuietMs.
bool RunUntilSettled(const std::function<bool()>& done, int frames0, int paints0,
                     bool needListPaint) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    const double start = NowMs();
    bool ok = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double now = NowMs();
        const bool painted =
            g_log.frames > frames0 && (!needListPaint || g_log.listPaints > paints0);
        if (done() && painted && now - g_log.lastEnd >= kQuietMs) {
            ok = true;
            loop.quit();
        } else if (now - start > kTimeoutMs) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return ok;
}

// Untimed: lets whatever is pending run and the window settle.
void Settle() {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    const double start = NowMs();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (NowMs() - std::max(start, g_log.lastEnd) >= kQuietMs)
            loop.quit();
    });
    tick.start();
    loop.exec();
}

// ---------------------------------------------------------------------------------------------
// The program, started as main() starts it.

void RefuseMessageBoxes() {
    messages::setBoxHandler(
        [](messages::BoxKind, const QString& text, const QString& caption) -> messages::Answer {
            std::fprintf(stderr, "kv_e2e: unexpected message box \"%s\": %s\n", qPrintable(caption),
                         qPrintable(text));
            std::exit(2);
        });
}

// As main() sets the application up, with the boxes refused instead of shown.
void SetUpApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("kvizomat-editor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kvizomat-editor"));
    resources::init();
    QApplication::setWindowIcon(resources::appIcon());
    style::registerTahoma();
    RefuseMessageBoxes();
}

// The main window (with its two dialogs) shown maximised, as main() shows it.
QMainWindow* StartWindow(const QString& dir) {
    auto* window = new MainWindow(dir);
    window->openAtStart();
    window->showMaximized();
    return window;
}

void CloseWindow(QMainWindow* w) {
    w->close();
    delete w;
}

template <typename T> T* Control(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) {
        std::fprintf(stderr, "kv_e2e: the window has no %s\n", name);
        std::exit(2);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Inputs and floors.

// The questions of each level of a database file, each as its nine length-prefixed texts, in the
// order the file holds them.
using LevelQuestions = std::array<std::vector<std::string_view>, LevelCount>;

LevelQuestions SplitLevels(const std::string& image) {
    LevelQuestions levels;
    size_t at = DatabaseHeaderSize + 4 * LevelCount;
    for (auto& level : levels) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(image.at(i)); };
        const int n = byte(at) | byte(at + 1) << 8;
        at += 2;
        for (int q = 0; q < n; ++q) {
            const size_t begin = at;
            for (int f = 0; f < Question::FieldCount; ++f)
                at += 1 + byte(at);
            level.emplace_back(image.data() + begin, at - begin);
        }
    }
    return levels;
}

Input JoinLevels(const std::string& name, const LevelQuestions& levels) {
    Input db;
    db.name = name;
    db.levelCount = static_cast<int>(levels[0].size());
    std::string blocks;
    std::string table;
    for (const auto& level : levels) {
        const uint32_t position =
            static_cast<uint32_t>(DatabaseHeaderSize + 4 * LevelCount + blocks.size());
        for (int b = 0; b < 4; ++b)
            table += static_cast<char>((position >> (8 * b)) & 0xFF);
        blocks += static_cast<char>(level.size() & 0xFF);
        blocks += static_cast<char>(level.size() >> 8);
        for (std::string_view q : level)
            blocks += q;
        db.questions += static_cast<int>(level.size());
    }
    db.image.assign(DatabaseHeader, DatabaseHeaderSize);
    db.image += table;
    db.image += blocks;
    return db;
}

// The two databases an action is compared on, so that both paint the same rows: the small one is
// the first `head` questions of every level of the full one, and the full level I begins with
// `head` questions that pass the filter "k". The keystroke "k" then shows the same screenful
// of rows on both levels (the full level has many more below it), and so do BackSpace, the
// level change and the reopen: only the size of the level differs.
std::pair<Input, Input> SameRowsOnTop(const Input& generated, int head) {
    LevelQuestions full = SplitLevels(generated.image);
    std::vector<std::string_view>& first = full[0];
    // Stable: the questions that pass "k" come first in the order they had, the rest after them.
    std::stable_partition(first.begin(), first.end(), [](std::string_view q) {
        return passesFilter(q.substr(1, static_cast<unsigned char>(q[0])), "k");
    });
    LevelQuestions small;
    for (int l = 0; l < LevelCount; ++l)
        small[l].assign(full[l].begin(),
                        full[l].begin() + std::min<size_t>(size_t(head), full[l].size()));
    if (int(small[0].size()) != head ||
        !passesFilter(small[0].back().substr(1, static_cast<unsigned char>(small[0].back()[0])),
                      "k")) {
        std::fprintf(stderr, "kv_e2e: fewer than %d questions of level I pass \"k\"\n", head);
        std::exit(2);
    }
    return {JoinLevels(generated.name, full), JoinLevels(std::to_string(head), small)};
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

// A database with its own copy of the file, which the floors read (the window holds its file
// locked).
struct Subject {
    const Input* input;
    QString dir; // holds pitanja_user.dat
    std::string floorFile;
    std::unique_ptr<Database> records;         // the floor's copy of the records
    std::unique_ptr<DatabaseFile> recordsFile; // and their file
};

std::vector<Question*> FloorFilter(const QuestionList& list, std::string_view filter) {
    std::vector<Question*> rows;
    const int count = list.count();
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Question* const p = list.at(i);
        if (filter.empty() || passesFilter(p->Pitanje, filter))
            rows.push_back(p);
    }
    return rows;
}

template <typename F> double TimeMs(F&& f) {
    const double t0 = NowMs();
    f();
    return NowMs() - t0;
}

// ---------------------------------------------------------------------------------------------
// The figures.

struct Figure {
    std::vector<double> wall, cpu;
};
std::map<std::string, Figure> g_figures; // by action and database: "keystroke k/full"
std::map<std::string, std::vector<double>> g_floors;

void Fail(const std::string& what) {
    std::fprintf(stderr, "kv_e2e: %s did not finish with the window repainted\n", what.c_str());
    std::exit(2);
}

// With KV_E2E_PERF_CTL naming the control pipe of `perf record --control fifo:PIPE -D -1`, the
// profiler records only the timed actions.
void Profiler(const char* command) {
    static FILE* control = [] {
        const QByteArray path = qgetenv("KV_E2E_PERF_CTL");
        return path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
    }();
    if (control) {
        std::fputs(command, control);
        std::fflush(control);
    }
}

// One timed action: `fire` sends the input event and returns when it was sent; the figure is the
// time from then to the end of the last frame painted after it.
void Timed(const std::string& name, const std::function<double()>& fire,
           const std::function<bool()>& done, bool needListPaint) {
    const int frames0 = g_log.frames;
    const int paints0 = g_log.listPaints;
    Profiler("enable\n");
    const double cpu0 = CpuMs();
    const double sent = fire();
    const bool settled = RunUntilSettled(done, frames0, paints0, needListPaint);
    Profiler("disable\n");
    if (!settled)
        Fail(name);
    g_figures[name].wall.push_back(g_log.lastEnd - sent);
    g_figures[name].cpu.push_back(g_log.lastEndCpu - cpu0);
}

void Untimed(Keyboard& kb, uint32_t sym, bool press) {
    kb.Send(sym, press);
    Settle();
}

// Activates the window and waits for the keyboard focus to reach it.
void Activate(QMainWindow* w) {
    w->raise();
    w->activateWindow();
    const double start = NowMs();
    while (QApplication::activeWindow() != w && NowMs() - start < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (QApplication::activeWindow() != w)
        Fail("activating the window");
    Settle();
}

void FocusOn(QWidget* c) {
    c->setFocus(Qt::OtherFocusReason);
    Settle();
}

// One round on one database: the window started as the program starts, every action a number of
// times, the window closed.
// Which actions run (all of them unless --only names one, for a profiler).
std::string g_only;
bool Runs(const char* action) {
    return g_only.empty() || g_only == action;
}

void RunRound(Subject& s, Keyboard& kb, int repeats, QSize* windowSize) {
    const std::string d = s.input->name;
    QMainWindow* w = StartWindow(s.dir);
    Settle();
    Activate(w);
    *windowSize = w->size();

    auto* filter = Control<QLineEdit>(w, "txtFilter");
    auto* level = Control<QComboBox>(w, "cmbVrsta");
    auto* sort = Control<QCheckBox>(w, "chkSort");
    auto* list = Control<QAbstractItemView>(w, "lstList");
    PaintCounter counter;
    list->viewport()->installEventFilter(&counter);
    int resets = 0;
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, w, [&resets] { ++resets; });
    const auto rows = [list] { return list->model()->rowCount(); };

    const QuestionList& level1 = s.records->list(1);
    const QuestionList& level2 = s.records->list(2);
    const int all1 = level1.count();
    const int all2 = level2.count();
    const int kRows = static_cast<int>(FloorFilter(level1, "k").size());
    if (rows() != all1 || level->currentIndex() != 0)
        Fail("start-up on " + d);

    // A filter keystroke each way: "k" on the empty filter, then BackSpace.
    FocusOn(filter);
    for (int i = 0; i < repeats && Runs("keystroke"); ++i) {
        Timed(
            "keystroke k/" + d, [&] { return kb.Send(key::K, true); },
            [&] { return filter->text() == QLatin1String("k") && rows() == kRows; }, true);
        Untimed(kb, key::K, false);
        Timed(
            "keystroke BackSpace/" + d, [&] { return kb.Send(key::BackSpace, true); },
            [&] { return filter->text().isEmpty() && rows() == all1; }, true);
        Untimed(kb, key::BackSpace, false);
    }

    // A level change each way, in the level selector.
    FocusOn(level);
    for (int i = 0; i < repeats && Runs("level"); ++i) {
        Timed(
            "level change/" + d, [&] { return kb.Send(key::Down, true); },
            [&] { return level->currentIndex() == 1 && rows() == all2; }, true);
        Untimed(kb, key::Down, false);
        Timed(
            "level change/" + d, [&] { return kb.Send(key::Up, true); },
            [&] { return level->currentIndex() == 0 && rows() == all1; }, true);
        Untimed(kb, key::Up, false);
    }

    // Ticking the sort box: the refill comes with the release of Space, as with a click.
    FocusOn(sort);
    for (int i = 0; i < repeats && Runs("sort"); ++i) {
        Untimed(kb, key::Space, true);
        Timed(
            "sorted refill/" + d, [&] { return kb.Send(key::Space, false); },
            [&] { return sort->isChecked() && rows() == all1; }, true);
        Untimed(kb, key::Space, true);
        Timed(
            "unsorted refill/" + d, [&] { return kb.Send(key::Space, false); },
            [&] { return !sort->isChecked() && rows() == all1; }, true);
    }
    // The same under the C locale, which the collator has no rules for: the sort must be as quick
    // there as under the users' own language.
    {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        for (int i = 0; i < repeats && Runs("sort"); ++i) {
            Untimed(kb, key::Space, true);
            Timed(
                "sorted refill (C)/" + d, [&] { return kb.Send(key::Space, false); },
                [&] { return sort->isChecked() && rows() == all1; }, true);
            Untimed(kb, key::Space, true);
            Untimed(kb, key::Space, false);
        }
        QLocale::setDefault(before);
    }

    // Reopening the database (Ctrl+O) with level I shown.
    FocusOn(filter);
    for (int i = 0; i < repeats && Runs("reopen"); ++i) {
        Untimed(kb, key::ControlL, true);
        const int resets0 = resets;
        Timed(
            "reopen/" + d, [&] { return kb.Send(key::O, true); },
            [&] { return resets > resets0 && rows() == all1 && level->currentIndex() == 0; }, true);
        Untimed(kb, key::O, false);
        Untimed(kb, key::ControlL, false);
    }

    list->viewport()->removeEventFilter(&counter);
    CloseWindow(w);
    Settle();
}

// The floors of the actions on one database, timed in this process between rounds.
void RunFloors(Subject& s) {
    const std::string d = s.input->name;
    const QuestionList& level1 = s.records->list(1);
    const QuestionList& level2 = s.records->list(2);
    g_floors["keystroke k/" + d].push_back(TimeMs([&] {
        auto rows = FloorFilter(level1, "k");
        asm volatile("" : : "r"(rows.data()) : "memory");
    }));
    g_floors["keystroke BackSpace/" + d].push_back(TimeMs([&] {
        auto rows = FloorFilter(level1, {});
        asm volatile("" : : "r"(rows.data()) : "memory");
    }));
    g_floors["level change/" + d].push_back(TimeMs([&] {
        auto rows = FloorFilter(level2, {});
        asm volatile("" : : "r"(rows.data()) : "memory");
    }));
    g_floors["sorted refill/" + d].push_back(TimeMs([&] {
        auto rows = FloorFilter(level1, {});
        std::sort(rows.begin(), rows.end(), [](Question* a, Question* b) {
            return std::string_view(a->Pitanje) < std::string_view(b->Pitanje);
        });
        asm volatile("" : : "r"(rows.data()) : "memory");
    }));
    g_floors["reopen/" + d].push_back(TimeMs([&] {
        const int fd = open(s.floorFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        fstat(fd, &st);
        FreshMemory buffer(static_cast<size_t>(st.st_size));
        const ssize_t n = read(fd, buffer.get(), static_cast<size_t>(st.st_size));
        close(fd);
        asm volatile("" : : "r"(buffer.get()), "r"(n) : "memory");
    }));
}

// ---------------------------------------------------------------------------------------------
// Start-up: a fresh process starts the program on a database, and reports the end of its first
// frame at the maximised size with the question list painted.

int StartupProbe(int argc, char** argv) {
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QSize target(std::atoi(argv[3]), std::atoi(argv[4]));
    TimingApplication app(argc, argv);
    SetUpApplication();
    QMainWindow* w = StartWindow(dir);
    auto* list = Control<QAbstractItemView>(w, "lstList");
    PaintCounter counter;
    list->viewport()->installEventFilter(&counter);
    const double start = NowMs();
    while (NowMs() - start < kTimeoutMs) {
        const int frames = g_log.frames;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (g_log.frames != frames && g_log.listPaints > 0 && g_log.lastSize == target) {
            std::printf("up %.3f cpu %.3f rows %d\n", g_log.lastEnd, g_log.lastEndCpu,
                        list->model()->rowCount());
            std::fflush(stdout);
            _exit(0);
        }
    }
    std::printf("never up (last frame %dx%d)\n", g_log.lastSize.width(), g_log.lastSize.height());
    std::fflush(stdout);
    _exit(1);
}

bool Startup(const std::string& name, const QString& dir, QSize size, int expectedRows) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double t0 = NowMs();
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--startup-probe"), dir, QString::number(size.width()),
             QString::number(size.height())});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "kv_e2e: start-up on %s: %s\n", name.c_str(),
                     p.readAllStandardOutput().constData());
        return false;
    }
    double up = 0, cpu = 0;
    int rows = -1;
    if (std::sscanf(p.readAllStandardOutput().constData(), "up %lf cpu %lf rows %d", &up, &cpu,
                    &rows) != 3 ||
        rows != expectedRows)
        return false;
    g_figures["start-up/" + name].wall.push_back(up - t0);
    g_figures["start-up/" + name].cpu.push_back(cpu); // the child's CPU clock starts with it
    Settle();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray localeName = qEnvironmentVariableIsSet("KV_BENCH_LOCALE")
                                      ? qgetenv("KV_BENCH_LOCALE")
                                      : QByteArray("sr_Latn_RS");
    QLocale::setDefault(QLocale(QString::fromLatin1(localeName)));
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        // Qt wants one; the X server here is private to the run anyway.
        const QByteArray runtime =
            QDir::tempPath().toLocal8Bit() + "/kv-e2e-runtime-" + QByteArray::number(getuid());
        mkdir(runtime.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    if (argc == 5 && std::strcmp(argv[1], "--startup-probe") == 0)
        return StartupProbe(argc, argv);

    std::vector<char*> args;
    const bool small = bench::takeSmall(argc, argv, args);
    const int n = static_cast<int>(args.size());
    int rounds = 0;
    int repeats = 0;
    bool fullOnly = false, sixtyOnly = false;
    for (int i = 1; i < n; ++i) {
        if (std::strcmp(args[i], "--rounds") == 0 && i + 1 < n)
            rounds = std::atoi(args[++i]);
        else if (std::strcmp(args[i], "--repeats") == 0 && i + 1 < n)
            repeats = std::atoi(args[++i]);
        else if (std::strcmp(args[i], "--only") == 0 && i + 1 < n)
            g_only = args[++i];
        else if (std::strcmp(args[i], "--full-only") == 0)
            fullOnly = true;
        else if (std::strcmp(args[i], "--sixty-only") == 0)
            sixtyOnly = true;
        else {
            std::fprintf(stderr,
                         "usage: kv_e2e [--small] [--rounds N] [--repeats N] [--only "
                         "keystroke|level|sort|reopen|startup] [--full-only | --sixty-only]\n");
            return 1;
        }
    }
    if (rounds <= 0)
        rounds = small ? 1 : 3;
    if (repeats <= 0)
        repeats = small ? 2 : 5;
    const int startups = !g_only.empty() && g_only != "startup" ? 0 : (small ? 1 : 5);

    if (!StartXvfb()) {
        std::fprintf(stderr, "kv_e2e: cannot start Xvfb\n");
        return 1;
    }
    std::atexit(StopServers);
    if (!StartWindowManager()) {
        std::fprintf(stderr, "kv_e2e: cannot start openbox\n");
        return 1;
    }

    TimingApplication app(argc, argv);
    SetUpApplication();
    Keyboard kb;
    if (!kb.Open()) {
        std::fprintf(stderr, "kv_e2e: cannot open the keyboard (XTest)\n");
        return 1;
    }
    kb.ParkPointer(1279, 5);

    const QString scratchBase = qEnvironmentVariableIsSet("KV_BENCH_DIR")
                                    ? qEnvironmentVariable("KV_BENCH_DIR")
                                    : QDir::tempPath();
    QTemporaryDir scratch(scratchBase + "/kv-e2e-XXXXXX");
    if (!scratch.isValid())
        return 1;

    // A twentieth of the questions pass "k": a level of 2,000 has enough for the 60 on top.
    const int perLevel = small ? 2000 : MaxQuestionsPerLevel;
    static const auto [full, sixty] =
        SameRowsOnTop(Generate("full", LevelCount, perLevel, false), 60);
    static const Input empty = Generate("empty", 0, 0, false);
    std::vector<Subject> subjects;
    for (const Input* db : {&full, &sixty, &empty}) {
        Subject s;
        s.input = db;
        s.dir = scratch.path() + "/" + QString::fromStdString(db->name);
        QDir().mkpath(s.dir);
        WriteWhole((s.dir + "/pitanja_user.dat").toStdString(), db->image);
        s.floorFile =
            (scratch.path() + "/floor-" + QString::fromStdString(db->name) + ".dat").toStdString();
        WriteWhole(s.floorFile, db->image);
        s.records = std::make_unique<Database>();
        s.recordsFile = std::make_unique<DatabaseFile>(*s.records);
        s.recordsFile->open(s.floorFile);
        subjects.push_back(std::move(s));
    }
    std::printf(
        "display %s, 1280x1024, openbox; databases: full %d questions (%.1f MB), 60 a level "
        "%d questions; collation %s\n",
        qgetenv("DISPLAY").constData(), full.questions, double(full.image.size()) / 1e6,
        sixty.questions, qPrintable(QLocale().bcp47Name()));
    if (small)
        std::printf("tiny inputs (--small): the program is checked, the ratios mean nothing\n");
    std::fflush(stdout);

    // Rounds alternate the two databases, so that a busy spell of the machine does not fall on
    // one of them only.
    QSize windowSize;
    for (int r = 0; r < rounds && g_only != "startup"; ++r) {
        std::vector<Subject*> order = {&subjects[0], &subjects[1]};
        if (r % 2)
            std::swap(order[0], order[1]);
        if (fullOnly)
            order = {&subjects[0]};
        else if (sixtyOnly)
            order = {&subjects[1]};
        for (Subject* s : order) {
            RunRound(*s, kb, repeats, &windowSize);
            RunFloors(*s);
        }
    }
    std::printf("window %dx%d (maximised)\n", windowSize.width(), windowSize.height());

    if (windowSize.isEmpty()) { // the size a maximised window gets, for the start-up probes
        QMainWindow* w = StartWindow(subjects[2].dir);
        Settle();
        windowSize = w->size();
        CloseWindow(w);
    }
    for (int i = 0; i < startups; ++i)
        for (const Subject* s : {&subjects[2], &subjects[1], &subjects[0]})
            if (!Startup(s->input->name, s->dir, windowSize, s->records->list(1).count()))
                Fail("start-up on " + s->input->name);

    // The table: medians, wall time (CPU time of this process in brackets).
    const auto wall = [](const std::string& k) { return Median(g_figures[k].wall); };
    const auto cpu = [](const std::string& k) { return Median(g_figures[k].cpu); };
    const auto floorOf = [](const std::string& k) { return Median(g_floors[k]); };
    std::printf("\nEnd to end, from the key event sent to the end of the frame painted after it "
                "(median ms; CPU ms of the editor's process in brackets):\n");
    std::printf("  %-20s %22s %22s %10s\n", "", "65,535 a level", "60 a level", "floor");
    for (const char* a : {"keystroke k", "keystroke BackSpace", "level change", "sorted refill",
                          "sorted refill (C)", "unsorted refill", "reopen"}) {
        const std::string f = std::string(a) + "/full", s = std::string(a) + "/60";
        char fl[32] = "-";
        if (g_floors.count(f))
            std::snprintf(fl, sizeof fl, "%.2f", floorOf(f));
        std::printf("  %-20s %12.2f (%7.2f) %12.2f (%7.2f) %10s\n", a, wall(f), cpu(f), wall(s),
                    cpu(s), fl);
    }
    std::printf("  %-20s %12.2f (%7.2f) %12.2f (%7.2f) %10s   (floor: the empty database: "
                "%.2f (%.2f))\n",
                "start-up", wall("start-up/full"), cpu("start-up/full"), wall("start-up/60"),
                cpu("start-up/60"), "", wall("start-up/empty"), cpu("start-up/empty"));

    std::printf("\n");
    const auto ratio = [&](const char* label, double a, double b, const char* what, int limit10) {
        if (b <= 0)
            std::printf("%s: not measured (target <= %.1fx)\n", label, limit10 / 10.0);
        else
            std::printf("%s: %.2fx %s (target <= %gx)\n", label, a / b, what, limit10 / 10.0);
    };
    // Each key alone, and both in turn as a user types and deletes; the same screenful of rows is
    // painted on both levels, so only the level's size makes a difference.
    ratio("Keystroke \"k\", full level, end to end", wall("keystroke k/full"),
          wall("keystroke k/60"), "the same on 60 questions", 15);
    ratio("Keystroke BackSpace, full level, end to end", wall("keystroke BackSpace/full"),
          wall("keystroke BackSpace/60"), "the same on 60 questions", 15);
    ratio("Keystroke, full level, end to end (\"k\" and BackSpace in turn)",
          wall("keystroke k/full") + wall("keystroke BackSpace/full"),
          wall("keystroke k/60") + wall("keystroke BackSpace/60"), "the same on 60 questions", 15);
    ratio("Keystroke \"k\", full level, CPU", cpu("keystroke k/full"), cpu("keystroke k/60"),
          "the same on 60 questions", 15);
    // What a user sees as immediate: the frame after the key within one frame of a 60 Hz screen.
    constexpr double kFrameMs = 1000.0 / 60;
    ratio("Keystroke \"k\", full level, end to end", wall("keystroke k/full"), kFrameMs,
          "one 60 Hz frame", 10);
    ratio("Keystroke BackSpace, full level, end to end", wall("keystroke BackSpace/full"), kFrameMs,
          "one 60 Hz frame", 10);
    ratio("Level change, full levels, end to end", wall("level change/full"),
          wall("level change/60"), "the same on 60 questions", 15);
    ratio("Reopen, full database, end to end", wall("reopen/full"), wall("reopen/60"),
          "the same on 60 questions", 15);
    // The floor sorts the level by its bytes; the list collates by the language's rules (ICU's key
    // parts, then comparisons where they tie), which in one sitting took 2.2x to 3.7x the byte
    // order, while the same refill under the C locale, which has no such rules, stays near the
    // floor. The target is set for that work: 4x.
    ratio("Sorted refill, full level, end to end", wall("sorted refill/full"),
          floorOf("sorted refill/full"), "its floor", 40);
    ratio("Sorted refill under the C locale, full level, end to end (beside the byte order)",
          wall("sorted refill (C)/full"), floorOf("sorted refill/full"), "its floor", 30);
    ratio("Sorted refill under the C locale, full level, end to end",
          wall("sorted refill (C)/full"), wall("sorted refill/full"),
          ("the same under " + localeName.toStdString()).c_str(), 12);
    ratio("Start-up, full database, end to end", wall("start-up/full"), wall("start-up/empty"),
          "the empty one", 15);
    return 0;
}
