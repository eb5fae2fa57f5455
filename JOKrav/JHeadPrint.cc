/*
 * Prints a run header as lines of text, as JSON, or as a comment line about its weighter. The main
 * form does not format the records itself: it copies the typed header into a generic one, walks
 * the member tags in order, and takes each text from that copy. Tags that name no member come from
 * the header's own map afterwards. Nothing is kept between calls that depends on a header.
 */
#include "JOKrav/JHeadPrint.hh"

#include <charconv>
#include <cstdlib>
#include <locale>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "TBufferJSON.h"

#include "JLang/JExactNumPut.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadReport.hh"

namespace JOKRAV {

namespace {

std::string trim(const std::string& text)
{
  const char* const space = " \t\n\v\f\r";
  const std::string::size_type first = text.find_first_not_of(space);
  // Text of nothing but white space ends here; substr would throw on npos.
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

/** A line of a tag with a text that is not one of the library's value texts. */
void putLine(std::ostream& out, const std::string& tag, const std::string& text)
{
  const std::string value = trim(text);
  out << tag << ':' << (value.empty() ? "" : " ") << value << '\n';
}

/**
 * The records and list elements that write leaves out, as (tag, element): a single record
 * is element 1, a list element its position from 1 (the position getUnwritable names in
 * its reason, "element 2 ...").
 */
std::set<std::pair<std::string, int>> getLeftOut(const JHead& header)
{
  std::set<std::pair<std::string, int>> leftOut;
  static const std::string element = "element ";
  for (const JHeadProblem& problem : getUnwritable(header)) {
    int position = 1;
    if (problem.reason.compare(0, element.size(), element) == 0) {
      // The conversion stops at the first non-digit, so "element 12 ..." gives 12.
      position = std::atoi(problem.reason.c_str() + element.size());
    }
    leftOut.insert(std::make_pair(problem.tag, position));
  }
  return leftOut;
}

std::string exact(double value)
{
  // The shortest form of a double needs at most 24 characters, so it fits. No terminating null is
  // written, hence the string is built from the end pointer.
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

}  // namespace

void printHeader(std::ostream& out, const JHead& header)
{
  Head generic;
  copy(header, generic);

  const std::vector<std::string>& tags = JHead::getTags();
  // Holds the skipped member tags too, so that the last loop does not print them as foreign tags.
  const std::set<std::string> members(tags.begin(), tags.end());
  const std::set<std::pair<std::string, int>> leftOut = getLeftOut(header);
  const auto put = [&](const std::string& tag, const int position, const std::string& text) {
    if (leftOut.count(std::make_pair(tag, position)) == 0) {
      out << tag << ':' << text << '\n';
    }
  };

  for (const std::string& tag : tags) {
    if (tag == "end_event" || header.find(tag) == header.end()) {
      continue;
    }
    if (tag == "UUID" && header.UUID.is_nil()) {
      out << "UUID:\n";
      continue;
    }
    const Head::const_iterator first = generic.find(tag);
    if (first == generic.end()) {
      continue;
    }
    put(tag, 1, first->second);
    // Counter 1 is the second element. The first missing tag ends the list, but an element that
    // put leaves out does not: with element 2 left out of three, 1 and 3 are printed.
    for (int counter = 1;; ++counter) {
      const Head::const_iterator next = generic.find(getTag(tag, counter));
      if (next == generic.end()) {
        break;
      }
      put(tag, counter + 1, next->second);
    }
  }
  for (const auto& entry : header) {
    if (members.count(entry.first) == 0) {
      putLine(out, entry.first, entry.second);
    }
  }
  out << "end_event:\n";
}

void printAllRecords(std::ostream& out, const JHead& header)
{
  std::ostringstream text;
  // The facet goes into a private stream, which leaves the caller's locale untouched; the locale
  // owns and deletes it.
  text.imbue(std::locale(text.getloc(), new JLANG::JExactNumPut()));
  header.print(text);
  out << text.str();
}

void printGeneric(std::ostream& out, const Head& header)
{
  for (const auto& entry : header) {
    // In key order this entry would precede tags such as "genvol", and a reader stops at it.
    if (entry.first != "end_event") {
      out << entry.first << ':' << (entry.second.empty() || entry.second[0] == ' ' ? "" : " ") << entry.second
          << '\n';
    }
  }
  out << "end_event:\n";
}

std::string getJSON(const JHead& header)
{
  return TBufferJSON::ConvertToJSON(&header, JHead::Class()).Data();
}

bool printWeighter(std::ostream& out, const JHead& header)
{
  try {
    const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(header);
    out << "# weighter: " << weighter->getName() << ", normalisation " << exact(weighter->getNormalisation()) << '\n';
    return true;
  } catch (const std::exception& error) {
    out << "# weighter: none: " << getReason(error) << '\n';
    return false;
  }
}

std::string getReason(const std::exception& error)
{
  const std::string message = error.what();
  // Without a line feed the whole message is kept; "a\nb\nc" gives "b\nc".
  const std::string::size_type end = message.find('\n');
  return end == std::string::npos ? message : message.substr(end + 1);
}

}  // namespace JOKRAV
