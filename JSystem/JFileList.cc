// File lists: names, glob patterns and @list.txt expanded into the names of files.
#include "JSystem/JFileList.hh"

#include <glob.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "JLang/JException.hh"
#include "JSystem/JStat.hh"

namespace JSYSTEM {

using JLANG::JValueOutOfRange;

namespace {

/// How deep lists may name lists; deeper, a list names itself, or a list that names it.
constexpr int MAXIMUM_DEPTH = 16;

bool is_pattern(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

/// Whether an argument or entry names a list: @ and a name.
bool is_list(const std::string& name) { return name.size() > 1 && name[0] == '@'; }

std::string getFolder(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/**
 * Appends a name: a file of that name as it is, else the matches of a pattern in sorted order,
 * else the name as it is, where it must not name a file (a name given as an argument).
 *
 * \param where  the name as the messages name it: as given, or the list, its line and the entry
 */
void addName(const std::string& name, const std::string& where, const bool mustExist, std::vector<std::string>& files)
{
  JStat status;

  if (status(name).getStatus() || !is_pattern(name)) {
    if (mustExist && !status.getStatus()) {
      THROW(JValueOutOfRange, where << ": " << std::strerror(status.getResult()));
    }
    files.push_back(name);
    return;
  }

  glob_t matches;
  const int result = glob(name.c_str(), 0, nullptr, &matches);

  for (std::size_t i = 0; result == 0 && i != matches.gl_pathc; ++i) {
    files.push_back(matches.gl_pathv[i]);  // glob sorts its matches
  }

  globfree(&matches);

  if (result == GLOB_NOMATCH) {
    THROW(JValueOutOfRange, where << ": no file matches the pattern");
  }
  if (result != 0) {
    THROW(JValueOutOfRange, where << ": the pattern cannot be expanded");
  }
}

/**
 * Appends the entries of a list.
 *
 * \param where  the list as the messages name it: @ and the argument, or the list, line and entry that name it
 * \param depth  0 for a list given as an argument, one more for each list that names it
 */
void addList(const std::string& list, const std::string& where, const int depth, std::vector<std::string>& files)
{
  JStat status;
  int error = !status(list).getStatus() ? status.getResult() : S_ISDIR(status.st_mode) ? EISDIR : 0;
  std::ifstream in;

  if (error == 0) {
    errno = 0;
    in.open(list);
    error = in ? 0 : errno != 0 ? errno : EIO;
  }

  if (error != 0) {
    THROW(JValueOutOfRange, where << ": " << std::strerror(error));
  }

  const std::string folder = getFolder(list);
  std::size_t number = 0;

  for (std::string line; std::getline(in, line);) {

    ++number;

    const std::size_t first = line.find_first_not_of(" \t\r");
    const std::size_t last = line.find_last_not_of(" \t\r");

    if (first == std::string::npos || line[first] == '#') {
      continue;
    }

    const std::string entry = line.substr(first, last - first + 1);
    const std::string here = list + ':' + std::to_string(number) + ": " + entry;

    if (is_list(entry)) {
      if (depth == MAXIMUM_DEPTH) {
        THROW(JValueOutOfRange, here << ": lists name each other more than " << MAXIMUM_DEPTH << " deep");
      }
      const std::string name = entry.substr(1);
      addList(name[0] == '/' ? name : folder + name, here, depth + 1, files);
    } else {
      addName(entry[0] == '/' ? entry : folder + entry, here, true, files);
    }
  }
}

}  // namespace

std::vector<std::string> getFileList(const std::vector<std::string>& arguments)
{
  std::vector<std::string> files;

  for (const std::string& argument : arguments) {
    if (is_list(argument)) {
      addList(argument.substr(1), argument, 0, files);
    } else {
      addName(argument, argument, false, files);
    }
  }

  return files;
}

}  // namespace JSYSTEM
