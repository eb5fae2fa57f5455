// jokrav match: the headers of files compared record by record.

#include "tools/jokrav/jokrav.hh"

#include <iomanip>

#include "JOKrav/JHeadMerge.hh"

namespace JOKRAV_TOOL {

// Takes the match verdict from getMatch and the two texts from getValueText, so a row can differ
// although both texts look alike.
std::vector<Comparison> compare(const JOKRAV::JHead& first, const JOKRAV::JHead& second)
{
  const JOKRAV::JHead matches = first.getMatch(second);
  std::vector<Comparison> rows;
  for (const std::string& tag : JOKRAV::getComparedTags()) {
    const bool a = first.find(tag) != first.end();
    const bool b = second.find(tag) != second.end();
    // ABSENT stands when neither header has the tag; the row is kept, but is_difference() does not
    // count it.
    Comparison row{tag, Comparison::ABSENT, getValueText(first, tag), getValueText(second, tag)};
    if (a && b) {
      row.status = matches.find(tag) != matches.end() ? Comparison::MATCH : Comparison::DIFFERS;
    } else if (a) {
      row.status = Comparison::ONLY_FIRST;
    } else if (b) {
      row.status = Comparison::ONLY_SECOND;
    }
    rows.push_back(row);
  }
  return rows;
}

// Compares every later file with the first one only, never with each other. It needs at least one
// file argument, since files[0] is read unchecked.
int match(Tool& tool, const Arguments& arguments)
{
  const std::string key = arguments.get("--key");
  const std::unique_ptr<JOKRAV::JHeadFile> a = readInput(tool, arguments.files[0], key);
  if (!a) {
    return tool.getStatus();
  }
  // With accept set, a recovered file is noted but not refused, so the result is not needed.
  isWhole(tool, *a, true);
  for (size_t i = 1; i != arguments.files.size(); ++i) {
    const std::unique_ptr<JOKRAV::JHeadFile> b = readInput(tool, arguments.files[i], key);
    // An unreadable file is skipped and the rest are still compared; raise() never lowers the
    // status, so the failure outlasts a later NEGATIVE.
    if (!b) {
      continue;
    }
    isWhole(tool, *b, true);
    const std::vector<Comparison> rows = compare(a->header, b->header);
    size_t differences = 0;
    std::cout << "# A: " << a->path << "\n# B: " << b->path << '\n';
    for (const Comparison& row : rows) {
      // Indexed by Comparison::status_t, so both must keep the same order: DIFFERS is 1 and gives
      // "differs".
      static const char* const words[] = {"match", "differs", "only in A", "only in B", "-"};
      std::cout << std::left << std::setw(13) << row.tag;
      if (row.status == Comparison::MATCH || row.status == Comparison::ABSENT) {
        std::cout << words[row.status];
      } else {
        // Padded only when values follow: "only in A" takes 9 of the 11 columns, leaving two
        // blanks.
        std::cout << std::setw(11) << words[row.status];
      }
      if (row.status == Comparison::DIFFERS) {
        std::cout << "A: " << row.first << "  B: " << row.second;
      } else if (row.status == Comparison::ONLY_FIRST) {
        std::cout << "A: " << row.first;
      } else if (row.status == Comparison::ONLY_SECOND) {
        std::cout << "B: " << row.second;
      }
      std::cout << '\n';
      differences += row.is_difference() ? 1 : 0;
    }
    // std::left stays set on std::cout, unlike std::setw, so it is undone here.
    std::cout << std::right;
    // Version differences are printed but not counted, so they leave the verdict and the exit
    // status alone.
    for (const std::string& difference : a->header.getVersionDifferences(b->header)) {
      std::cout << "# " << difference << " (A, B): simul compares programs only\n";
    }
    if (differences == 0) {
      std::cout << "# the headers match\n";
    } else {
      std::cout << "# the headers do not match: " << differences << (differences == 1 ? " record differs" : " records differ")
                << '\n';
      tool.raise(NEGATIVE);
    }
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
