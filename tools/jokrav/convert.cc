// jokrav convert: a header between a header text and a ROOT file.

#include "tools/jokrav/jokrav.hh"

#include <fstream>
#include <iostream>
#include <sstream>

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadPrint.hh"

namespace JOKRAV_TOOL {

bool is_root_name(const std::string& path)
{
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".root") == 0;
}

void writeHeader(const std::string& path, const JOKRAV::JHead& header, bool generic, bool force)
{
  if (is_root_name(path)) {
    JOKRAV::writeHeaderFile(path, header, !generic, force);
    return;
  }
  if (path == JOKRAV::STANDARD_INPUT) {  // "-": standard output
    JOKRAV::printHeader(std::cout, header);
    return;
  }
  JOKRAV::JOutputFile output(path, force, false);
  {
    std::ofstream out(output.getTemporaryPath());
    JOKRAV::printHeader(out, header);
    out.close();
    if (!out) {
      THROW(JLANG::JException, path << ": writing failed.");
    }
  }
  output.commit();
}

bool writeWhole(Tool& tool, const std::string& path, const JOKRAV::JHead& header, bool generic)
{
  // A typed header in a ROOT file keeps every record; a text and a generic header keep only the
  // records whose text reads back.
  if (is_root_name(path) && !generic) {
    return true;
  }
  const int status = tool.getStatus();
  reportLeftOut(tool, path, header, is_root_name(path));
  if (tool.getStatus() != status) {
    tool.error(NEGATIVE, path + ": not written, since it would lose the records above");
    return false;
  }
  return true;
}

int convert(Tool& tool, const Arguments& arguments)
{
  if (arguments.files.size() != 2) {
    tool.error(FAILURE, "needs IN and OUT (usage: jokrav convert [-f] [--typed | --generic] [--key KEY] IN OUT)");
    return FAILURE;
  }
  const std::string& input = arguments.files[0];
  const std::string& output = arguments.files[1];
  for (const char* option : {"--typed", "--generic"}) {
    if (arguments.has(option) && !is_root_name(output)) {
      tool.error(FAILURE, std::string(option) + " applies to a ROOT file OUT (ending in .root)");
      return FAILURE;
    }
  }
  if (arguments.has("--typed") && arguments.has("--generic")) {
    tool.error(FAILURE, "--typed and --generic exclude each other");
    return FAILURE;
  }
  // A ROOT file gets the generic header unless asked for the typed one: readers without this
  // library (uproot, for one) read the generic header's tag map, and no typed header.
  const bool generic = !arguments.has("--typed");
  if (!checkOutput(tool, output, {input}, arguments.has("-f"))) {
    return tool.getStatus();
  }
  const std::unique_ptr<JOKRAV::JHeadFile> file = readInput(tool, input, arguments.get("--key"));
  if (!file) {
    return tool.getStatus();
  }
  isWhole(tool, *file, true);
  if (tool.getStatus() != SUCCESS) {
    tool.error(NEGATIVE, output + ": not written, since " + input + " does not read completely");
    return tool.getStatus();
  }
  if (!writeWhole(tool, output, file->header, generic)) {
    if (is_root_name(output)) {
      tool.note("a typed header keeps every record: --typed writes one");
    }
    return tool.getStatus();
  }
  try {
    writeHeader(output, file->header, generic, arguments.has("-f"));
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
