#ifndef JLANG_JTYPE_HH
#define JLANG_JTYPE_HH

namespace JLANG {

/** Empty tag that stands for the type T in overloads. */
template <class T>
struct JType {
  using data_type = T;
};

}  // namespace JLANG

#endif
