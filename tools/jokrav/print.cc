// jokrav print: the run header of each file.

#include "tools/jokrav/jokrav.hh"

#include "JOKrav/JHeadPrint.hh"

namespace JOKRAV_TOOL {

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
