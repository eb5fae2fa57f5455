#ifndef JSYSTEM_JFILELIST_HH
#define JSYSTEM_JFILELIST_HH

#include <string>
#include <vector>

/**
 * \file
 * The one expansion of file arguments into file names, for the library (the weight column),
 * the tool and Python alike.
 */

namespace JSYSTEM {

/**
 * The file names of a list of arguments, in order:
 *
 *   a name        as it is; a file of that name is taken as it is even with *, ? or [ in it;
 *   a pattern     (*, ? or [ in it) its matches, in sorted order;
 *   @list.txt     the entries that list.txt lists, one a line, each a name, a pattern or a list,
 *                 relative to the list's folder unless absolute; empty lines and lines starting
 *                 with # are ignored; lists name lists at most 16 deep.
 *
 * An entry of a list must name a file, or match one, and a message about it names the list and
 * its line: "files.txt:3: missing.root: No such file or directory".  A name given as an argument
 * is not looked at: the reader of the file names it when it cannot read it.
 *
 * \throw JLANG::JValueOutOfRange when a pattern matches nothing, a list cannot be read, or an
 *        entry of a list names no file; the message names the argument, or the list and line
 */
std::vector<std::string> getFileList(const std::vector<std::string>& arguments);

}  // namespace JSYSTEM

#endif
