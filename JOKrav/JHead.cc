// This unit is the header module's first: the container's own functions (the equation syntax,
// the identifier, the tags).  The others, one per concern: JHeadRead.cc reads header texts,
// JHeadWrite.cc writes and prints them with the read-back check, JHeadCopy.cc converts to and
// from the generic header, JHeadCompare.cc compares and orders headers, JHeadAdd.cc adds them;
// JHeadDetail.hh holds the helpers that several of them share.
// This unit's load-time objects are built in the order of these includes: ROOT's version
// check, the standard streams, the null stream; end_of_line, the date and the file status are
// shared by the whole process (inline variables) and built here only when this unit is
// initialised before the event-weighting module and the header's other units.
// Reading and conversion use streams and file queries of their own per call, so that
// different headers can be read and converted on different threads at once.
#include "TVersionCheck.h"
#include <iostream>
#include "JLang/JEndOfLine.hh"
#include "JLang/JNullStream.hh"
#include "JSystem/JDateAndTime.hh"
#include "JSystem/JStat.hh"

#include "JOKrav/JHead.hh"

#include <string>
#include <vector>

namespace JOKRAV {

const JLANG::JEquationParameters& JHead::getEquationParameters() { return getSharedEquationParameters(); }

void JHead::setEquationParameters(const JLANG::JEquationParameters& parameters)
{
  getSharedEquationParameters() = parameters;
}

JLANG::JEquationParameters& JHead::getSharedEquationParameters()
{
  static JLANG::JEquationParameters parameters(":", "\n", "", "");
  return parameters;
}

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
