/*
 * Tests the ownership rules of the pointer classes by counting how many Counted objects live and
 * how many have been destroyed. A test creates objects, copies, assigns or resets the pointers to
 * them, and reads the counters after a step to see whether it deleted something. The fixture sets
 * the counters to zero before a test and expects no living object after it, which finds leaks that
 * the test itself did not check.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "JLang/JPointer.hh"
#include "JLang/JSharedPointer.hh"
#include "JLang/JSinglePointer.hh"
#include "JLang/JStorage.hh"

using namespace JLANG;

namespace {

/// Object that counts its constructions and destructions.
struct Counted {
  // The counters are shared by all Counted objects, stack objects and derived classes included.
  // Copying a Counted would not raise alive while destroying the copy lowers it, so a test must
  // not copy one.
  static int alive;
  static int deleted;

  Counted() { ++alive; }
  // Virtual, because the tests below let a pointer to Counted own a Derived.
  virtual ~Counted()
  {
    --alive;
    ++deleted;
  }

  int value = 7;
};

int Counted::alive = 0;
int Counted::deleted = 0;

struct Derived : public Counted {
  int extra = 11;
};

/// Object that owns another object of its kind.
template <template <class, template <class> class> class JPointer_t>
struct Node : public Counted {
  // Destroying a node destroys next too, and with it the node it owns; the tests that assign from
  // head->next depend on this.
  JPointer_t<Node, JNew> next;
};

class Pointer : public ::testing::Test {
protected:
  void SetUp() override
  {
    Counted::alive = 0;
    Counted::deleted = 0;
  }

  // Runs after the locals of the test body are gone, so pointers still in scope at its end have
  // let go of their objects.
  void TearDown() override { EXPECT_EQ(Counted::alive, 0) << "objects leaked"; }
};

template <class JPointer_t>
void expectNullPointerException(const JPointer_t& p)
{
  try {
    (void)p->value;
    // FAIL returns from this helper, not from the test calling it.
    FAIL() << "no exception";
  }
  catch (const JNullPointerException& error) {
    const std::string what = error.what();
    const std::string text = "\nJAbstractPointer::operator->()";

    EXPECT_EQ(what.rfind("JLang/JAbstractPointer.hh:", 0), 0u) << what;
    // Guards the subtraction below, which would wrap for a message shorter than the expected end.
    // The line number between start and end is left unchecked.
    ASSERT_GE(what.size(), text.size());
    EXPECT_EQ(what.substr(what.size() - text.size()), text) << what;
  }
}

}  // namespace

TEST_F(Pointer, EmptyPointersThrowOnAccess)
{
  JSharedPointer<Counted> shared;
  JSinglePointer<Counted> single;

  EXPECT_EQ(shared.get(), nullptr);
  EXPECT_EQ(single.get(), nullptr);
  EXPECT_FALSE(shared.is_valid());
  EXPECT_EQ(shared.getCount(), 0);

  expectNullPointerException(shared);
  expectNullPointerException(single);
  EXPECT_THROW(*single, JNullPointerException);
}

TEST_F(Pointer, EqualityIsByAddress)
{
  Counted object;
  Counted other;

  EXPECT_TRUE(JPointer<Counted>() == JPointer<Counted>());
  EXPECT_TRUE(JPointer<Counted>(&object) == JPointer<Counted>(&object));
  EXPECT_TRUE(JPointer<Counted>(&object) != JPointer<Counted>(&other));
  EXPECT_TRUE(JPointer<Counted>(&object) != JPointer<Counted>());

  JSharedPointer<Counted> a(new Counted());
  JSharedPointer<Counted> b(a);
  JSinglePointer<Counted> c(new Counted());

  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
}

TEST_F(Pointer, PlainPointerNeverDeletes)
{
  // On the stack, so a delete by the pointer would be an error and not just a wrong count.
  Counted object;
  JPointer<Counted> p(&object);

  EXPECT_EQ(p->value, 7);
  p.reset();
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(Pointer, StorageDeletesOnReset)
{
  JStorage<Counted> storage(new Counted());

  storage.reset();
  EXPECT_EQ(Counted::deleted, 1);
  EXPECT_EQ(storage.get(), nullptr);

  storage.reset();  // empty: nothing to do
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(Pointer, SingleCopyMovesOwnership)
{
  {
    JSinglePointer<Counted> source(new Counted());
    Counted* object = source.get();

    JSinglePointer<Counted> copy(source);

    EXPECT_EQ(source.get(), nullptr);
    EXPECT_EQ(copy.get(), object);
  }
  // One deletion for two pointers: source gave up the object when it was copied.
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(Pointer, SingleAssignment)
{
  JSinglePointer<Counted> a(new Counted());
  JSinglePointer<Counted> b(new Counted());
  Counted* object = b.get();

  JSinglePointer<Counted>& alias = a;
  a = alias;  // self-assignment keeps the object
  EXPECT_TRUE(a.is_valid());
  EXPECT_EQ(Counted::deleted, 0);

  a = b;  // takes over, releasing its own
  EXPECT_EQ(Counted::deleted, 1);
  EXPECT_EQ(a.get(), object);
  EXPECT_EQ(b.get(), nullptr);

  a = b;  // from an empty one: releases its own
  EXPECT_EQ(Counted::deleted, 2);
  EXPECT_EQ(a.get(), nullptr);
}

TEST_F(Pointer, SingleAssignmentFromWhatItOwns)
{
  typedef Node<JSinglePointer> node_type;

  JSinglePointer<node_type> head(new node_type());
  head->next = JSinglePointer<node_type>(new node_type());
  node_type* second = head->next.get();

  // The right side lives inside the object that head is about to delete. The second node must be
  // taken out of next first, or it would be deleted with the first and head would be left
  // dangling.
  head = head->next;

  EXPECT_EQ(head.get(), second);
  EXPECT_EQ(Counted::alive, 1);
}

TEST_F(Pointer, SingleResetAndSet)
{
  JSinglePointer<Counted> p(new Counted());
  Counted* object = p.get();

  // Deleting the old object before storing the argument would leave p dangling here.
  p.set(object);  // the pointer already held: nothing happens
  EXPECT_EQ(p.get(), object);
  EXPECT_EQ(Counted::deleted, 0);

  p.reset();
  EXPECT_EQ(Counted::deleted, 1);
  EXPECT_EQ(p.get(), nullptr);

  p.set(new Counted());
  EXPECT_TRUE(p.is_valid());
}

TEST_F(Pointer, SingleThroughBaseAndInMap)
{
  {
    std::map<std::string, JSinglePointer<Counted>> map;

    map.insert(std::make_pair("a", JSinglePointer<Counted>(new Derived())));
    map.emplace("b", JSinglePointer<Counted>(new Counted()));

    // a duplicate key leaves the first entry and deletes the new object
    map.insert(std::make_pair("a", JSinglePointer<Counted>(new Counted())));

    // The duplicate is gone already; left are the Derived under "a" and the Counted under "b".
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_NE(dynamic_cast<Derived*>(map.at("a").get()), nullptr);

    JSinglePointer<Derived> derived(new Derived());
    JSinglePointer<Counted> base(derived);
    EXPECT_EQ(derived.get(), nullptr);
    EXPECT_EQ(static_cast<Derived*>(base.get())->extra, 11);
  }
  // The duplicate, the two map entries, and the Derived handed from derived to base.
  EXPECT_EQ(Counted::deleted, 4);
}

TEST_F(Pointer, SharedLastOwnerDeletes)
{
  // The owners are on the heap so that the test can end them one by one, in a chosen order.
  JSharedPointer<Counted>* a = new JSharedPointer<Counted>(new Counted());
  JSharedPointer<Counted>* b = new JSharedPointer<Counted>(*a);
  JSharedPointer<Counted>* c = new JSharedPointer<Counted>(*b);

  EXPECT_EQ(c->getCount(), 3);

  delete a;
  delete b;
  EXPECT_EQ(Counted::deleted, 0);
  EXPECT_EQ(c->getCount(), 1);
  EXPECT_EQ((*c)->value, 7);

  delete c;
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(Pointer, SharedResetOfOneOfThree)
{
  JSharedPointer<Counted> a(new Counted());
  JSharedPointer<Counted> b(a);
  JSharedPointer<Counted> c(a);

  b.reset();

  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(b.getCount(), 0);
  EXPECT_EQ(a.getCount(), 2);
  EXPECT_EQ(c.getCount(), 2);
  EXPECT_EQ(a->value, 7);
  EXPECT_EQ(Counted::deleted, 0);

  a.reset();
  c.reset();
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(Pointer, SharedCopyOfEmpty)
{
  JSharedPointer<Counted> empty;
  JSharedPointer<Counted> copy(empty);
  JSharedPointer<Counted> null(nullptr);

  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(copy.getCount(), 0);
  EXPECT_EQ(null.getCount(), 0);
}

TEST_F(Pointer, SharedAssignment)
{
  JSharedPointer<Counted> a(new Counted());
  JSharedPointer<Counted> b(new Counted());
  JSharedPointer<Counted> c(b);

  JSharedPointer<Counted>& alias = a;
  a = alias;  // self-assignment: count and object unchanged
  EXPECT_EQ(a.getCount(), 1);
  EXPECT_EQ(Counted::deleted, 0);

  b = c;  // same object: nothing changes
  EXPECT_EQ(b.getCount(), 2);

  a = b;  // shares b's object and releases its own, of which it was the last owner
  EXPECT_EQ(Counted::deleted, 1);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.getCount(), 3);

  a = JSharedPointer<Counted>();  // leaves the shared object to the others
  EXPECT_EQ(a.getCount(), 0);
  EXPECT_EQ(b.getCount(), 2);
  EXPECT_EQ(Counted::deleted, 1);

  // b and c are the last two owners: b = a lowers the count to 1 and c = a to 0, which deletes the
  // object.
  b = a;
  c = a;
  EXPECT_EQ(Counted::deleted, 2);
}

TEST_F(Pointer, SharedAssignmentFromWhatItOwns)
{
  typedef Node<JSharedPointer> node_type;

  JSharedPointer<node_type> head(new node_type());
  head->next = JSharedPointer<node_type>(new node_type());
  node_type* second = head->next.get();

  // the other's count is taken before our own object (which holds the other) goes
  head = head->next;

  EXPECT_EQ(head.get(), second);
  // The first node took its next with it, so head is the one owner left.
  EXPECT_EQ(head.getCount(), 1);
  EXPECT_EQ(Counted::alive, 1);
}

TEST_F(Pointer, SharedSet)
{
  JSharedPointer<Counted> a(new Counted());
  JSharedPointer<Counted> b(a);
  Counted* first = a.get();

  a.set(first);  // the pointer already held: nothing happens
  EXPECT_EQ(a.getCount(), 2);

  Counted* second = new Counted();
  a.set(second);  // leaves the shared count, starts its own
  EXPECT_EQ(a.getCount(), 1);
  EXPECT_EQ(b.getCount(), 1);
  EXPECT_EQ(Counted::deleted, 0);

  b.reset();
  EXPECT_EQ(Counted::deleted, 1);

  a.set(nullptr);  // last owner of `second`, which set does not delete
  EXPECT_EQ(a.getCount(), 0);
  EXPECT_EQ(Counted::deleted, 1);
  // Deleted by hand, since no pointer owns it any more; otherwise alive would end at 1 and
  // TearDown would fail.
  delete second;
}

TEST_F(Pointer, SharedThroughBase)
{
  JSharedPointer<Derived> derived(new Derived());
  JSharedPointer<Counted> base(derived);

  EXPECT_EQ(base.getCount(), 2);
  EXPECT_EQ(base.get(), derived.get());

  JSharedPointer<Counted> other(new Counted());
  other = derived;
  EXPECT_EQ(Counted::deleted, 1);
  // derived, base and other share one count although their types differ.
  EXPECT_EQ(derived.getCount(), 3);

  derived.reset();
  base.reset();
  EXPECT_EQ(Counted::deleted, 1);
  // The last owner is a pointer to the base class, and the Derived still has to be deleted through
  // it.
  other.reset();
  EXPECT_EQ(Counted::deleted, 2);
}
