#ifndef EVT_HEAD_HH
#define EVT_HEAD_HH

#include <map>
#include <string>

#include "TObject.h"

/**
 * Generic run header of the event data format: a persistent object that is
 * at the same time an ordered map from tag to text.
 */
struct Head : public TObject, public std::map<std::string, std::string> {
  using map_type = std::map<std::string, std::string>;

  Head() = default;
  Head(const Head&) = default;
  Head& operator=(const Head&) = default;
  ~Head() override = default;

  ClassDefOverride(Head, 4)
};

#endif
