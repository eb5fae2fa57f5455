#ifndef JLANG_JABSTRACTPOINTER_HH
#define JLANG_JABSTRACTPOINTER_HH

#include "JLang/JEquals.hh"
#include "JLang/JException.hh"
#include "JLang/JNullType.hh"

namespace JLANG {

/**
 * Interface of the pointer classes: access to, replacement and release of the pointer.
 *
 * Two pointers are equal when they hold the same address; two empty pointers are equal.
 */
template <class T>
class JAbstractPointer : public JEquals<JAbstractPointer<T>, JNullType> {
public:
  virtual ~JAbstractPointer() {}

  virtual bool equals(const JAbstractPointer& object) const { return this->get() == object.get(); }

  /// The held pointer; null when empty.
  virtual T* get() const = 0;

  /// Stores the given pointer in place of the held one.
  virtual void set(T* p) = 0;

  /// Releases the held pointer; the pointer is empty afterwards.
  virtual void reset() = 0;

  bool is_valid() const { return this->get() != nullptr; }

  /// The held pointer; throws JNullPointerException when empty.
  T* operator->() const
  {
    T* p = this->get();

    if (p == nullptr) {
      THROW(JNullPointerException, "JAbstractPointer::operator->()");
    }

    return p;
  }

  /// The object pointed to; throws JNullPointerException when empty.
  T& operator*() const { return *(this->operator->()); }
};

}  // namespace JLANG

#endif
