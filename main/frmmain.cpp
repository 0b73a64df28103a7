// The main window's frame: layout, colours, fonts, menus, the action list and the keys that the
// window takes before the focused control.
#include "frmmain.h"

#include "app/resources.h"
#include "gui/platform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QColor kWindowColor(235, 235, 235); // TColor 15461355
const QColor kNavy(0, 0, 128);

// The window's restored outer size is 825 x 471 at (132, 157) and at least 430 x 350; Qt sizes the
// window without its frame, which takes 8 pixels across and 27 down (borders and caption).
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

// The top bar: a panel that reports a click on its free area.
class TPanel : public QWidget {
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
class TCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    std::function<void()> onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (onMouseDown)
            onMouseDown();
        QCheckBox::mousePressEvent(e);
    }
};

// The category picker reports losing the keyboard focus (its own or its list's).
class TComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onExit;

protected:
    void focusOutEvent(QFocusEvent* e) override {
        QComboBox::focusOutEvent(e);
        // Opening its own list moves the focus into the list, a window of its own; that is not
        // leaving the picker, which would otherwise vanish the moment it is placed.
        const QWidget* focus = QApplication::focusWidget();
        const bool intoOwnList = focus && focus->window() == view()->window();
        if (e->reason() != Qt::PopupFocusReason && !intoOwnList && onExit)
            onExit();
    }
};

// The picker opens its list while the mouse button that placed it is still down, so the release
// comes to the open list from outside it, and the toolkit would close the list at once. A release
// outside the open list is no choice: the list stays open until an item is picked, the user
// presses elsewhere or closes it.
class TKeepListOpen : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || !watched->isWidgetType())
            return false;
        const auto* release = static_cast<QMouseEvent*>(event);
        return !static_cast<QWidget*>(watched)->rect().contains(release->position().toPoint());
    }
};

QLabel* fixedLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QAction* menuAction(QMenu* menu, const QString& caption, resources::MenuImage image,
                    const QKeySequence& key = {}) {
    QAction* a = menu->addAction(resources::MenuIcon(image), caption);
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

} // namespace

TfrmMain::TfrmMain(const QString& appDir, QWidget* parent) : QMainWindow(parent), AppDir(appDir) {
    setWindowTitle(QStringLiteral("Kvizomat Editor 0.4"));
    setWindowIcon(resources::AppIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWindowColor);
    pal.setColor(QPalette::Base, kWindowColor);
    pal.setColor(QPalette::WindowText, kNavy);
    pal.setColor(QPalette::Text, kNavy);
    pal.setColor(QPalette::ButtonText, kNavy);
    setPalette(pal);
    setFont(tahomaFont(11));

    BuildLayout();
    BuildMenus();

    move(132, 157);
    resize(825 - kFrameWidth, 471 - kFrameHeight);
    setMinimumSize(430 - kFrameWidth, 350 - kFrameHeight);

    // The window sees its seven keys before any of its controls does.
    qApp->installEventFilter(this);

    FormCreate();
}

TfrmMain::~TfrmMain() {
    qApp->removeEventFilter(this);
}

void TfrmMain::BuildLayout() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    setCentralWidget(Panel1);
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new TPanel(Panel1);
    bar->onClick = [this] { Panel3Click(); };
    Panel3 = bar;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(41);
    column->addWidget(Panel3);

    Label5 = fixedLabel(Panel3, QStringLiteral("Vrsta pitanja:"), QRect(8, 0, 65, 13));
    cmbVrsta = new QComboBox(Panel3);
    cmbVrsta->setObjectName(QStringLiteral("cmbVrsta"));
    cmbVrsta->setGeometry(8, 16, 161, 21);
    cmbVrsta->addItems({QStringLiteral("I (najteza pitanja)"), QStringLiteral("II"),
                        QStringLiteral("III"), QStringLiteral("IV (najlaksa pitanja)")});
    cmbVrsta->setCurrentIndex(-1);
    connect(cmbVrsta, &QComboBox::activated, this, [this] { cmbVrstaChange(); });

    Label1 = fixedLabel(Panel3, QStringLiteral("Filter:"), QRect(176, 0, 28, 13));
    txtFilter = new QLineEdit(Panel3);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setGeometry(176, 16, 129, 21);
    guardCp1250(txtFilter);
    connect(txtFilter, &QLineEdit::textChanged, this, [this] { txtFilterChange(); });

    auto* sort = new TCheckBox(QStringLiteral("Sortiraj ABC-dno"), Panel3);
    sort->onMouseDown = [this] { chkSortMouseDown(); };
    chkSort = sort;
    chkSort->setObjectName(QStringLiteral("chkSort"));
    chkSort->setGeometry(311, 16, 106, 17);
    connect(chkSort, &QCheckBox::toggled, this, [this] { txtFilterChange(); });

    lstList = new TListView(Panel1);
    lstList->setObjectName(QStringLiteral("lstList"));
    lstList->setFont(tahomaFont(13));
    {
        // The selected row stays highlighted while another control has the focus.
        QPalette p = lstList->palette();
        p.setColor(QPalette::Base, kWindowColor);
        p.setColor(QPalette::Text, kNavy);
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
        lstList->setPalette(p);
    }
    column->addWidget(lstList, 1);
    connect(lstList, &TListView::selectItem, this,
            [this](int row, bool selected) { lstListSelectItem(row, selected); });
    connect(lstList, &TListView::mouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
                lstListMouseDown(b, m, p.x(), p.y());
            });
    connect(lstList, &TListView::resized, this, [this] { lstListResize(); });

    auto* picker = new TComboBox(Panel1);
    picker->onExit = [this] { cmExit(); };
    cm = picker;
    cm->setObjectName(QStringLiteral("cm"));
    cm->setEditable(true);
    cm->setInsertPolicy(QComboBox::NoInsert);
    cm->setMaxVisibleItems(15);
    cm->addItems({QString(), QStringLiteral("Film"), QStringLiteral("Muzika"),
                  QStringLiteral("Istorija"), QStringLiteral("Geografija"),
                  QStringLiteral("Biologija"), QStringLiteral("Književnost"),
                  QStringLiteral("Sport"), QStringLiteral("Kultura (O. Obrazovanje)"),
                  QStringLiteral("Ostalo")});
    {
        QPalette p = cm->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        cm->setPalette(p);
    }
    cm->setGeometry(544, 152, 81, 21);
    cm->setEditText(QStringLiteral("cm"));
    cm->hide();
    cm->raise();
    guardCp1250(cm);
    // The pop-up window that holds the picker's list.
    QWidget* pickerPopup = cm->view()->parentWidget();
    pickerPopup->installEventFilter(new TKeepListOpen(pickerPopup));
    // When its text field loses the focus (as it does when the list opens), the toolkit makes a
    // text that matches a name in all but case into that name, and reports it as a pick: "sport"
    // would become "Sport" and be written just by opening the picker. Matching by case keeps the
    // row's category as it is.
    cm->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // A change made by the user, by picking an item or by typing; placing the picker sets its
    // item and text with these signals blocked.
    // Picking an item sets the text and then reports the pick: the first of the two commits and
    // hides the picker, so the second finds it hidden.
    connect(cm, &QComboBox::activated, this, [this] {
        if (cm->isVisible())
            cmChange();
    });
    connect(cm, &QComboBox::editTextChanged, this, [this] {
        if (cm->isVisible())
            cmChange();
    });
    cm->lineEdit()->setMaxLength(int(MaxTextBytes));

    Status = statusBar();
    Status->setSizeGripEnabled(true);
    Status->setFixedHeight(19);
    static constexpr int kPanelWidths[3] = {200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(Status);
        StatusPanels[i]->setFixedWidth(kPanelWidths[i]);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        Status->addWidget(StatusPanels[i]);
    }

    // The list has the focus first; then the filter bar from right to left; the picker last.
    setTabOrder(lstList, chkSort);
    setTabOrder(chkSort, txtFilter);
    setTabOrder(txtFilter, cmbVrsta);
    setTabOrder(cmbVrsta, cm);
    lstList->setFocus();
}

void TfrmMain::BuildMenus() {
    using namespace resources;
    QMenuBar* bar = menuBar();

    Datoteka1 = bar->addMenu(QStringLiteral("&Baza"));
    mnmOtvori = menuAction(Datoteka1, QStringLiteral("&Otvori (ponovo)"), ImgOpen,
                           QKeySequence(Qt::CTRL | Qt::Key_O));
    Datoteka1->addSeparator();
    Sacuvaj1 = menuAction(Datoteka1, QStringLiteral("&Sacuvaj"), ImgSave,
                          QKeySequence(Qt::CTRL | Qt::Key_S));
    Datoteka1->addSeparator();
    Kraj1 =
        menuAction(Datoteka1, QStringLiteral("&Kraj"), ImgExit, QKeySequence(Qt::CTRL | Qt::Key_X));

    Pitanje1 = bar->addMenu(QStringLiteral("Pi&tanje"));
    spbNovoPitanje = menuAction(Pitanje1, QStringLiteral("&Novo pitanje..."), ImgNew);
    spbIzmeni = menuAction(Pitanje1, QStringLiteral("&Izmeni pitanje..."), ImgEdit);
    spbIzmeni->setEnabled(false);
    Pitanje1->addSeparator();
    spbObrisi = menuAction(Pitanje1, QStringLiteral("&Obrisi pitanje..."), ImgDelete);
    spbObrisi->setEnabled(false);
    spbObrisiSve = menuAction(Pitanje1, QStringLiteral("Obrisi &sva pitanja..."), ImgDeleteAll);

    Pomoc1 = bar->addMenu(QStringLiteral("&Pomoc"));
    // The menu bar gives a caption without an accelerator one of its own letters.
    Oprogramu1 = Pomoc1->addAction(QStringLiteral("&O programu..."));

    connect(mnmOtvori, &QAction::triggered, this, [this] { mnmOtvoriClick(); });
    connect(Sacuvaj1, &QAction::triggered, this, [this] { Sacuvaj1Click(); });
    connect(Kraj1, &QAction::triggered, this, [this] { Kraj1Click(); });
    connect(spbNovoPitanje, &QAction::triggered, this, [this] { spbNovoPitanjeClick(); });
    connect(spbIzmeni, &QAction::triggered, this, [this] { spbIzmeniClick(); });
    connect(spbObrisi, &QAction::triggered, this, [this] { spbObrisiClick(); });
    connect(spbObrisiSve, &QAction::triggered, this, [this] { spbObrisiSveClick(); });
    connect(Oprogramu1, &QAction::triggered, this, [this] { Oprogramu1Click(); });

    // The pop-up menu of the list uses its captions exactly as written.
    mnmPopUp = new QMenu(this);
    ppmNovoP = menuAction(mnmPopUp, QStringLiteral("&Novo pitanje..."), ImgNew);
    ppmIzmeniP = menuAction(mnmPopUp, QStringLiteral("&Izmeni pitanje..."), ImgEdit);
    Prenesi1 = mnmPopUp->addMenu(QStringLiteral("Prenesi u"));
    mnmKat1 = Prenesi1->addAction(QStringLiteral("I (najteza pitanja)"));
    mnmKat2 = Prenesi1->addAction(QStringLiteral("II"));
    mnmKat3 = Prenesi1->addAction(QStringLiteral("III"));
    mnmKat4 = Prenesi1->addAction(QStringLiteral("IV (najlaksa pitanja)"));
    int tag = 101;
    for (QAction* a : {mnmKat1, mnmKat2, mnmKat3, mnmKat4}) {
        a->setData(tag++);
        connect(a, &QAction::triggered, this, [this, a] { mnmKat1Click(a); });
    }
    mnmPopUp->addSeparator();
    ppmObrisiP = menuAction(mnmPopUp, QStringLiteral("&Obrisi pitanje..."), ImgDelete);
    ppmObrisiSP = menuAction(mnmPopUp, QStringLiteral("Obrisi &sva pitanja..."), ImgDeleteAll);
    mnmPopUp->addSeparator();
    Oprogramu2 = mnmPopUp->addAction(QStringLiteral("O programu..."));

    connect(ppmNovoP, &QAction::triggered, this, [this] { spbNovoPitanjeClick(); });
    connect(ppmIzmeniP, &QAction::triggered, this, [this] { spbIzmeniClick(); });
    connect(ppmObrisiP, &QAction::triggered, this, [this] { spbObrisiClick(); });
    connect(ppmObrisiSP, &QAction::triggered, this, [this] { spbObrisiSveClick(); });
    connect(Oprogramu2, &QAction::triggered, this, [this] { Oprogramu1Click(); });
    connect(mnmPopUp, &QMenu::aboutToShow, this, [this] { mnmPopUpPopup(); });

    lstList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstList, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { mnmPopUp->popup(lstList->viewport()->mapToGlobal(pos)); });

    // The action list: keys of the whole window, tied to no menu item, always enabled.
    auto action = [this](const QString& caption, resources::MenuImage image,
                         QList<QKeySequence> keys) {
        auto* a = new QAction(resources::MenuIcon(image), caption, this);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    actEdit = action(QStringLiteral("Izeni pitaje"), ImgEdit, {QKeySequence(Qt::Key_F2)});
    actDel = action(QStringLiteral("Obrisi pitanje"), ImgDelete, {QKeySequence(Qt::Key_Delete)});
    actNov = action(QStringLiteral("Novo pitanje"), ImgNew,
                    {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    actObrisiSve = action(QStringLiteral("Obrisi Sve"), ImgDeleteAll,
                          {QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDel, &QAction::triggered, this, [this] { actDelExecute(); });
    connect(actNov, &QAction::triggered, this, [this] { actNovExecute(); });
    connect(actObrisiSve, &QAction::triggered, this, [this] { actObrisiSveExecute(); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // A line edit or combo box claims Delete, Ctrl+X and Enter for itself through the shortcut
    // override; the window's shortcuts come first, so the override is withheld for these keys.
    // The category picker's open list is a window of its own but still part of the picker: the
    // window's keys come first there too (Enter there must not pick an item and then, the picker
    // gone, start a new question).
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        (static_cast<QWidget*>(watched)->window() == this ||
         static_cast<QWidget*>(watched)->window() == cm->view()->window())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeyCombination combo = key->keyCombination();
        const Qt::KeyboardModifiers mods =
            combo.keyboardModifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
        const int k = combo.key();
        const bool taken =
            (mods == Qt::ControlModifier && (k == Qt::Key_O || k == Qt::Key_S || k == Qt::Key_X)) ||
            (mods == Qt::NoModifier && (k == Qt::Key_F2 || k == Qt::Key_Delete ||
                                        k == Qt::Key_Return || k == Qt::Key_Enter)) ||
            (mods == Qt::ShiftModifier && k == Qt::Key_Delete);
        if (taken)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

int TfrmMain::LevelShown() const {
    return cmbVrsta->currentIndex() + 1;
}
