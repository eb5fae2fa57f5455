#ifndef JLANG_JCLONABLE_HH
#define JLANG_JCLONABLE_HH

#include "JLang/JNullType.hh"

namespace JLANG {

/**
 * Cloning by copy.
 *
 * `JClonable<T>` (second argument JNullType) is the cloning interface of the family T:
 * a virtual destructor and a pure `clone()`.  `JClonable<T, D>` derives from T and
 * implements `clone()` for the concrete class D, which derives from it in turn:
 *
 *   class X : public JClonable<JEvtWeight, X> { ... };
 *
 * The copy is made by the copy constructor of D.
 */
template <class JClonable_t, class JDerived_t = JNullType>
class JClonable : public JClonable_t {
public:
  using JClonable_t::JClonable_t;

  /// New copy of this object on the heap; the caller owns it.
  JClonable_t* clone() const override { return new JDerived_t(static_cast<const JDerived_t&>(*this)); }
};

/// Cloning interface of the family T.
template <class JClonable_t>
class JClonable<JClonable_t, JNullType> {
public:
  JClonable() = default;
  JClonable(const JClonable&) = default;
  JClonable& operator=(const JClonable&) = default;

  virtual ~JClonable() {}

  /// New copy of this object on the heap; the caller owns it and deletes it through this interface.
  virtual JClonable_t* clone() const = 0;
};

}  // namespace JLANG

#endif
