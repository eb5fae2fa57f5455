#ifndef JLANG_JPOINTER_HH
#define JLANG_JPOINTER_HH

#include "JLang/JAbstractPointer.hh"

namespace JLANG {

/**
 * Plain pointer behind the pointer interface; it never deletes the object.
 */
template <class T>
class JPointer : public JAbstractPointer<T> {
public:
  JPointer() : address(nullptr) {}

  explicit JPointer(T* p) : address(p) {}

  template <class JClass_t>
  JPointer(const JPointer<JClass_t>& pointer) : JAbstractPointer<T>(), address(pointer.get())
  {}

  T* get() const override { return address; }

  /// Stores `p` and forgets the previous pointer without deleting it.
  void set(T* p) override { address = p; }

  /// Forgets the pointer without deleting it.
  void reset() override { address = nullptr; }

protected:
  T* address;
};

}  // namespace JLANG

#endif
