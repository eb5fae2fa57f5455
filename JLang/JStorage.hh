#ifndef JLANG_JSTORAGE_HH
#define JLANG_JSTORAGE_HH

#include "JLang/JNew.hh"
#include "JLang/JPointer.hh"

namespace JLANG {

/**
 * Pointer that deletes its object on `reset()`, by the given deletion policy.
 *
 * A storage does not delete on destruction; its owning subclasses do.
 * It is not copyable: copying would leave two deleters of one object.
 */
template <class T, template <class> class JMemory_t = JNew>
class JStorage : public JPointer<T>, public JMemory_t<T> {
public:
  typedef JMemory_t<T> memory_type;

  JStorage() : JPointer<T>(), JMemory_t<T>() {}

  explicit JStorage(T* p) : JPointer<T>(p), JMemory_t<T>() {}

  JStorage(const JStorage&) = delete;
  JStorage& operator=(const JStorage&) = delete;

  /// Deletes the object, if any, then forgets it.
  void reset() override
  {
    T* p = this->get();

    // Forget first, so that the object's destructor never sees itself held here.
    JPointer<T>::reset();

    if (p != nullptr) {
      memory_type::release(p);
    }
  }
};

}  // namespace JLANG

#endif
