// Prints the Monte Carlo run header of a file: a header text, or a ROOT file holding a typed
// header (JOKRAV::JHead) or a generic one (Head).
//
//   JPrintHeader [-g] [-w] [-p digits] <file> [object name]
//
//   -g          print the generic form (tag and value text per line) instead of the records
//   -w          also print the weighter that applies to the file
//   -p digits   significant digits of the numbers (default 6)
//
// Without an object name, the first header in the ROOT file is printed.

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

#include "TClass.h"
#include "TFile.h"
#include "TKey.h"
#include "TList.h"

#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"

namespace {

int usage()
{
  std::cerr << "usage: JPrintHeader [-g] [-w] [-p digits] <header.txt | file.root> [object name]" << std::endl;
  return 2;
}

bool ends_with(const std::string& text, const std::string& end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/** The header stored under a name in a ROOT file, or the first one; null when there is none. */
std::unique_ptr<JOKRAV::JHead> readFromFile(TFile& file, const std::string& name)
{
  for (TObject* object : *file.GetListOfKeys()) {
    TKey* key = static_cast<TKey*>(object);
    if (!name.empty() && name != key->GetName()) {
      continue;
    }
    TClass* c = TClass::GetClass(key->GetClassName());
    if (c == nullptr) {
      continue;
    }
    if (c->InheritsFrom(JOKRAV::JHead::Class())) {
      return std::unique_ptr<JOKRAV::JHead>(key->ReadObject<JOKRAV::JHead>());
    }
    if (c->InheritsFrom(Head::Class())) {
      const std::unique_ptr<Head> generic(key->ReadObject<Head>());
      if (generic) {
        return std::unique_ptr<JOKRAV::JHead>(new JOKRAV::JHead(*generic));
      }
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
  bool generic = false;
  bool weighter = false;
  int digits = 6;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const std::string option = argv[i];
    if (option == "-g") {
      generic = true;
    } else if (option == "-w") {
      weighter = true;
    } else if (option == "-p" && i + 1 < argc) {
      digits = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (i == argc || argc - i > 2) {
    return usage();
  }
  const std::string path = argv[i];
  const std::string name = i + 1 < argc ? argv[i + 1] : "";

  std::unique_ptr<JOKRAV::JHead> header;
  if (ends_with(path, ".root")) {
    TFile file(path.c_str(), "READ");
    if (file.IsZombie()) {
      std::cerr << "JPrintHeader: cannot open " << path << std::endl;
      return 1;
    }
    header = readFromFile(file, name);
  } else {
    std::ifstream in(path);
    if (!in) {
      std::cerr << "JPrintHeader: cannot open " << path << std::endl;
      return 1;
    }
    header.reset(new JOKRAV::JHead());
    header->clear();
    if (!(in >> *header)) {
      std::cerr << "JPrintHeader: " << path << " does not end with the line \"end_event:\"" << std::endl;
    }
  }
  if (!header) {
    std::cerr << "JPrintHeader: no header " << (name.empty() ? "" : "\"" + name + "\" ") << "in " << path << std::endl;
    return 1;
  }

  std::cout << std::setprecision(digits);
  if (generic) {
    Head map;
    JOKRAV::copy(*header, map);
    for (const Head::value_type& entry : map) {
      std::cout << entry.first << ':' << entry.second << '\n';
    }
  } else {
    header->print(std::cout);
  }

  if (weighter) {
    try {
      const std::unique_ptr<JOKRAV::JEvtWeight> selected = JOKRAV::getEventWeighter.select(*header);
      std::cout << "# weighter: " << selected->getName() << ", normalisation " << selected->getNormalisation()
                << std::endl;
    } catch (const std::exception& error) {
      std::cout << "# weighter: none: " << error.what() << std::endl;
    }
  }
  return std::cout ? 0 : 1;
}
