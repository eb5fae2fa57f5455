// Reading of header texts: JHead::read and readHeader, one loop with and without a report.
#include "JOKrav/JHead.hh"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "JLang/JEquation.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JStringStream.hh"
#include "JOKrav/JHeadDetail.hh"
#include "JOKrav/JHeadReport.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootTextReader.hh"
#include "JSystem/JStat.hh"

namespace JOKRAV {

namespace {

using detail::findMember;
using detail::is_blank;
using detail::quote;

/**
 * Whether a text is the path of a regular file: no NUL in it, and a regular file of that
 * name.  The query is one of this call's own, so that threads do not share its result.
 */
bool is_regular_file(const std::string& text)
{
  if (text.empty() || text.find('\0') != std::string::npos) {
    return false;
  }
  JSYSTEM::JStat status;
  return status(text) && S_ISREG(status.st_mode);
}

/** Line numbers of the positions of a text, counted as reading moves on through it. */
class JLineCounter {
public:
  /** \param first number of the text's first line */
  JLineCounter(const std::string& text, const size_t first) : text(text), first(first) {}

  /** Line of a position (clamped to the text). */
  size_t getLine(const std::streamoff position)
  {
    const size_t pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), text.size());
    if (pos < counted) {
      counted = 0;
      lines = 0;
    }
    lines += static_cast<size_t>(std::count(text.begin() + counted, text.begin() + pos, '\n'));
    counted = pos;
    return first + lines;
  }

  /** The line of a position, without white space at its ends. */
  std::string getText(const std::streamoff position) const
  {
    const size_t pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), text.size());
    const size_t begin = pos == 0 ? 0 : text.rfind('\n', pos - 1);
    const size_t from = begin == std::string::npos || pos == 0 ? 0 : begin + 1;
    const size_t to = std::min(text.find('\n', pos), text.size());
    return JLANG::trim(text.substr(from, to - from), " \t\n\v\f\r");
  }

  /** Line of the last character that is not white space; 0 when there is none. */
  size_t getLastLine()
  {
    const size_t pos = text.find_last_not_of(" \t\n\v\f\r");
    return pos == std::string::npos ? 0 : getLine(static_cast<std::streamoff>(pos));
  }

private:
  const std::string& text;
  const size_t first;
  size_t counted = 0;
  size_t lines = 0;
};

/**
 * Watches the reflective reader read one record from its value text, for the first field
 * that did not parse: a number followed by other characters of its word, or a word where
 * a number is read.  A field for which the value has no more words is no fault.
 */
class JFieldCheck : public JROOT::JRootReader::JListener {
public:
  JFieldCheck(const std::string& tag, const std::string& value) : tag(tag), value(value) {}

  void read(const std::string& path, const bool single, const std::streamoff begin, const std::streamoff end,
            const bool failed) override
  {
    if (!reason.empty() || begin < 0 || end < 0) {
      return;
    }
    const size_t b = std::min(static_cast<size_t>(begin), value.size());
    const size_t e = std::min(static_cast<size_t>(end), value.size());
    if (failed) {
      const size_t word = skip(b);
      if (word == value.size()) {
        return;  // the value ended before this field
      }
      if (single) {
        report(path, getWord(word, word));
      } else if (skip(e) != value.size()) {
        report(path, getWord(b, e));
      }
    } else if (e > b && e != value.size() && !is_blank(value[e - 1]) && !is_blank(value[e])) {
      report(path, getWord(b, e));  // the reading stopped inside a word
    }
  }

  /** The first fault found; empty when none. */
  std::string reason;

private:
  size_t skip(size_t pos) const
  {
    while (pos != value.size() && is_blank(value[pos])) {
      ++pos;
    }
    return pos;
  }

  /** The word at a position, reaching back no further than a limit. */
  std::string getWord(const size_t limit, const size_t pos) const
  {
    size_t from = pos;
    while (from > limit && !is_blank(value[from - 1])) {
      --from;
    }
    if (from == pos) {
      from = skip(pos);  // at a blank: the next word
    }
    size_t to = std::max(from, pos);
    while (to != value.size() && !is_blank(value[to])) {
      ++to;
    }
    return value.substr(from, to - from);
  }

  void report(const std::string& path, const std::string& word)
  {
    reason = "field " + tag + (path.empty() ? "" : "." + path) + " does not parse: " + quote(word);
  }

  const std::string& tag;
  const std::string& value;
};

/**
 * The reading of a header text, one loop for JHead::read and readHeader: with a report,
 * the loop also tells what it read and found, without reading differently.
 */
void readText(std::istream& in, JHead& header, JHeadReport* report)
{
  JLANG::JStringStream buffer(in);

  size_t firstLine = 1 + buffer.getSkippedLines();
  std::string error;
  std::string text = buffer.str();
  if (is_regular_file(text)) {
    if (buffer.load()) {
      firstLine = 1;
    } else {
      error = buffer.getError();
    }
    text = buffer.str();
  }

  const bool failedBefore = buffer.fail();
  JLineCounter lines(text, firstLine);

  {
    JROOT::JRootReader reader(buffer, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    // Unless what is read is to be watched, the equations of the plain form and their values are
    // read where they lie in the text; the reader's stream reads the others, from the same place.
    JROOT::JRootTextReader values(reader);
    const bool inPlace = report == nullptr && values.is_usable() && detail::readsInPlace();
    const JLANG::JEquationFacet& facet = std::use_facet<JLANG::JEquationFacet>(reader.getloc());
    const char* next = text.data();         // where the reading is, when in place
    const char* const end = next + text.size();
    std::streambuf& stream = *buffer.rdbuf();
    const JROOT::JRootReadableClass root(header);

    for (JLANG::JEquation equation;;) {
      if (inPlace && reader.good()) {
        std::string_view key;
        std::string_view value;
        bool atEnd = false;
        if (facet.scan(next, end, values.getTable(), key, value, atEnd)) {
          if (key == "end_event") {
            if (atEnd) {
              reader.setstate(std::ios_base::eofbit);
            }
            break;
          }
          std::string tag(key);
          const JROOT::JRootReadableClass member = findMember(root, tag);
          if (member.is_valid()) {
            values.read(member, value);
          }
          header[std::move(tag)].assign(value.data(), value.size());
          continue;
        }
        stream.pubseekpos(next - text.data(), std::ios_base::in);
      }
      const bool ended = !reader.good();  // then the extraction can only fail
      equation = JLANG::JEquation();      // a failed extraction may leave it as it was
      const bool extracted = static_cast<bool>(reader >> equation);
      if (inPlace) {
        const std::streamoff position = stream.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        next = text.data() + std::min(static_cast<size_t>(std::max<std::streamoff>(position, 0)), text.size());
      }
      if (!extracted) {
        if (report == nullptr) {
          break;
        }
        if (failedBefore) {
          report->stopReason = error.empty() ? "the stream had failed before reading"
                                             : "cannot read the header file: " + error;
        } else if (!ended && !equation.getKey().empty()) {
          report->stopLine = lines.getLine(equation.getPosition());
          report->stopReason = "not an equation: " + quote(lines.getText(equation.getPosition()));
        } else if (!ended && reader.bad()) {
          const std::streamoff position = buffer.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
          report->stopLine = lines.getLine(position);
          report->stopReason = "not an equation: " + quote(lines.getText(position));
        } else {
          report->stopLine = lines.getLastLine();
          report->stopReason = report->stopLine == 0 ? "empty input" : "end of text without end_event";
        }
        break;
      }
      if (equation.getKey() == "end_event") {
        if (report != nullptr) {
          report->complete = true;
        }
        break;
      }
      const size_t line = report != nullptr ? lines.getLine(equation.getPosition()) : 0;
      const JROOT::JRootReadableClass member = findMember(root, equation.getKey());
      if (inPlace && member.is_valid()) {
        values.read(member, equation.getValue());
        reader.clear();  // as after a value read through a redirection of the reader
      } else {
        const JLANG::JRedirectString redirect(reader, equation.getValue());
        if (member.is_valid()) {
          if (report == nullptr) {
            reader.getObject(member);
          } else {
            JFieldCheck check(equation.getKey(), equation.getValue());
            reader.setListener(&check);
            reader.getObject(member);
            reader.setListener(nullptr);
            if (check.reason.empty() && !reader.fail()) {
              const std::streamoff end = reader.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
              const size_t pos = end < 0 ? 0 : std::min(static_cast<size_t>(end), equation.getValue().size());
              const std::string rest = JLANG::trim(equation.getValue().substr(pos), " \t\n\v\f\r");
              if (!rest.empty()) {
                check.reason = "words left over: " + quote(rest);
              }
            }
            if (!check.reason.empty()) {
              report->problems.push_back(JHeadProblem{line, equation.getKey(), check.reason});
            }
          }
        }
      }
      header[equation.getKey()] = equation.getValue();
      if (report != nullptr) {
        report->records.push_back(JHeadRecord{line, equation.getKey(), equation.getValue()});
      }
    }
    reader.handBackState();
  }
  buffer.handBackState();
}

}  // namespace

std::istream& JHead::read(std::istream& in)
{
  readText(in, *this, nullptr);
  return in;
}

JHeadReport readHeader(std::istream& in, JHead& header)
{
  JHeadReport report;
  readText(in, header, &report);
  return report;
}

namespace detail {

bool& readsInPlace()
{
  static thread_local bool inPlace = true;
  return inPlace;
}

}  // namespace detail

}  // namespace JOKRAV
