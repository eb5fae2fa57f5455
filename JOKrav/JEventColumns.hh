#ifndef JOKRAV_JEVENTCOLUMNS_HH
#define JOKRAV_JEVENTCOLUMNS_HH

#include <cstddef>
#include <cstdint>

#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightFactor.hh"

/**
 * \file
 * Weights of events given as columns, as readers of the event files other than this library
 * give them (a jagged array of uproot, a list array of awkward): the list of event i of a
 * column is the part [offsets[i], offsets[i + 1]) of its flat contents, so that its offsets
 * have one entry more than there are events.  The columns are those that the weight column of
 * a data frame reads (JDataFrame/JWeightColumn.hh): w, w_info, and of the particles the code,
 * the energy and dir.z with the position of the primary among them; the weights are those of
 * that column, bit for bit.
 */

namespace JOKRAV {

/**
 * The columns of a number of events, without copies: the arrays are the caller's and must live
 * as long as the weights are asked for.  A column that is not set is empty in every event.
 */
class JEventColumns {
public:
  explicit JEventColumns(std::size_t numberOfEvents) : numberOfEvents(numberOfEvents) {}

  std::size_t getNumberOfEvents() const { return numberOfEvents; }

  /**
   * The weight lists w: offsets (numberOfEvents + 1 of them) into `size` contents.
   * \throw JLANG::JValueOutOfRange when the offsets decrease or leave [0, size]
   */
  void setW(const std::int64_t* offsets, const double* contents, std::size_t size);

  /// The lists w_info, as setW.
  void setWInfo(const std::int64_t* offsets, const double* contents, std::size_t size);

  /**
   * The particles: offsets into `size` particles, of which the code, the energy [GeV] and dir.z
   * (the other members stay 0), and per event the position of the primary among the event's
   * particles (outside them, as -1: no primary).
   * \throw JLANG::JValueOutOfRange when the offsets decrease or leave [0, size]
   */
  void setParticles(const std::int64_t* offsets, const int* type, const double* E, const double* dirZ,
                    std::size_t size, const std::int64_t* primary);

  /**
   * Weights the events with the weighter, as getWeight(evt, weight) of the weighter gives them,
   * into weights[0, numberOfEvents), and their statuses (JWeightStatus_t) into status unless it is
   * null; one event at a time, in a buffer of this call.
   *
   * \return the number of events not weighted
   */
  std::size_t getWeights(const JEvtWeight& weighter, double* weights, int* status) const;

private:
  struct JList {
    const std::int64_t* offsets = nullptr;
    const double* contents = nullptr;
  };

  std::size_t numberOfEvents;
  JList w;
  JList w_info;
  const std::int64_t* particleOffsets = nullptr;
  const int* type = nullptr;
  const double* E = nullptr;
  const double* dirZ = nullptr;
  const std::int64_t* primary = nullptr;

  void check(const char* column, const std::int64_t* offsets, std::size_t size) const;
};

/// Whether the weighter takes a flux: the neutrino and the air-shower weighters.
bool takesFlux(const JEvtWeight& weighter);

/**
 * Gives a weighter that takes a flux its own clone of the flux, as the weight column does.
 * \throw JLANG::JValueOutOfRange when the weighter takes none
 */
void setFlux(JEvtWeight& weighter, const JFlux& flux);

}  // namespace JOKRAV

#endif
