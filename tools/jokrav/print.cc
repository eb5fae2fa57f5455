// jokrav print: the run header of each file.

#include "tools/jokrav/jokrav.hh"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "JOKrav/JHeadPrint.hh"
#include "JOKrav/JProvenance.hh"

namespace JOKRAV_TOOL {

namespace {

/** The inputs a file records, one line each, indented by depth; or that it records none. */
void printProvenance(Tool& tool, const std::string& path, const std::string& key)
{
  // The result serves only as a gate: a file that readInput gives no header for is skipped, and
  // the inputs are then read by readProvenance from the path.
  if (!readInput(tool, path, key, true)) {
    return;
  }
  std::vector<JOKRAV::JMergedInput> inputs;
  // An exception ends the work on this file only: it is reported through tool, and the caller's
  // loop goes on with the next path.
  try {
    inputs = JOKRAV::readProvenance(path);
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
    return;
  }
  if (inputs.empty()) {
    std::cout << "# " << path << ": records no inputs (not a merged file)\n";
    return;
  }
  std::cout << "# " << path << ": " << inputs.size() << (inputs.size() == 1 ? " input" : " inputs")
            << ", an input's own inputs indented below it\n";
  // The list is flat and the tree shows only through the indent, so the order of the vector must
  // be kept. An input at depth 2 starts after four blanks.
  for (const JOKRAV::JMergedInput& input : inputs) {
    std::cout << std::string(2 * input.depth, ' ') << input.name << "  run " << input.run << "  events " << input.events
              << "  UUID " << (input.uuid.empty() ? "-" : input.uuid) << "  file UUID "
              << (input.fileUUID.empty() ? "-" : input.fileUUID) << '\n';
  }
}

/** A JSON string. */
std::string quoted(const std::string& text)
{
  // The surrounding quotes are added here, so callers insert the result as it is. Bytes from 0x20
  // up, other than the quote and the backslash, pass unchanged, multi-byte characters included.
  std::string result = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\r':
        result += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof(buffer), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          result += buffer;
        } else {
          result += c;
        }
    }
  }
  return result + '"';
}

// Tags that can have several elements in a header. getJSONObject writes them as an array even for
// one element, so that a reader finds the same JSON type each time.
bool isList(const std::string& tag) { return tag == "detector" || tag == "physics" || tag == "simul" || tag == "flux"; }

/**
 * The header of a file as one JSON object: its name, its records in member order with their
 * texts as a header text holds them after "tag:" (without the blank that separates them; a
 * list record an array of its elements' texts; with
 * all, also the records the file does not set, in their text form), the tags that name no
 * record, and with the weighter the one that applies.
 */
std::string getJSONObject(const JOKRAV::JHeadFile& file, const bool all, const bool weighter)
{
  const Head& generic = file.generic;
  std::map<std::string, std::string> typed;  // every record in its text form, for all
  if (all) {
    std::ostringstream text;
    JOKRAV::printAllRecords(text, file.header);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
      // The split is at the first colon, so a value may hold colons itself. Where a tag comes more
      // than once, its first line is kept.
      const std::string::size_type colon = line.find(':');
      if (colon != std::string::npos && typed.count(line.substr(0, colon)) == 0) {
        const std::string value = line.substr(colon + 1);
        typed[line.substr(0, colon)] = value.empty() || value[0] != ' ' ? value : value.substr(1);
      }
    }
  }
  std::ostringstream out;
  out << "{\"file\": " << quoted(file.path) << ", \"records\": {";
  bool first = true;
  std::set<std::string> known;
  for (const std::string& tag : JOKRAV::JHead::getTags()) {
    if (tag == "end_event") {
      continue;
    }
    std::vector<std::string> values;
    // Element 0 is stored under the plain tag, later ones under the key getTag makes from tag and
    // index. The search ends at the first key not found, so an element after a gap is not in known
    // and comes out under "unknown".
    for (int i = 0;; ++i) {
      const std::string key = i == 0 ? tag : JOKRAV::getTag(tag, i);
      const auto entry = generic.find(key);
      if (entry == generic.end()) {
        break;
      }
      known.insert(key);
      // the text after "tag:", without the one blank that the text format puts before it
      const std::string& value = entry->second;
      // Just one blank is removed: a value with two leading blanks keeps the second.
      values.push_back(!value.empty() && value[0] == ' ' ? value.substr(1) : value);
      if (!isList(tag)) {
        break;
      }
    }
    // The file's own text goes first; the typed form fills in only for a record the file does not
    // set.
    if (values.empty() && all && typed.count(tag) != 0 && !isList(tag)) {
      values.push_back(typed[tag]);
    }
    // With all, a list without elements is still written, as []; without all, an unset record is
    // left out.
    if (values.empty() && !(all && isList(tag))) {
      continue;
    }
    out << (first ? "" : ", ") << quoted(tag) << ": ";
    first = false;
    if (isList(tag)) {
      out << '[';
      for (size_t i = 0; i != values.size(); ++i) {
        out << (i == 0 ? "" : ", ") << quoted(values[i]);
      }
      out << ']';
    } else {
      out << quoted(values.front());
    }
  }
  out << "}, \"unknown\": {";
  first = true;
  for (const auto& entry : generic) {
    if (known.count(entry.first) == 0 && entry.first != "end_event") {
      out << (first ? "" : ", ") << quoted(entry.first) << ": " << quoted(entry.second);
      first = false;
    }
  }
  out << '}';
  if (weighter) {
    std::ostringstream text;
    JOKRAV::printWeighter(text, file.header);
    std::string line = text.str();
    const std::string mark = "# weighter: ";
    // The mark is cut only where the text starts with it, otherwise the text is kept whole.
    // Trailing newlines go too, as quoted would turn them into a visible \n.
    line = line.compare(0, mark.size(), mark) == 0 ? line.substr(mark.size()) : line;
    while (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    out << ", \"weighter\": " << quoted(line);
  }
  out << '}';
  return out.str();
}

}  // namespace

// Options that exclude each other are refused before any file is read. After that, a file that
// can't be read doesn't stop the others, and the exit status is the one tool holds at the end.
int print(Tool& tool, const Arguments& arguments)
{
  const bool json = arguments.has("--json") || arguments.has("--json-lines");
  if (arguments.has("--json") && arguments.has("--json-lines")) {
    tool.error(FAILURE, "--json and --json-lines exclude each other");
    return FAILURE;
  }
  int forms = 0;
  for (const char* form : {"--all", "-g"}) {
    forms += arguments.has(form) ? 1 : 0;
  }
  if (forms > 1 || (json && arguments.has("-g"))) {
    tool.error(FAILURE, "--all, -g and --json exclude each other (--json takes --all)");
    return FAILURE;
  }
  // JSON is counted only after the check above, so --json with --all passes there, while
  // --provenance below still sees a nonzero count and refuses it.
  forms += json ? 1 : 0;
  if (json) {
    // one JSON document: an array of the files' objects, or one object a line
    const bool lines = arguments.has("--json-lines");
    // Objects are collected first and written after the last file is read. An unreadable file adds
    // none, so the commas stay right; with no objects the array is still valid JSON.
    std::vector<std::string> objects;
    for (const std::string& path : arguments.files) {
      const std::unique_ptr<JOKRAV::JHeadFile> file = readInput(tool, path, arguments.get("--key"));
      if (file) {
        isWhole(tool, *file, true);
        objects.push_back(getJSONObject(*file, arguments.has("--all"), arguments.has("-w")));
      }
    }
    if (lines) {
      // An object can't break over lines, since quoted escapes the newlines within texts.
      for (const std::string& object : objects) {
        std::cout << object << '\n';
      }
    } else {
      std::cout << "[";
      for (size_t i = 0; i != objects.size(); ++i) {
        std::cout << (i == 0 ? "\n  " : ",\n  ") << objects[i];
      }
      std::cout << "\n]\n";
    }
    return tool.getStatus();
  }
  if (arguments.has("--provenance")) {
    // -w is not part of forms, because it combines with the other outputs, and so needs its own
    // test here.
    if (forms != 0 || arguments.has("-w")) {
      tool.error(FAILURE, "--provenance shows the inputs a file records, not its header: it excludes --all, -g, --json and -w");
      return FAILURE;
    }
    for (const std::string& path : arguments.files) {
      printProvenance(tool, path, arguments.get("--key"));
    }
    return tool.getStatus();
  }
  for (const std::string& path : arguments.files) {
    const std::unique_ptr<JOKRAV::JHeadFile> file = readInput(tool, path, arguments.get("--key"));
    if (!file) {
      continue;
    }
    isWhole(tool, *file, true);
    // The path line tells the headers apart and is left out for a single file.
    if (arguments.files.size() > 1) {
      std::cout << "# " << path << '\n';
    }
    if (arguments.has("--all")) {
      JOKRAV::printAllRecords(std::cout, file->header);
    } else if (arguments.has("-g")) {
      JOKRAV::printGeneric(std::cout, file->generic);
    } else {
      JOKRAV::printHeader(std::cout, file->header);
      reportLeftOut(tool, path, file->header);
    }
    // The weighter line follows whichever form was printed above.
    if (arguments.has("-w")) {
      JOKRAV::printWeighter(std::cout, file->header);
    }
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
