#include "JOKrav/JOKravDictionary.hh"

namespace JOKRAV {

JOKravDictionary::JOKravDictionary() : JROOT::JRootDictionary(JROOT::JRootDictionary::getInstance())
{
  add(JLANG::JType<Vec>());
  add(JLANG::JType<JLANG::JUUID>());
  add(JLANG::JType<JRange_t>());
  add(JLANG::JType<String>());
  add(JLANG::JType<detector>());

  // The lists of the repeated records must be described: getTypename throws otherwise.
  // (The list of detector records is registered above already, and stays.)
  add<std::vector<detector>>(getTypename<std::vector<detector>>());
  add<std::vector<physics>>(getTypename<std::vector<physics>>());
  add<std::vector<simul>>(getTypename<std::vector<simul>>());
  add<std::vector<flux>>(getTypename<std::vector<flux>>());
}

const JOKravDictionary& JOKravDictionary::getInstance()
{
  static const JOKravDictionary dictionary;
  return dictionary;
}

}  // namespace JOKRAV
