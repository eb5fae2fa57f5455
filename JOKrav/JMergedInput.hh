#ifndef JOKRAV_JMERGEDINPUT_HH
#define JOKRAV_JMERGEDINPUT_HH

#include <string>

#include "Rtypes.h"

namespace JOKRAV {

/**
 * One input of a merged file, as the file records it beside its header: an entry of the tree
 * "Provenance" (branch "input", JOKrav/JProvenance.hh), one entry per input in depth-first
 * order, so that the inputs of an input that was itself merged follow it, one level deeper.
 *
 *   name      the input's file name as it was given to the merge
 *   uuid      the UUID of the input's header (36 characters); empty when its header has none
 *             or a nil one
 *   fileUUID  the UUID of the input's ROOT file (TFile::GetUUID, which a byte copy keeps, as
 *             TUUID::AsString writes it); empty for a header text
 *   run       the run number of the input's header (start_run); 0 when it has none
 *   events    the number of events of the input's event tree; 0 for a file with a header only
 *   depth     0 for an input of the file itself, 1 for an input of such an input, and so on
 *   parent    the position, in the same tree, of the merged input this input was merged into;
 *             -1 at depth 0
 *
 * An input is identified by its header UUID; one without a header UUID by its ROOT file UUID
 * and its number of events.  The members are plain strings and numbers, so that the split
 * branch stores one column per member that any reader of ROOT files reads.
 */
struct JMergedInput {
  std::string name;
  std::string uuid;
  std::string fileUUID;
  Int_t run = 0;
  Long64_t events = 0;
  Int_t depth = 0;
  Int_t parent = -1;

  ClassDefNV(JMergedInput, 1)
};

}  // namespace JOKRAV

#endif
