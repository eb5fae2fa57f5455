#ifndef JLANG_JNULLTYPE_HH
#define JLANG_JNULLTYPE_HH

namespace JLANG {

/// Empty type that stands for "no type" in template argument lists.
struct JNullType {};

}  // namespace JLANG

#endif
