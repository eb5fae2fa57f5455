#ifndef JOKRAV_JEVTWEIGHTER_HH
#define JOKRAV_JEVTWEIGHTER_HH

#include <memory>
#include <vector>

#include "JLang/JSharedPointer.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightBRelGan.hh"
#include "JOKrav/JEvtWeightDAQ.hh"
#include "JOKrav/JEvtWeightDrumos.hh"
#include "JOKrav/JEvtWeightMiscellaneous.hh"
#include "JOKrav/JEvtWeightPelvaro.hh"
#include "JOKrav/JEvtWeightTolvan.hh"
#include "JOKrav/JEvtWeightVOSBIR.hh"
#include "JOKrav/JHead.hh"

namespace JOKRAV {

/**
 * One prototype of every weighter, in the order bRelGan, VOSBIR, Pelvaro, DRUMOS, Tolvan,
 * DAQ, Miscellaneous; each unconfigured (normalisation 1) and without a factor.
 */
class JEvtWeighter : public std::vector<JLANG::JSharedPointer<JEvtWeight>> {
public:
  JEvtWeighter();

  /**
   * A configured clone of the one weighter that applies to the header.
   *
   * The weighters of the generators (all but DAQ and Miscellaneous) take precedence over
   * the DAQ and the Miscellaneous weighter: a simulated file may carry the live time of the
   * data taking it simulates, or name its generator only in a physics line, and its events
   * are then still weighted by the generator's convention.  Among the generator weighters
   * (or, when none accepts, among the others) exactly one must accept.
   *
   * The entries themselves are never configured.
   *
   * \throw JLANG::JValueOutOfRange when the header is that of a refused merge (its reason
   *        quoted), when several weighters remain (naming every weighter that
   *        accepts the header), when none accepts (naming the programs of the header), or
   *        when the configuration of the chosen weighter fails
   */
  std::unique_ptr<JEvtWeight> select(const JHead& header) const;
};

/// The weighter registry of the library.
extern JEvtWeighter getEventWeighter;

}  // namespace JOKRAV

#endif
