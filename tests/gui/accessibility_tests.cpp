// The windows as a screen reader sees them: every control that takes the focus has an
// accessible name; each box of the entry dialog is named by its label and tied to it (the
// "labelled by" relation); the filter box and the level picker are named by theirs; the
// category picker is named for the category of its row; the about box's picture is named and
// described by the credits' text.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"

#include "gui/aboutbox.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QtTest>

namespace {

std::array<LevelTexts, 4> Levels() {
    return {LevelTexts{MakeQuestion("Prvo", "Ostalo"), MakeQuestion("Drugo", "Film"),
                       MakeQuestion("Trece")},
            {},
            {},
            {}};
}

WindowParts* W() {
    return MainWindowFixture::W();
}

QString Describe(QAccessibleInterface* i) {
    QObject* o = i->object();
    return QStringLiteral("%1 (role %2)")
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') +
                     o->objectName()
               : QStringLiteral("?"))
        .arg(int(i->role()));
}

// Every focusable, visible interface under root without a name. A cell of the list is named
// by its own text, empty for an empty cell; its column header (named) says what it is.
void Nameless(QAccessibleInterface* root, QStringList& out, int depth = 0) {
    if (!root || depth > 12)
        return;
    const QAccessible::State st = root->state();
    if (st.invisible)
        return;
    if (st.focusable && root->role() != QAccessible::Cell &&
        root->text(QAccessible::Name).trimmed().isEmpty())
        out << Describe(root);
    for (int c = 0; c < root->childCount(); ++c)
        Nameless(root->child(c), out, depth + 1);
}

QStringList NamelessIn(QWidget* window) {
    QStringList out;
    Nameless(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

QString NameOf(QObject* o) {
    return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
}

// The interfaces that label o.
QList<QObject*> LabelsOf(QObject* o) {
    QList<QObject*> out;
    for (const auto& [iface, relation] :
         QAccessible::queryAccessibleInterface(o)->relations(QAccessible::Label))
        out << iface->object();
    return out;
}

} // namespace

class AccessibilityTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    // The main window as it opens, with the picker open over a row, and with the dialog up.
    void everyFocusableControlHasAName() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(Levels());
        QVERIFY2(NamelessIn(W()->window).isEmpty(), qPrintable(NamelessIn(W()->window).join(", ")));

        W()->lstList->setSelectedRow(1);
        W()->cm->openFromKeyboard();
        QVERIFY(W()->cm->isVisible());
        QVERIFY2(NamelessIn(W()->window).isEmpty(), qPrintable(NamelessIn(W()->window).join(", ")));
        W()->cm->hidePopup();
        W()->cm->hide();

        QuestionDialog* dialog = W()->dialog.dialog;
        QStringList inDialog{QStringLiteral("not looked at")};
        QTimer::singleShot(0, dialog, [&] {
            if (QTest::qWaitForWindowExposed(dialog))
                inDialog = NamelessIn(dialog);
            dialog->reject();
        });
        W()->spbNovoPitanje->trigger();
        QVERIFY2(inDialog.isEmpty(), qPrintable(inDialog.join(", ")));
    }

    // Each box: the name of its label (without the colon), and the label as its relation.
    void entryBoxesAreNamedByTheirLabels() {
        QuestionDialog dialog;
        DialogParts d(&dialog);
        const std::array<QLabel*, 8> labels{d.Label1, d.Label2, d.Label3, d.Label4,
                                            d.Label6, d.Label7, d.Label8, d.Label9};
        const QStringList names{"Pitanje",   "Odgovor",   "Netačan 1", "Netačan 2",
                                "Netačan 3", "Netačan 4", "Netačan 5", "Netačan 6"};
        for (size_t i = 0; i < 8; ++i) {
            QLineEdit* box = d.boxes()[i];
            QCOMPARE(NameOf(box), names[int(i)]);
            QCOMPARE(labels[i]->buddy(), box);
            QCOMPARE(LabelsOf(box), QList<QObject*>{labels[i]});
        }
    }

    // The filter box and the level picker by their labels; the picker by the category column
    // and its row's question.
    void filterLevelPickerAndCategoryPicker() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(Levels());
        QCOMPARE(NameOf(W()->txtFilter), QStringLiteral("Filter"));
        QCOMPARE(LabelsOf(W()->txtFilter), QList<QObject*>{Named<QLabel>(W()->Panel3, "Label1")});
        // A combo box is named by its value where screen readers follow the label relation
        // (Qt's choice on Linux); the name set is what other platforms read.
        QCOMPARE(W()->cmbVrsta->accessibleName(), QStringLiteral("Vrsta pitanja"));
        QCOMPARE(LabelsOf(W()->cmbVrsta), QList<QObject*>{Named<QLabel>(W()->Panel3, "Label5")});

        W()->lstList->setSelectedRow(1);
        W()->cm->openFromKeyboard();
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(W()->cm);
        QCOMPARE(W()->cm->accessibleName(), QStringLiteral("Kategorija"));
        QCOMPARE(picker->text(QAccessible::Description), QStringLiteral("Kategorija: Drugo"));
        QCOMPARE(picker->text(QAccessible::Value), QStringLiteral("Film"));
        QVERIFY(!picker->text(QAccessible::Name).isEmpty());
    }

    // The about box's picture: the heading as its name, every line of the credits in its
    // description.
    void aboutBoxCredits() {
        AboutBox box;
        QWidget* image = Named<QWidget>(&box, "Image1");
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(image);
        QCOMPARE(i->text(QAccessible::Name), QStringLiteral("KVIZOMAT EDITOR  0.4"));
        const QString description = i->text(QAccessible::Description);
        QVERIFY(description.startsWith(QStringLiteral("Autor:\n")));
        QVERIFY(description.contains(QStringLiteral("autor@example.org")));
        QVERIFY(!description.contains(QStringLiteral("\n\n")));
    }
};

QTEST_MAIN(AccessibilityTests)
#include "accessibility_tests.moc"
