#include "JOKrav/JHead.hh"

namespace JOKRAV {

void JHead::createUUID()
{
  if (!is_valid(&JHead::UUID)) {
    UUID = JLANG::JUUID::rndm();
    push(&JHead::UUID);
  }
}

void JHead::push()
{
  for (const std::string& tag : getTags()) {
    this->insert(value_type(tag, ""));
  }
}

const std::vector<std::string>& JHead::getTags()
{
#define JOKRAV_JHEAD_NAME(member) #member,
  static const std::vector<std::string> tags{JOKRAV_JHEAD_MEMBERS(JOKRAV_JHEAD_NAME)};
#undef JOKRAV_JHEAD_NAME
  return tags;
}

}  // namespace JOKRAV
