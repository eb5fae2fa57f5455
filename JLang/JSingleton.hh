#ifndef JLANG_JSINGLETON_HH
#define JLANG_JSINGLETON_HH

namespace JLANG {

/**
 * One process-wide instance of T: a function-local static, built by T's default
 * constructor at the first call (safely, also under concurrent first calls) and destroyed
 * at exit or when the library is unloaded.  It is handed out read-only.
 */
template <class T>
struct JSingleton {
  static const T& getInstance()
  {
    static const T instance;
    return instance;
  }
};

}  // namespace JLANG

#endif
