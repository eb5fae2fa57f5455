#ifndef JOKRAV_JHEADFILE_HH
#define JOKRAV_JHEADFILE_HH

#include <cstddef>
#include <string>
#include <vector>

#include "evt/Head.hh"
#include "JLang/JException.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"

/**
 * \file
 * The run header of a file of any kind that holds one: a header text, a ROOT file with a
 * typed JHead or a generic Head (found by class, or named by its key), or with only the
 * header's text form (EVENT_FILE_HEADER_TEXT_KEY, a TList of one TObjString), or an event file.
 * The command-line tool, the examples and the Python package read headers through these
 * functions, so that they all take the same files and fail with the same messages.
 */

namespace JOKRAV {

/**
 * A file that cannot give a run header: the file, the line of a text on which reading
 * stopped (0 when there is none), and the reason.  what() is the library's message: the
 * source location, a line feed, then "<path>:<line>: <reason>" (": <reason>" without a line).
 */
class JHeadFileException : public JLANG::JException {
public:
  JHeadFileException(const std::string& message, const std::string& path, size_t line, const std::string& reason) :
      JLANG::JException(message),
      path(path),
      line(line),
      reason(reason)
  {}

  const std::string& getPath() const { return path; }
  size_t getLine() const { return line; }
  const std::string& getReason() const { return reason; }

  /** "<path>:<line>: <reason>", or "<path>: <reason>" without a line. */
  std::string getText() const;

private:
  std::string path;
  size_t line;
  std::string reason;
};

/**
 * Longest header text that openHeaderFile reads (16 MiB, as for header files named in a
 * text): a longer one is refused before it is read.  Reading a text costs about ten times its
 * length in memory.
 */
constexpr std::size_t MAXIMUM_HEADER_TEXT = std::size_t(16) << 20;

/** The name that stands for standard input (a header text), and how messages name it. */
constexpr const char* STANDARD_INPUT = "-";
constexpr const char* STANDARD_INPUT_NAME = "<stdin>";

/** What a file holds, with its header in typed and generic form. */
struct JHeadFile {
  enum kind_t { TEXT, ROOT_FILE };

  std::string path;
  kind_t kind = TEXT;
  std::string key;                 ///< ROOT file: key of the header
  std::string className;           ///< ROOT file: class of the stored header ("Head", "JOKRAV::JHead";
                                   ///< "TList": the header's text form, read as a header text)
  int cycles = 0;                  ///< ROOT file: cycles of the key (the header read is the highest)
  std::vector<std::string> trees;  ///< ROOT file: trees of events (none: not an event file)
  JHead header;                    ///< the typed header: valid records are those the file holds
  Head generic;                    ///< the generic form: the stored Head, else the conversion of the header
  JHeadReport report;              ///< text: what the reader found, line by line
  std::string damage;              ///< ROOT file that ROOT recovered: its account of the damage (see JRecoveredFile)

  bool is_event_file() const { return !trees.empty(); }
};

/**
 * Opens a file and reads its header.
 *
 * A text is read with readHeader; counted tags of list records ('physics_1', as the
 * generic form writes them) are read through the generic header, so that they come back
 * as list elements.  A text on which the reader stops early is returned with its report
 * (see readHeaderFile for the strict form).  A typed header read from a text holds only
 * what the text holds: no identifier and no start_run unless the text has them.
 *
 * \param path  file name; "-": a header text on standard input (read once, named "<stdin>")
 * A ROOT file without a header object gives the header of its text form (the key
 * EVENT_FILE_HEADER_TEXT_KEY), read as a header text that must read completely; a file with
 * one gives that header, whatever its text form says.
 *
 * \param key   ROOT file: key of the header (or of a text form, class TList); empty: the
 *              one key that holds a header, else the text form
 * \throw JHeadFileException when the file does not exist, is a directory, cannot be read,
 *        is empty or binary, or is a ROOT file without a (unique, or named) header (the
 *        reason says when the header is lost: getLostHeader in JOKrav/JEventFile.hh)
 */
JHeadFile openHeaderFile(const std::string& path, const std::string& key = "");

/**
 * The header of a file, as openHeaderFile, and also fails on a text on which the reader
 * stopped before end_event (with that line and the reason).
 * \throw JHeadFileException
 */
JHeadFile readHeaderFile(const std::string& path, const std::string& key = "");

/**
 * The header of a header text held in memory (kind TEXT), as readHeaderFile reads a file of it;
 * path names the text in the messages and the result.
 * \throw JHeadFileException when the text is binary or too long, or the reader stops before
 *        end_event (with that line and the reason)
 */
JHeadFile readHeaderText(const std::string& path, const std::string& text);

}  // namespace JOKRAV

#endif
