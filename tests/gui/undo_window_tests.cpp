// Undo and redo in the real window: the menu items name what they would do and are disabled with
// nothing to do; Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z take a command back and make it again, the list
// then showing the level and the row concerned and the status bar counting what is there; the
// filter box keeps Ctrl+Z while it has typing of its own to undo; a reopen clears the history.
#include "support/journal_edits.h"
#include "support/messagebox_script.h"

#include "gui/messages.h"

#include <QtTest>

using journaltest::Edit;

namespace {

WindowParts* W() {
    return MainWindowFixture::W();
}

QAction* Undo() {
    return Named<QAction>(W()->window, "mnmPonisti");
}
QAction* Redo() {
    return Named<QAction>(W()->window, "mnmPonovi");
}

QString Selected() {
    const int row = W()->lstList->selectedRow();
    return row < 0 ? QString() : MainWindowFixture::Captions().value(row);
}

// The caption of the current row, selected or not.
QString CurrentRow() {
    const QModelIndex current = W()->lstList->currentIndex();
    return current.isValid() ? MainWindowFixture::Captions().value(current.row()) : QString();
}

int Total() {
    int total = 0;
    for (int level = 1; level <= 4; ++level)
        total += W()->database().count(level);
    return total;
}

} // namespace

class UndoWindowTests : public QObject {
    Q_OBJECT

private slots:
    // Each command, taken back with Ctrl+Z and made again with Ctrl+Y: the captions, the enabled
    // states, the database, and the level and row shown after the undo.
    void keysUndoAndRedoEachCommand_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("named");
        // After the undo and after the redo: the level shown, the row selected (none: empty) and
        // the current row (none: empty). A question gone leaves none selected, the row where it
        // stood current; never a neighbour selected.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("redoLevel");
        QTest::addColumn<QString>("redoRow");
        QTest::addColumn<QString>("redoCurrent");
        const QString added = QString::fromUtf8("Novo \u0161\u010D");
        // Sorted at level I: Drugo, Novo, Prvo, Trece; the new one gone, Prvo stands in its row.
        QTest::newRow("new") << int(Edit::Add) << "dodavanje pitanja" << 1 << ""
                             << "Prvo" << 1 << added << added;
        QTest::newRow("change") << int(Edit::Change) << "izmenu pitanja" << 1 << "Drugo"
                                << "Drugo" << 1 << "Drugo izmenjeno"
                                << "Drugo izmenjeno";
        QTest::newRow("category") << int(Edit::Category) << "promenu kategorije" << 1 << "Prvo"
                                  << "Prvo" << 1 << "Prvo"
                                  << "Prvo";
        // Drugo was the first row: deleted again, Prvo stands there, not selected.
        QTest::newRow("delete") << int(Edit::Delete) << "brisanje pitanja" << 1 << "Drugo"
                                << "Drugo" << 1 << ""
                                << "Prvo";
        QTest::newRow("delete all")
            << int(Edit::DeleteAll) << "brisanje svih pitanja" << 4 << "Cetvrto"
            << "Cetvrto" << 4 << ""
            << "";
        // Moved again: level III shown, the moved question selected at its end.
        QTest::newRow("move") << int(Edit::Move) << "premestanje pitanja" << 1 << "Trece"
                              << "Trece" << 3 << "Trece"
                              << "Trece";
    }
    void keysUndoAndRedoEachCommand() {
        QFETCH(int, edit);
        QFETCH(QString, named);
        QFETCH(int, level);
        QFETCH(QString, row);
        QFETCH(QString, current);
        QFETCH(int, redoLevel);
        QFETCH(QString, redoRow);
        QFETCH(QString, redoCurrent);
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(journaltest::Start());
        const std::string opened = journaltest::ImageOf(W()->database());
        QCOMPARE(Undo()->text(), QStringLiteral("&Ponisti"));
        QCOMPARE(Redo()->text(), QStringLiteral("Pono&vi"));
        QVERIFY(!Undo()->isEnabled());
        QVERIFY(!Redo()->isEnabled());
        QCOMPARE(Undo()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(Redo()->shortcuts(),
                 QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Y),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));

        boxes.Answer(Answer::Yes); // the confirmation of a delete or a move
        journaltest::Make(W(), Edit(edit));
        const size_t asked = boxes.asked.size();
        const std::string after = journaltest::ImageOf(W()->database());
        QVERIFY(after != opened);
        QCOMPARE(Undo()->text(), "&Ponisti " + named);
        QVERIFY(Undo()->isEnabled());
        QVERIFY(!Redo()->isEnabled());

        // From another level and with the filter hiding the row: the level concerned is shown.
        journaltest::ShowLevel(W(), level == 1 ? 2 : 1);
        W()->lstList->setFocus();
        QTest::keyClick(W()->lstList, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), opened);
        QCOMPARE(W()->cmbVrsta->currentIndex(), level - 1);
        QCOMPARE(Selected(), row);
        QCOMPARE(CurrentRow(), current);
        QCOMPARE(MainWindowFixture::StatusText(1), messages::questionsInTotal(Total()));
        QCOMPARE(MainWindowFixture::StatusText(0),
                 messages::questionsShown(W()->lstList->questions()->rowCount()));
        QCOMPARE(Undo()->text(), QStringLiteral("&Ponisti"));
        QVERIFY(!Undo()->isEnabled());
        QCOMPARE(Redo()->text(), "Pono&vi " + named);
        QVERIFY(Redo()->isEnabled());

        // Made again from another level: the level concerned is shown.
        journaltest::ShowLevel(W(), redoLevel == 2 ? 1 : 2);
        W()->lstList->setFocus();
        QTest::keyClick(W()->lstList, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), after);
        QCOMPARE(W()->cmbVrsta->currentIndex(), redoLevel - 1);
        QCOMPARE(Selected(), redoRow);
        QCOMPARE(CurrentRow(), redoCurrent);
        // With none selected, Delete has nothing to ask about.
        if (redoRow.isEmpty()) {
            QTest::keyClick(W()->lstList, Qt::Key_Delete);
            QCOMPARE(boxes.asked.size(), asked);
        }
        QTest::keyClick(W()->lstList, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(W()->lstList, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), after);
        QVERIFY(!Redo()->isEnabled());
        QVERIFY(W()->database().isModified());
        // Undo and redo ask nothing.
        QCOMPARE(boxes.asked.size(), asked);
    }

    // A save keeps the history and an undo after it is a change again; a reopen clears it.
    void saveKeepsTheHistoryReopenClearsIt() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(journaltest::Start());
        boxes.Answer(Answer::Yes);
        journaltest::Make(W(), Edit::Delete);
        W()->Sacuvaj1->trigger();
        QVERIFY(!W()->database().isModified());
        QVERIFY(Undo()->isEnabled());
        Undo()->trigger();
        QVERIFY(W()->database().isModified());
        QVERIFY(Redo()->isEnabled());
        boxes.Answer(Answer::No); // do not save before reopening
        W()->mnmOtvori->trigger();
        QVERIFY(!Undo()->isEnabled());
        QVERIFY(!Redo()->isEnabled());
        QCOMPARE(Undo()->text(), QStringLiteral("&Ponisti"));
    }

    // Ctrl+Z in the filter box undoes what was typed there while there is any; then it is the
    // window's again. The other keys of the window keep their meaning there.
    void filterBoxKeepsItsOwnUndo() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(journaltest::Start());
        boxes.Answer(Answer::Yes);
        journaltest::Make(W(), Edit::Delete);
        const std::string deleted = journaltest::ImageOf(W()->database());
        W()->txtFilter->setFocus();
        QTest::keyClicks(W()->txtFilter, QStringLiteral("Tr"));
        QCOMPARE(MainWindowFixture::Captions(), QStringList{"Trece"});
        QTest::keyClick(W()->txtFilter, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(W()->txtFilter->text(), QString());
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), deleted);
        QTest::keyClick(W()->txtFilter, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(journaltest::ImageOf(W()->database()) != deleted);
        QCOMPARE(W()->database().count(1), 3);
    }

    // One timeline: Ctrl+Z in the filter box takes back the latest of typing there or a command
    // on the questions. Typing from before a command is not walked back first.
    void oneTimelineForTypingAndCommands() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(journaltest::Start());
        journaltest::ShowLevel(W(), 1);
        QLineEdit* filter = W()->txtFilter;
        filter->setFocus();
        // Typed and taken back again: the box has six steps of its own.
        QTest::keyClicks(filter, QStringLiteral("Tre"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(filter, Qt::Key_Backspace);
        QCOMPARE(MainWindowFixture::Captions().size(), 3);
        boxes.Answer(Answer::Yes);
        QTest::keyClick(filter, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(W()->database().count(1), 0);
        // The first Ctrl+Z gives the level back; the filter stays as it is.
        QTest::keyClick(filter, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(W()->database().count(1), 3);
        QCOMPARE(filter->text(), QString());
        QCOMPARE(MainWindowFixture::Captions().size(), 3);
        QVERIFY(!Undo()->isEnabled());

        // Typing after a command is the latest: taken back first, then the command.
        boxes.Answer(Answer::Yes);
        QTest::keyClick(filter, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(W()->database().count(1), 0);
        QTest::keyClicks(filter, QStringLiteral("P"));
        QTest::keyClick(filter, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(filter->text(), QString());
        QCOMPARE(W()->database().count(1), 0);
        QTest::keyClick(filter, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(W()->database().count(1), 3);
        // An undo is a step of its own: the box's redo of "P" is gone too, Ctrl+Y redoes the
        // delete.
        QTest::keyClick(filter, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(W()->database().count(1), 0);
        QCOMPARE(filter->text(), QString());
    }
};

QTEST_MAIN(UndoWindowTests)
#include "undo_window_tests.moc"
