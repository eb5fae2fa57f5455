#ifndef TOOLS_JOKRAV_JOKRAV_HH
#define TOOLS_JOKRAV_JOKRAV_HH

// The command-line tool jokrav: what its subcommands share.

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "evt/Evt.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadFile.hh"

namespace JOKRAV_TOOL {

/** Exit statuses: success, a negative answer, bad usage or an input that cannot be read. */
enum status_t { SUCCESS = 0, NEGATIVE = 1, FAILURE = 2 };

/** An option of a subcommand. */
struct Option {
  std::string name;     ///< long name ("--key") or short name ("-g")
  std::string alias;    ///< the other name, or empty
  std::string value;    ///< name of its value (e.g. "KEY"); empty for a flag
  std::string help;
};

/** The parsed command line of a subcommand. */
struct Arguments {
  std::set<std::string> flags;                 ///< given flags, by name
  std::map<std::string, std::string> values;   ///< given values, by name
  std::vector<std::string> files;              ///< FILE arguments, patterns and @lists expanded (JSystem/JFileList.hh)

  bool has(const std::string& name) const { return flags.count(name) != 0 || values.count(name) != 0; }
  std::string get(const std::string& name, const std::string& otherwise = "") const
  {
    const auto i = values.find(name);
    return i == values.end() ? otherwise : i->second;
  }
};

/** The run of one subcommand: its name, its messages and its exit status. */
class Tool {
public:
  explicit Tool(const std::string& command) : command(command) {}

  const std::string& getCommand() const { return command; }
  int getStatus() const { return status; }

  /** Raises the exit status to at least the given one. */
  void raise(int code) { status = code > status ? code : status; }

  /** A message on standard error, "jokrav <command>: <text>", raising the status. */
  void error(int code, const std::string& text);

  /** A message on standard error that does not change the status, also with -q: what it says changes what a number means. */
  void note(const std::string& text);

  /** A note that only informs: not with -q. */
  void info(const std::string& text);

  /** What is done, with -v only. */
  void tell(const std::string& text);

  void setQuiet(bool value) { quiet = value; }
  void setVerbose(bool value) { verbose = value; }

  /** Whether progress is shown (standard error is a terminal). */
  bool showProgress() const;

  /** A progress line on standard error, rewritten in place; empty text clears it. */
  void progress(const std::string& text) const;

private:
  std::string command;
  int status = SUCCESS;
  bool quiet = false;
  bool verbose = false;
};

/**
 * Reads the header of a file through the library; on failure, reports it (status 2) and
 * returns null.  Problems of the records of a text (words left over, a field that does
 * not parse) are reported, with status 1, unless quiet.
 */
std::unique_ptr<JOKRAV::JHeadFile> readInput(Tool& tool, const std::string& path, const std::string& key = "",
                                             bool quiet = false);

/**
 * Checks an output name against the rules: not one of the inputs, not existing unless
 * replacing is allowed.  Reports a violation (status 2) and returns false.
 */
bool checkOutput(Tool& tool, const std::string& output, const std::vector<std::string>& inputs, bool force);

/**
 * Whether a file is whole: a ROOT file that ROOT had to recover (JOKRAV::JRecoveredFile) is
 * refused (status 1) unless accepted, and noted when accepted.
 */
bool isWhole(Tool& tool, const JOKRAV::JHeadFile& file, bool accept);

/**
 * Reports (status 1) every record or list element of a header that its text form leaves out
 * because it would not read back as written, naming the file that shows the text.
 */
void reportLeftOut(Tool& tool, const std::string& path, const JOKRAV::JHead& header, bool generic = false);

/** Shortest text of a real that reads back as the same value. */
std::string exact(double value);

/** The generic value text of a member of a header, without the leading blank; "" when absent. */
std::string getValueText(const JOKRAV::JHead& header, const std::string& tag);

/**
 * The weight of an event, or false with the reason why it cannot be weighted (the
 * weighter's message without its location, or a weight that is not a finite number).
 */
bool weighEvent(const JOKRAV::JEvtWeight& weighter, const Evt& event, double& weight, std::string& reason);

/** The weighter of a registry entry by its name, as getName() gives it; null when none. */
const JOKRAV::JEvtWeight* findWeighter(const std::string& name);

/** Whether a file name ends with ".root". */
bool is_root_name(const std::string& path);

/**
 * Writes a header into a file: a ROOT file by the ending ".root" (typed, or generic), else
 * a header text; under a temporary name, renamed when written.
 * \throw JLANG::JException on failure; nothing is left
 */
void writeHeader(const std::string& path, const JOKRAV::JHead& header, bool generic, bool force);

/**
 * Whether a header can be written to path without losing a record: a text file, or a ROOT
 * file with the generic header, keeps only the records whose text reads back.  When not,
 * reports (status 1) each record that would be lost and that nothing is written.
 */
bool writeWhole(Tool& tool, const std::string& path, const JOKRAV::JHead& header, bool generic);

/** One compared record of two headers. */
struct Comparison {
  std::string tag;
  enum status_t { MATCH, DIFFERS, ONLY_FIRST, ONLY_SECOND, ABSENT } status;
  std::string first;   ///< value text in the first header
  std::string second;  ///< value text in the second header

  bool is_difference() const { return status != MATCH && status != ABSENT; }
};

/** The records that header matching compares, in its order, for two headers. */
std::vector<Comparison> compare(const JOKRAV::JHead& first, const JOKRAV::JHead& second);

// The subcommands.
int print(Tool& tool, const Arguments& arguments);
int check(Tool& tool, const Arguments& arguments);
int convert(Tool& tool, const Arguments& arguments);
int match(Tool& tool, const Arguments& arguments);
int merge(Tool& tool, const Arguments& arguments);
int weight(Tool& tool, const Arguments& arguments);

}  // namespace JOKRAV_TOOL

#endif
