// An event file as another program of the framework writes it: an Evt of its own, with
// more members and another class version, under names of its own (header "MC_header",
// tree "T").  Compiled with its own dictionary by ROOT's ACLiC; the library is not used.
#include <map>
#include <string>
#include <vector>

#include "TFile.h"
#include "TObject.h"
#include "TTree.h"

struct Head : public TObject, public std::map<std::string, std::string> {
  ClassDefOverride(Head, 4)
};

struct Hit {
  int pmt = 0;
  double t = 0.0;
  ClassDefNV(Hit, 1)
};

struct Evt : public TObject {
  int id = 0;
  int run_id = 0;
  double mc_t = 0.0;
  std::vector<double> w;
  std::vector<double> w_info;
  std::vector<Hit> hits;
  std::string comment;
  ClassDefOverride(Evt, 17)
};

int foreign_events(const char* path)
{
  TFile out(path, "RECREATE");
  Head header;
  header["start_run"] = " 77";
  header["simul"] = " bRelGan 4.2 2026-01-01 00:00:00";
  header["genvol"] = " 0 100 50 7.8e+05 1000";
  header["seed"] = " 1234";
  out.WriteObject(&header, "MC_header");
  TTree tree("T", "events of another program");
  Evt* event = new Evt();
  tree.Branch("Evt", &event);
  for (int i = 0; i != 3; ++i) {
    event->id = i;
    event->run_id = 77;
    event->mc_t = 0.5 * i;
    event->w = {1.0, 10.0 * (i + 1), 0.5 * (i + 1)};
    event->w_info.assign(20, 0.0);
    event->hits.assign(i + 1, Hit{i, 1.5});
    event->comment = "event " + std::to_string(i);
    tree.Fill();
  }
  tree.Write();
  out.Close();
  delete event;
  return 0;
}
