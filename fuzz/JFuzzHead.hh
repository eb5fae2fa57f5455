#ifndef FUZZ_JFUZZHEAD_HH
#define FUZZ_JFUZZHEAD_HH

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "TBufferFile.h"
#include "TClass.h"
#include "evt/Head.hh"
#include "fuzz/JFuzz.hh"

/**
 * Invariants of header texts shared by the fuzz targets.
 */
namespace JFUZZ {

/** The header written at full precision. */
inline std::string writeOf(const JOKRAV::JHead& header, bool& failed)
{
  std::ostringstream out;
  out << std::setprecision(17);
  header.write(out);
  failed = out.fail();
  return out.str();
}

/** A generic header as text, one key, a colon and the bracketed value per line, for messages. */
inline std::string toString(const Head& head)
{
  std::string text;
  for (const auto& entry : head) {
    text += entry.first + ": [" + entry.second + "]\n";
  }
  return text;
}

/** The records that do not read back, one per line, for messages. */
inline std::string toString(const std::vector<JOKRAV::JHeadProblem>& problems)
{
  std::string text;
  for (const JOKRAV::JHeadProblem& problem : problems) {
    text += problem.tag + ": " + problem.reason + "\n";
  }
  return text;
}

/**
 * The header written at full precision reads back without failure, and the header read back
 * writes the same text again, without refusal.  The writer refuses (fails its stream) exactly
 * when some record does not read back as written (getUnwritable); it writes all others.
 */
inline void checkTextRoundTrip(const JOKRAV::JHead& header, const std::string& input)
{
  bool refused = false;
  const std::string first = writeOf(header, refused);
  const std::vector<JOKRAV::JHeadProblem> unwritable = JOKRAV::getUnwritable(header);

  check(refused == !unwritable.empty(), "write refuses exactly when a record is unwritable",
        first + "--- unwritable:\n" + toString(unwritable), input);

  // Every member at its default, no identifier made up: only what the text holds is valid.
  JOKRAV::JHead copy{Head()};
  std::istringstream in(first);
  copy.read(in);
  check(!in.fail(), "the written text reads back", first, input);

  bool again = false;
  const std::string second = writeOf(copy, again);
  check(!again, "the text read back writes without refusal", second + "--- unwritable:\n" +
        toString(JOKRAV::getUnwritable(copy)), first);
  check(second == first, "written again, the same text", first, second);
}

/**
 * True when the typed header's map holds a tag with a counter extension whose base tag names a
 * member ('flux_3' read from a header text, where it is text only).  The conversion carries it,
 * and the generic header reads it into that member: the first conversion gives the generic
 * form a new meaning, which the later conversions keep.
 */
inline bool hasCountedTagOfAMember(const JOKRAV::JHead& header)
{
  const std::vector<std::string>& tags = JOKRAV::JHead::getTags();
  for (const auto& entry : header) {
    const std::string name = JOKRAV::getTag(entry.first);
    if (name != entry.first && std::find(tags.begin(), tags.end(), name) != tags.end()) {
      return true;
    }
  }
  return false;
}

/** The typed header printed at full precision: every record and the other map entries. */
inline std::string printOf(const JOKRAV::JHead& header)
{
  std::ostringstream out;
  out << std::setprecision(17);
  header.print(out);
  return out.str();
}

/**
 * The generic form of the header converts into a typed header whose generic form converts
 * into the same typed header again; and it is the same map, unless the conversion left out
 * records that do not read back from a generic header (getUnwritable with generic true) or
 * the typed header holds counted tags of members as text.
 */
/** A header as ROOT writes it (every field bit for bit), and its map. */
inline std::string bytesOf(const JOKRAV::JHead& header)
{
  TBufferFile buffer(TBuffer::kWrite);
  buffer.WriteObjectAny(&header, TClass::GetClass<JOKRAV::JHead>());
  std::string bytes(buffer.Buffer(), static_cast<std::size_t>(buffer.Length()));
  for (const Head::value_type& entry : header) {
    bytes += '\0' + entry.first + '\0' + entry.second;
  }
  return bytes;
}

/** An empty header, the same for every use (a new header has an identifier of its own). */
inline const JOKRAV::JHead& prototype()
{
  static const JOKRAV::JHead header;
  return header;
}

/** Calls a function with reading in place switched on or off on this thread. */
template <class JFunction_t>
void withReadsInPlace(const bool inPlace, JFunction_t function)
{
  const bool previous = JOKRAV::detail::readsInPlace();
  JOKRAV::detail::readsInPlace() = inPlace;
  function();
  JOKRAV::detail::readsInPlace() = previous;
}

inline void checkGenericRoundTrip(const JOKRAV::JHead& header, const std::string& input)
{
  Head first;
  JOKRAV::copy(header, first);
  const JOKRAV::JHead again(first);
  Head second;
  JOKRAV::copy(again, second);
  const JOKRAV::JHead third(second);
  check(printOf(third) == printOf(again), "generic, typed, generic, typed: the same typed header",
        printOf(again) + "--- input:\n" + input, printOf(third));

  if (JOKRAV::getUnwritable(header, true).empty() && !hasCountedTagOfAMember(header)) {
    check(second == first, "generic, typed, generic again: the same map", toString(first) + "--- input:\n" + input,
          toString(second));
  }
}

}  // namespace JFUZZ

#endif
