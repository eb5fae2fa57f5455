// The baseline of bench_Commands' weight_vs_uproot: a bare ROOT program that reads the weight
// lists of event files with a TTreeReader and sums w[2] (x FACTOR, 1 by default) exactly, in
// one thread, the files one after the other.  Prints the sum with 17 significant digits.
//
//   sum_w2_loop [--times FACTOR] FILE...
//
// Exit status: 0 the sum printed; 1 an event has fewer than 3 weights; 2 bad usage or a file
// that cannot be read.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TFile.h"
#include "TTree.h"
#include "TTreeReader.h"
#include "TTreeReaderArray.h"

#include "JTools/JExactSum.hh"

int main(int argc, char** argv)
{
  double factor = 1.0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--times") == 0) {
    char* end = nullptr;
    factor = std::strtod(argv[2], &end);
    if (*argv[2] == '\0' || *end != '\0') {
      std::fprintf(stderr, "sum_w2_loop: --times %s: not a number\n", argv[2]);
      return 2;
    }
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: sum_w2_loop [--times FACTOR] FILE...\n");
    return 2;
  }
  JTOOLS::JExactSum sum;
  for (int i = first; i != argc; ++i) {
    TFile file(argv[i]);
    TTree* tree = file.IsZombie() ? nullptr : file.Get<TTree>("events");
    if (tree == nullptr) {
      std::fprintf(stderr, "sum_w2_loop: %s: no tree \"events\"\n", argv[i]);
      return 2;
    }
    TTreeReader reader(tree);
    TTreeReaderArray<double> w(reader, "Evt.w");
    while (reader.Next()) {
      if (w.GetSize() < 3) {
        std::fprintf(stderr, "sum_w2_loop: %s: entry %lld has %zu weights\n", argv[i],
                     static_cast<long long>(reader.GetCurrentEntry()), w.GetSize());
        return 1;
      }
      sum.add(factor * w[2]);
    }
    if (reader.GetEntryStatus() != TTreeReader::kEntryBeyondEnd && reader.GetEntryStatus() != TTreeReader::kEntryNotFound) {
      std::fprintf(stderr, "sum_w2_loop: %s: reading stopped (status %d)\n", argv[i], static_cast<int>(reader.GetEntryStatus()));
      return 2;
    }
  }
  std::printf("%.17g\n", sum.get());
  return 0;
}
