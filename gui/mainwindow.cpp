// The main window: the frame (layout, colours, fonts, menus, the action list and the keys the
// window takes before the focused control), the lifetime of the database, and the commands.
#include "mainwindow.h"

#include "aboutbox.h"
#include "accessnames.h"
#include "categorypicker.h"
#include "findpanel.h"
#include "levelreader.h"
#include "messages.h"
#include "questiondialog.h"
#include "questionlistmodel.h"
#include "questionlistview.h"
#include "resources.h"
#include "sessionend.h"
#include "style.h"
#include "textguard.h"
#include "windowmanager.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/databasefile.h"
#include "core/history.h"
#include "core/journal.h"
#include "core/searchindex.h"
#include "core/similar.h"
#include "core/spelling.h"
#include "findpanel.h"
#include "format/cp1250.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>
#include <ctime>
#include <functional>

namespace {

// A drop-down list only (not editable) opens below its box.
// Hears that the database has applied a command, for the window.
class AppliedListener : public StoreListener {
public:
    explicit AppliedListener(std::function<void()> onApplied) : m_onApplied(std::move(onApplied)) {}
    void applied(const Command&) override { m_onApplied(); }

private:
    std::function<void()> m_onApplied;
};

class ListBelowStyle : public QProxyStyle {
public:
    explicit ListBelowStyle(QObject* owner) { setParent(owner); }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

const char* const kFileName = "pitanja_user.dat";
// The smallest outer size of the window.
constexpr int kMinOuterWidth = 430;
constexpr int kMinOuterHeight = 350;
// The move menu's entries carry the target level plus this.
constexpr int kMoveTagBase = 100;

// The top bar: a panel that reports a click on its free area.
class ClickablePanel : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
        QWidget::mouseReleaseEvent(e);
    }
};

// The sort check box reports a press before its click toggles it and refills the list.
class PressReportingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (onPress)
            onPress();
        QCheckBox::mousePressEvent(e);
    }
};

QLabel* fixedLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// An item of a menu, named, with its picture and shortcut, running a command of the window.
template <class Command>
QAction* menuAction(QMenu* menu, const char* name, const char* caption, resources::MenuImage image,
                    MainWindow* window, Command command, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(resources::menuIcon(image), QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    QObject::connect(a, &QAction::triggered, window, command);
    return a;
}

// The commands on questions, in the main menu and in the pop-up menu alike.
constexpr char kNewQuestion[] = "&Novo pitanje...";
constexpr char kChangeQuestion[] = "&Izmeni pitanje...";
constexpr char kDeleteQuestion[] = "&Obrisi pitanje...";
constexpr char kDeleteAllQuestions[] = "Obrisi &sva pitanja...";

// Undo and redo name the command they would take back or make again.
const char* stepName(const Command* c) {
    if (!c)
        return "";
    switch (c->kind) {
    case CommandKind::Add:
        return " dodavanje pitanja";
    case CommandKind::Change:
        return " izmenu pitanja";
    case CommandKind::SetCategory:
        return " promenu kategorije";
    case CommandKind::Delete:
        return " brisanje pitanja";
    case CommandKind::DeleteAll:
        return " brisanje svih pitanja";
    case CommandKind::Move:
        return " premestanje pitanja";
    default:
        return "";
    }
}
QString undoCaption(const Command* c) {
    return QStringLiteral("&Ponisti") + QString::fromLatin1(stepName(c));
}
QString redoCaption(const Command* c) {
    // V: the N of "Ponovi" is the new question's.
    return QStringLiteral("Pono&vi") + QString::fromLatin1(stepName(c));
}

QMenu* namedMenu(QMenu* menu, const char* name) {
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

void nameSeparator(QAction* separator, const char* name) {
    separator->setObjectName(QString::fromLatin1(name));
}

} // namespace

MainWindow::MainWindow(const QString& appDir, QWidget* parent, FileOps& ops) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(messages::MainWindowTitle));
    setWindowIcon(resources::appIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::WindowColor);
    pal.setColor(QPalette::Base, style::WindowColor);
    pal.setColor(QPalette::WindowText, style::Navy);
    pal.setColor(QPalette::Text, style::Navy);
    pal.setColor(QPalette::ButtonText, style::Navy);
    setPalette(pal);
    setFont(style::tahomaFont(11));

    buildLayout();
    buildMenus();

    // The restored outer size is 825 x 471 at (132, 157), and at least 430 x 350, with the
    // frame the window manager draws once it is known.
    m_frame = new WindowFrame(this, [this](const QMargins& before) { frameFound(before); });
    move(132, 157);
    resize(m_frame->inner(m_restoredOuter));
    setMinimumSize(m_frame->inner({kMinOuterWidth, kMinOuterHeight}));

    // The window sees its seven keys before any of its controls does.
    qApp->installEventFilter(this);

    QString dir = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    m_appDir = dir;
    m_database = std::make_unique<Database>();
    m_file = std::make_unique<DatabaseFile>(*m_database, ops);
    m_levelReader = new LevelReader(*m_file, this);
    // Once the list has been painted, the levels of the file not read yet are read while the
    // program waits for the user.
    connect(m_list, &QuestionListView::painted, m_levelReader, &LevelReader::putOff);
    m_journal = std::make_unique<ChangeJournal>(*m_file, ops);
    m_database->addListener(m_journal.get());
    m_rows->follow(m_database.get());
    m_history = std::make_unique<UndoHistory>(*m_database);
    // Told in the middle of a command or a save: said once that is over.
    m_journal->onFailure([this](const ChangeJournal::WriteFailure& failure) {
        m_recordFailure = catalogue::notice(failure);
    });
    m_follower = std::make_unique<AppliedListener>([this] { commandApplied(); });
    m_database->addListener(m_follower.get());
    m_similar = std::make_unique<SimilarQuestions>(*m_database);
    m_database->addListener(m_similar.get());
    m_findIndex = std::make_unique<SearchIndex>(*m_database);
    m_database->addListener(m_findIndex.get());
    m_file->setSaveObserver(m_journal.get());

    // The dialogs stay hidden until a command shows them.
    m_questionDialog = new QuestionDialog(this);
    // The user's locale's dictionary and word list, opened when the dialog is first shown.
    m_questionDialog->setSpelling([folder = m_appDir] {
        return std::make_shared<SpellChecker>(openUserDictionary(),
                                              UserWords(userWordListPath(folder)));
    });
    m_aboutBox = new AboutBox(this);
    m_findPanel = new FindPanel(*m_database, this);
    m_findPanel->setIndex(m_findIndex.get());
    connect(m_findPanel, &FindPanel::chosen, this, &MainWindow::showFound);
    connect(m_findPanel, &FindPanel::changeRequested, this, [this](int level, int index) {
        showFound(level, index);
        changeSelectedQuestion();
    });
    connect(m_findPanel, &FindPanel::deleteRequested, this, [this](int level, int index) {
        showFound(level, index);
        deleteSelectedQuestion();
    });
}

void MainWindow::openAtStart() {
    Q_ASSERT(!m_file->isOpen());
    openDatabase();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    m_levelReader->stop();
    showEmptyDatabase();
    // Freed unsaved, as a kill would leave it: the record of unsaved changes stays.
    m_rows->follow(nullptr);
    m_database->removeListener(m_follower.get());
    m_database->removeListener(m_similar.get());
    m_database->removeListener(m_findIndex.get());
    m_history.reset();
    m_database->removeListener(m_journal.get());
    m_file->setSaveObserver(nullptr);
    m_journal.reset();
    m_file.reset();
    m_database.reset();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_frame->look();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Restored from maximised, the window gets the frame of a restored window.
    if (event->type() == QEvent::WindowStateChange)
        m_frame->lookAfterStateChange();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    // The user sizes the restored window: that outer size stays, whatever frame comes.
    m_restoredOuter = size().grownBy(m_frame->margins());
}

void MainWindow::frameFound(const QMargins& before) {
    if (m_frame->margins() == before)
        return;
    resize(m_frame->inner(m_restoredOuter));
    setMinimumSize(m_frame->inner({kMinOuterWidth, kMinOuterHeight}));
}

void MainWindow::buildLayout() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    setCentralWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new ClickablePanel(panel);
    m_topBar = bar;
    m_topBar->setObjectName(QStringLiteral("Panel3"));
    m_topBar->setFixedHeight(41);
    column->addWidget(m_topBar);

    QLabel* levelLabel =
        fixedLabel(m_topBar, "Label5", QStringLiteral("Vrsta pitanja:"), QRect(8, 0, 65, 13));
    m_levelPicker = new QComboBox(m_topBar);
    accessible::labelControl(levelLabel, m_levelPicker);
    m_levelPicker->setObjectName(QStringLiteral("cmbVrsta"));
    m_levelPicker->setGeometry(8, 16, 161, 21);
    // Its list drops below the box, as a Windows drop-down list does, not over it.
    m_levelPicker->setStyle(new ListBelowStyle(m_levelPicker));
    style::useListItemHeight(m_levelPicker);
    for (int level = 1; level <= LevelCount; ++level)
        m_levelPicker->addItem(style::levelCaption(level));
    m_levelPicker->setCurrentIndex(-1);
    connect(m_levelPicker, &QComboBox::activated, this, [this] { fillList(levelShown()); });

    QLabel* filterLabel =
        fixedLabel(m_topBar, "Label1", QStringLiteral("Filter:"), QRect(176, 0, 28, 13));
    m_filter = new QLineEdit(m_topBar);
    accessible::labelControl(filterLabel, m_filter);
    m_filter->setObjectName(QStringLiteral("txtFilter"));
    m_filter->setGeometry(176, 16, 129, 21);
    guardCp1250(m_filter);
    connect(m_filter, &QLineEdit::textChanged, this, &MainWindow::refill);

    auto* sort = new PressReportingCheckBox(QStringLiteral("Sortiraj ABC-dno"), m_topBar);
    m_sort = sort;
    m_sort->setObjectName(QStringLiteral("chkSort"));
    m_sort->setGeometry(311, 16, 106, 17);
    connect(m_sort, &QCheckBox::toggled, this, &MainWindow::refill);

    m_list = new QuestionListView(panel);
    m_list->setObjectName(QStringLiteral("lstList"));
    m_list->setAccessibleName(QString::fromLatin1(messages::QuestionListName));
    m_list->setFont(style::tahomaFont(13));
    {
        // The selected row stays highlighted while another control has the focus.
        QPalette p = m_list->palette();
        p.setColor(QPalette::Base, style::WindowColor);
        p.setColor(QPalette::Text, style::Navy);
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
        m_list->setPalette(p);
    }
    column->addWidget(m_list, 1);
    m_rows = m_list->questions();
    connect(m_list, &QuestionListView::rowSelectionChanged, this,
            [this](int, bool selected) { selectionChanged(selected); });

    // Last of the panel's children, so that it lies above the list when shown.
    m_picker = new CategoryPicker(m_list, panel);
    connect(m_picker, &CategoryPicker::categoryChosen, this, &MainWindow::writeCategory);
    bar->onClick = [this] { m_picker->hide(); };
    sort->onPress = [this] { m_picker->placeAt(0); };

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("Status"));
    status->setSizeGripEnabled(true);
    status->setFixedHeight(19);
    // The three panels stand flush at 0, 200 and 400, outside the status bar's own layout, which
    // would put margins and gaps between them.
    static constexpr int kPanelWidths[3] = {200, 200, 50};
    int panelLeft = 0;
    for (size_t i = 0; i < m_statusPanels.size(); ++i) {
        QLabel* l = new QLabel(status);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setGeometry(panelLeft, 0, kPanelWidths[i], 19);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        panelLeft += kPanelWidths[i];
        m_statusPanels[i] = l;
    }

    // The list has the focus first; then the filter bar from right to left; the picker last.
    setTabOrder(m_list, m_sort);
    setTabOrder(m_sort, m_filter);
    setTabOrder(m_filter, m_levelPicker);
    setTabOrder(m_levelPicker, m_picker);
    m_list->setFocus();
}

void MainWindow::buildMenus() {
    using resources::MenuImage;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The menu bar is the desktop's, as the pop-up menus are: its font and colours, not the
    // form's navy Tahoma.
    bar->setFont(QApplication::font("QMenuBar"));
    {
        // Every colour set as its own, so that none is inherited from the window's navy.
        QPalette desktop = QApplication::palette("QMenuBar");
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r)
                desktop.setBrush(QPalette::ColorGroup(g), QPalette::ColorRole(r),
                                 desktop.brush(QPalette::ColorGroup(g), QPalette::ColorRole(r)));
        bar->setPalette(desktop);
    }

    QMenu* database = namedMenu(bar->addMenu(QStringLiteral("&Baza")), "Datoteka1");
    menuAction(database, "mnmOtvori", "&Otvori (ponovo)", MenuImage::Open, this,
               &MainWindow::openDatabase, QKeySequence(Qt::CTRL | Qt::Key_O));
    nameSeparator(database->addSeparator(), "N1");
    menuAction(database, "Sacuvaj1", "&Sacuvaj", MenuImage::Save, this, &MainWindow::saveDatabase,
               QKeySequence(Qt::CTRL | Qt::Key_S));
    nameSeparator(database->addSeparator(), "N3");
    menuAction(database, "Kraj1", "&Kraj", MenuImage::Exit, this, &QWidget::close,
               QKeySequence(Qt::CTRL | Qt::Key_X));

    QMenu* question = namedMenu(bar->addMenu(QStringLiteral("Pi&tanje")), "Pitanje1");
    m_newAction = menuAction(question, "spbNovoPitanje", kNewQuestion, MenuImage::New, this,
                             &MainWindow::newQuestion);
    m_editAction = menuAction(question, "spbIzmeni", kChangeQuestion, MenuImage::Edit, this,
                              &MainWindow::changeSelectedQuestion);
    m_editAction->setEnabled(false);
    nameSeparator(question->addSeparator(), "N4");
    m_deleteAction = menuAction(question, "spbObrisi", kDeleteQuestion, MenuImage::Delete, this,
                                &MainWindow::deleteSelectedQuestion);
    m_deleteAction->setEnabled(false);
    m_deleteAllAction = menuAction(question, "spbObrisiSve", kDeleteAllQuestions,
                                   MenuImage::DeleteAll, this, &MainWindow::deleteAllQuestions);
    question
        ->addAction(QString::fromLatin1(messages::FindCommand), QKeySequence(Qt::CTRL | Qt::Key_F),
                    this, &MainWindow::findQuestion)
        ->setObjectName(QStringLiteral("mnmTrazi"));
    nameSeparator(question->addSeparator(), "N6");
    m_undoAction = question->addAction(undoCaption(nullptr));
    m_undoAction->setObjectName(QStringLiteral("mnmPonisti"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(m_undoAction, &QAction::triggered, this, &MainWindow::undo);
    m_redoAction = question->addAction(redoCaption(nullptr));
    m_redoAction->setObjectName(QStringLiteral("mnmPonovi"));
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(m_redoAction, &QAction::triggered, this, &MainWindow::redo);
    updateUndoActions();

    QMenu* help = namedMenu(bar->addMenu(QStringLiteral("&Pomoc")), "Pomoc1");
    // The menu bar gives a caption without an accelerator one of its own letters.
    QAction* about = help->addAction(QStringLiteral("&O programu..."));
    about->setObjectName(QStringLiteral("Oprogramu1"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);

    // The pop-up menu of the list uses its captions exactly as written.
    m_popUp = namedMenu(new QMenu(this), "mnmPopUp");
    menuAction(m_popUp, "ppmNovoP", kNewQuestion, MenuImage::New, this, &MainWindow::newQuestion);
    m_popUpEdit = menuAction(m_popUp, "ppmIzmeniP", kChangeQuestion, MenuImage::Edit, this,
                             &MainWindow::changeSelectedQuestion);
    QMenu* move = namedMenu(m_popUp->addMenu(QStringLiteral("Prenesi u")), "Prenesi1");
    for (int level = 1; level <= LevelCount; ++level) {
        QAction* a = move->addAction(style::levelCaption(level));
        a->setObjectName(QStringLiteral("mnmKat%1").arg(level));
        a->setData(kMoveTagBase + level);
        connect(a, &QAction::triggered, this, [this, a] { moveSelectedQuestion(a); });
        m_moveTargets[size_t(level - 1)] = a;
    }
    nameSeparator(m_popUp->addSeparator(), "N2");
    m_popUpDelete = menuAction(m_popUp, "ppmObrisiP", kDeleteQuestion, MenuImage::Delete, this,
                               &MainWindow::deleteSelectedQuestion);
    menuAction(m_popUp, "ppmObrisiSP", kDeleteAllQuestions, MenuImage::DeleteAll, this,
               &MainWindow::deleteAllQuestions);
    nameSeparator(m_popUp->addSeparator(), "N5");
    QAction* popUpAbout = m_popUp->addAction(QStringLiteral("O programu..."));
    popUpAbout->setObjectName(QStringLiteral("Oprogramu2"));
    connect(popUpAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_popUp, &QMenu::aboutToShow, this, &MainWindow::updatePopUpMenu);

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { m_popUp->popup(m_list->viewport()->mapToGlobal(pos)); });

    // The action list: keys of the whole window, tied to no menu item, always enabled. Each runs
    // its command only while the menu item of that command is enabled.
    auto action = [this](const char* name, const QString& caption, MenuImage image,
                         QList<QKeySequence> keys) {
        auto* a = new QAction(resources::menuIcon(image), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    QAction* actEdit = action("actEdit", QStringLiteral("Izeni pitaje"), MenuImage::Edit,
                              {QKeySequence(Qt::Key_F2)});
    QAction* actDel = action("actDel", QStringLiteral("Obrisi pitanje"), MenuImage::Delete,
                             {QKeySequence(Qt::Key_Delete)});
    QAction* actNov = action("actNov", QStringLiteral("Novo pitanje"), MenuImage::New,
                             {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    QAction* actObrisiSve =
        action("actObrisiSve", QStringLiteral("Obrisi Sve"), MenuImage::DeleteAll,
               {QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    connect(actEdit, &QAction::triggered, this, [this] {
        if (m_editAction->isEnabled())
            changeSelectedQuestion();
    });
    connect(actDel, &QAction::triggered, this, [this] {
        if (m_deleteAction->isEnabled())
            deleteSelectedQuestion();
    });
    connect(actNov, &QAction::triggered, this, [this] {
        // Enter in the category picker belongs to the picker, not to a new question.
        if (!m_picker->hasKeyboardFocus() && m_newAction->isEnabled())
            newQuestion();
    });
    connect(actObrisiSve, &QAction::triggered, this, [this] {
        if (m_deleteAllAction->isEnabled())
            deleteAllQuestions();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        takesShortcutFirst(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && keyInOpenList(watched, static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::takesShortcutFirst(QObject* watched, const QKeyEvent* key) const {
    // A line edit or combo box claims Delete, Ctrl+X and Enter for itself through the shortcut
    // override; the window's shortcuts come first, so the override is withheld for these keys.
    // The category picker's open list is a window of its own but still part of the picker: the
    // window's keys come first there too (Enter there must not pick an item and then, the picker
    // gone, start a new question).
    if (!watched->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (window != this && window != m_picker->view()->window())
        return false;
    const QKeyCombination combo = key->keyCombination();
    const Qt::KeyboardModifiers mods =
        combo.keyboardModifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    const int k = combo.key();
    if ((mods == Qt::ControlModifier && (k == Qt::Key_O || k == Qt::Key_S || k == Qt::Key_X)) ||
        (mods == Qt::NoModifier &&
         (k == Qt::Key_F2 || k == Qt::Key_Delete || k == Qt::Key_Return || k == Qt::Key_Enter)) ||
        (mods == Qt::ShiftModifier && k == Qt::Key_Delete))
        return true;
    // Undo and redo: a text box with typing of its own to undo or redo keeps the key (the filter
    // is no data; what the user typed there is what the key is aimed at); otherwise the key
    // undoes or redoes the last command on the questions.
    const bool undoKey = mods == Qt::ControlModifier && k == Qt::Key_Z;
    const bool redoKey = (mods == Qt::ControlModifier && k == Qt::Key_Y) ||
                         (mods == (Qt::ControlModifier | Qt::ShiftModifier) && k == Qt::Key_Z);
    if (!undoKey && !redoKey)
        return false;
    const auto* box = qobject_cast<const QLineEdit*>(watched);
    const bool boxTakes =
        box && !box->isReadOnly() && (undoKey ? box->isUndoAvailable() : box->isRedoAvailable());
    return !boxTakes;
}

bool MainWindow::keyInOpenList(QObject* watched, const QKeyEvent* key) {
    // The open list of the level picker or of the category picker is a window of its own, where
    // the window's shortcuts do not reach; the window takes its keys there all the same, and a
    // key taken is used up.
    if (!watched->isWidgetType())
        return false;
    const QWidget* popup = static_cast<QWidget*>(watched)->window();
    QComboBox* owner = popup == m_levelPicker->view()->window() ? m_levelPicker
                       : popup == m_picker->view()->window()    ? m_picker
                                                                : nullptr;
    if (!owner || !popup->isVisible())
        return false;
    const QKeySequence pressed(key->keyCombination().key() |
                               (key->modifiers() & ~Qt::KeypadModifier));
    for (QAction* a : findChildren<QAction*>()) {
        if (!a->shortcuts().contains(pressed))
            continue;
        // Enter in the category picker belongs to it and starts nothing: used up, it leaves the
        // list as it is.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (owner == m_picker && enter)
            return true;
        // The list closes first: a box the command asks in must get the keyboard.
        owner->hidePopup();
        if (a->isEnabled())
            a->trigger();
        return true;
    }
    return false;
}

// --- The database ---

QuestionList* MainWindow::currentList() const {
    return m_rows->level();
}

bool MainWindow::databaseOpen() const {
    return m_file && m_file->isOpen();
}

void MainWindow::openDatabase() {
    const bool reopening = m_file->isOpen();
    if (reopening) {
        if (m_database->isModified()) {
            const bool keep =
                messages::confirmed(QString::fromLatin1(messages::SaveBeforeReopening));
            // Told to end while the question was up: its No is nobody's answer.
            if (ending())
                return;
            // The user asked to keep the changes: when they could not be written, nothing is
            // closed; answering No next time discards them on purpose.
            if (keep && !save())
                return;
        }
        // Changes not saved now are dropped on purpose: so is their record.
        dropRecordOfChanges();
        m_file->close();
    }
    // The lists are empty now: no row may keep referring to a freed record, whatever follows.
    // The history goes with the database it was made on.
    showEmptyDatabase();
    m_history->clear();
    const OpenResult opened =
        m_file->open(QFile::encodeName(m_appDir + QLatin1String(kFileName)).toStdString());
    messages::showNotice(catalogue::notice(opened));
    if (!opened.holdsFile()) {
        // At start-up the window then shows no level at all; after a reopen it shows the empty
        // database at level I rather than the rows of a closed one.
        if (reopening) {
            const QSignalBlocker quiet(m_levelPicker);
            m_levelPicker->setCurrentIndex(0);
            fillList(1);
        }
        return;
    }
    recoverUnsavedChanges();
    // Changes brought back are the database as it was left, not steps of this session.
    m_history->clear();
    updateUndoActions();
    {
        const QSignalBlocker quiet(m_levelPicker);
        m_levelPicker->setCurrentIndex(0);
    }
    fillList(1);
}

void MainWindow::updateUndoActions() {
    const Command* undo = m_history ? m_history->nextUndo() : nullptr;
    const Command* redo = m_history ? m_history->nextRedo() : nullptr;
    m_undoAction->setText(undoCaption(undo));
    m_undoAction->setEnabled(undo && databaseOpen());
    m_redoAction->setText(redoCaption(redo));
    m_redoAction->setEnabled(redo && databaseOpen());
}

void MainWindow::undo() {
    if (!databaseOpen() || !m_history->canUndo())
        return;
    // Taking back a new question removes it.
    const Command* next = m_history->nextUndo();
    const int goneRow =
        next->kind == CommandKind::Add ? rowAboutToGo(next->level, next->index) : -1;
    if (const std::optional<Command> applied = m_history->undo())
        showStep(*applied, goneRow);
    updateUndoActions();
}

void MainWindow::redo() {
    if (!databaseOpen() || !m_history->canRedo())
        return;
    const Command* next = m_history->nextRedo();
    const int goneRow =
        next->kind == CommandKind::Delete ? rowAboutToGo(next->level, next->index) : -1;
    if (const std::optional<Command> applied = m_history->redo())
        showStep(*applied, goneRow);
    updateUndoActions();
}

int MainWindow::rowAboutToGo(int level, int index) {
    // Shown under the filter and the sort as it will be shown after the step, so that the row
    // the question stands in is the row the list then shows where it was.
    {
        const QSignalBlocker quiet(m_levelPicker);
        m_levelPicker->setCurrentIndex(level - 1);
    }
    fillList(level);
    return m_rows->rowOf(index);
}

void MainWindow::showStep(const Command& applied, int goneRow) {
    m_picker->hide();
    // The level concerned: where a move made again took the question, else the command's own.
    const int level = applied.kind == CommandKind::Move ? applied.target : applied.level;
    {
        const QSignalBlocker quiet(m_levelPicker);
        m_levelPicker->setCurrentIndex(level - 1);
    }
    // Refilled, so that a question put back stands where the filter and the sort put it.
    fillList(level);
    // Exactly the question the step concerns is selected, never a neighbour: the next Delete or
    // move must not act on a question the user did not choose.
    const int count = m_database->count(level);
    switch (applied.kind) {
    case CommandKind::DeleteAll:
        return;
    case CommandKind::Delete: {
        // The question is gone: none is selected, and the row where it stood is the current one.
        const int rows = m_rows->count();
        if (goneRow >= 0 && rows > 0)
            m_list->selectionModel()->setCurrentIndex(m_rows->index(std::min(goneRow, rows - 1), 0),
                                                      QItemSelectionModel::NoUpdate);
        return;
    }
    case CommandKind::Move:
        // A moved question goes to the end of its new level.
        m_list->setSelectedRow(m_rows->rowOf(count - 1));
        return;
    case CommandKind::RestoreLevel:
        // A whole level given back: its first question.
        m_list->setSelectedRow(m_rows->rowOf(0));
        return;
    default:
        // A new, changed or put back question, or one moved back: the question itself.
        m_list->setSelectedRow(m_rows->rowOf(applied.index));
        return;
    }
}

void MainWindow::recoverUnsavedChanges() {
    ChangeJournal::Found found = m_journal->find();
    if (found.what != ChangeJournal::Found::What::Belongs) {
        messages::showNotice(catalogue::notice(found));
        return;
    }
    if (messages::showNotice(catalogue::notice(found)) != messages::Answer::Yes) {
        // Told to end while the question was up: the record stays for the next start.
        if (!ending())
            dropRecordOfChanges();
        return;
    }
    if (const auto restored = m_journal->restore(found.reading); !restored)
        messages::showNotice(catalogue::notice(restored.error()));
    showRecordFailure();
}

void MainWindow::showRecordFailure() {
    if (std::optional<Notice> failure = std::exchange(m_recordFailure, std::nullopt))
        messages::showNotice(*failure);
}

void MainWindow::dropRecordOfChanges() {
    // A record that stays (a folder that cannot be written) is said once, with what became of it.
    // A record gone, or dropped, takes with it what was not said of its writing.
    m_recordFailure.reset();
    if (const auto discarded = m_journal->discard(); !discarded)
        messages::showNotice(catalogue::notice(discarded.error()));
}

void MainWindow::saveDatabase() {
    if (databaseOpen())
        save();
}

bool MainWindow::save() {
    unsigned consent = 0;
    // A question names the copy of a damaged file kept beside the new one: the save after its Yes
    // makes that very copy, however long the user took to answer.
    const std::time_t asked = std::time(nullptr);
    for (;;) {
        const SaveResult result = m_file->save(consent, asked);
        if (result.outcome != SaveResult::Outcome::NeedsConsent) {
            // The file holds the changes now: their record goes.
            if (result.saved())
                dropRecordOfChanges();
            messages::showNotice(catalogue::notice(result));
            return result.saved();
        }
        if (messages::showNotice(catalogue::notice(result)) != messages::Answer::Yes)
            return false;
        consent |= result.consent;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!maybeLeave()) {
        event->ignore();
        return;
    }
    event->accept();
    showEmptyDatabase();
    // Left unsaved without a No (the program was told to end): the record stays for the next
    // start. After a No or a save it is gone already.
    m_journal->release();
    m_recordFailure.reset();
    m_file->close();
}

void MainWindow::endWithoutAsking() {
    m_ending = true;
    // A box or dialog open now is closed unanswered: its command then does nothing.
    closeModalWindows();
    close();
}

bool MainWindow::ending() const {
    return m_ending || EndSignals::wasRequested();
}

bool MainWindow::leaveForSessionEnd() {
    return close();
}

void MainWindow::endWithSession(EndSignals& endSignals) {
    connect(&endSignals, &EndSignals::endRequested, this, [this] {
        endWithoutAsking();
        QCoreApplication::exit(0);
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Without leave to ask, nothing is saved and the record of unsaved changes stays for the
        // next start.
        if (!manager.allowsInteraction())
            return;
        const bool left = leaveForSessionEnd();
        manager.release();
        if (!left)
            manager.cancel();
    });
}

bool MainWindow::maybeLeave() {
    if (ending() || !databaseOpen() || !m_database->isModified())
        return true;
    const messages::Answer answer = messages::ask(messages::BoxKind::QuestionWithCancel,
                                                  QString::fromLatin1(messages::SaveBeforeLeaving),
                                                  QString::fromLatin1(messages::Confirmation));
    if (answer == messages::Answer::Yes) {
        // Leaving after a failed save would lose what the user asked to keep.
        if (!save())
            return false;
        m_file->close();
        // Should the close still be called off (a session shutdown that another program
        // refuses), the window must not show rows of the freed records.
        showEmptyDatabase();
        updateStatus();
        return true;
    }
    if (answer != messages::Answer::No || ending())
        return false;
    // Leaving without the changes, on purpose: their record goes too.
    dropRecordOfChanges();
    return true;
}

void MainWindow::findQuestion() {
    if (!databaseOpen())
        return;
    m_findPanel->setLevelShown(levelShown());
    m_findPanel->exec();
}

void MainWindow::showFound(int level, int index) {
    m_picker->hide();
    {
        const QSignalBlocker quiet(m_levelPicker);
        m_levelPicker->setCurrentIndex(level - 1);
    }
    fillList(level);
    // The filter is the user's, but a question asked for is shown: without the filter, and the
    // status bar says so.
    const bool hidden = m_rows->rowOf(index) < 0;
    if (hidden) {
        {
            const QSignalBlocker quiet(m_filter);
            m_filter->clear();
        }
        fillList(level);
    }
    const int row = m_rows->rowOf(index);
    m_list->setSelectedRow(row);
    m_list->scrollTo(m_rows->index(row, 0));
    if (hidden)
        m_statusPanels[0]->setText(messages::filterEmptiedForFound());
}

void MainWindow::showEmptyDatabase() {
    m_rows->clear();
    if (m_similar)
        m_similar->reset();
    if (m_findIndex)
        m_findIndex->reset();
    m_picker->hide();
}

void MainWindow::updateStatus() {
    m_statusPanels[0]->setText(messages::questionsShown(m_rows->count()));
    int total = 0;
    if (databaseOpen())
        for (int level = 1; level <= LevelCount; ++level)
            total += m_database->count(level);
    m_statusPanels[1]->setText(messages::questionsInTotal(total));
}

// --- The list ---

void MainWindow::fillList(int level) {
    if (!databaseOpen())
        return;
    m_rows->showLevel(level, m_filter->text(), m_sort->isChecked());
    updateStatus();
}

void MainWindow::refill() {
    if (levelShown() >= 1)
        fillList(levelShown());
}

int MainWindow::levelShown() const {
    return m_levelPicker->currentIndex() + 1;
}

void MainWindow::selectionChanged(bool selected) {
    m_deleteAction->setEnabled(selected);
    m_editAction->setEnabled(selected);
}

void MainWindow::writeCategory(const QString& category) {
    const int row = m_list->selectedRow();
    if (row < 0 || !databaseOpen())
        return;
    // The picker refuses characters outside Windows-1250; the file holds 255 bytes a text, so a
    // longer paste is cut there.
    if (auto bytes = toCp1250(category)) {
        if (bytes->size() > MaxTextBytes)
            bytes->resize(MaxTextBytes);
        m_database->apply(Command::setCategory(m_rows->levelShown(), m_rows->indexOf(row), *bytes));
    }
}

void MainWindow::commandApplied() {
    endFilterHistory();
    updateUndoActions();
    // The counts follow the rows. The change is made whatever happened to its record; the user
    // hears once that the record of changes stopped.
    updateStatus();
    showRecordFailure();
}

void MainWindow::endFilterHistory() {
    // Ctrl+Z takes back the latest of the two, typing in the filter box or a command: typing
    // from before a command is not walked back first. Setting the text anew empties the box's
    // own history; the text, the cursor and the selection stay as they were.
    if (!m_filter->isUndoAvailable() && !m_filter->isRedoAvailable())
        return;
    const QSignalBlocker quiet(m_filter);
    const int cursor = m_filter->cursorPosition();
    const int selectionStart = m_filter->selectionStart();
    const int selectionLength = int(m_filter->selectedText().size());
    m_filter->setText(m_filter->text());
    if (selectionLength > 0)
        m_filter->setSelection(selectionStart, selectionLength);
    else
        m_filter->setCursorPosition(cursor);
}

// --- The commands on questions ---

void MainWindow::newQuestion() {
    const int level = m_rows->levelShown();
    if (!databaseOpen() || level == 0)
        return;
    // A full level is refused before the user types anything, rather than after.
    if (!m_database->hasRoom(level)) {
        messages::warn(messages::levelFullForNew(m_levelPicker->currentText()));
        return;
    }
    m_questionDialog->setLevelName(m_levelPicker->currentText());
    m_questionDialog->setQuestion(Question());
    m_questionDialog->setWarningCheck([this](const Question& typed) {
        return entryWarnings(typed, *m_database, nullptr, m_similar.get());
    });
    if (m_questionDialog->exec() != QDialog::Accepted)
        return;
    const std::optional<Question> typed = m_questionDialog->question();
    if (!typed) {
        messages::ask(messages::BoxKind::Error, QString::fromLatin1(messages::TextNotStorable),
                      QString::fromLatin1(messages::Error));
        return;
    }
    m_database->apply(Command::add(level, m_database->count(level), *typed));
}

void MainWindow::changeSelectedQuestion() {
    if (!databaseOpen())
        return;
    const int row = m_list->selectedRow();
    if (row < 0)
        return;
    Question* record = m_rows->record(row);
    m_questionDialog->setLevelName(m_levelPicker->currentText());
    m_questionDialog->setQuestion(*record);
    // The question being changed is no duplicate of itself.
    m_questionDialog->setWarningCheck([this, record](const Question& typed) {
        return entryWarnings(typed, *m_database, record, m_similar.get());
    });
    if (m_questionDialog->exec() != QDialog::Accepted)
        return;
    const std::optional<Question> typed = m_questionDialog->question();
    if (!typed) {
        messages::ask(messages::BoxKind::Error, QString::fromLatin1(messages::TextNotStorable),
                      QString::fromLatin1(messages::Error));
        return;
    }
    // Accepted without a change still counts as a change.
    m_database->apply(Command::change(m_rows->levelShown(), m_rows->indexOf(row), *typed));
}

void MainWindow::deleteSelectedQuestion() {
    const int row = m_list->selectedRow();
    if (!databaseOpen() || !currentList() || row < 0)
        return;
    if (!messages::confirmed(QString::fromLatin1(messages::DeleteSelected)))
        return;
    m_database->apply(Command::remove(m_rows->levelShown(), m_rows->indexOf(row)));
}

void MainWindow::deleteAllQuestions() {
    // Only the rows shown count: with every question hidden by the filter nothing is asked.
    if (!databaseOpen() || m_rows->count() == 0 || !currentList())
        return;
    if (!messages::confirmed(QString::fromLatin1(messages::DeleteAllOfLevel)))
        return;
    m_database->apply(Command::removeAll(m_rows->levelShown()));
}

void MainWindow::moveSelectedQuestion(const QAction* entry) {
    const int tag = entry ? entry->data().toInt() : 0;
    const int level = tag - kMoveTagBase;
    if (!(1 <= level && level <= LevelCount))
        return;
    const int row = m_list->selectedRow();
    if (!databaseOpen() || !currentList() || row < 0)
        return;
    if (level == m_rows->levelShown())
        return; // the pop-up never offers it; a question stays where it is
    // A full level takes no more, and the question stays where it is. Refused before the user is
    // asked to confirm.
    if (!m_database->hasRoom(level)) {
        messages::warn(messages::levelFullForMove(entry->text()));
        return;
    }
    if (!messages::confirmed(messages::moveTo(entry->text())))
        return;
    m_database->apply(Command::move(m_rows->levelShown(), m_rows->indexOf(row), level));
}

void MainWindow::updatePopUpMenu() {
    m_popUpEdit->setEnabled(m_editAction->isEnabled());
    m_popUpDelete->setEnabled(m_deleteAction->isEnabled());
    for (QAction* a : m_moveTargets)
        a->setEnabled(false);
    if (!databaseOpen() || m_list->selectedRow() < 0 || !currentList())
        return;
    // A question can only be moved to a level other than its own.
    for (int level = 1; level <= LevelCount; ++level)
        m_moveTargets[size_t(level - 1)]->setEnabled(level != m_rows->levelShown());
}

void MainWindow::showAbout() {
    m_aboutBox->exec();
}
