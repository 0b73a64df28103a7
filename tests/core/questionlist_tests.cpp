// The question list: appending, deleting by identity, emptying.
#include "core/questionlist.h"

#include "support/qtest_std.h"

#include <string>
#include <vector>

namespace {

// Puts the name into the question, the answer and the category only: "a" gives "a", "a-o" and
// "a-k", with the same six wrong answers for every name. Two calls with one name so make two
// records equal in all nine texts, which only their addresses tell apart.
Question* AddNamed(QuestionList& list, const std::string& name) {
    return list.add({name, name + "-o", "n1", "n2", "n3", "n4", "n5", "n6", name + "-k"});
}

} // namespace

// Every test makes its own records and lists, so none depends on what another left behind.
class QuestionListTests : public QObject {
    Q_OBJECT

private slots:
    void fieldsInFileOrder() {
        Question p{"p", "o", "1", "2", "3", "4", "5", "6", "k"};
        // The loop runs to FieldCount, so a field added to Question needs an entry here too.
        const char* expected[] = {"p", "o", "1", "2", "3", "4", "5", "6", "k"};
        for (int i = 0; i < Question::FieldCount; ++i) {
            const TestTrace trace1(testsupport::TraceText() << i);
            QCOMPARE_EQ(p.field(i), expected[i]);
        }
        // Written through field() and read through the member, which shows that field() gives the
        // member itself and not a copy.
        p.field(8) = "kategorija";
        QCOMPARE_EQ(p.Kategorija, "kategorija");
    }

    void addPitanjeAppendsAndEarlierReferencesStayValid() {
        QuestionList list;
        Question* const first =
            list.add({"Pitanje", "Odgovor", "N1", "N2", "N3", "N4", "N5", "N6", "Kategorija"});
        QCOMPARE_EQ(list.count(), 1);
        QCOMPARE_EQ(list.at(0), first);
        QCOMPARE_EQ(first->Pitanje, "Pitanje");
        QCOMPARE_EQ(first->Odgovor, "Odgovor");
        QCOMPARE_EQ(first->Netacno1, "N1");
        QCOMPARE_EQ(first->Netacno6, "N6");
        QCOMPARE_EQ(first->Kategorija, "Kategorija");

        // Enough appends to make the list's storage move several times.
        std::vector<Question*> added{first};
        // Starts at 1 because the first record is entry 0; added[i] then holds "q" and i, as the
        // check of entry 1234 needs.
        for (int i = 1; i < 5000; ++i) {
            Question* const p = AddNamed(list, "q" + std::to_string(i));
            QCOMPARE_EQ(list.at(list.count() - 1), p);
            added.push_back(p);
        }
        QCOMPARE_EQ(list.count(), 5000);
        // Compared only after the last append, so a record that moved as the list grew would show
        // here.
        for (int i = 0; i < list.count(); ++i)
            QCOMPARE_EQ(list.at(i), added[static_cast<size_t>(i)]);
        QCOMPARE_EQ(first->Pitanje, "Pitanje");
        QCOMPARE_EQ(added[1234]->Pitanje, "q1234");
    }

    void deletePitanjeRemovesExactlyThatEntry() {
        QuestionList list;
        Question* const a = AddNamed(list, "a");
        Question* const b = AddNamed(list, "same");
        Question* const c = AddNamed(list, "same"); // equal texts, another record
        Question* const d = AddNamed(list, "d");

        // The equal record b stands before c, so a deletion that went by texts would take b out of
        // place 1 instead. With c gone, d moves from 3 to 2.
        list.deleteQuestion(c);
        QCOMPARE_EQ(list.count(), 3);
        QCOMPARE_EQ(list.at(0), a);
        QCOMPARE_EQ(list.at(1), b); // the record with equal texts is not the one removed
        QCOMPARE_EQ(list.at(2), d);
        QCOMPARE_EQ(b->Pitanje, "same");

        list.deleteQuestion(a);
        QCOMPARE_EQ(list.count(), 2);
        QCOMPARE_EQ(list.at(0), b);
        QCOMPARE_EQ(list.at(1), d);
    }

    void deletePitanjeWithAForeignReferenceChangesNothing() {
        QuestionList list;
        QuestionList other;
        Question* const a = AddNamed(list, "a");
        Question* const b = AddNamed(list, "b");
        Question* const elsewhere = AddNamed(other, "a"); // equal texts, in another list
        // The same nine texts as a, but never added to a list: a deletion by texts would remove a
        // here.
        Question onStack{"a", "a-o", "n1", "n2", "n3", "n4", "n5", "n6", "a-k"};

        list.deleteQuestion(elsewhere);
        list.deleteQuestion(&onStack);
        list.deleteQuestion(nullptr);

        QCOMPARE_EQ(list.count(), 2);
        QCOMPARE_EQ(list.at(0), a);
        QCOMPARE_EQ(list.at(1), b);
        // Nothing was freed: the other list's record is still whole and still its own.
        QCOMPARE_EQ(other.count(), 1);
        QCOMPARE_EQ(other.at(0), elsewhere);
        // Reads the record's texts through the old pointer, which is valid only while the other
        // list still owns the record.
        QCOMPARE_EQ(elsewhere->Pitanje, "a");
        QCOMPARE_EQ(elsewhere->Kategorija, "a-k");
    }

    void clearAllEmptiesAndTheListIsUsableAgain() {
        QuestionList list;
        list.clearAll(); // on an empty list: nothing to do
        QCOMPARE_EQ(list.count(), 0);

        for (int i = 0; i < 10; ++i)
            AddNamed(list, std::to_string(i));
        list.clearAll();
        QCOMPARE_EQ(list.count(), 0);
        Question* const p = AddNamed(list, "after");
        QCOMPARE_EQ(list.count(), 1);
        QCOMPARE_EQ(list.at(0), p);

        // One record is in the list at this point, so freeItems() has something to remove.
        list.freeItems();
        QCOMPARE_EQ(list.count(), 0);
    }
};

// Runs without a GUI application. The .moc file is included below because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(QuestionListTests)
#include "questionlist_tests.moc"
