#ifndef EVT_EVT_HH
#define EVT_EVT_HH

#include <vector>

#include "TObject.h"

#include "evt/Particle.hh"

/**
 * Event record of the event data format: the event number, the weight list `w`, the list
 * `w_info` after it, and the generated particles with the position of the primary among them.
 *
 *   id         event number
 *   w          weight list; its entries are named w1, w2, ... by their one-based position
 *   w_info     further numbers of the generator (w_info[19]: the divisor of air showers)
 *   particles  the generated particles (evt/Particle.hh); empty in files of class version 1
 *   primary    position in `particles` of the primary: the incoming neutrino of a neutrino
 *              interaction, the cosmic-ray primary of an air shower; -1 when there is none
 *
 * Class version 2 added `particles` and `primary`; files of version 1 read with no
 * particles and no primary.
 */
struct Evt : public TObject {
  int id = 0;
  std::vector<double> w;
  std::vector<double> w_info;
  std::vector<Particle> particles;
  int primary = -1;

  Evt() = default;
  ~Evt() override = default;

  /// The primary particle, or null when the event has none.
  const Particle* getPrimary() const
  {
    return primary >= 0 && static_cast<std::size_t>(primary) < particles.size() ? &particles[primary] : nullptr;
  }

  ClassDefOverride(Evt, 2)
};

#endif
