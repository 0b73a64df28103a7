#pragma once
// When the levels of the file that start-up left unread are read: while the program waits for the
// user, once the question list has gone unpainted for a moment, one level a turn of the event
// loop, so that a key pressed meanwhile waits for one level at most. A level asked for before its
// turn is handed over then by the database file all the same (Database::list).
#include <QObject>

class DatabaseFile;
class QTimer;

class LevelReader : public QObject {
    Q_OBJECT
public:
    // How long the list stays unpainted before a level is read: longer than the frames that
    // follow a change of the window, shorter than a person's next action.
    static constexpr int QuietMs = 50;

    LevelReader(DatabaseFile& file, QObject* parent = nullptr);

    // The list was painted: the reading waits for the next quiet moment. A window that has just
    // changed often paints once more a few milliseconds later (the scroll bar, the status bar),
    // and that frame must not wait for a level.
    void putOff();
    // Nothing more is read (the database is about to go).
    void stop();

private:
    void readOne();

    DatabaseFile* m_file;
    QTimer* m_timer;
};
