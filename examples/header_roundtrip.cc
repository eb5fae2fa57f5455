// The library's API on a header file, with its errors handled as the tool jokrav does:
//   1. reads a Monte Carlo run header from any file that holds one and prints it;
//   2. converts it to the generic header of event files and back;
//   3. stores the typed header in a ROOT file, reads it back and compares;
//   4. picks the weighter that applies to the file and weights one event.
//
//   header_roundtrip [header.txt [file.root]]
//
// Exit status: 0 success; 1 the header has records that do not read completely, or no
// weighter applies; 2 the file cannot be read or written.

#include <iostream>
#include <memory>
#include <string>

#include "TFile.h"

#include "evt/Evt.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JHeadPrint.hh"

int main(int argc, char** argv)
{
  using namespace JOKRAV;

  const std::string text = argc > 1 ? argv[1] : JOKRAV_EXAMPLE_HEADER;
  const std::string path = argc > 2 ? argv[2] : "header_roundtrip.root";

  JHead header;
  try {
    const JHeadFile file = readHeaderFile(text);
    header = file.header;
    for (const JHeadProblem& problem : file.report.problems) {
      std::cerr << "header_roundtrip: " << text << ':' << problem.line << ": " << problem.reason << std::endl;
    }
    if (!file.report.problems.empty()) {
      return 1;
    }
  } catch (const JHeadFileException& error) {
    std::cerr << "header_roundtrip: " << error.getText() << std::endl;
    return 2;
  }
  std::cout << "# header read from " << text << std::endl;
  printHeader(std::cout, header);

  Head generic;
  copy(header, generic);
  const JHead typed(generic);
  std::cout << "# generic form: " << generic.size() << " tags; typed again, it "
            << (typed.match(header) && header.match(typed) ? "matches" : "does not match") << " the original"
            << std::endl;

  {
    // The text first, for readers without this library (JOKrav/JEventFile.hh), then the header.
    TFile file(path.c_str(), "RECREATE");
    if (file.IsZombie() || writeHeaderText(file, header) <= 0 || file.WriteObject(&header, "header") <= 0) {
      std::cerr << "header_roundtrip: " << path << ": cannot be written" << std::endl;
      return 2;
    }
  }
  TFile file(path.c_str(), "READ");
  std::unique_ptr<JHead> copy(file.Get<JHead>("header"));
  if (!copy) {
    std::cerr << "header_roundtrip: " << path << ": the header cannot be read back" << std::endl;
    return 2;
  }
  std::cout << "# read back from " << path << ": UUID " << copy->UUID << ", "
            << (copy->UUID == header.UUID && copy->match(header) ? "same header" : "a different header") << std::endl;

  try {
    const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(*copy);
    Evt event;
    event.w = {1.0, 2.5e3, 7.5e2};
    std::cout << "# weighter " << weighter->getName() << ", normalisation " << weighter->getNormalisation()
              << ", weight of an event with w = (1, 2500, 750): " << weighter->getWeight(event) << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "header_roundtrip: " << text << ": " << getReason(error) << std::endl;
    return 1;
  }
  return 0;
}
