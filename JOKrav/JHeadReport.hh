#ifndef JOKRAV_JHEADREPORT_HH
#define JOKRAV_JHEADREPORT_HH

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "JOKrav/JHead.hh"

/**
 * \file
 * Reading of a header text with a report of what was read, where the reading stopped and
 * which records were read only in part.
 */

namespace JOKRAV {

/** One equation of a header text that was read. */
struct JHeadRecord {
  std::size_t line;   ///< line of the tag, counted from 1
  std::string tag;    ///< the tag
  std::string value;  ///< the value text as recorded in the header's map
};

/** A record of a header text that was not read as it stands. */
struct JHeadProblem {
  std::size_t line;    ///< line of the tag, counted from 1
  std::string tag;     ///< the tag
  std::string reason;  ///< what is wrong: the words left over, or the field that does not parse
};

/** What reading a header text found. */
struct JHeadReport {
  bool complete = false;             ///< the line of end_event was reached
  std::size_t stopLine = 0;          ///< line on which reading stopped before end_event (0: none, or no text)
  std::string stopReason;            ///< why reading stopped before end_event; empty when complete
  std::vector<JHeadRecord> records;  ///< every equation read, in text order (not the line of end_event)
  std::vector<JHeadProblem> problems;

  /** The text was read to end_event, and every record as it stands. */
  explicit operator bool() const { return complete && problems.empty(); }
};

/**
 * Reads a header text into a header exactly as JHead::read does (which is this function
 * without its report): the same changes to the header and the same state of the stream.
 *
 * Line numbers count every line of the text, the lines of a value that continues over
 * several lines included; when the text names a header file, they are lines of the file.
 *
 * A problem is reported for a record whose value has words left over after the record was
 * read ("words left over: '6 7'"), or in which a field did not parse: a number followed by
 * other characters in the same word, or a word that is not a number where one is read
 * ("field genvol.volume does not parse: '1e6xyz'").  A value that ends before the record's
 * last field is no problem: the fields after it keep their values, as the format allows.
 * Only the first problem of a record is reported.
 */
JHeadReport readHeader(std::istream& in, JHead& header);

/**
 * The records of a header that JHead::write does not write, because their text would not
 * read back as the same record, and why (the line of each problem is 0).  write writes
 * every other record and end_event, and then fails its stream when this list is not empty.
 *
 * A value does not read back when it holds a line end outside brackets, opens a bracket that
 * it does not close (it would swallow the lines after it), or reads back as another value
 * (brackets enclosing a whole value and white space at its ends are removed on reading; a
 * text record is one line).  For a list, each element that does not read back is named
 * ("element 2 ..."), and the others are written.
 *
 * \param generic with true, the records that the conversion into a generic header, copy,
 *                leaves out instead: the values that do not read back from a generic header,
 *                where only the white space at their ends is removed
 */
std::vector<JHeadProblem> getUnwritable(const JHead& header, bool generic = false);

namespace detail {

/**
 * getUnwritable with the number format of a given stream (its precision, notation and field
 * width, as write takes them over from its stream; generic: reals exact, as copy writes them).
 *
 * \param readBack with false, a value whose form tells that it reads back (a one-line text,
 *                 plain numbers, plain words, an identifier) is not read back, as write and copy
 *                 decide; with true, every value is read back and written again to compare,
 *                 the decision that the first one must give (for tests and fuzzing)
 */
std::vector<JHeadProblem> getUnwritable(const JHead& header, bool generic, const std::ios& format, bool readBack);

/**
 * Whether reading a header text (JHead::read) and converting a generic header (copy into a
 * JHead) on this thread read the equations of the plain form and their values where they lie
 * in the text (true, the default); with false they are read through the reflective reader's
 * stream, as readHeader reads them.  The two give the same header and stream state; the
 * switch is there so that tests and fuzzing can compare them.
 */
bool& readsInPlace();

}  // namespace detail

}  // namespace JOKRAV

#endif
