#ifndef JLANG_JSHAREDPOINTER_HH
#define JLANG_JSHAREDPOINTER_HH

#include "JLang/JNew.hh"
#include "JLang/JSharedCounter.hh"
#include "JLang/JStorage.hh"

namespace JLANG {

/**
 * Shared owner of an object: the last owner deletes it.
 *
 * Copies share the object and its counter.  `set(p)` leaves the shared counter
 * without deleting the previous object (call `reset()` first to release it) and
 * starts a new count for `p`; storing the pointer already held changes nothing.
 */
template <class T, template <class> class JMemory_t = JNew>
class JSharedPointer : public JStorage<T, JMemory_t>, public JSharedCounter {
public:
  typedef JStorage<T, JMemory_t> storage_type;
  typedef typename storage_type::memory_type memory_type;

  JSharedPointer() : storage_type(), JSharedCounter() {}

  /// Takes ownership of `p`, with a count of 1 (no count when `p` is null).
  explicit JSharedPointer(T* p) : storage_type(), JSharedCounter() { set(p); }

  /// Shares the object of `object`; an empty source gives an empty pointer without a counter.
  JSharedPointer(const JSharedPointer& object) : storage_type(), JSharedCounter() { share(object); }

  template <class JClass_t>
  JSharedPointer(const JSharedPointer<JClass_t, JMemory_t>& object) : storage_type(), JSharedCounter()
  {
    share(object);
  }

  ~JSharedPointer() override { reset(); }

  /// Shares the object of `object` and then leaves its own; self-assignment changes nothing.
  JSharedPointer& operator=(const JSharedPointer& object)
  {
    if (object.get() != this->get()) {
      JSharedPointer buffer(object);  // the other's count is taken first ...
      swap(buffer);                   // ... and our own released when `buffer` goes
    }

    return *this;
  }

  template <class JClass_t>
  JSharedPointer& operator=(const JSharedPointer<JClass_t, JMemory_t>& object)
  {
    if (object.get() != this->get()) {
      JSharedPointer buffer(object);
      swap(buffer);
    }

    return *this;
  }

  /**
   * Stores `p` with a new count of 1, leaving the shared counter without deleting the
   * previous object.  Nothing happens when `p` is the pointer already held.
   */
  void set(T* p) override
  {
    if (p == this->get()) {
      return;
    }

    if (p != nullptr) {
      try {
        initialise();
      }
      catch (...) {
        memory_type::release(p);  // ownership was passed in
        throw;
      }
    }
    else {
      detach();
    }

    JPointer<T>::set(p);
  }

  /// Leaves the shared counter; the last owner deletes the object.  The pointer is empty afterwards.
  void reset() override
  {
    T* p = this->get();

    const bool last = detach();

    JPointer<T>::reset();

    if (last && p != nullptr) {
      memory_type::release(p);
    }
  }

  void swap(JSharedPointer& object)
  {
    T* p = this->get();

    JPointer<T>::set(object.get());
    object.JPointer<T>::set(p);

    JSharedCounter::swap(object);
  }

private:
  template <class JClass_t>
  void share(const JSharedPointer<JClass_t, JMemory_t>& object)
  {
    if (object.get() != nullptr) {
      attach(object);
      JPointer<T>::set(object.get());
    }
  }
};

}  // namespace JLANG

#endif
