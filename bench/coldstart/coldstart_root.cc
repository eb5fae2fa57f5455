// Cold start of a bare ROOT program: from its start to the end of reading one generic run
// header from a ROOT file (the file given as the argument, the object named "header").
// Exit status 0 when the header was read.
#include <memory>

#include "TFile.h"

#include "evt/Head.hh"

int main(int argc, char** argv)
{
  if (argc != 2) {
    return 2;
  }
  std::unique_ptr<TFile> file(TFile::Open(argv[1], "READ"));
  if (!file || file->IsZombie()) {
    return 1;
  }
  std::unique_ptr<Head> header(file->Get<Head>("header"));
  return header && header->count("genvol") != 0 ? 0 : 1;
}
