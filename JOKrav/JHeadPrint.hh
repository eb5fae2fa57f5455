#ifndef JOKRAV_JHEADPRINT_HH
#define JOKRAV_JHEADPRINT_HH

#include <ostream>
#include <string>

#include "evt/Head.hh"
#include "JOKrav/JHead.hh"

/**
 * \file
 * The printed forms of a run header, shared by the command-line tool and the Python
 * package.  Every form writes reals as the shortest text that reads back as the same
 * value, and ends with the line "end_event:", so that the output reads back with the
 * header reader and prints again to the same text.
 */

namespace JOKRAV {

/**
 * What the header holds: its valid records in member order (list elements one line each),
 * then the tags that name no member in key order (value texts trimmed), then "end_event:".
 * A valid identifier that is nil is written as an empty "UUID:" line.  A record or list
 * element whose text would not read back as written is left out, as JHead::write leaves it
 * out; getUnwritable(header) names them.
 */
void printHeader(std::ostream& out, const JHead& header);

/** Every record, valid or not, and the other tags, as JHead::print, with exact reals. */
void printAllRecords(std::ostream& out, const JHead& header);

/**
 * A generic header: one line per entry in key order, the value text beginning with one
 * blank, and the line of end_event last.
 */
void printGeneric(std::ostream& out, const Head& header);

/** The typed header as JSON, written by ROOT's TBufferJSON. */
std::string getJSON(const JHead& header);

/**
 * The weighter that the selection picks for the header and its normalisation, as a comment
 * line that a header reader ignores after "end_event:":
 *   "# weighter: bRelGan, normalisation 2.5e-10", or "# weighter: none: <reason>".
 * \return whether a weighter was selected
 */
bool printWeighter(std::ostream& out, const JHead& header);

/** The text of an exception's message without its first line, the source location. */
std::string getReason(const std::exception& error);

}  // namespace JOKRAV

#endif
