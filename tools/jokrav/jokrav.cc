// jokrav SUBCOMMAND [options] FILE...
//
// The daily tool for Monte Carlo run headers and event files: print, check, convert,
// match, merge and weight.  Every FILE is processed; the exit status is the highest of
// all: 0 success, 1 a negative answer, 2 bad usage or an input that cannot be read.

#include "tools/jokrav/jokrav.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <new>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "TError.h"
#include "TROOT.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JSystem/JFileList.hh"

#ifndef JOKRAV_VERSION
// Runs one subcommand of the tool. main looks its name up in the table of getCommands, parse sorts
// the rest of the command line into flags, values and files by that table entry, and the entry's
// run function does the work. The usage and help texts come from the same table, so an option is
// accepted and described from one place. Messages and the exit status of a subcommand go through a
// Tool. The functions at the end are shared by the subcommands: they read an input, check an
// output before work begins, write numbers exactly and weigh a single event.
#define JOKRAV_VERSION "unknown"
#endif

namespace JOKRAV_TOOL {

namespace {

// One subcommand as parse, the help texts and main use it. The table in getCommands fills the
// members by position, so their order must not change without it.
struct Command {
  // At most 10 characters: printUsage pads the name to a column of 10 by an unsigned subtraction.
  std::string name;
  std::string synopsis;     ///< after "usage: jokrav <name> "
  // The first sentence has to end in a full stop and two blanks, where getSummary cuts the text
  // for the list of subcommands.
  std::string description;  ///< what it does, and its exit statuses
  // Has to start with HELP: withCommonOptions inserts behind the first element and needs the list
  // not to be empty.
  std::vector<Option> options;
  // The result is an exit status, which main raises on top of what the function has already raised
  // through the tool.
  int (*run)(Tool&, const Arguments&);
  // Counted after patterns and lists are expanded, with the outputs included.
  size_t minimumFiles;
  size_t outputs = 0;  ///< the last FILEs that are outputs (convert's OUT): names as they are, not expanded
};

// The members are name, alias, value and help text. An empty value makes the option a flag;
// otherwise it is the placeholder shown in the help, and the option needs an argument.
const Option HELP = {"--help", "-h", "", "show this help and exit"};
const Option KEY = {"--key", "", "KEY", "key of the header in a ROOT file (default: the one header found by class)"};
// Options are stored under their first name, whichever spelling the user gave, so the code asks
// for "-f" even when the command line says "--force".
const Option FORCE = {"-f", "--force", "", "replace OUT if it exists"};
const Option RECOVERED = {"--accept-recovered", "", "",
                          "take files that ROOT had to recover (their writer ended before closing them;\n"
                          "                       what it wrote after the last save is lost)"};

const Option QUIET = {"-q", "--quiet", "", "no messages of ROOT's and no notes that only inform (those that change what a\n"
                                           "                       number means stay)"};
const Option VERBOSE = {"-v", "--verbose", "", "say what is done: each file read, and its weighter"};

/** Every subcommand takes -q and -v, after -h. */
std::vector<Command> withCommonOptions(std::vector<Command> commands)
{
  for (Command& command : commands) {
    command.options.insert(command.options.begin() + 1, {QUIET, VERBOSE});
    // 5 is the length of "[-h] ", so the text goes right behind it: "[-h] [--key KEY] FILE..."
    // becomes "[-h] [-q | -v] [--key KEY] FILE...". Without "[-h] " it goes to the front.
    const std::string::size_type help = command.synopsis.find("[-h] ");
    command.synopsis.insert(help == std::string::npos ? 0 : help + 5, "[-q | -v] ");
  }
  return commands;
}

const std::vector<Command>& getCommands()
{
  // Built at the first call and constant from then on, so references to a command and pointers to
  // its options stay valid while the program runs.
  static const std::vector<Command> commands = withCommonOptions({
      {"print",
       "[-h] [--all | -g | --provenance] [--json | --json-lines] [-w] [--key KEY] FILE...",
       "Prints the run header of each FILE (a header text, a ROOT file with a header, or an event\n"
       "file): the valid records and the unknown tags in the header text format, reals exactly,\n"
       "ending with \"end_event:\".  The output reads back and prints again to the same text.\n"
       "With --provenance, the inputs that a merged FILE records instead: one line per input (its\n"
       "name as given to merge, run, events, header UUID and ROOT file UUID, \"-\" where it has none),\n"
       "the inputs of an input that was itself merged indented below it; or that FILE records none.\n"
       "With --json, one JSON document for all FILEs: an array of one object per FILE, {\"file\": name,\n"
       "\"records\": {tag: text}, \"unknown\": {tag: text}}, each text as a header text holds it after\n"
       "\"tag: \" (a list record an array of texts, the UUID its text); --all adds the records it does not\n"
       "set, -w the weighter; --json-lines writes one object a line.\n"
       "Exit status: 0 success; 1 a record of a text does not read completely (reported);\n"
       "2 a FILE cannot be read.",
       {HELP,
        {"--all", "", "", "every record, also those the file does not set"},
        {"-g", "--generic", "", "the generic form (tag and value text), end_event last"},
        {"--json", "", "", "one JSON document: an array of an object per FILE (see above)"},
        {"--json-lines", "", "", "one JSON object per FILE, one a line"},
        {"-w", "--weighter", "", "add the weighter that applies and its normalisation after end_event:"},
        {"--provenance", "", "", "the inputs a merged file records, indented by depth, instead of the header"},
        KEY},
       &print,
       1},
      {"check",
       "[-h] [--key KEY] FILE...",
       "Validates each FILE: reports, with line numbers, where the reader stops, records that do\n"
       "not read completely, an invalid UUID, reversed ranges, negative counts, repeated single\n"
       "records, whether one weighter applies, and for a ROOT file a header key with several\n"
       "cycles and the events that the weighter cannot weigh.  Unknown tags are notes, not findings.\n"
       "Exit status: 0 no findings; 1 findings; 2 a FILE cannot be opened, or is empty, binary or\n"
       "a directory.",
       {HELP, KEY},
       &check,
       1},
      {"convert",
       "[-h] [-f] [--typed | --generic] [--key KEY] IN OUT",
       "Converts a header between a header text and a ROOT file, chosen by the ending \".root\" of\n"
       "OUT.  A ROOT file holds a generic Head under the key \"Head\" (a typed JOKRAV::JHead with\n"
       "--typed) and the header text under \"HeadText\" (a TList of one TObjString): without this\n"
       "library, uproot reads the generic Head but not the typed one, and ROOT reads the text.\n"
       "A text and a generic Head keep only the records whose text reads back; a typed JHead keeps\n"
       "every record.  Exact: text, ROOT file and text again print alike.\n"
       "Exit status: 0 success; 1 a record of IN does not read completely (nothing written);\n"
       "2 bad usage or IN cannot be read.",
       {HELP,
        FORCE,
        {"--typed", "", "", "write a typed JOKRAV::JHead instead of a generic Head"},
        {"--generic", "", "", "write a generic Head (the default)"},
        KEY},
       &convert,
       2,
       1},
      {"match",
       "[-h] [--key KEY] A B...",
       "Compares the header of A with that of each B, record by record: a table of the compared\n"
       "records, whether they match, and the two values where they do not.  A record set in one\n"
       "file only is a difference.\n"
       "Exit status: 0 all match both ways; 1 a difference; 2 a FILE cannot be read.",
       {HELP, KEY},
       &match,
       2},
      {"merge",
       "[-h] [-f] -o OUT [--generic] [--keep-event-weights] [--accept-recovered] [--key KEY] FILE...",
       "Merges headers, or whole event files: checks that all headers match, adds them (events,\n"
       "primaries, live times and generation time), and for event files concatenates the event\n"
       "trees with ROOT's file merger, writing the merged generic header beside them under the\n"
       "key \"Head\" (and its text under \"HeadText\", as every ROOT OUT).  OUT has the first file's compression; the baskets of the trees are copied\n"
       "as they are where their layouts agree, and the events of the others are rewritten (files\n"
       "of Evt class version 1 go after those of version 2).  A ROOT OUT records its inputs\n"
       "beside the header, with the inputs of merged inputs (see print --provenance).  Refuses\n"
       "one input twice (the same header UUID, or without one the same ROOT file UUID and number\n"
       "of events), given twice or inside a merged FILE, inputs that do not match, Miscellaneous\n"
       "files and events that carry their own weight (w5) or normalisation (w4), whose rate no\n"
       "header can keep (unless --keep-event-weights), and files that ROOT had to recover (unless\n"
       "--accept-recovered); files whose header texts only agree get a note.  Nothing is written\n"
       "on refusal or failure.\n"
       "Exit status: 0 merged; 1 refused; 2 bad usage or a FILE cannot be read.",
       {HELP,
        {"-o", "--output", "OUT", "the merged file: an event file, a ROOT file with a header, or a header text"},
        FORCE,
        {"--generic", "", "", "headers only, into a ROOT file: write a generic Head"},
        {"--keep-event-weights", "", "", "merge files whose events carry w5 or w4, or Miscellaneous files"},
        RECOVERED,
        KEY},
       &merge,
       1},
      {"weight",
       "[-h] [--weighter NAME] [--flux FLUX] [--livetime T] [--per-file] [--combine] [-j N] [--tsv] [-o WEIGHTS] [--hist PLOT] [-f]\n"
       "                     [--accept-recovered] [--key KEY] FILE...",
       "Weights every event of each event FILE with the weighter selected for its header.  The files\n"
       "of one production (headers that match both ways, with the same tolvancut and XSecFile, of\n"
       "one weighter, not Miscellaneous) are weighted with the header of their sum, the header of\n"
       "their merge: each event weighs as in the merged file, and the production has one total.\n"
       "One input twice (given twice, or inside a merged FILE, as merge refuses it) is refused.\n"
       "Productions of different particles (primary) are added and labelled; two productions of one\n"
       "particle are two estimates of one rate and are not added, unless --combine combines them\n"
       "(bRelGan, VOSBIR, with a flux): an event of production i then weighs w_i N_i g_i / sum_j N_j g_j,\n"
       "with N_j the generated events and g_j the generation density (energy spectrum, cosT range,\n"
       "genvol cylinder) of production j at its primary.  Prints per file and per\n"
       "production the number of events, the normalisation, the sum, its statistical error (the\n"
       "square root of the sum of squared weights), the effective number of events\n"
       "(sum)^2 / (sum of squares), the smallest, largest and mean weight, and the events\n"
       "that cannot be weighted with the first reason, and for a file of a production of several\n"
       "files its own estimate (by its own header).  Totals are never summed across different\n"
       "weighters.  All files are weighted in one compiled event loop, on N threads;\n"
       "sums are exact and rounded once, so that every N prints the same digits.\n"
       "\n"
       "A flux (--flux FLUX) weighs the files whose weighter takes one (bRelGan, VOSBIR, Tolvan,\n"
       "Pelvaro): the weight of an event is then its rate [s^-1], w2 x flux x normalisation.\n"
       "A flux is a differential flux in GeV^-1 m^-2 s^-1 sr^-1 at the detector (no oscillation is\n"
       "applied) of the event's primary particle: its code (PDG numbering), energy E [GeV] and\n"
       "cosT, the cosine of the zenith angle it comes from (down-going > 0).  FLUX is\n"
       "  powerlaw:PHI0,GAMMA[,E0]  PHI0 x (E/E0)^-GAMMA, E0 = 1 GeV, the same for every code it\n"
       "                            applies to: a flux quoted for nu + anti-nu together is PHI0/2 each\n"
       "  table:FILE                a table of E [cosT] and flux columns, one per code (\"# columns:\n"
       "                            E cosT 14 -14\"), interpolated in log flux against log E and\n"
       "                            linearly in cosT; \"# area: cm2\" and \"# scale: E^2\" (or E^3)\n"
       "                            declare published units; events beyond the table are not weighted\n"
       "  formula:EXPR              a formula of ROOT of E, cosT and type (the particle code)\n"
       "  [SCALE*]MODEL[@CODES]     a multiple, and a flux for these codes only (0 for others)\n"
       "  TERM + TERM               a sum; --flux given several times adds up too\n"
       "for example  --flux 'powerlaw:1e-4,2@14,-14'  or\n"
       "             --flux 'table:atm.txt@14,-14' --flux 'powerlaw:0.6e-4,2.5@14,-14'.\n"
       "An event without a primary particle, or beyond a table, is not weighted, with its reason.\n"
       "Files whose weighter takes no flux (DRUMOS, DAQ, Miscellaneous) are weighted without it,\n"
       "with a note.\n"
       "\n"
       "A file that ROOT had to recover is refused unless --accept-recovered.\n"
       "\n"
       "Exit status: 0 every event weighted; 1 a file or an event that cannot be weighted;\n"
       "2 bad usage or a FILE cannot be read.",
       {HELP,
        {"--weighter", "", "NAME", "use this weighter (bRelGan, VOSBIR, Pelvaro, DRUMOS, Tolvan, DAQ, Miscellaneous)"},
        {"--flux", "", "FLUX", "weigh with this flux (see above)"},
        {"--livetime", "", "T", "also print the expected numbers of events in T seconds (T x rate)"},
        {"--per-file", "", "", "normalise each file by its own header, as if it were a whole production"},
        {"--combine", "", "", "combine productions of one generator and particle that differ in their\n"
                              "                       settings through their generation densities (see above)"},
        {"-j", "--threads", "N", "threads of the event loop (default 1; 0: all cores)"},
        {"--tsv", "", "", "one tab-separated line per file, for scripts"},
        {"-o", "--output", "WEIGHTS",
         "write the weights as the tree \"weights\" (branch \"weight\", NaN where an event cannot be\n"
         "                       weighted), a friend of the event tree(s) in entry order"},
        {"--hist", "", "PLOT",
         "draw the distribution of the weights and, where events hold a primary, the weighted\n"
         "                       distributions of its energy and cosT, with errors (.png, .pdf, .svg, or .root\n"
         "                       for the canvas and its histograms)"},
        {"-f", "--force", "", "replace WEIGHTS and PLOT if they exist"},
        RECOVERED,
        KEY},
       &weight,
       1},
  });
  return commands;
}

/** The first sentence of a command's description, on one line. */
std::string getSummary(const Command& command)
{
  std::string text = command.description;
  // Line breaks become blanks first, so that a sentence may run over several lines of the
  // description.
  std::replace(text.begin(), text.end(), '\n', ' ');
  // Two blanks are required, so a full stop followed by a single blank does not end the summary.
  // The full stop is kept; without a match the whole description is taken.
  const std::string::size_type end = text.find(".  ");
  text = end == std::string::npos ? text : text.substr(0, end + 1);
  std::string result;
  for (const char c : text) {  // single blanks
    if (!(c == ' ' && !result.empty() && result.back() == ' ')) {
      result += c;
    }
  }
  return result;
}

/** Words wrapped to lines of at most width columns, the lines after the first indented. */
std::string wrap(const std::string& text, size_t indent, size_t width)
{
  std::istringstream words(text);
  std::string result;
  // The position on the current output line, indent included; the caller has already filled the
  // indent of the first line.
  size_t column = indent;
  for (std::string word; words >> word;) {
    // A word moves to the next line if it would end beyond width, its blank included. With width
    // 92 and column 85, a word of 6 characters ends at 92 and stays, and one of 7 wraps. At the
    // start of a line there is no wrap, so a word too long for any line gets one to itself.
    if (column != indent && column + 1 + word.size() > width) {
      result += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (column != indent) {
      result += ' ';
      ++column;
    }
    result += word;
    column += word.size();
  }
  return result;
}

void printUsage(std::ostream& out)
{
  out << "usage: jokrav [-h] [--version] SUBCOMMAND [options] FILE...\n\n"
         "Monte Carlo run headers and event files.  A FILE is a header text, a ROOT file holding a\n"
         "typed JOKRAV::JHead or a generic Head (found by class; --key picks one by name; without one,\n"
         "the header text under \"HeadText\"), or an event file (a header beside a tree of Evt).  A quoted glob pattern stands for the files it matches,\n"
         "in sorted order; @list.txt for the files, patterns and lists listed in list.txt, one a line,\n"
         "relative to its folder; lines starting with # are ignored.  \"-\" is a header text on\n"
         "standard input, and as the OUT of convert or merge a header text on standard output.\n\n"
         "subcommands:\n";
  for (const Command& command : getCommands()) {
    // Two blanks and the name padded to 10 fill 12 columns, the indent given to wrap, so that
    // continuation lines stand under the first.
    out << "  " << command.name << std::string(10 - command.name.size(), ' ') << wrap(getSummary(command), 12, 92) << '\n';
  }
  out << "\noptions:\n"
         "  -h, --help             show this help and exit\n"
         "  --version              show the versions of jokrav and of ROOT and exit\n\n"
         "Exit status: 0 success, 1 a negative answer, 2 bad usage or an input that cannot be read;\n"
         "the highest over all FILEs.  'jokrav SUBCOMMAND --help' describes each subcommand.\n";
}

// Puts the shorter spelling first, whichever of the two is the name: "--help" with the alias "-h"
// gives "-h, --help", and "-o" with "--output" and the value OUT gives "-o, --output OUT".
std::string getOptionNames(const Option& option)
{
  std::string names = option.name;
  if (!option.alias.empty()) {
    names = (option.alias.size() < option.name.size() ? option.alias + ", " + option.name : option.name + ", " + option.alias);
  }
  if (!option.value.empty()) {
    names += ' ' + option.value;
  }
  return names;
}

void printHelp(std::ostream& out, const Command& command)
{
  out << "usage: jokrav " << command.name << ' ' << command.synopsis << "\n\n" << command.description << "\n\noptions:\n";
  // one column for the texts, two blanks after the longest names
  size_t width = 0;
  // The width has to be known before the first option is printed, hence two passes over the
  // options.
  for (const Option& option : command.options) {
    width = std::max(width, getOptionNames(option).size());
  }
  for (const Option& option : command.options) {
    const std::string names = getOptionNames(option);
    out << "  " << names << std::string(width + 2 - names.size(), ' ');
    // the continuation lines of a text, under its first line
    std::istringstream lines(option.help);
    bool first = true;
    for (std::string line; std::getline(lines, line); first = false) {
      // The help strings bring their own indentation for continuation lines. It is stripped and
      // replaced by width + 4 blanks: two before the names, the names' column and two behind it.
      const std::string::size_type start = line.find_first_not_of(' ');
      out << (first ? "" : "\n" + std::string(width + 4, ' ')) << (start == std::string::npos ? "" : line.substr(start));
    }
    out << '\n';
  }
}

// Null when the command has no such option. An empty alias matches nothing, because parse passes
// names of two or more characters. The result points into the command's own list.
const Option* findOption(const Command& command, const std::string& name)
{
  for (const Option& option : command.options) {
    if (option.name == name || option.alias == name) {
      return &option;
    }
  }
  return nullptr;
}

/** Parses the options and files of a subcommand; returns false after reporting bad usage. */
bool parse(Tool& tool, const Command& command, int argc, char** argv, Arguments& arguments, bool& help)
{
  // Turns false at "--", after which each argument is a file name, even with a leading dash.
  bool options = true;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    if (options && argument == "--") {
      options = false;
      continue;
    }
    // A lone "-" is not an option but the name for standard input or output, hence the test of the
    // size.
    if (options && argument.size() > 1 && argument[0] == '-') {
      std::string value;
      bool hasValue = false;
      const std::string::size_type equals = argument.find('=');
      // Only a long option is split at '=': "--key=Head" gives the option "--key" and the value
      // "Head", while "-o=x" is looked up whole and is unknown.
      if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        value = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
        hasValue = true;
      }
      const Option* option = findOption(command, argument);
      if (option == nullptr) {
        tool.error(FAILURE, "unknown option '" + argument + "' (see 'jokrav " + command.name + " --help')");
        return false;
      }
      // Returns at once, before any file name is expanded, so arguments is incomplete when help is
      // set. Bad usage to the left of the help option is still reported first.
      if (option->name == "--help") {
        help = true;
        return true;
      }
      if (option->value.empty()) {
        if (hasValue) {
          tool.error(FAILURE, "option '" + argument + "' takes no value");
          return false;
        }
        // Repeating a flag changes nothing, unlike repeating an option with a value.
        arguments.flags.insert(option->name);
      } else {
        if (!hasValue) {
          if (i + 1 == argc) {
            tool.error(FAILURE, "option '" + argument + "' needs a value " + option->value);
            return false;
          }
          // Takes the next argument whatever it looks like, so that "-o -" can name standard
          // output.
          value = argv[++i];
        }
        // This has to come before the test for a repeated option, which would refuse the second
        // flux. "powerlaw:1e-4,2@14" and "table:atm.txt@-14" become "powerlaw:1e-4,2@14 +
        // table:atm.txt@-14", the form of a sum within one FLUX.
        if (option->name == "--flux" && arguments.values.count(option->name) != 0) {
          arguments.values[option->name] += " + " + value;  // fluxes given several times add up
          continue;
        }
        if (arguments.values.count(option->name) != 0) {
          tool.error(FAILURE, "option '" + argument + "' given twice");
          return false;
        }
        arguments.values[option->name] = value;
      }
      continue;
    }
    positional.push_back(argument);
  }
  // names, patterns and @lists as the library expands them, before the outputs
  const size_t outputs = std::min(command.outputs, positional.size());
  // For "convert run.txt run.root", outputs is 1: run.txt is expanded, and run.root is appended as
  // it stands, since an output need not exist yet. The minimum taken above keeps the iterator from
  // passing the beginning when too few names are given.
  try {
    arguments.files = JSYSTEM::getFileList(std::vector<std::string>(positional.begin(), positional.end() - outputs));
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
    return false;
  }
  arguments.files.insert(arguments.files.end(), positional.end() - outputs, positional.end());
  // Tested after the expansion, so that a pattern counts as the number of files it stands for.
  if (arguments.files.size() < command.minimumFiles) {
    tool.error(FAILURE, std::string(arguments.files.empty() ? "no FILE given" : "too few files given") +
                            " (usage: jokrav " + command.name + ' ' + command.synopsis + ")");
    return false;
  }
  return true;
}

// Clears away the temporary files and then ends the process by the same signal, so that the
// calling shell sees an interrupted run and not an ordinary exit status. The default action has to
// be restored before the raise, which would otherwise lead back here.
extern "C" void onSignal(int signal)
{
  JOKRAV::JOutputFile::removeTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

// Reports and raises the status in one step. It does not throw or end the run, so the caller has
// to return or go on by itself.
void Tool::error(int code, const std::string& text)
{
  std::cout.flush();  // messages appear after the output written before them
  // Erases a progress text, which would otherwise stand on the same line as the message.
  progress("");
  std::cerr << "jokrav " << command << ": " << text << std::endl;
  raise(code);
}

// Of the messages that leave the exit status alone, info is dropped by -q, tell needs -v, and note
// is printed in either case.
void Tool::info(const std::string& text)
{
  if (!quiet) {
    note(text);
  }
}

void Tool::tell(const std::string& text)
{
  if (verbose) {
    note(text);
  }
}

void Tool::note(const std::string& text)
{
  std::cout.flush();
  progress("");
  std::cerr << "jokrav " << command << ": " << text << std::endl;
}

bool Tool::showProgress() const
{
  // Asked once and kept. Standard error is tested because progress writes there; when it goes to a
  // file or a pipe, the control characters stay out of it.
  static const bool terminal = ::isatty(STDERR_FILENO) != 0;
  return terminal;
}

void Tool::progress(const std::string& text) const
{
  if (showProgress()) {
    // Goes back to the start of the line and erases it, so that each text replaces the one before
    // and an empty text only clears the line. There is no line break.
    std::cerr << "\r\033[K" << text << std::flush;
  }
}

// A null result means that the file could not be read; the error is then already reported with
// status 2. A header with records that do not read completely is still returned, with status 1.
// quiet leaves out those records' messages and their status, but not a failure to read.
std::unique_ptr<JOKRAV::JHeadFile> readInput(Tool& tool, const std::string& path, const std::string& key, bool quiet)
{
  try {
    std::unique_ptr<JOKRAV::JHeadFile> file(new JOKRAV::JHeadFile(JOKRAV::readHeaderFile(path, key)));
    if (file->kind == JOKRAV::JHeadFile::TEXT) {
      tool.tell(file->path + ": read, a header text of " + std::to_string(file->header.size()) + " records");
    } else {
      tool.tell(file->path + ": read, a ROOT file with the header " + file->className + " under the key " + file->key +
                (file->trees.empty() ? std::string() : " and the events of the tree " + file->trees.front()));
    }
    if (!quiet) {
      for (const JOKRAV::JHeadProblem& problem : file->report.problems) {
        tool.error(NEGATIVE, path + ":" + std::to_string(problem.line) + ": " + problem.reason);
      }
    }
    return file;
  } catch (const JOKRAV::JHeadFileException& error) {
    tool.error(FAILURE, error.getText());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its clause has to stand before the general
    // one.
    tool.error(FAILURE, path + ": out of memory");
  } catch (const std::exception& error) {
    tool.error(FAILURE, path + ": " + JOKRAV::getReason(error));
  }
  return nullptr;
}

// False only for a recovered file that is not accepted, which is an error with status 1. An
// accepted one gets a note, which leaves the status as it is and is printed under -q too.
bool isWhole(Tool& tool, const JOKRAV::JHeadFile& file, bool accept)
{
  if (file.damage.empty()) {
    return true;
  }
  const std::string text = JOKRAV::getRecoveredText(file.path, file.damage);
  if (!accept) {
    tool.error(NEGATIVE, text + " (--accept-recovered takes it all the same)");
    return false;
  }
  tool.note(text + "; read all the same");
  return true;
}

// Each record that would be lost is an error, which raises the status to 1. writeWhole in convert
// takes the change of the status as its answer, so these messages cannot become notes.
void reportLeftOut(Tool& tool, const std::string& path, const JOKRAV::JHead& header, bool generic)
{
  for (const JOKRAV::JHeadProblem& problem : JOKRAV::getUnwritable(header, generic)) {
    tool.error(NEGATIVE, path + ": " + problem.tag + " left out, its " + problem.reason);
  }
}

// False after an error with status 2. The inputs are compared before force is looked at, so that
// -f cannot replace a file that is also read.
bool checkOutput(Tool& tool, const std::string& output, const std::vector<std::string>& inputs, bool force)
{
  if (output == JOKRAV::STANDARD_INPUT) {
    return true;  // standard output
  }
  struct stat out;
  // out is filled only if stat succeeds, so each use of it below asks exists first.
  const bool exists = ::stat(output.c_str(), &out) == 0;
  for (const std::string& input : inputs) {
    struct stat in;
    // Equal names are refused whether or not the file exists. Otherwise device and inode number
    // decide, which also finds one file under two names, such as "a.root" and "./a.root", or
    // behind a link.
    if (input == output || (exists && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)) {
      tool.error(FAILURE, output + ": the output is one of the inputs");
      return false;
    }
  }
  if (exists && !force) {
    tool.error(FAILURE, output + ": exists; give -f to replace it");
    return false;
  }
  // A directory gets this far only with -f; without it the message above is given.
  if (exists && S_ISDIR(out.st_mode)) {
    tool.error(FAILURE, output + ": is a directory");
    return false;
  }
  // The folder must take the output before any work is done for it.
  const std::string::size_type slash = output.rfind('/');
  // "out/a.root" gives "out" and "a.root" gives ".". "/a.root" needs its own case, since the text
  // before its slash is empty.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  // Creating or replacing a file takes write and search permission on the folder, whatever the
  // permissions of the file are.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    tool.error(FAILURE, output + ": cannot be written in " + folder + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// Without a precision, std::to_chars writes the shortest text that reads back as the same double:
// 0.1 gives "0.1". Precision and locale of the streams have no effect on it.
std::string exact(double value)
{
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer suffices. No terminating zero is written, which is why the string is built from the
  // end pointer.
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string getValueText(const JOKRAV::JHead& header, const std::string& tag)
{
  // A record that the header does not set gives the empty text.
  if (header.find(tag) == header.end()) {
    return "";
  }
  Head generic;
  JOKRAV::copy(header, generic);
  std::string text;
  // Counter 0 stands for the tag itself, higher ones for its counted tags, and the first tag that
  // is absent ends the list. Two elements a and b are joined as "a | b".
  for (int counter = 0;; ++counter) {
    const auto i = generic.find(counter == 0 ? tag : JOKRAV::getTag(tag, counter));
    if (i == generic.end()) {
      break;
    }
    std::string value = i->second;
    // A value of blanks only becomes empty: the search gives npos and all is erased. In the next
    // line npos + 1 wraps to 0, which is a valid position in the empty text.
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    text += (counter == 0 ? "" : " | ") + value;
  }
  return text;
}

// When it returns false, weight is NaN and reason holds the text. When it returns true, reason
// keeps what it held before, so it means something only after false.
bool weighEvent(const JOKRAV::JEvtWeight& weighter, const Evt& event, double& weight, std::string& reason)
{
  // the reasons of the library, as the frame, Python and the weight lists give them
  const JOKRAV::JWeightStatus_t status = weighter.getWeight(event, weight);
  if (status != JOKRAV::JWeightStatus_t::ok) {
    // NaN marks the event as not weighted, which a 0 could not, since 0 may be a real weight.
    weight = std::numeric_limits<double>::quiet_NaN();
    reason = JOKRAV::getReason(status);
    return false;
  }
  return true;
}

// The name has to match exactly, upper and lower case included. The result still belongs to
// getEventWeighter and must not be deleted; it is null for an unknown name, which callers have to
// test.
const JOKRAV::JEvtWeight* findWeighter(const std::string& name)
{
  for (const auto& entry : JOKRAV::getEventWeighter) {
    if (name == entry->getName()) {
      return entry.get();
    }
  }
  return nullptr;
}

}  // namespace JOKRAV_TOOL

int main(int argc, char** argv)
{
  using namespace JOKRAV_TOOL;

  // Installed before any subcommand runs, so that an interrupt, a termination or a closed terminal
  // leads through the clean-up in onSignal.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::signal(signal, onSignal);
  }
  // Keeps text written through std::cout and through C's stdio in order; it has to be called
  // before the first output.
  std::ios::sync_with_stdio(true);

  if (argc < 2) {
    // A missing subcommand is bad usage, so the text goes to standard error with status 2; when
    // asked for with -h it goes to standard output with status 0.
    printUsage(std::cerr);
    return FAILURE;
  }
  const std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    printUsage(std::cout);
    return SUCCESS;
  }
  if (first == "--version") {
    std::cout << "jokrav " << JOKRAV_VERSION << " (ROOT " << gROOT->GetVersion() << ")" << std::endl;
    return SUCCESS;
  }
  for (const Command& command : getCommands()) {
    if (command.name == first) {
      Tool tool(command.name);
      Arguments arguments;
      bool help = false;
      // Skips the names of the program and the subcommand. When parse returns false it has already
      // reported the reason and raised the status.
      if (!parse(tool, command, argc - 2, argv + 2, arguments, help)) {
        return tool.getStatus();
      }
      if (help) {
        printHelp(std::cout, command);
        return SUCCESS;
      }
      // Tested after the help, so that "-q -v --help" still prints it.
      if (arguments.has("-q") && arguments.has("-v")) {
        tool.error(FAILURE, "-q and -v exclude each other");
        return FAILURE;
      }
      tool.setQuiet(arguments.has("-q"));
      tool.setVerbose(arguments.has("-v"));
      if (arguments.has("-q")) {
        // ROOT leaves out messages below this level. Failures that the tool itself finds are still
        // printed, since Tool::error does not look at it.
        gErrorIgnoreLevel = kFatal;  // ROOT's own messages
      }
      try {
        // The function may already have raised the status through the tool, so its result is
        // raised as well and does not replace it.
        tool.raise(command.run(tool, arguments));
      } catch (const std::bad_alloc&) {
        tool.error(FAILURE, "out of memory");
      } catch (const std::exception& error) {
        tool.error(FAILURE, JOKRAV::getReason(error));
      }
      std::cout.flush();
      // std::cout is buffered, so a full disk may show only at the flush. Without this test a run
      // with truncated output would end with success.
      if (!std::cout) {
        tool.error(FAILURE, "writing the output failed");
      }
      return tool.getStatus();
    }
  }
  // Written directly, since a Tool is made only for a subcommand found in the table.
  std::cerr << "jokrav: unknown subcommand '" << first << "' (see 'jokrav --help')" << std::endl;
  return FAILURE;
}
