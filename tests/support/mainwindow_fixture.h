#pragma once
// Starts the real main window on a database file in a temporary directory, finds its parts and
// those of its question dialog by their object names, and reads back what the window shows.
#include "core/databasefile.h"
#include "dbimage.h"
#include "format/cp1250.h"
#include "gui/categorypicker.h"
#include "gui/mainwindow.h"
#include "gui/questiondialog.h"
#include "gui/questionlistmodel.h"
#include "gui/questionlistview.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

// A named child, which must exist.
template <class T> T* Named(const QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return child;
}

// The question dialog and its parts, by the names the program knows them by.
struct DialogParts {
    explicit DialogParts(QuestionDialog* d)
        : dialog(d), txtPitanje(box("txtPitanje")), txtOdgovor(box("txtOdgovor")),
          txtN1(box("txtN1")), txtN2(box("txtN2")), txtN3(box("txtN3")), txtN4(box("txtN4")),
          txtN5(box("txtN5")), txtN6(box("txtN6")), lblVrsta(label("lblVrsta")),
          Label1(label("Label1")), Label2(label("Label2")), Label3(label("Label3")),
          Label4(label("Label4")), Label5(label("Label5")), Label6(label("Label6")),
          Label7(label("Label7")), Label8(label("Label8")), Label9(label("Label9")),
          spbOk(Named<QToolButton>(d, "spbOk")), spbCancel(Named<QToolButton>(d, "spbCancel")),
          Panel1(Named<QWidget>(d, "Panel1")), Panel2(Named<QWidget>(d, "Panel2")),
          Bevel1(Named<QWidget>(d, "Bevel1")) {}

    std::array<QLineEdit*, 8> boxes() const {
        return {txtPitanje, txtOdgovor, txtN1, txtN2, txtN3, txtN4, txtN5, txtN6};
    }

    QuestionDialog* dialog;
    QLineEdit *txtPitanje, *txtOdgovor, *txtN1, *txtN2, *txtN3, *txtN4, *txtN5, *txtN6;
    QLabel *lblVrsta, *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8,
        *Label9;
    QToolButton *spbOk, *spbCancel;
    QWidget *Panel1, *Panel2, *Bevel1;

private:
    QLineEdit* box(const char* name) const { return Named<QLineEdit>(dialog, name); }
    QLabel* label(const char* name) const { return Named<QLabel>(dialog, name); }
};

// The main window and its parts, by the names the program knows them by.
struct WindowParts {
    explicit WindowParts(MainWindow* w)
        : window(w), Panel1(widget("Panel1")), Panel3(widget("Panel3")),
          cmbVrsta(Named<QComboBox>(w, "cmbVrsta")), txtFilter(Named<QLineEdit>(w, "txtFilter")),
          chkSort(Named<QCheckBox>(w, "chkSort")), lstList(Named<QuestionListView>(w, "lstList")),
          cm(Named<CategoryPicker>(w, "cm")), Datoteka1(menu("Datoteka1")),
          mnmOtvori(action("mnmOtvori")), Sacuvaj1(action("Sacuvaj1")), Kraj1(action("Kraj1")),
          Pitanje1(menu("Pitanje1")), spbNovoPitanje(action("spbNovoPitanje")),
          spbIzmeni(action("spbIzmeni")), spbObrisi(action("spbObrisi")),
          spbObrisiSve(action("spbObrisiSve")), Pomoc1(menu("Pomoc1")),
          Oprogramu1(action("Oprogramu1")), mnmPopUp(menu("mnmPopUp")),
          ppmNovoP(action("ppmNovoP")), ppmIzmeniP(action("ppmIzmeniP")),
          Prenesi1(menu("Prenesi1")), mnmKat1(action("mnmKat1")), mnmKat2(action("mnmKat2")),
          mnmKat3(action("mnmKat3")), mnmKat4(action("mnmKat4")), ppmObrisiP(action("ppmObrisiP")),
          ppmObrisiSP(action("ppmObrisiSP")), Oprogramu2(action("Oprogramu2")),
          actEdit(action("actEdit")), actDel(action("actDel")), actNov(action("actNov")),
          actObrisiSve(action("actObrisiSve")), dialog(Named<QuestionDialog>(w, "frmNewEdit")) {}

    Database& database() { return window->database(); }
    DatabaseFile& databaseFile() { return window->databaseFile(); }
    QuestionList* Current() const { return window->currentList(); }

    MainWindow* window;
    QWidget *Panel1, *Panel3;
    QComboBox* cmbVrsta;
    QLineEdit* txtFilter;
    QCheckBox* chkSort;
    QuestionListView* lstList;
    CategoryPicker* cm;
    QMenu* Datoteka1;
    QAction *mnmOtvori, *Sacuvaj1, *Kraj1;
    QMenu* Pitanje1;
    QAction *spbNovoPitanje, *spbIzmeni, *spbObrisi, *spbObrisiSve;
    QMenu* Pomoc1;
    QAction* Oprogramu1;
    QMenu* mnmPopUp;
    QAction *ppmNovoP, *ppmIzmeniP;
    QMenu* Prenesi1;
    QAction *mnmKat1, *mnmKat2, *mnmKat3, *mnmKat4, *ppmObrisiP, *ppmObrisiSP, *Oprogramu2;
    QAction *actEdit, *actDel, *actNov, *actObrisiSve;
    DialogParts dialog;

private:
    QWidget* widget(const char* name) const { return Named<QWidget>(window, name); }
    QMenu* menu(const char* name) const { return Named<QMenu>(window, name); }
    QAction* action(const char* name) const { return Named<QAction>(window, name); }
};

class MainWindowFixture {
public:
    MainWindowFixture() = default;
    ~MainWindowFixture() { Stop(); }

    // The file operations the window is started with; the system's when none.
    FileOps* ops = nullptr;

    std::string DbPath() const { return (dir.path() + "/pitanja_user.dat").toStdString(); }

    // Puts a database file beside the program (unless image is null) and starts the window.
    WindowParts* Start(const std::string* image = nullptr) {
        if (image)
            WriteFile(DbPath(), *image);
        auto* w = ops ? new MainWindow(dir.path(), nullptr, *ops) : new MainWindow(dir.path());
        s_parts = std::make_unique<WindowParts>(w);
        w->openAtStart();
        // Every change the commands make to the rows is checked against the model rules as it
        // happens.
        new QAbstractItemModelTester(s_parts->lstList->questions(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, w);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("main window not exposed");
        w->activateWindow();
        return s_parts.get();
    }

    WindowParts* Start(const std::array<LevelTexts, 4>& levels) {
        const std::string image = DatabaseImage(levels);
        return Start(&image);
    }

    // Frees the window without asking anything (the database is freed unsaved).
    void Stop() {
        if (s_parts)
            delete s_parts->window;
        s_parts.reset();
    }

    static WindowParts* W() { return s_parts.get(); }
    static DialogParts* Dialog() { return &s_parts->dialog; }

    // The captions of the rows, top to bottom, as the list shows them.
    static QStringList Captions() {
        QStringList out;
        const QuestionListModel* m = s_parts->lstList->questions();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, 0), Qt::DisplayRole).toString();
        return out;
    }

    // The text of a status bar panel, 0..2.
    static QString StatusText(int panel) {
        return Named<QLabel>(s_parts->window,
                             qPrintable(QStringLiteral("StatusPanel%1").arg(panel)))
            ->text();
    }

    QTemporaryDir dir;

private:
    static inline std::unique_ptr<WindowParts> s_parts;
};

// The Windows-1250 bytes of a text written in the source as UTF-8.
inline std::string W1250(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}
