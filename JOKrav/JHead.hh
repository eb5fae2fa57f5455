#ifndef JOKRAV_JHEAD_HH
#define JOKRAV_JHEAD_HH

#include "evt/Head.hh"

namespace JOKRAV {

struct start_run {
  int run_id = 0;
  ClassDefNV(start_run, 1)
};

class JHead : public Head {
public:
  JHead() = default;
  ~JHead() override = default;
  JOKRAV::start_run start_run;
  ClassDefOverride(JHead, 5)
};

}  // namespace JOKRAV

#endif
