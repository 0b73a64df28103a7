// The spelling benchmarks: see spellbench.h. Times are registered in milliseconds.
#include "spellbench.h"

#include "core/checks.h"
#include "core/spelling.h"
#include "format/cp1250.h"
#include "gui/questiondialog.h"
#include "gui/spellhighlighter.h"
#include "inputs.h"
#include "tools/kvizomat-tool/tool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unordered_set>

namespace bench {
namespace {

// A full question box of everyday words, a few of them unknown to the dictionary.
const QString& BoxText() {
    // Built once, on the first call, by the lambda; later calls return a reference to the same
    // string, so building it costs nothing inside a timed loop.
    static const QString text = [] {
        const QString words = QStringLiteral(
            "Koji je glavni grad države čiji je najveći pesnik Crnjanski napisao čuveni roman o "
            "seobama, a koja reka protice kroz taj grad pre nego što se uliva u Dunav kod "
            "Beograda, i kako se zove planina na jugu Srbije gde je kralj podigao manastir ");
        QString t;
        // The words come to 238 characters, so one pass is enough; the loop keeps the result at
        // 220 if they are shortened. The cut falls right after "kralj", with no space behind it.
        while (t.size() < 220)
            t += words;
        return t.left(220);
    }();
    return text;
}

// A word begun on every cycle of keystrokes that no cycle before has begun, so that each keystroke
// makes a word the checker has not seen.
QString FreshPrefix(int cycle) {
    // The leading space is needed: the box text ends in a letter, and without it the new letters
    // would lengthen its last word.
    QString p = QStringLiteral(" kv");
    // Writes the cycle as three base-26 digits, lowest first: cycle 27 gives " kvbba". Prefixes
    // repeat after 26 * 26 * 26 = 17576 cycles.
    for (int i = 0; i < 3; ++i) {
        p += QChar(u'a' + cycle % 26);
        cycle /= 26;
    }
    return p;
}

// The dialog owns the line edit; edit only points into it and is valid as long as dialog is.
struct Box {
    std::unique_ptr<QuestionDialog> dialog;
    QLineEdit* edit = nullptr;
};

Box OpenBox(bool spelling) {
    Box b;
    b.dialog = std::make_unique<QuestionDialog>();
    // The flag is captured by value because the dialog keeps the function after OpenBox has
    // returned. A null checker stands for the box without spelling.
    b.dialog->setSpelling([spelling]() -> std::shared_ptr<SpellChecker> {
        if (!spelling)
            return nullptr;
        return std::make_shared<SpellChecker>(openUserDictionary(), UserWords());
    });
    // Shown because a hidden widget ignores repaint(), which the keystroke benchmark times.
    b.dialog->show();
    // Looked up by object name, so this string must match the one the dialog sets; findChild gives
    // null when nothing matches.
    b.edit = b.dialog->findChild<QLineEdit*>(QStringLiteral("txtPitanje"));
    b.edit->setFocus();
    return b;
}

// One keystroke at the end of a full box, with the repaint it causes; every 20 keystrokes the box
// is given its text again (untimed) with a fresh word to type on.
void BM_Keystroke(benchmark::State& st, bool spelling) {
    Box box = OpenBox(spelling);
    // The test of spelling comes first, so the run without a checker neither reaches for one nor
    // needs a dictionary.
    if (spelling && !box.dialog->spelling()->checker()->hasDictionary()) {
        st.SkipWithError("no Serbian Latin dictionary (hunspell-sr)");
        return;
    }
    int typed = 0, cycle = 0;
    // Twenty letters (there is no q), matching the 20 keystrokes of a cycle; both uses of 20 below
    // depend on this length.
    static const char letters[] = "abcdefghijklmnoprstu";
    for (auto _ : st) {
        // True on the first pass too, as typed starts at 0, so the box is filled before its first
        // key.
        if (typed % 20 == 0) {
            st.PauseTiming();
            box.edit->setText(BoxText() + FreshPrefix(cycle++));
            box.edit->end(false);
            // Handles what setText left in the event queue now, while the clock is stopped, so
            // that it is not charged to the next keystroke.
            QApplication::processEvents();
            st.ResumeTiming();
        }
        const char letter = letters[typed++ % 20];
        // The key code follows from the letter: 'c' gives Qt::Key_A + 2, which is Qt::Key_C.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier,
                        QString(QChar(letter)));
        // sendEvent returns only after the event is handled, so the work falls within the timing
        // and the event can live on the stack.
        QApplication::sendEvent(box.edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (letter - 'a'), Qt::NoModifier,
                          QString(QChar(letter)));
        QApplication::sendEvent(box.edit, &release);
        // repaint() paints at once, where update() would leave it to a later turn of the event
        // loop, outside the measurement.
        box.edit->repaint();
    }
}

// Not a floor, a figure: the dictionary asked every word of the box, which each keystroke does.
void BM_BoxAskedWhole(benchmark::State& st) {
    const std::unique_ptr<Dictionary> d = openUserDictionary();
    if (!d) {
        st.SkipWithError("no Serbian Latin dictionary (hunspell-sr)");
        return;
    }
    // Converted once, outside the timing. The word views below point into this string.
    const std::string text = *toCp1250(BoxText());
    for (auto _ : st) {
        int unknown = 0;
        for (const WordSpan& w : splitWords(text)) {
            const std::string_view word =
                std::string_view(text).substr(size_t(w.start), size_t(w.length));
            if (isCheckedWord(word))
                unknown += !d->knows(fromCp1250(word));
        }
        // Uses the count, so that the compiler cannot drop the lookups as dead work.
        benchmark::DoNotOptimize(unknown);
    }
}

// Path of the generated database: set at registration, read when the benchmarks run later.
std::string g_file;

void BM_Pravopis(benchmark::State& st) {
    std::ofstream sink("/dev/null");
    for (auto _ : st)
        if (runTool({"proveri", QString::fromStdString(g_file), "--pravopis"}, sink, sink) ==
            ExitFailure)
            st.SkipWithError("proveri --pravopis failed");
}

// The floor: the dictionary opened, and each distinct word of the database (found beforehand,
// untimed) asked once.
void BM_PravopisFloor(benchmark::State& st) {
    std::ifstream in(g_file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = std::shared_ptr<unsigned char[]>(new unsigned char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), image.get());
    Database db;
    DatabaseFile file(db);
    file.readBytes(image, bytes.size());
    // Compares by content, so a word found in several questions is kept once. The views point into
    // the database's text, so db must outlive them.
    std::unordered_set<std::string_view> distinct;
    // Levels count from 1, questions and fields from 0.
    for (int l = 1; l <= LevelCount; ++l)
        for (int i = 0; i < db.count(l); ++i)
            for (int f = 0; f < 8; ++f) {
                const std::string_view text = db.list(l).at(i)->field(f).view();
                for (const WordSpan& w : splitWords(text)) {
                    const std::string_view word = text.substr(size_t(w.start), size_t(w.length));
                    if (isCheckedWord(word))
                        distinct.insert(word);
                }
            }
    std::vector<QString> words;
    for (std::string_view w : distinct)
        words.push_back(fromCp1250(w));
    st.counters["words"] = double(words.size());
    for (auto _ : st) {
        // Opened anew in every iteration, since opening is part of the floor.
        const std::unique_ptr<Dictionary> d = openUserDictionary();
        if (!d) {
            st.SkipWithError("no Serbian Latin dictionary (hunspell-sr)");
            return;
        }
        int unknown = 0;
        for (const QString& w : words)
            unknown += !d->knows(w);
        benchmark::DoNotOptimize(unknown);
    }
}

} // namespace

void RegisterSpellingKeystroke(bool small) {
    for (auto* b :
         {benchmark::RegisterBenchmark("Spelling/keystroke", BM_Keystroke, true),
          benchmark::RegisterBenchmark("Spelling/keystroke/without", BM_Keystroke, false),
          benchmark::RegisterBenchmark("Spelling/keystroke/box-asked-whole", BM_BoxAskedWhole)}) {
        b->UseRealTime()->Unit(benchmark::kMillisecond);
        // A fixed count replaces the library's own choice of iterations, for a quick run.
        if (small)
            b->Iterations(2);
    }
}

// Keys are the bare registered names, without the suffixes Google Benchmark adds to reported ones,
// such as "/real_time".
void ReportSpellingKeystroke(const std::map<std::string, double>& ms) {
    const auto with = ms.find("Spelling/keystroke");
    const auto without = ms.find("Spelling/keystroke/without");
    const auto whole = ms.find("Spelling/keystroke/box-asked-whole");
    if (with == ms.end() || without == ms.end()) {
        std::printf("Spelling per keystroke: not measured (target <= 1.67 ms)\n");
        return;
    }
    std::printf("Spelling per keystroke in a full question box: %.3f ms with it, %.3f ms without; "
                "the check %.3f ms (target <= 1.67 ms, a tenth of a 60 Hz frame)",
                with->second, without->second, with->second - without->second);
    // This figure is optional: without it only the clause is left out.
    if (whole != ms.end())
        std::printf("; of it, every word of the box asked of the dictionary: %.3f ms",
                    whole->second);
    std::printf("\n");
}

void RegisterSpellingTool(bool small, const std::string& file) {
    g_file = file;
    const Input db = Generate("full", LevelCount, small ? 300 : MaxQuestionsPerLevel, false);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // benchmark opens it.
    std::ofstream(file, std::ios::binary).write(db.image.data(), std::streamsize(db.image.size()));
    for (auto* b : {benchmark::RegisterBenchmark("Pravopis", BM_Pravopis),
                    benchmark::RegisterBenchmark("Pravopis/floor", BM_PravopisFloor)}) {
        b->UseRealTime()->Unit(benchmark::kMillisecond);
        if (small)
            b->Iterations(1);
    }
}

void ReportSpellingTool(const std::map<std::string, double>& ms) {
    const auto all = ms.find("Pravopis");
    const auto floor = ms.find("Pravopis/floor");
    // A floor of zero counts as not measured, as it divides below: 300 ms over a floor of 200 ms
    // prints 1.50x.
    if (all == ms.end() || floor == ms.end() || floor->second <= 0) {
        std::printf("Proveri --pravopis: not measured (target <= 1.5x)\n");
        return;
    }
    std::printf("Proveri --pravopis, full database of everyday Serbian words: %.1f ms, %.2fx the "
                "dictionary opened and asked each distinct word once (%.1f ms; target <= 1.5x)\n",
                all->second, all->second / floor->second, floor->second);
}

} // namespace bench
