#ifndef JOKRAV_JEVTWEIGHTDAQ_HH
#define JOKRAV_JEVTWEIGHTDAQ_HH

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadMerge.hh"
#include "JOKrav/JHeadToolkit.hh"

namespace JOKRAV {

/**
 * Weighter of data taking: the normalisation is the inverse live time; no factor.
 */
class JEvtWeightDAQ : public JLANG::JClonable<JEvtWeight, JEvtWeightDAQ> {
public:
  JEvtWeightDAQ() {}

  const char* getName() const override { return "DAQ"; }

  /**
   * Normalisation 1 / DAQ.livetime_s.
   *
   * \throw JLANG::JValueOutOfRange when the header has no positive live time, or when the
   *        normalisation is not a positive finite number; nothing is changed then
   */
  void configure(const JHead& header) override
  {
    if (!check(header)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightDAQ::configure(): Provided header is inconsistent with a DAQ-header.");
    }

    const double normalisation = 1.0 / header.DAQ.livetime_s;

    if (!is_normalisation(normalisation)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightDAQ::configure(): Normalisation "
                                         << normalisation << " from DAQ.livetime_s = " << header.DAQ.livetime_s
                                         << " is not a positive finite number.");
    }

    setNormalisation(normalisation);
  }

  bool check(const JHead& header) const override { return !is_refused_merge(header) && is_daq(header); }

  /**
   * w5 when the event has 5 weights, otherwise the normalisation of the event.
   *
   * \throw JLANG::JValueOutOfRange when the weight is not finite, naming the term and its value
   */
  JOKRAV_WEIGHT_OPERATIONS(JEvtWeightDAQ)

protected:
  /// The rule of this weighter; `exact`: this object is of this class itself.
  JWeightStatus_t getTerms(const Evt& evt, JWeightTerms_t& terms, const bool exact) const
  {
    return getFactorWeight(*this, evt, terms, exact);
  }
};

}  // namespace JOKRAV

#endif
