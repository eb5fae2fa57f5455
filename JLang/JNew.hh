#ifndef JLANG_JNEW_HH
#define JLANG_JNEW_HH

namespace JLANG {

/**
 * Deletion policy of the owning pointers: ordinary deletion, through the
 * virtual destructor of a polymorphic object.
 */
template <class T>
class JNew {
public:
  static void release(T* p) { delete p; }
};

}  // namespace JLANG

#endif
