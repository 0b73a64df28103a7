// The question dialog, shown as the new and edit commands show it: the question going in and
// coming back, the checks of "Prihvati" and the warnings after them, the keys and ways of closing
// it, clearing, placement, the layout, and the limits on what can be typed or pasted into its
// boxes.
#include "support/messagebox_script.h"

#include "support/mainwindow_fixture.h"

#include "catalogue/catalogue.h"
#include "core/validation.h"
#include "gui/messages.h"
#include "gui/questiondialog.h"
#include "gui/style.h"
#include "gui/textguard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <array>
#include <functional>

namespace {

const QString kQuestionMissing = QStringLiteral("Morate uneti PITANJE!");
const QString kAnswerMissing = QStringLiteral("Morate uneti ODGOVOR pitanja!");
const QString kWrongMissing = QStringLiteral("Morate uneti najmanje prva tri NETACNa odgovora");

std::array<QLineEdit*, 8> Boxes(DialogParts& d) {
    return d.boxes();
}

void SetTexts(DialogParts& d, const QStringList& texts) {
    const auto b = Boxes(d);
    for (size_t i = 0; i < b.size(); ++i)
        b[i]->setText(texts.value(int(i)));
}

QStringList Texts(DialogParts& d) {
    QStringList out;
    for (QLineEdit* b : Boxes(d))
        out << b->text();
    return out;
}

QStringList ValidTexts() {
    return {"Glavni grad Srbije?", "Beograd", "Niš", "Novi Sad", "Kragujevac", "", "", ""};
}

// Types text as key presses, one character each, whatever its script. (QTest::keyClicks passes
// every character through Latin-1, so it cannot type a Cyrillic letter at all.)
void Type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                Qt::NoModifier);
    }
}

void Paste(QLineEdit* box, const QString& clip) {
    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

struct Showing {
    bool result = false;
    bool closedByUser = false; // false: the user's steps left it open and it was closed for them
};

// Shows the dialog as the commands do (emptied first for a new question) and plays the user
// inside its modal loop. Whatever the steps leave open is closed through the window frame
// afterwards, so that the showing always ends.
Showing Run(DialogParts& d, bool clearFirst, const std::function<void()>& user) {
    Showing s;
    QTimer::singleShot(0, d.dialog, [&] {
        if (QTest::qWaitForWindowExposed(d.dialog))
            user();
        else
            QTest::qFail("the dialog was not shown", __FILE__, __LINE__);
        s.closedByUser = !d.dialog->isVisible();
        if (d.dialog->isVisible())
            d.dialog->close();
    });
    if (clearFirst)
        d.dialog->setQuestion(Question());
    s.result = d.dialog->exec() == QDialog::Accepted;
    return s;
}

// The application's main window, placed away from the screen's centre, owns the dialog.
struct Fixture {
    QWidget main;
    std::unique_ptr<DialogParts> d;
    MessageBoxScript boxes;
    Fixture() {
        main.setGeometry(560, 420, 200, 120);
        main.show();
        d = std::make_unique<DialogParts>(new QuestionDialog(&main));
    }
};

} // namespace

class EntryDialogTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { style::registerTahoma(); }
    void cleanup() { QToolTip::hideText(); }

    // --- Prihvati and its checks ---

    void prihvatiChecksTheTexts_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("focusBefore");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<int>("focusAfter");

        QTest::newRow("everything empty") << QStringList(8, "") << 4 << kQuestionMissing << 0;
        QTest::newRow("answer empty")
            << QStringList{"Pitanje?", "", "", "", "", "", "", ""} << 4 << kAnswerMissing << 1;
        QTest::newRow("answer empty, wrong answers given")
            << QStringList{"Pitanje?", "", "a", "b", "c", "d", "e", "f"} << 7 << kAnswerMissing
            << 1;
        QTest::newRow("question empty, the rest given")
            << QStringList{"", "x", "a", "b", "c", "d", "e", "f"} << 1 << kQuestionMissing << 0;
        QTest::newRow("wrong answer 1 empty")
            << QStringList{"P", "O", "", "b", "c", "", "", ""} << 6 << kWrongMissing << 6;
        QTest::newRow("wrong answer 2 empty")
            << QStringList{"P", "O", "a", "", "c", "d", "e", "f"} << 3 << kWrongMissing << 3;
        QTest::newRow("wrong answer 3 empty")
            << QStringList{"P", "O", "a", "b", "", "", "", ""} << 0 << kWrongMissing << 0;
        QTest::newRow("wrong answers 1 to 3 empty")
            << QStringList{"P", "O", "", "", "", "d", "e", "f"} << 1 << kWrongMissing << 1;
        QTest::newRow("blanks only")
            << QStringList{" ", "  ", " ", "   ", " ", " ", "", ""} << 2 << QString() << -1;
        for (int mask = 0; mask < 8; ++mask) {
            QStringList t{"P", "O", "a", "b", "c", "", "", ""};
            for (int i = 0; i < 3; ++i)
                if (mask & (1 << i))
                    t[5 + i] = QStringLiteral("n%1").arg(4 + i);
            QTest::addRow("wrong answers 4-6 given: %d%d%d", mask & 1, (mask >> 1) & 1,
                          (mask >> 2) & 1)
                << t << 5 << QString() << -1;
        }
    }

    void prihvatiChecksTheTexts() {
        QFETCH(QStringList, texts);
        QFETCH(int, focusBefore);
        QFETCH(QString, message);
        QFETCH(int, focusAfter);

        // The check itself, without a window.
        std::array<QString, 8> arr;
        for (size_t i = 0; i < 8; ++i)
            arr[i] = texts[int(i)];
        const EntryCheck check = validateEntry(arr);
        QCOMPARE(check.ok, message.isEmpty());
        if (!check.ok)
            QCOMPARE(QString::fromLatin1(catalogue::entryMessage(check.problem)), message);

        // The same through the dialog, as a click on "Prihvati".
        Fixture f;
        DialogParts& d = *f.d;
        SetTexts(d, texts);
        QWidget* focusInBox = nullptr;
        f.boxes.onAsk = [&](const AskedBox&) { focusInBox = d.dialog->focusWidget(); };
        const Showing s = Run(d, false, [&] {
            Boxes(d)[size_t(focusBefore)]->setFocus();
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
            if (!message.isEmpty()) {
                QVERIFY(d.dialog->isVisible());
                QCOMPARE(d.dialog->focusWidget(),
                         focusAfter < 0 ? nullptr : Boxes(d)[size_t(focusAfter)]);
            }
        });
        QCOMPARE(Texts(d), texts); // nothing trimmed or changed
        if (message.isEmpty()) {
            QVERIFY(f.boxes.asked.empty());
            QVERIFY(s.closedByUser);
            QVERIFY(s.result);
            return;
        }
        QCOMPARE(f.boxes.asked.size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.boxes.asked[0].text), message);
        QCOMPARE(f.boxes.asked[0].caption, std::string("Greska"));
        QCOMPARE(f.boxes.asked[0].kind, BoxKind::Warning);
        // The focus moves only after the message has been shown.
        QCOMPARE(focusInBox, Boxes(d)[size_t(focusBefore)]);
        QVERIFY(!s.closedByUser);
        QVERIFY(!s.result);
    }

    // A user who fills the boxes one message at a time.
    void eachClickReportsTheNextMissingText() {
        Fixture f;
        DialogParts& d = *f.d;
        d.dialog->setLevelName(QStringLiteral("II"));
        SetTexts(d, ValidTexts()); // left from an earlier showing
        const Showing s = Run(d, true, [&] {
            QCOMPARE(d.dialog->focusWidget(), d.txtPitanje);
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
            QCOMPARE(d.dialog->focusWidget(), d.txtPitanje);
            Type(d.dialog->focusWidget(), "Koliko je 2 + 2?");
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
            QCOMPARE(d.dialog->focusWidget(), d.txtOdgovor);
            Type(d.dialog->focusWidget(), "četiri");
            Type(d.txtN1, "tri");
            Type(d.txtN3, "pet");
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
            QVERIFY(d.dialog->isVisible());
            Type(d.txtN2, "šest");
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
        });
        QVERIFY(s.closedByUser);
        QVERIFY(s.result);
        QCOMPARE(f.boxes.asked.size(), size_t(3));
        QCOMPARE(QString::fromStdString(f.boxes.asked[0].text), kQuestionMissing);
        QCOMPARE(QString::fromStdString(f.boxes.asked[1].text), kAnswerMissing);
        QCOMPARE(QString::fromStdString(f.boxes.asked[2].text), kWrongMissing);
        QCOMPARE(Texts(d),
                 QStringList({"Koliko je 2 + 2?", "četiri", "tri", "šest", "pet", "", "", ""}));
        QCOMPARE(d.lblVrsta->text(), QStringLiteral("II"));
    }

    // The caller's warning check is asked only once the texts pass the checks, with the question
    // as typed (in Windows-1250, the category as it was given); what it finds (here a finding
    // made up for the test) is asked after any missing text has been given, never with it.
    void warningsComeOnlyAfterTheChecks() {
        Fixture f;
        DialogParts& d = *f.d;
        Question given;
        given.Kategorija = "Sport";
        d.dialog->setQuestion(given);
        std::vector<Question> checked;
        d.dialog->setWarningCheck([&](const Question& q) {
            checked.push_back(q);
            std::vector<Finding> found;
            found.push_back({Check::RepeatedWrong, 0, 0, 4, 0, 0, 2});
            return found;
        });
        const Showing s = Run(d, false, [&] {
            SetTexts(d, {"Glavni grad Srbije?", "", "Nis", "Novi Sad", "nis"});
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
            QVERIFY(checked.empty());
            d.txtOdgovor->setText(QStringLiteral("Beograd"));
            d.txtN1->setText(QStringLiteral("Niš"));
            f.boxes.Answer(Answer::Yes);
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
        });
        d.dialog->setWarningCheck({});
        QVERIFY(s.result);
        QCOMPARE(checked.size(), size_t(1));
        QCOMPARE(checked[0].Netacno1, std::string("Ni\x9A"));
        QCOMPARE(checked[0].Netacno3, std::string("nis"));
        QCOMPARE(checked[0].Kategorija, std::string("Sport"));
        QCOMPARE(f.boxes.asked.size(), size_t(2));
        QCOMPARE(QString::fromStdString(f.boxes.asked[0].text), kAnswerMissing);
        QCOMPARE(f.boxes.asked[1].text,
                 std::string("Netacan 1 vec postoji i kao Netacan 3. Da li ipak zelite da ga "
                             "sacuvate?"));
    }

    // --- Closing ---

    void enterAndEscapeNeitherAcceptNorClose() {
        Fixture f;
        DialogParts& d = *f.d;
        SetTexts(d, ValidTexts()); // would be accepted if a key accepted
        const Showing s = Run(d, false, [&] {
            for (QLineEdit* box : {d.txtPitanje, d.txtN2, d.txtN6}) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Return);
                QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
                QTest::keyClick(box, Qt::Key_Escape);
                QVERIFY2(d.dialog->isVisible(), qPrintable(box->objectName()));
            }
        });
        QVERIFY(!s.closedByUser);
        QVERIFY(!s.result);
        QVERIFY(f.boxes.asked.empty());
        QCOMPARE(Texts(d), ValidTexts());
    }

    void odustaniClosesWithoutAccepting() {
        Fixture f;
        DialogParts& d = *f.d;
        SetTexts(d, ValidTexts());
        const Showing s = Run(d, false, [&] {
            Type(d.txtN4, "Subotica");
            QTest::mouseClick(d.spbCancel, Qt::LeftButton);
        });
        QVERIFY(s.closedByUser);
        QVERIFY(!s.result);
        QVERIFY(f.boxes.asked.empty());
        QCOMPARE(d.txtN4->text(), QStringLiteral("Subotica")); // the texts stay in the boxes
    }

    void closeBoxAfterAFailedAcceptReturnsFalse() {
        Fixture f;
        DialogParts& d = *f.d;
        // An accepted showing first: the next one must not inherit its outcome.
        SetTexts(d, ValidTexts());
        QVERIFY(Run(d, false, [&] { QTest::mouseClick(d.spbOk, Qt::LeftButton); }).result);

        bool openAfterMessage = false;
        const Showing s = Run(d, true, [&] {
            Type(d.txtPitanje, "Samo pitanje");
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
            openAfterMessage = d.dialog->isVisible();
            d.dialog->close(); // the close box
            QVERIFY(!d.dialog->isVisible());
        });
        QVERIFY(openAfterMessage);
        QVERIFY(s.closedByUser);
        QVERIFY(!s.result);
        QCOMPARE(f.boxes.asked.size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.boxes.asked[0].text), kAnswerMissing);
        QCOMPARE(d.txtPitanje->text(), QStringLiteral("Samo pitanje"));
    }

    // --- The question in and out ---

    // A question goes in as it is stored and comes back as the boxes hold it, in Windows-1250,
    // with its category as it was given; a character that the store cannot hold (put in by the
    // program: the boxes refuse it when typed) gives no question.
    void questionGoesInAndComesBack() {
        Fixture f;
        DialogParts& d = *f.d;
        Question q;
        q.Pitanje = W1250("Čiji je grad?");
        q.Odgovor = W1250("Niš");
        q.Netacno1 = "a";
        q.Netacno2 = "b";
        q.Netacno3 = "c";
        q.Netacno6 = W1250("đ");
        q.Kategorija = "Sport";
        d.dialog->setQuestion(q);
        QCOMPARE(Texts(d), QStringList({"Čiji je grad?", "Niš", "a", "b", "c", "", "", "đ"}));

        const Showing s = Run(d, false, [&] {
            d.txtN6->setFocus();
            d.txtN6->end(false);
            Type(d.txtN6, "ž");
            QTest::mouseClick(d.spbOk, Qt::LeftButton);
        });
        QVERIFY(s.result);
        const std::optional<Question> back = d.dialog->question();
        QVERIFY(back.has_value());
        Question expected = q;
        expected.Netacno6 = W1250("đž");
        for (int i = 0; i < Question::FieldCount; ++i)
            QCOMPARE(back->field(i), expected.field(i));

        d.txtN2->setText(QStringLiteral("Жар"));
        QVERIFY(!d.dialog->question().has_value());
        QVERIFY(f.boxes.asked.empty());
    }

    // --- Showing ---

    void clearFirstEmptiesTheBoxesButNotTheLevel() {
        Fixture f;
        DialogParts& d = *f.d;
        const QStringList filled{"Pitanje?", "Odgovor", "n1", "n2", "n3", "n4", "n5", "n6"};
        SetTexts(d, filled);
        d.dialog->setLevelName(QStringLiteral("IV (najlaksa pitanja)"));

        QStringList shownKept, shownCleared;
        Run(d, false, [&] {
            shownKept = Texts(d);
            QCOMPARE(d.dialog->focusWidget(), d.txtPitanje);
            QCOMPARE(d.txtPitanje->selectedText(), QStringLiteral("Pitanje?"));
            QTest::mouseClick(d.spbCancel, Qt::LeftButton);
        });
        QCOMPARE(shownKept, filled);

        Run(d, true, [&] {
            shownCleared = Texts(d);
            QCOMPARE(d.lblVrsta->text(), QStringLiteral("IV (najlaksa pitanja)"));
            QCOMPARE(d.dialog->focusWidget(), d.txtPitanje);
            QTest::mouseClick(d.spbCancel, Qt::LeftButton);
        });
        QCOMPARE(shownCleared, QStringList(8, ""));
        QCOMPARE(d.lblVrsta->text(), QStringLiteral("IV (najlaksa pitanja)"));
    }

    void firstShowingIsCentredLaterOnesWhereTheUserLeftIt() {
        Fixture f;
        DialogParts& d = *f.d;
        const QRect screen = f.main.screen()->geometry();
        QPoint firstPos;
        QSize firstSize;
        QRect firstFrame;
        Run(d, false, [&] {
            firstPos = d.dialog->pos();
            firstSize = d.dialog->size();
            firstFrame = d.dialog->frameGeometry();
            d.dialog->move(screen.topLeft() + QPoint(31, 17));
            d.dialog->resize(640, 520);
            QTest::mouseClick(d.spbCancel, Qt::LeftButton);
        });
        // The frame is the one the platform draws (not a Windows frame of 8 x 27): the window
        // is centred with it, and is as tall as its outer minimum of 500 asks where the frame is
        // thinner than a Windows one.
        const int frameH = firstFrame.height() - firstSize.height();
        QVERIFY(firstFrame.width() > firstSize.width() && frameH > 0);
        QCOMPARE(firstSize, QSize(587, std::max(473, 500 - frameH)));
        QCOMPARE(firstFrame.topLeft(), firstPos);
        QCOMPARE(firstFrame.topLeft(),
                 screen.topLeft() +
                     QPoint(std::max(0, (screen.width() - firstFrame.width()) / 2),
                            std::max(0, (screen.height() - firstFrame.height()) / 2)));

        for (int showing = 2; showing <= 3; ++showing) {
            QPoint pos;
            QSize size;
            Run(d, showing == 3, [&] {
                pos = d.dialog->pos();
                size = d.dialog->size();
                d.dialog->close();
            });
            QCOMPARE(pos, screen.topLeft() + QPoint(31, 17));
            QCOMPARE(size, QSize(640, 520));
        }
    }

    // Long texts put in by the program show their beginning (the cursor, which a line edit keeps
    // in sight, at the start), in the focused box, whose text is selected, as in the others.
    void longTextsShowTheirStart() {
        Fixture f;
        DialogParts& d = *f.d;
        Question q;
        for (int i = 0; i < 8; ++i)
            q.field(i) = *toCp1250(QStringLiteral("POCETAK ") + QString(i == 0 ? 200 : 50, u'W') +
                                   QStringLiteral(" KRAJ."));
        d.dialog->setQuestion(q);
        const auto b = Boxes(d);
        QList<int> cursors;
        QString selected;
        Run(d, false, [&] {
            for (QLineEdit* box : b)
                cursors << box->cursorPosition();
            selected = b[0]->selectedText();
        });
        QCOMPARE(cursors, QList<int>(8, 0));
        QCOMPARE(selected, b[0]->text());
    }

    // The window manager may minimise the modal dialog whatever the hints say: it comes straight
    // back, and the main window with it, so that something stays on screen.
    void minimisedDialogComesBack() {
        Fixture f;
        DialogParts& d = *f.d;
        bool back = false;
        Run(d, true, [&] {
            d.dialog->setWindowState(d.dialog->windowState() | Qt::WindowMinimized);
            f.main.setWindowState(f.main.windowState() | Qt::WindowMinimized);
            QTRY_VERIFY(!(d.dialog->windowState() & Qt::WindowMinimized));
            QTRY_VERIFY(!(f.main.windowState() & Qt::WindowMinimized));
            back = d.dialog->isVisible();
        });
        QVERIFY(back);
    }

    void tabGoesThroughTheEightBoxesInOrder() {
        Fixture f;
        DialogParts& d = *f.d;
        QList<QWidget*> visited;
        Run(d, true, [&] {
            for (int i = 0; i < 8; ++i) {
                QTest::keyClick(d.dialog->focusWidget(), Qt::Key_Tab);
                visited << d.dialog->focusWidget();
            }
        });
        const auto b = Boxes(d);
        QCOMPARE(visited, QList<QWidget*>({b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[0]}));
        QCOMPARE(d.spbOk->focusPolicy(), Qt::NoFocus);
        QCOMPARE(d.spbCancel->focusPolicy(), Qt::NoFocus);
    }

    void captions() {
        Fixture f;
        DialogParts& d = *f.d;
        QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Unesi / Izmeni pitanje"));
        const QList<QLabel*> labels{d.Label5, d.Label1, d.Label2, d.Label3, d.Label4,
                                    d.Label6, d.Label7, d.Label8, d.Label9};
        QStringList texts;
        for (QLabel* l : labels)
            texts << l->text();
        QCOMPARE(texts,
                 QStringList({"Vrsta pitanja:", "Pitanje:", "Odgovor:", "Netačan 1:", "Netačan 2:",
                              "Netačan 3:", "Netačan 4:", "Netačan 5", "Netačan 6:"}));
        QCOMPARE(d.spbOk->text(), QStringLiteral("Prihvati"));
        QCOMPARE(d.spbCancel->text(), QStringLiteral("Odustani"));
        // A level name with an ampersand shows as it is.
        d.dialog->setLevelName(QStringLiteral("A & B"));
        QCOMPARE(d.lblVrsta->textFormat(), Qt::PlainText);
    }

    // --- Layout ---

    void everyBoxIsClientWidthLess16() {
        Fixture f;
        DialogParts& d = *f.d;
        const auto b = Boxes(d);
        const int tops[8] = {56, 104, 152, 200, 248, 296, 344, 392};
        auto checkLayout = [&](const char* when) {
            const int w = d.dialog->width(), h = d.dialog->height();
            for (size_t i = 0; i < 8; ++i)
                QVERIFY2(b[i]->geometry() == QRect(8, tops[i], w - 16, 31),
                         qPrintable(QStringLiteral("%1 %2").arg(when, b[i]->objectName())));
            QVERIFY2(d.Panel1->geometry() == QRect(0, h - 36, w, 36), when);
            QVERIFY2(d.Bevel1->geometry() == QRect(0, h - 38, w, 2), when);
            QVERIFY2(d.Panel2->geometry() == QRect(0, 0, 257, 36), when);
            QVERIFY2(d.spbOk->geometry() == QRect(8, 4, 90, 25), when);
            QVERIFY2(d.spbCancel->geometry() == QRect(152, 4, 90, 25), when);
        };
        checkLayout("before the first showing");
        QCOMPARE(b[0]->width(), 587 - 16);

        Run(d, false, [&] {
            for (const QSize size : {QSize(900, 700), QSize(400, 520), QSize(1200, 600)}) {
                d.dialog->resize(size);
                QTRY_COMPARE(d.dialog->size(), size);
                checkLayout(
                    qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
            }
            // The outer window cannot be made smaller than 300 x 500.
            d.dialog->resize(100, 100);
            QTRY_COMPARE(d.dialog->frameGeometry().size(), QSize(300, 500));
            checkLayout("at the minimum");
            d.dialog->close();
        });
    }

    // --- What the boxes take ---

    void typingAndPastingStopAtTheLimit_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("limit");
        QTest::newRow("txtPitanje") << 0 << 254;
        QTest::newRow("txtOdgovor") << 1 << 60;
        for (int i = 1; i <= 6; ++i)
            QTest::addRow("txtN%d", i) << 1 + i << 60;
    }

    void typingAndPastingStopAtTheLimit() {
        QFETCH(int, box);
        QFETCH(int, limit);
        Fixture f;
        DialogParts& d = *f.d;
        QLineEdit* e = Boxes(d)[size_t(box)];
        Run(d, true, [&] {
            Type(e, QString(limit + 5, 'a'));
            QCOMPARE(e->text(), QString(limit, 'a'));
            // Room for three: a paste in the middle keeps its first three characters.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(e, Qt::Key_Backspace);
            e->setCursorPosition(10);
            Paste(e, "BCDEFGH");
            QCOMPARE(e->text(), QString(10, 'a') + "BCD" + QString(limit - 13, 'a'));
            QCOMPARE(e->cursorPosition(), 13);
            // A full box takes nothing more, typed or pasted.
            Paste(e, "x");
            Type(e, "y");
            QCOMPARE(e->text().size(), limit);
            // Replacing a selection is not lengthening.
            e->setSelection(0, 5);
            Type(e, "Zz");
            QCOMPARE(e->text(), "Zz" + QString(5, 'a') + "BCD" + QString(limit - 13, 'a'));
            d.dialog->close();
        });
    }

    void aLongerTextPutInByTheProgramStaysWhole_data() {
        QTest::addColumn<int>("box");
        QTest::newRow("txtPitanje, limit 254") << 0;
        QTest::newRow("txtOdgovor, limit 60") << 1;
        QTest::newRow("txtN6, limit 60") << 7;
    }

    void aLongerTextPutInByTheProgramStaysWhole() {
        QFETCH(int, box);
        Fixture f;
        DialogParts& d = *f.d;
        QLineEdit* e = Boxes(d)[size_t(box)];
        QString whole;
        for (int i = 0; whole.size() < 255; ++i)
            whole += QStringLiteral("čđ%1 ").arg(i);
        whole.truncate(255);

        SetTexts(d, ValidTexts());
        e->setText(whole);
        Run(d, false, [&] {
            QCOMPARE(e->text(), whole);
            e->setFocus();
            e->end(false);
            Type(e, "z"); // it may not grow
            QCOMPARE(e->text(), whole);
            QTest::keyClick(e, Qt::Key_Backspace); // but it may shrink
            QCOMPARE(e->text(), whole.left(254));
            e->home(false);
            QTest::keyClick(e, Qt::Key_Delete);
            QCOMPARE(e->text(), whole.mid(1, 253));
            // Undo gives back the longer texts; after that typing is still held back.
            QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(e->text(), whole.left(254));
            Type(e, "z");
            QCOMPARE(e->text(), whole.left(254));
            QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(e->text(), whole);
            Type(e, "z");
            QCOMPARE(e->text(), whole);
            // Shortened below the question's limit, the question box takes a character again;
            // an answer box, still over its limit, does not.
            e->end(false);
            QTest::keyClick(e, Qt::Key_Backspace);
            QTest::keyClick(e, Qt::Key_Backspace);
            Type(e, "z");
            QCOMPARE(e->text(), whole.left(253) + (box == 0 ? "z" : ""));
            QTest::mouseClick(d.spbCancel, Qt::LeftButton);
        });

        // Accepted untouched, the text comes back whole.
        SetTexts(d, ValidTexts());
        e->setText(whole);
        const Showing s = Run(d, false, [&] { QTest::mouseClick(d.spbOk, Qt::LeftButton); });
        QVERIFY(s.result);
        QCOMPARE(e->text(), whole);
    }

    void charactersOutsideTheCodePageAreRefused_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("hinted");
        QTest::newRow("Cyrillic typed") << ""
                                        << "Ђаци"
                                        << ""
                                        << "" << true;
        QTest::newRow("Cyrillic among Latin") << ""
                                              << "abжcd"
                                              << ""
                                              << "abcd" << true;
        QTest::newRow("Cyrillic pasted") << "x"
                                         << ""
                                         << "Москва"
                                         << "x" << true;
        QTest::newRow("mixed paste, nothing of it") << "x"
                                                    << ""
                                                    << "ok ж"
                                                    << "x" << true;
        QTest::newRow("emoji pasted") << "x"
                                      << ""
                                      << "😀"
                                      << "x" << true;
        QTest::newRow("CJK pasted") << "x"
                                    << ""
                                    << "漢字"
                                    << "x" << true;
        // The same ways of typing and pasting do bring in the letters the code page has.
        QTest::newRow("Serbian Latin typed") << ""
                                             << "čćžšđ ČĆŽŠĐ"
                                             << ""
                                             << "čćžšđ ČĆŽŠĐ" << false;
        QTest::newRow("Serbian Latin pasted") << "x"
                                              << ""
                                              << "šta"
                                              << "xšta" << false;
    }

    void charactersOutsideTheCodePageAreRefused() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(bool, hinted);
        Fixture f;
        DialogParts& d = *f.d;
        for (QLineEdit* e : Boxes(d)) {
            e->setText(before);
            QToolTip::hideText();
            Run(d, false, [&] {
                e->setFocus();
                e->end(false);
                Type(e, typed);
                if (!pasted.isEmpty())
                    Paste(e, pasted);
                QCOMPARE(e->text(), after);
                QCOMPARE(QToolTip::isVisible() &&
                             QToolTip::text() == messages::refusedCharacterHint(),
                         hinted);
                d.dialog->close();
            });
        }
    }
};

QTEST_MAIN(EntryDialogTests)
#include "entry_dialog_tests.moc"
