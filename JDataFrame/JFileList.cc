// File lists: names, glob patterns and @list.txt expanded into the names of files.
#include "JDataFrame/JWeightColumn.hh"

#include <glob.h>

#include <fstream>
#include <string>
#include <vector>

#include "JLang/JException.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;

namespace {

// A name with one of these characters goes to glob even if a file of exactly that name exists.
bool is_pattern(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

// Keeps the trailing slash, so the result can go straight before a name: "runs/a.txt" gives
// "runs/", and "a.txt" gives the empty string.
std::string getFolder(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Appends to files in the order met, without removing duplicates. A list calls this method again
// for its entries, which may therefore be patterns or further lists.
void addFiles(const std::string& argument, std::vector<std::string>& files, int depth)
{
  if (!argument.empty() && argument[0] == '@') {

    const std::string list = argument.substr(1);

    // The depth starts at 0 and grows by one per nested list, so a list that names itself stops
    // here at depth 17.
    if (depth > 16) {
      THROW(JValueOutOfRange, list << ": lists name each other more than 16 deep.");
    }

    std::ifstream in(list);

    if (!in) {
      THROW(JValueOutOfRange, list << ": cannot read the list of files.");
    }

    const std::string folder = getFolder(list);

    for (std::string line; std::getline(in, line);) {

      // The carriage return is stripped too, for lists with Windows line ends. Both searches fail
      // together on a blank line, so testing first is enough.
      const std::size_t first = line.find_first_not_of(" \t\r");
      const std::size_t last = line.find_last_not_of(" \t\r");

      if (first == std::string::npos || line[first] == '#') {
        continue;
      }

      std::string name = line.substr(first, last - first + 1);

      if (name[0] == '@') {
        name = name.substr(1);
        addFiles('@' + (name[0] == '/' ? name : folder + name), files, depth + 1);
      } else {
        addFiles(name[0] == '/' ? name : folder + name, files, depth);
      }
    }

  } else if (is_pattern(argument)) {

    glob_t matches;
    const int status = glob(argument.c_str(), 0, nullptr, &matches);

    if (status == GLOB_NOMATCH) {
      globfree(&matches);
      THROW(JValueOutOfRange, argument << ": no file matches the pattern.");
    }

    for (std::size_t i = 0; status == 0 && i != matches.gl_pathc; ++i) {
      files.push_back(matches.gl_pathv[i]);  // glob sorts its matches
    }

    // Released before the throw below, which would otherwise leak the matches.
    globfree(&matches);

    if (status != 0) {
      THROW(JValueOutOfRange, argument << ": the pattern cannot be expanded.");
    }

  } else {
    files.push_back(argument);
  }
}

}  // namespace

std::vector<std::string> JWeightColumn::getFileList(const std::vector<std::string>& arguments)
{
  std::vector<std::string> files;

  for (const std::string& argument : arguments) {
    addFiles(argument, files, 0);
  }

  return files;
}

}  // namespace JDATAFRAME
