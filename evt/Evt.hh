#ifndef EVT_EVT_HH
#define EVT_EVT_HH

#include <vector>

#include "TObject.h"

/**
 * Event record of the event data format, reduced to what the weighting reads:
 * the event number, the weight list `w` and the list `w_info` after it.
 */
struct Evt : public TObject {
  int id = 0;
  std::vector<double> w;
  std::vector<double> w_info;

  Evt() = default;
  ~Evt() override = default;

  ClassDefOverride(Evt, 1)
};

#endif
