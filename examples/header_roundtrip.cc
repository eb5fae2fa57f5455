// The main job on a shipped header text:
//   1. reads a Monte Carlo run header from its text form and prints it in full;
//   2. converts it to the generic header of event files and back;
//   3. stores the typed header in a ROOT file, reads it back and compares;
//   4. picks the weighter that applies to the file and weights one event.
//
//   header_roundtrip [header.txt [file.root]]

#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

#include "TFile.h"

#include "evt/Evt.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"

int main(int argc, char** argv)
{
  using namespace JOKRAV;

  const std::string text = argc > 1 ? argv[1] : JOKRAV_EXAMPLE_HEADER;
  const std::string path = argc > 2 ? argv[2] : "header_roundtrip.root";

  std::ifstream in(text);
  JHead header;
  if (!(in >> header)) {
    std::cerr << "cannot read a header from " << text << std::endl;
    return 1;
  }
  std::cout << "# header read from " << text << std::endl;
  header.print(std::cout);

  Head generic;
  copy(header, generic);
  const JHead typed(generic);
  std::cout << "# generic form: " << generic.size() << " tags; typed again, it "
            << (typed.match(header) && header.match(typed) ? "matches" : "does not match") << " the original"
            << std::endl;

  {
    TFile file(path.c_str(), "RECREATE");
    if (file.IsZombie() || file.WriteObject(&header, "header") <= 0) {
      std::cerr << "cannot write " << path << std::endl;
      return 1;
    }
  }
  TFile file(path.c_str(), "READ");
  std::unique_ptr<JHead> copy(file.Get<JHead>("header"));
  if (!copy) {
    std::cerr << "cannot read the header back from " << path << std::endl;
    return 1;
  }
  std::cout << "# read back from " << path << ": UUID " << copy->UUID << ", "
            << (copy->UUID == header.UUID && copy->match(header) ? "same header" : "a different header") << std::endl;

  const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(*copy);
  Evt event;
  event.w = {1.0, 2.5e3, 7.5e2};
  std::cout << "# weighter " << weighter->getName() << ", normalisation " << std::setprecision(6)
            << weighter->getNormalisation() << ", weight of an event with w = (1, 2500, 750): "
            << weighter->getWeight(event) << std::endl;
  return 0;
}
