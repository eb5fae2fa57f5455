// Conversion between the typed header and the generic header of event files (Head), both ways.
#include "JOKrav/JHead.hh"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "JLang/JEquation.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JNullStream.hh"
#include "JLang/JRedirectString.hh"
#include "JOKrav/JHeadDetail.hh"
#include "JOKrav/JHeadReport.hh"
#include "JOKrav/JHeadWriter.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootTextReader.hh"

namespace JOKRAV {

namespace {

using detail::findMember;
using detail::forEachWritableEquation;

/**
 * An entry of a generic header with its key taken apart once: the tag without its counter
 * extension (see getTag), whether the key is that tag itself, and the counter's digits
 * without leading zeros.
 */
struct JCountedEntry {
  explicit JCountedEntry(const Head::value_type& entry) : entry(&entry), key(entry.first), tag(key)
  {
    const std::string_view::size_type pos = key.find(OKRAV_TAG_SEPARATOR);
    if (pos != std::string_view::npos &&
        std::all_of(key.begin() + pos + 1, key.end(), [](const char c) { return c >= '0' && c <= '9'; })) {
      tag = key.substr(0, pos);
      counter = key.substr(pos + 1);
      counter.remove_prefix(std::min(counter.find_first_not_of('0'), counter.size()));
    }
  }

  bool is_base() const { return tag.size() == key.size(); }

  const Head::value_type* entry;
  std::string_view key;
  std::string_view tag;
  std::string_view counter;
};

/**
 * Numeric order of the counters of a tag: the base tag first, then 1, 2, ..., 10, ...
 * (a counter is compared by its digits without leading zeros, so no number can overflow).
 */
struct JCounterOrder {
  bool operator()(const JCountedEntry& first, const JCountedEntry& second) const
  {
    if (first.tag != second.tag) {
      return first.tag < second.tag;
    }
    if (first.is_base() != second.is_base()) {
      return first.is_base();
    }
    if (first.counter.size() != second.counter.size()) {
      return first.counter.size() < second.counter.size();
    }
    if (first.counter != second.counter) {
      return first.counter < second.counter;
    }
    return first.key < second.key;
  }
};

/**
 * The writer of a conversion into a generic header: the one of this thread, made once and used
 * again from conversion to conversion, so that no stream, locale or buffer is built for each
 * header; a writer of its own when the thread's writer is in use (a conversion started while
 * another one runs) or cannot serve (the global locale or the syntax changed: it is made anew).
 */
class JConversionWriter {
public:
  explicit JConversionWriter(Head& to)
  {
    const JLANG::JEquationParameters& parameters = JHead::getEquationParameters();
    const JROOT::JRootDictionary_t& dictionary = JOKravDictionary::getInstance();
    JKept& kept = getKept();
    if (kept.inUse) {
      writer = &local.emplace(to, parameters, dictionary);
      return;
    }
    if (!kept.writer || !kept.writer->restart(to, parameters, dictionary)) {
      kept.writer.reset();
      kept.writer.emplace(to, parameters, dictionary);
    }
    kept.inUse = true;
    writer = &*kept.writer;
  }

  JConversionWriter(const JConversionWriter&) = delete;
  JConversionWriter& operator=(const JConversionWriter&) = delete;

  ~JConversionWriter()
  {
    if (!local) {
      getKept().inUse = false;
    }
  }

  JHeadWriter& operator*() const { return *writer; }

private:
  struct JKept {
    std::optional<JHeadWriter> writer;
    bool inUse = false;
  };

  static JKept& getKept()
  {
    static thread_local JKept kept;
    return kept;
  }

  std::optional<JHeadWriter> local;
  JHeadWriter* writer = nullptr;
};

}  // namespace

JHead::JHead(const Head& header) : Head(), UUID() { copy(header, *this); }

void copy(const JHead& from, Head& to)
{
  to = Head();
  {
    const JConversionWriter use(to);
    JHeadWriter& writer = *use;
    forEachWritableEquation(
        from, writer, false, [&](JLANG::JEquation& equation) { writer.put(std::move(equation)); }, false, &writer);
  }
  // The texts of keys that no equation took, in key order: both maps are sorted, so each key
  // is looked for from where the one before it was, not from the root.
  Head::iterator next = to.begin();
  for (const Head::value_type& entry : from) {
    int order = 1;
    while (next != to.end() && (order = detail::compareKeys(next->first, entry.first)) < 0) {
      ++next;
    }
    if (next == to.end() || order != 0) {
      to.emplace_hint(next, entry);  // placed just before next
    }
  }
}

void copy(const Head& from, JHead& to)
{
  if (from.empty()) {
    return;
  }

  std::vector<JCountedEntry> entries(from.begin(), from.end());
  std::stable_sort(entries.begin(), entries.end(), JCounterOrder());

  JLANG::JNullStream idle;
  JROOT::JRootReader reader(idle, JHead::getEquationParameters(), JOKravDictionary::getInstance());
  JROOT::JRootTextReader values(reader);
  const bool inPlace = values.is_usable() && detail::readsInPlace();
  const JROOT::JRootReadableClass root(to);

  std::string_view placed;  // the tag whose key this conversion placed last (entries come by tag)
  for (const JCountedEntry& counted : entries) {
    const Head::value_type* const entry = counted.entry;
    const std::string& text = entry->second;
    const std::string name(counted.tag);
    const JROOT::JRootReadableClass member = findMember(root, name);
    const std::string value = JLANG::trim(text, " \t\n\v\f\r");

    if (member.is_valid() && !value.empty()) {
      if (inPlace) {
        values.read(member, value);
      } else {
        const JLANG::JRedirectString redirect(reader, value);
        reader.getObject(member);
      }
      const bool list = std::strncmp(member.getTypename(), "vector<", 7) == 0;
      if (!list && placed == counted.tag) {
        // A record read again from a counted entry: its key has the text read last, as
        // when a header text repeats a record (a text that was there before stays).
        to[name] = text;
      } else if (to.insert(Head::value_type(name, text)).second) {
        // A list keeps one key, its base tag; when the base tag itself is missing from
        // the generic header, the first counted entry stands in for it.
        placed = counted.tag;
      }
    } else if (member.is_valid() && counted.key.size() != name.size() &&
               std::strncmp(member.getTypename(), "vector<", 7) == 0) {
      // An empty element of a list holds no element, and its counted key is not kept: the
      // conversion back writes the list's elements under the counted keys, where it would be
      // lost.  The list's key stands for it, as for the other elements.
      to.insert(Head::value_type(name, text));
    } else {
      to.insert(*entry);
    }
  }
}

}  // namespace JOKRAV
