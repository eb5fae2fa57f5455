#ifndef EVT_PARTICLE_HH
#define EVT_PARTICLE_HH

#include "Rtypes.h"

#include "evt/Vec.hh"

/**
 * A generated particle of an event of the event data format.
 *
 *   type  particle code in the PDG numbering (14 a muon neutrino, -14 its antiparticle,
 *         2212 a proton); a nucleus is 100ZZZAAA0 (1000260560 iron-56)
 *   E     energy [GeV]; for a nucleus the energy of the whole nucleus
 *   pos   vertex [m], in the coordinates of the detector
 *   dir   direction of travel, a unit vector (z points up: a down-going particle has
 *         dir.z < 0, and comes from the zenith angle whose cosine is -dir.z)
 *   t     time of the vertex [ns]
 *
 * The members are plain numbers, so that a split branch of a vector of particles stores one
 * column per member that any reader of ROOT files can read.
 */
struct Particle {
  int type = 0;
  double E = 0.0;
  Vec pos;
  Vec dir;
  double t = 0.0;

  Particle() = default;
  Particle(int type_, double E_, const Vec& pos_, const Vec& dir_, double t_ = 0.0) :
      type(type_), E(E_), pos(pos_), dir(dir_), t(t_)
  {}

  /// Cosine of the zenith angle of the direction the particle comes from: -dir.z.
  double getCosTheta() const { return -dir.z; }

  ClassDefNV(Particle, 1)
};

#endif
