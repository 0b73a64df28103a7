#pragma once
// The find dialog ("Trazi pitanje", Ctrl+F): a text, where to look (every level or the level
// shown; all nine texts or the question only), and the questions that hold it, listed as they are
// typed (level, question, the text where the match stands with the match marked) with their
// number. Enter chooses the match selected (the first until the user moves), a double click the one
// clicked; F2 and Delete ask for the match's question to be changed or deleted. The dialog speaks
// in values: it tells its owner which question (level 1..4, index in the level) through signals,
// and the owner runs its own commands on it; the matches are found again after each.
#include "core/search.h"

#include <QDialog>

class Database;
class SearchIndex;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeView;
class FindModel;

class FindPanel : public QDialog {
    Q_OBJECT
public:
    FindPanel(Database& db, QWidget* parent = nullptr);
    ~FindPanel() override;

    // The level the window shows (1..4; 0 for none), which "only the level shown" means.
    void setLevelShown(int level);
    // Where the matches are looked up: the database's folded texts, made once and kept in step
    // with its commands by their owner; without one, every question is looked through each time.
    void setIndex(SearchIndex* index) { m_index = index; }
    // Looks for the text again: the database may have changed since.
    void refresh();
    // The matches listed and counted now (for the window's tests).
    int matchCount() const;

signals:
    void chosen(int level, int index);
    void changeRequested(int level, int index);
    void deleteRequested(int level, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The match selected, or the first when none is: its level and index; false for none.
    bool current(int& level, int& index) const;
    void choose();
    void ask(bool change);
    // Where to look, as the boxes say.
    SearchScope scope() const;

    Database& m_db;
    SearchIndex* m_index = nullptr;
    int m_levelShown = 0;
    QLineEdit* m_text = nullptr;
    QCheckBox* m_allLevels = nullptr;
    QCheckBox* m_allTexts = nullptr;
    QTreeView* m_view = nullptr;
    FindModel* m_model = nullptr;
    QLabel* m_count = nullptr;
};
