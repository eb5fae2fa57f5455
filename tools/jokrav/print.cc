// jokrav print: the run header of each file.

#include "tools/jokrav/jokrav.hh"

#include "JOKrav/JHeadPrint.hh"
#include "JOKrav/JProvenance.hh"

namespace JOKRAV_TOOL {

namespace {

/** The inputs a file records, one line each, indented by depth; or that it records none. */
void printProvenance(Tool& tool, const std::string& path, const std::string& key)
{
  if (!readInput(tool, path, key, true)) {
    return;
  }
  std::vector<JOKRAV::JMergedInput> inputs;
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
  for (const JOKRAV::JMergedInput& input : inputs) {
    std::cout << std::string(2 * input.depth, ' ') << input.name << "  run " << input.run << "  events " << input.events
              << "  UUID " << (input.uuid.empty() ? "-" : input.uuid) << "  file UUID "
              << (input.fileUUID.empty() ? "-" : input.fileUUID) << '\n';
  }
}

}  // namespace

int print(Tool& tool, const Arguments& arguments)
{
  int forms = 0;
  for (const char* form : {"--all", "-g", "--json"}) {
    forms += arguments.has(form) ? 1 : 0;
  }
  if (forms > 1) {
    tool.error(FAILURE, "--all, -g and --json exclude each other");
    return FAILURE;
  }
  if (arguments.has("--provenance")) {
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
    if (arguments.files.size() > 1) {
      std::cout << "# " << path << '\n';
    }
    if (arguments.has("--all")) {
      JOKRAV::printAllRecords(std::cout, file->header);
    } else if (arguments.has("-g")) {
      JOKRAV::printGeneric(std::cout, file->generic);
    } else if (arguments.has("--json")) {
      std::cout << JOKRAV::getJSON(file->header) << '\n';
    } else {
      JOKRAV::printHeader(std::cout, file->header);
      reportLeftOut(tool, path, file->header);
    }
    if (arguments.has("-w")) {
      JOKRAV::printWeighter(std::cout, file->header);
    }
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
