#include <gtest/gtest.h>

#include <cstddef>

#include "TDataMember.h"

#include "JOKrav/JHead.hh"
#include "JROOT/JRootClass.hh"
#include "tests/JROOT/JRootTestClasses.hh"

using namespace JROOT;
using JLANG::JType;

namespace {

class GetDataMemberTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(declareTestClasses()); }
};

/// Name of the data member found, or "" when none is found.
std::string nameOf(const TDataMember* member) { return member != nullptr ? member->GetName() : ""; }

}  // namespace

// A member declared in a base is found through the base, at the base's offset plus its own; the
// type and the offset must both agree.
TEST_F(GetDataMemberTest, ThroughABaseClass)
{
  const JROOTTEST::Derived object;
  const int other = static_cast<int>(reinterpret_cast<const char*>(static_cast<const JROOTTEST::Other*>(&object)) -
                                     reinterpret_cast<const char*>(&object));
  ASSERT_NE(other, 0);
  const int own = static_cast<int>(reinterpret_cast<const char*>(&object.a) - reinterpret_cast<const char*>(&object));
  const int x = static_cast<int>(offsetof(JROOTTEST::Base, x));

  const TDictionary* integer = getDictionary(JType<int>());
  const TDictionary* real = getDictionary(JType<double>());
  const JRootClass derived(JType<JROOTTEST::Derived>{});

  const struct Case {
    const TDictionary* type;
    int offset;
    const char* name;
  } cases[] = {
      {integer, other, "y"},  // in the second base, at a non-zero offset
      {integer, 0, "a"},      // Base::a, hidden in Derived by a member of the same name
      {integer, own, "a"},    // Derived's own a
      {real, x, "x"},
      {real, other, ""},      // the offset of y, another type
      {integer, x, ""},       // the offset of x, another type
      {integer, other + 1, ""},
  };

  for (const Case& c : cases) {
    EXPECT_EQ(nameOf(getDataMember(derived, JRootClass(c.type, c.offset))), c.name) << c.offset;
  }

  // the handle of Base::a inside Derived is not that of Derived::a
  EXPECT_NE(getDataMember(derived, JRootClass(integer, 0)), getDataMember(derived, JRootClass(integer, own)));
}

// The header records: members of the base types cut and String, named through a derived record.
TEST_F(GetDataMemberTest, ThroughTheBaseOfAHeaderRecord)
{
  EXPECT_EQ(nameOf(getDataMember(JRootClass(JType<JOKRAV::cut_nu>{}), JRootClass(&JOKRAV::cut::cosT))), "cosT");
  EXPECT_EQ(nameOf(getDataMember(JRootClass(JType<JOKRAV::cut_in>{}), JRootClass(&JOKRAV::cut::E))), "E");
  EXPECT_EQ(nameOf(getDataMember(JRootClass(JType<JOKRAV::XSecFile>{}), JRootClass(&JOKRAV::String::buffer))),
            "buffer");
  EXPECT_EQ(nameOf(getDataMember(JRootClass(JType<JOKRAV::simul>{}), JRootClass(&JOKRAV::generator::time))), "time");
  EXPECT_EQ(nameOf(getDataMember(JRootClass(JType<JOKRAV::coord_origin>{}), JRootClass(&Vec::z))), "z");
  EXPECT_EQ(nameOf(getDataMember(JRootClass(JType<JOKRAV::cut_nu>{}), JRootClass(&JOKRAV::genvol::zmin))), "");
}
