#ifndef TESTS_JROOT_JROOTTESTCLASSES_HH
#define TESTS_JROOT_JROOTTESTCLASSES_HH

#include <map>
#include <utility>

#include "TInterpreter.h"

#include "JLang/JEquationParameters.hh"

/**
 * \file
 * Structures for the tests of the reflective layer that the header records do not offer:
 * a member hidden by one of the same name, a base at a non-zero offset, pointer, array,
 * reference, constant and static members, a member of a type that ROOT cannot name, members
 * of standard-library classes, and a virtual base; and the equation syntax of the run header.
 *
 * The same source text is compiled here and declared to ROOT's interpreter, which then
 * describes the structures at run time (with the same layout) without a dictionary module.
 */

#define JROOT_TEST_CLASSES(...) \
  __VA_ARGS__                   \
  inline const char* getTestClassesSource() { return #__VA_ARGS__; }

JROOT_TEST_CLASSES(namespace JROOTTEST {
  struct Pair {
    int a = 0;
    int b = 0;
  };

  struct Base {
    int a = 0;
    double x = 0;
  };

  struct Other {
    int y = 0;
  };

  struct Derived : Base, Other {
    int a = 0;
    int z = 0;
  };

  struct Awkward {
    int first = 0;
    int* pointer = nullptr;
    int array[3] = {7, 8, 9};
    static inline int counter = 0;
    int& reference = first;
    const int constant = 6;
    int last = 0;
  };

  struct Unnamed {
    int first = 0;
    struct {
      int q = 5;
    } inner;
    int last = 0;
  };

  struct Virtual : virtual Base {
    int v = 0;
  };

  struct Library {
    int first = 0;
    std::map<int, int> table = {{1, 1}};
    std::pair<int, double> pair;
    int last = 0;
  };

  struct Numbers {
    unsigned short s = 0;
    long long n = 0;
    bool flag = false;
    char c = 'c';
  };
})

/** The equation syntax of the run header: separator ':', end of line a line feed. */
inline const JLANG::JEquationParameters& getHeaderSyntax()
{
  static const JLANG::JEquationParameters parameters(":", "\n", "", "");
  return parameters;
}

/** Declares the test structures to ROOT's interpreter once. */
inline bool declareTestClasses()
{
  static const bool declared =
      gInterpreter->Declare("#include <map>\n#include <utility>\n") && gInterpreter->Declare(getTestClassesSource());
  return declared;
}

#endif
