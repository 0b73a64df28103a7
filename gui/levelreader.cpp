// The schedule of reading the levels not read yet: a single-shot timer that every paint of the
// list puts off, and that reads one level each time it runs out.
#include "levelreader.h"

#include "core/databasefile.h"

#include <QTimer>

LevelReader::LevelReader(DatabaseFile& file, QObject* parent)
    : QObject(parent), m_file(&file), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LevelReader::readOne);
}

void LevelReader::putOff() {
    if (m_file && m_file->hasUnreadLevels())
        m_timer->start(QuietMs);
}

void LevelReader::stop() {
    m_timer->stop();
    m_file = nullptr;
}

void LevelReader::readOne() {
    if (!m_file)
        return;
    m_file->readAhead();
    // The next level on the next turn of the event loop, after whatever came in meanwhile.
    if (m_file->hasUnreadLevels())
        m_timer->start(0);
}
