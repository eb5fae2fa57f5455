/*
 * Checks how a class handle finds members by name and which types and members it refuses to
 * describe. A handle pairs a ROOT dictionary with a byte offset; a search by name gives a further
 * handle whose offset is counted on from that of the handle searched, and the readable and
 * writable variants carry the address of an object along. Expected offsets come from member
 * pointers, offsetof or pointer casts, so they do not depend on the search under test. The fixture
 * declares the test classes to ROOT before each test, since the lookups rest on their
 * dictionaries.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "TClass.h"
#include "TObject.h"

#include "JOKrav/JHead.hh"
#include "JROOT/JRootClass.hh"
#include "tests/JROOT/JRootTestClasses.hh"

using namespace JROOT;
using JLANG::JType;

namespace {

// Has no ROOT dictionary, so a handle made from it is expected to be invalid.
struct Undescribed {
  int a;
};

class JRootClassTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so a failed declaration does not
  // show up as a wrong lookup.
  void SetUp() override { ASSERT_TRUE(declareTestClasses()); }
};

}  // namespace

TEST_F(JRootClassTest, FindOwnMemberBeforeTheBasesOne)
{
  const JRootClass derived(JType<JROOTTEST::Derived>{});
  ASSERT_TRUE(derived.is_valid());

  const JRootClass a = derived.find("a");
  ASSERT_TRUE(a.is_valid());
  EXPECT_STREQ(a.getTypename(), "int");
  EXPECT_EQ(a.getOffset(), JRootClass::getOffset(&JROOTTEST::Derived::a));
  EXPECT_NE(a.getOffset(), 0);  // Base::a is at 0
}

TEST_F(JRootClassTest, FindThroughABaseAddsTheDelta)
{
  const JROOTTEST::Derived object;
  // The cast to Other moves the pointer to that base's part of the object; the difference in bytes
  // is what the search has to add to offsets inside Other.
  const int delta = static_cast<int>(reinterpret_cast<const char*>(static_cast<const JROOTTEST::Other*>(&object)) -
                                     reinterpret_cast<const char*>(&object));
  // With a delta of zero the test could not tell an added base offset from a forgotten one.
  ASSERT_NE(delta, 0);

  const JRootClass derived(JType<JROOTTEST::Derived>{});
  EXPECT_EQ(derived.find("y").getOffset(), delta);
  // Base lies at the start of Derived, so an offset within Base holds unchanged in Derived.
  EXPECT_EQ(derived.find("x").getOffset(), static_cast<int>(offsetof(JROOTTEST::Base, x)));

  // the search starts from the handle's own offset
  const JRootClass inner(derived.getDictionary(), 100);
  EXPECT_EQ(inner.find("y").getOffset(), 100 + delta);

  // a header record: member of the base cut, found through cut_nu inside the header
  const JRootClass head(JType<JOKRAV::JHead>{});
  const JRootClass nu = head.find("cut_nu");
  ASSERT_TRUE(nu.is_valid());
  EXPECT_STREQ(nu.getTypename(), "JOKRAV::cut_nu");
  EXPECT_EQ(nu.getOffset(), JRootClass(&JOKRAV::JHead::cut_nu).getOffset());
  const JRootClass cosT = nu.find("cosT");
  ASSERT_TRUE(cosT.is_valid());
  EXPECT_TRUE(cosT.equals(JRootClass(JType<JOKRAV::JRange_t>{})));
  EXPECT_EQ(cosT.getOffset(), nu.getOffset() + JRootClass(&JOKRAV::cut::cosT).getOffset());
}

TEST_F(JRootClassTest, FindTheClassItselfAndNothingForEmptyNames)
{
  // The offset of 8 instead of 0 shows that the search by the class's own name starts from the
  // handle as it is.
  const JRootClass nu(JRootClass(JType<JOKRAV::cut_nu>{}).getDictionary(), 8);
  const JRootClass self = nu.find("JOKRAV::cut_nu");
  EXPECT_EQ(self.getDictionary(), nu.getDictionary());
  EXPECT_EQ(self.getOffset(), 8);

  // The cast gives both entries one type; a bare nullptr beside a string literal would leave the
  // element type of the list undeduced.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    const JRootClass none = nu.find(name);
    EXPECT_FALSE(none.is_valid());
    EXPECT_EQ(none.getDictionary(), nullptr);
    EXPECT_EQ(none.getOffset(), 0);
  }
  EXPECT_FALSE(nu.find("no_such_member").is_valid());
  EXPECT_FALSE(JRootClass().find("E").is_valid());
  // A fundamental type has a dictionary but no members, so the search ends in an invalid handle
  // and not in an error.
  EXPECT_FALSE(JRootClass(JType<int>{}).find("E").is_valid());
}

TEST_F(JRootClassTest, ExcludedNames)
{
  EXPECT_FALSE(JRootClass(TObject::Class(), 0).is_valid());
  EXPECT_FALSE(JRootClass(TClass::Class(), 0).is_valid());
  // The name is checked before the handle is made, so that the refusal is known to concern exactly
  // this spelling.
  TClass* atomic = TClass::GetClass("atomic<TClass*>");
  ASSERT_NE(atomic, nullptr);
  EXPECT_STREQ(atomic->GetName(), "atomic<TClass*>");
  EXPECT_FALSE(JRootClass(atomic, 0).is_valid());
  EXPECT_FALSE(JRootClass(JType<Undescribed>{}).is_valid());
  EXPECT_TRUE(JRootClass(JType<JOKRAV::JHead>{}).is_valid());

  // the header's static fgIsA and its excluded base TObject are never found
  const JRootClass head(JType<JOKRAV::JHead>{});
  EXPECT_FALSE(head.find("fgIsA").is_valid());
  EXPECT_FALSE(head.find("TObject").is_valid());
  // A data member of TObject: with the base excluded, its members are out of reach too.
  EXPECT_FALSE(head.find("fUniqueID").is_valid());
  EXPECT_TRUE(head.find("Head").is_valid());
}

TEST_F(JRootClassTest, MembersThatAreNoWholeObjectAreNotFound)
{
  const JRootClass awkward(JType<JROOTTEST::Awkward>{});
  EXPECT_TRUE(awkward.find("first").is_valid());
  EXPECT_TRUE(awkward.find("last").is_valid());
  // A member that is left out still takes up its room in the object, so the offset must not be a
  // sum over the members found.
  EXPECT_EQ(awkward.find("last").getOffset(), JRootClass::getOffset(&JROOTTEST::Awkward::last));
  EXPECT_FALSE(awkward.find("pointer").is_valid());
  EXPECT_FALSE(awkward.find("array").is_valid());
  EXPECT_FALSE(awkward.find("counter").is_valid());
  EXPECT_FALSE(awkward.find("reference").is_valid());
  EXPECT_FALSE(awkward.find("constant").is_valid());

  // ROOT has no fixed offset of a virtual base: it is not searched
  const JRootClass virtualBase(JType<JROOTTEST::Virtual>{});
  EXPECT_TRUE(virtualBase.find("v").is_valid());
  EXPECT_FALSE(virtualBase.find("x").is_valid());
}

TEST_F(JRootClassTest, Equals)
{
  const JRootClass a(JType<JOKRAV::JRange_t>{});
  // Equality looks at the dictionary alone, so the offset of 24 makes no difference.
  const JRootClass b(a.getDictionary(), 24);
  EXPECT_TRUE(a.equals(b));
  EXPECT_TRUE(b.equals(a));
  EXPECT_FALSE(a.equals(JRootClass(JType<double>{})));
  EXPECT_FALSE(a.equals(JRootClass()));
  EXPECT_FALSE(JRootClass().equals(a));
  // Empty handles equal nothing, not even each other, so two failed lookups do not pass for the
  // same type.
  EXPECT_FALSE(JRootClass().equals(JRootClass()));
}

TEST_F(JRootClassTest, ReadableAndWritableClassesKeepTheAddress)
{
  JROOTTEST::Derived object;
  const JRootReadableClass readable(object);
  EXPECT_EQ(readable.getAddress(), &object);
  const JRootReadableClass y = readable.find("y");
  // The search keeps the address of the whole object and changes only the offset; getObjectAddress
  // combines the two.
  EXPECT_EQ(y.getAddress(), &object);
  EXPECT_EQ(y.getObjectAddress(), static_cast<void*>(&static_cast<JROOTTEST::Other&>(object).y));

  // copies of a handle are copies, not handles of the handle
  JRootReadableClass copy(readable);
  EXPECT_TRUE(copy.equals(readable));
  EXPECT_EQ(copy.getAddress(), &object);

  const JRootWritableClass writable(object);
  EXPECT_EQ(writable.find("z").getObjectAddress(), static_cast<const void*>(&object.z));
  EXPECT_EQ(JRootWritableClass(JRootClass(JType<int>{}), nullptr).getObjectAddress(), nullptr);
}

TEST_F(JRootClassTest, LayoutsOfDescribedClassesAreKept)
{
  TClass* c = TClass::GetClass("JOKRAV::JHead");
  ASSERT_NE(c, nullptr);
  const auto first = JRootClassLayout::get(*c);
  const auto second = JRootClassLayout::get(*c);
  // Both results are held at this point, so equal pointers mean one kept layout and not an address
  // used twice.
  EXPECT_EQ(first.get(), second.get());
  ASSERT_EQ(first->getBases().size(), 1u);
  EXPECT_STREQ(first->getBases()[0].base->GetName(), "Head");
  // 31 records and the static fgIsA, in declaration order
  const auto& members = first->getDataMembers(true);
  ASSERT_EQ(members.size(), 32u);
  EXPECT_STREQ(members.front().name, "start_run");
  EXPECT_STREQ(members[30].name, "end_event");
  // Statics stay in the list, here behind the records at indices 0 to 30, but carry no valid type.
  EXPECT_TRUE(members[31].is_static);
  EXPECT_FALSE(members[31].type.is_valid());

  // a member of a type that ROOT cannot name may be described later: such a layout is not kept
  TClass* unnamed = TClass::GetClass("JROOTTEST::Unnamed");
  ASSERT_NE(unnamed, nullptr);
  const auto layout = JRootClassLayout::get(*unnamed);
  ASSERT_EQ(layout->getDataMembers(true).size(), 3u);
  // The unnamed member keeps its place between the other two, with a null dictionary.
  EXPECT_EQ(layout->getDataMembers(true)[1].type.getDictionary(), nullptr);
  // The first layout is still held while the second is made, so the two cannot share an address by
  // chance.
  EXPECT_NE(layout.get(), JRootClassLayout::get(*unnamed).get());
}
