// Builds a typed run header, stores it in a ROOT file, reads it back and prints its records.
//
//   header_roundtrip [file.root]

#include <iostream>
#include <memory>
#include <string>

#include "TFile.h"

#include "JOKrav/JHead.hh"

int main(int argc, char** argv)
{
  using namespace JOKRAV;

  const std::string path = argc > 1 ? argv[1] : "header_roundtrip.root";

  JHead header;
  header.start_run.run_id = 1234;
  header.push(&JHead::start_run);
  header.cut_nu = cut_nu(100.0, 1.0e8, -1.0, 1.0);
  header.push(&JHead::cut_nu);
  header.genvol.zmin = -100.0;
  header.genvol.zmax = 600.0;
  header.genvol.r = 500.0;
  header.genvol.volume = 5.5e8;
  header.genvol.numberOfEvents = 123456789;
  header.push(&JHead::genvol);
  header.spectrum.alpha = 2.0;
  header.push(&JHead::spectrum);
  simul program;
  program.program = "bRelGan";
  program.version = "7.1";
  header.simul.push_back(program);
  header.push(&JHead::simul);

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

  std::cout << "header read back from " << path << ":" << std::endl;
  std::cout << "  UUID           " << copy->UUID << std::endl;
  std::cout << "  start_run      " << copy->start_run.run_id << std::endl;
  std::cout << "  cut_nu         " << copy->cut_nu.E.getLowerLimit() << ' ' << copy->cut_nu.E.getUpperLimit() << ' '
            << copy->cut_nu.cosT.getLowerLimit() << ' ' << copy->cut_nu.cosT.getUpperLimit() << std::endl;
  std::cout.precision(12);
  std::cout << "  genvol         " << copy->genvol.zmin << ' ' << copy->genvol.zmax << ' ' << copy->genvol.r << ' '
            << copy->genvol.volume << ' ' << copy->genvol.numberOfEvents << std::endl;
  std::cout << "  spectrum       " << copy->spectrum.alpha << std::endl;
  for (const simul& s : copy->simul) {
    std::cout << "  simul          " << s.program << ' ' << s.version << std::endl;
  }
  std::cout << "  valid tags    ";
  for (const auto& entry : *copy) {
    std::cout << ' ' << entry.first;
  }
  std::cout << std::endl;
  return 0;
}
