#ifndef JLANG_JSINGLEPOINTER_HH
#define JLANG_JSINGLEPOINTER_HH

#include "JLang/JNew.hh"
#include "JLang/JStorage.hh"

namespace JLANG {

/**
 * Sole owner of an object: deletes it on destruction and on `reset()`.
 *
 * Copying and assignment move the ownership: the source is left empty.
 * `set(p)` stores `p` without deleting the held object (call `reset()` first
 * to release it); storing the pointer already held changes nothing.
 */
template <class T, template <class> class JMemory_t = JNew>
class JSinglePointer : public JStorage<T, JMemory_t> {
public:
  typedef JStorage<T, JMemory_t> storage_type;

  JSinglePointer() : storage_type() {}

  /// Takes ownership of `p`.
  explicit JSinglePointer(T* p) : storage_type(p) {}

  /// Takes over the object of `object`, which is left empty.
  JSinglePointer(const JSinglePointer& object) : storage_type() { take(const_cast<JSinglePointer&>(object)); }

  /// Takes over the object of `object`, which is left empty.
  template <class JClass_t>
  JSinglePointer(const JSinglePointer<JClass_t, JMemory_t>& object) : storage_type()
  {
    take(const_cast<JSinglePointer<JClass_t, JMemory_t>&>(object));
  }

  ~JSinglePointer() override { this->reset(); }

  /// Releases the held object and takes over that of `object`, which is left empty.
  JSinglePointer& operator=(const JSinglePointer& object)
  {
    if (&object != this) {
      take(const_cast<JSinglePointer&>(object));
    }

    return *this;
  }

  /// Releases the held object and takes over that of `object`, which is left empty.
  template <class JClass_t>
  JSinglePointer& operator=(const JSinglePointer<JClass_t, JMemory_t>& object)
  {
    take(const_cast<JSinglePointer<JClass_t, JMemory_t>&>(object));

    return *this;
  }

private:
  template <class JPointer_t>
  void take(JPointer_t& object)
  {
    T* p = object.get();

    // Empty the source before releasing our own object: that object may own the source.
    object.set(nullptr);

    if (p != this->get()) {
      this->reset();
      JPointer<T>::set(p);
    }
  }
};

}  // namespace JLANG

#endif
