// The question list: appending, deleting by identity, emptying.
#include "store/kvizomatlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PPitanje AddNamed(TKvizomatList& list, const std::string& name) {
    return list.AddPitanje(name, name + "-o", "n1", "n2", "n3", "n4", "n5", "n6", name + "-k");
}

TEST(TPitanje, FieldsInFileOrder) {
    TPitanje p{"p", "o", "1", "2", "3", "4", "5", "6", "k"};
    const char* expected[] = {"p", "o", "1", "2", "3", "4", "5", "6", "k"};
    for (int i = 0; i < TPitanje::FieldCount; ++i)
        EXPECT_EQ(p.Field(i), expected[i]) << i;
    p.Field(8) = "kategorija";
    EXPECT_EQ(p.Kategorija, "kategorija");
}

TEST(TKvizomatList, AddPitanjeAppendsAndEarlierReferencesStayValid) {
    TKvizomatList list;
    const PPitanje first =
        list.AddPitanje("Pitanje", "Odgovor", "N1", "N2", "N3", "N4", "N5", "N6", "Kategorija");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), first);
    EXPECT_EQ(first->Pitanje, "Pitanje");
    EXPECT_EQ(first->Odgovor, "Odgovor");
    EXPECT_EQ(first->Netacno1, "N1");
    EXPECT_EQ(first->Netacno6, "N6");
    EXPECT_EQ(first->Kategorija, "Kategorija");

    // Enough appends to make the list's storage move several times.
    std::vector<PPitanje> added{first};
    for (int i = 1; i < 5000; ++i) {
        const PPitanje p = AddNamed(list, "q" + std::to_string(i));
        ASSERT_EQ(list.Items(list.Count() - 1), p);
        added.push_back(p);
    }
    ASSERT_EQ(list.Count(), 5000);
    for (int i = 0; i < list.Count(); ++i)
        ASSERT_EQ(list.Items(i), added[static_cast<size_t>(i)]);
    EXPECT_EQ(first->Pitanje, "Pitanje");
    EXPECT_EQ(added[1234]->Pitanje, "q1234");
}

TEST(TKvizomatList, DeletePitanjeRemovesExactlyThatEntry) {
    TKvizomatList list;
    const PPitanje a = AddNamed(list, "a");
    const PPitanje b = AddNamed(list, "same");
    const PPitanje c = AddNamed(list, "same"); // equal texts, another record
    const PPitanje d = AddNamed(list, "d");

    list.DeletePitanje(c);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0), a);
    EXPECT_EQ(list.Items(1), b); // the record with equal texts is not the one removed
    EXPECT_EQ(list.Items(2), d);
    EXPECT_EQ(b->Pitanje, "same");

    list.DeletePitanje(a);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), b);
    EXPECT_EQ(list.Items(1), d);
}

TEST(TKvizomatList, DeletePitanjeWithAForeignReferenceChangesNothing) {
    TKvizomatList list;
    TKvizomatList other;
    const PPitanje a = AddNamed(list, "a");
    const PPitanje b = AddNamed(list, "b");
    const PPitanje elsewhere = AddNamed(other, "a"); // equal texts, in another list
    TPitanje onStack{"a", "a-o", "n1", "n2", "n3", "n4", "n5", "n6", "a-k"};

    list.DeletePitanje(elsewhere);
    list.DeletePitanje(&onStack);
    list.DeletePitanje(nullptr);

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), a);
    EXPECT_EQ(list.Items(1), b);
    // Nothing was freed: the other list's record is still whole and still its own.
    ASSERT_EQ(other.Count(), 1);
    EXPECT_EQ(other.Items(0), elsewhere);
    EXPECT_EQ(elsewhere->Pitanje, "a");
    EXPECT_EQ(elsewhere->Kategorija, "a-k");
}

TEST(TKvizomatList, ClearAllEmptiesAndTheListIsUsableAgain) {
    TKvizomatList list;
    list.ClearAll(); // on an empty list: nothing to do
    EXPECT_EQ(list.Count(), 0);

    for (int i = 0; i < 10; ++i)
        AddNamed(list, std::to_string(i));
    list.ClearAll();
    EXPECT_EQ(list.Count(), 0);
    const PPitanje p = AddNamed(list, "after");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), p);

    list.FreeItems();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
