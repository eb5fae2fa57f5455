#ifndef JLANG_JSHAREDCOUNTER_HH
#define JLANG_JSHAREDCOUNTER_HH

namespace JLANG {

/**
 * Counter of the owners of one object, shared by those owners.
 *
 * The counter lives on the heap; it is null when nothing is counted.
 * Counting is not atomic: copies of one owner are made and destroyed on one
 * thread at a time.  Only the owning pointer changes the count.
 */
class JSharedCounter {
public:
  JSharedCounter() : counter(nullptr) {}

  JSharedCounter(const JSharedCounter&) = delete;
  JSharedCounter& operator=(const JSharedCounter&) = delete;

  /// Number of owners; 0 when nothing is counted.
  int getCount() const { return counter != nullptr ? *counter : 0; }

protected:
  ~JSharedCounter() {}

  /// Leaves the current counter, if any, and starts a new one at 1.
  void initialise()
  {
    int* c = new int(1);  // allocate first: a failure changes nothing

    detach();

    counter = c;
  }

  /// Leaves the current counter, if any, and shares that of `object`.
  void attach(const JSharedCounter& object)
  {
    int* c = object.counter;  // take the other's count before leaving our own

    if (c != nullptr) {
      ++*c;
    }

    detach();

    counter = c;
  }

  /**
   * Leaves the current counter, if any: decrements it and frees it when it drops to zero.
   *
   * \return true when this was the last owner
   */
  bool detach()
  {
    if (counter != nullptr) {
      int* c = counter;

      counter = nullptr;

      if (--*c == 0) {
        delete c;
        return true;
      }
    }

    return false;
  }

  void swap(JSharedCounter& object)
  {
    int* c = counter;
    counter = object.counter;
    object.counter = c;
  }

private:
  int* counter;
};

}  // namespace JLANG

#endif
