// Cold start of a program of the library: from its start to the end of its first read of a
// run-header text (the file given as the argument).  Exit status 0 when the header was read.
#include <fstream>

#include "JOKrav/JHead.hh"

int main(int argc, char** argv)
{
  if (argc != 2) {
    return 2;
  }
  std::ifstream in(argv[1]);
  JOKRAV::JHead header;
  in >> header;
  return !in.fail() && header.count("genvol") != 0 ? 0 : 1;
}
