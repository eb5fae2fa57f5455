// Makes a small event file for each header text, through the library's event-file API.
//
//   make_example_events [-f] [--plain] [--runs N] OUTDIR HEADER...
//
// For HEADER name.txt it writes OUTDIR/name.root (OUTDIR is made when missing) (with --runs N: name_1.root ... name_N.root,
// each with a fresh UUID and its own run number).  The events carry weight lists that take
// every path of the weighters: w3 with the header's normalisation, w4 = 0 (ignored), a
// positive w4 (replaces the normalisation), w5 (the complete weight), lists too short to
// weigh without a flux, and w_info lists of 20 entries (the divisor of Pelvaro files) but
// for one event, whose w_info is too short for it.  w2 is set throughout for the weighting
// with a flux.  With --plain every event takes the path of the header's normalisation.
//
// Exit status: 0 written; 1 a header does not read completely; 2 bad usage or failure.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "evt/Evt.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JHeadPrint.hh"

namespace {

int usage()
{
  std::cerr << "usage: make_example_events [-f] [--plain] [--runs N] OUTDIR HEADER..." << std::endl;
  return 2;
}

/** The weight lists of the example events: every path of the weighters. */
std::vector<Evt> makeEvents(bool plain)
{
  std::vector<Evt> events;
  for (int i = 0; i != 12; ++i) {
    Evt event;
    event.id = i + 1;
    const double w2 = 1.0e3 * (i + 1);  // generation weight, for a flux
    const double w3 = 0.5 * (i + 1);    // weight, times the normalisation
    event.w_info.assign(20, 0.0);
    event.w_info[19] = 0.25 * i;        // Pelvaro divides by 1 + w_info[19]
    switch (plain ? 0 : i % 6) {
      case 0:
        event.w = {1.0, w2, w3};
        break;
      case 1:
        event.w = {1.0, w2, w3, 0.0};  // w4 = 0: the header's normalisation
        break;
      case 2:
        event.w = {1.0, w2, w3, 2.5e-3};  // a positive w4 replaces it
        break;
      case 3:
        event.w = {1.0, w2, w3, 0.0, 1.0e-7 * (i + 1)};  // w5: the whole weight
        break;
      case 4:
        event.w = {1.0, w2};  // too short without a flux
        break;
      default:
        event.w = {1.0, w2, w3};
        event.w_info.resize(5);  // too short for Pelvaro
        break;
    }
    events.push_back(event);
  }
  return events;
}

std::string stem(const std::string& path)
{
  const std::string::size_type slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv)
{
  bool force = false;
  bool plain = false;
  int runs = 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "-f") {
      force = true;
    } else if (option == "--plain") {
      plain = true;
    } else if (option == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
      if (runs < 1) {
        return usage();
      }
    } else {
      return usage();
    }
  }
  if (argc - i < 2) {
    return usage();
  }
  const std::string folder = argv[i++];
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::cerr << "make_example_events: " << folder << ": " << std::strerror(errno) << std::endl;
    return 2;
  }
  const std::vector<Evt> events = makeEvents(plain);

  int status = 0;
  for (; i < argc; ++i) {
    const std::string text = argv[i];
    try {
      const JOKRAV::JHeadFile file = JOKRAV::readHeaderFile(text);
      if (!file.report.problems.empty()) {
        for (const JOKRAV::JHeadProblem& problem : file.report.problems) {
          std::cerr << "make_example_events: " << text << ':' << problem.line << ": " << problem.reason << std::endl;
        }
        status = std::max(status, 1);
        continue;
      }
      for (int run = 1; run <= runs; ++run) {
        JOKRAV::JHead header = file.header;
        std::string path = folder + '/' + stem(text) + ".root";
        if (runs > 1) {
          header.UUID = JLANG::JUUID::rndm();
          header.start_run.run_id += run - 1;
          path = folder + '/' + stem(text) + '_' + std::to_string(run) + ".root";
        }
        JOKRAV::JEventFileWriter out(path, force);
        out.setHeader(header);
        for (const Evt& event : events) {
          out.put(event);
        }
        out.close();
        std::cout << path << ": " << events.size() << " events, header of " << text << std::endl;
      }
    } catch (const JOKRAV::JHeadFileException& error) {
      std::cerr << "make_example_events: " << error.getText() << std::endl;
      status = 2;
    } catch (const std::exception& error) {
      std::cerr << "make_example_events: " << JOKRAV::getReason(error) << std::endl;
      status = 2;
    }
  }
  return status;
}
