#include "JLang/JStringFacet.hh"

namespace JLANG {

// The one locale slot of the string facet and of every facet derived from it.
std::locale::id JStringFacet::id;

}  // namespace JLANG
