// The question list: appending, deleting by identity, emptying.
#include "core/questionlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The name decides all the varying texts: "a" gives question "a", answer "a-o" and category "a-k".
// Two calls with the same name therefore give records equal in every field, which only their
// addresses tell apart.
Question* AddNamed(QuestionList& list, const std::string& name) {
    return list.addQuestion(name, name + "-o", "n1", "n2", "n3", "n4", "n5", "n6", name + "-k");
}

TEST(Question, FieldsInFileOrder) {
    // Aggregate initialisation fills the members in declaration order, so the loop ties that order
    // to the indexes field() takes.
    Question p{"p", "o", "1", "2", "3", "4", "5", "6", "k"};
    const char* expected[] = {"p", "o", "1", "2", "3", "4", "5", "6", "k"};
    // The expected array has nine entries; a larger FieldCount would read past its end, so the two
    // must grow together.
    for (int i = 0; i < Question::FieldCount; ++i)
        EXPECT_EQ(p.field(i), expected[i]) << i;
    // field() gives access to the member itself, so a write through index 8 must show up in
    // Kategorija.
    p.field(8) = "kategorija";
    EXPECT_EQ(p.Kategorija, "kategorija");
}

TEST(QuestionList, AddPitanjeAppendsAndEarlierReferencesStayValid) {
    QuestionList list;
    Question* const first =
        list.addQuestion("Pitanje", "Odgovor", "N1", "N2", "N3", "N4", "N5", "N6", "Kategorija");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0), first);
    EXPECT_EQ(first->Pitanje, "Pitanje");
    EXPECT_EQ(first->Odgovor, "Odgovor");
    EXPECT_EQ(first->Netacno1, "N1");
    EXPECT_EQ(first->Netacno6, "N6");
    EXPECT_EQ(first->Kategorija, "Kategorija");

    // Enough appends to make the list's storage move several times.
    std::vector<Question*> added{first};
    // Starts at 1 because first already holds index 0; this keeps added[i] in step with the name
    // "q" + i and ends at 5000 entries.
    for (int i = 1; i < 5000; ++i) {
        Question* const p = AddNamed(list, "q" + std::to_string(i));
        ASSERT_EQ(list.at(list.count() - 1), p);
        added.push_back(p);
    }
    ASSERT_EQ(list.count(), 5000);
    for (int i = 0; i < list.count(); ++i)
        ASSERT_EQ(list.at(i), added[static_cast<size_t>(i)]);
    // Reads through a pointer taken before the other 4999 appends, so the record itself must have
    // stayed in place.
    EXPECT_EQ(first->Pitanje, "Pitanje");
    EXPECT_EQ(added[1234]->Pitanje, "q1234");
}

TEST(QuestionList, DeletePitanjeRemovesExactlyThatEntry) {
    QuestionList list;
    Question* const a = AddNamed(list, "a");
    Question* const b = AddNamed(list, "same");
    Question* const c = AddNamed(list, "same"); // equal texts, another record
    Question* const d = AddNamed(list, "d");

    // c sits at index 2, behind its twin b at index 1. A search by text would stop at b;
    // afterwards d moves from index 3 to 2.
    list.deleteQuestion(c);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0), a);
    EXPECT_EQ(list.at(1), b); // the record with equal texts is not the one removed
    EXPECT_EQ(list.at(2), d);
    EXPECT_EQ(b->Pitanje, "same");

    list.deleteQuestion(a);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0), b);
    EXPECT_EQ(list.at(1), d);
}

TEST(QuestionList, DeletePitanjeWithAForeignReferenceChangesNothing) {
    QuestionList list;
    QuestionList other;
    Question* const a = AddNamed(list, "a");
    Question* const b = AddNamed(list, "b");
    Question* const elsewhere = AddNamed(other, "a"); // equal texts, in another list
    // Matches list's first record in every text but has automatic storage, so deleting it would be
    // undefined behaviour.
    Question onStack{"a", "a-o", "n1", "n2", "n3", "n4", "n5", "n6", "a-k"};

    list.deleteQuestion(elsewhere);
    list.deleteQuestion(&onStack);
    list.deleteQuestion(nullptr);

    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0), a);
    EXPECT_EQ(list.at(1), b);
    // Nothing was freed: the other list's record is still whole and still its own.
    ASSERT_EQ(other.count(), 1);
    EXPECT_EQ(other.at(0), elsewhere);
    EXPECT_EQ(elsewhere->Pitanje, "a");
    EXPECT_EQ(elsewhere->Kategorija, "a-k");
}

TEST(QuestionList, ClearAllEmptiesAndTheListIsUsableAgain) {
    QuestionList list;
    list.clearAll(); // on an empty list: nothing to do
    EXPECT_EQ(list.count(), 0);

    for (int i = 0; i < 10; ++i)
        AddNamed(list, std::to_string(i));
    list.clearAll();
    EXPECT_EQ(list.count(), 0);
    Question* const p = AddNamed(list, "after");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0), p);

    // Run with one entry present, so the zero count comes from this call and not from the earlier
    // clearAll.
    list.freeItems();
    EXPECT_EQ(list.count(), 0);
}

} // namespace
