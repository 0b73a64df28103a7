// The schedule of reading the levels not read yet: a single-shot timer that every paint of the
// list puts off, and that reads one level each time it runs out.
#include "levelreader.h"

#include "core/database.h"

#include <QTimer>

LevelReader::LevelReader(Database& database, QObject* parent)
    : QObject(parent), m_database(&database), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LevelReader::readOne);
}

void LevelReader::putOff() {
    if (m_database && m_database->hasUnreadLevels())
        m_timer->start(QuietMs);
}

void LevelReader::stop() {
    m_timer->stop();
    m_database = nullptr;
}

void LevelReader::readOne() {
    if (!m_database)
        return;
    m_database->readNextLevel();
    // The next level on the next turn of the event loop, after whatever came in meanwhile.
    if (m_database->hasUnreadLevels())
        m_timer->start(0);
}
