#ifndef JOKRAV_JEVTWEIGHT_HH
#define JOKRAV_JEVTWEIGHT_HH

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JWeightStatus.hh"
#include "JOKrav/JHead.hh"

/// Inlined into the loops of the weighters: one weight is a few operations.
#if defined(__GNUC__)
#define JOKRAV_WEIGHT_INLINE __attribute__((always_inline)) inline
#else
#define JOKRAV_WEIGHT_INLINE inline
#endif

namespace JOKRAV {

/**
 * The weighting operations of a weighter class CLASS (derived from JEvtWeight) whose rule is its
 * member getTerms(evt, terms, exact): the throwing getWeight(evt), whose exceptions carry the
 * location of the class's own header (where the macro stands), beside the form without
 * exceptions, and the two evaluate operations behind the weighting without exceptions.  It
 * stands in the class body and leaves the access protected.
 */
#define JOKRAV_WEIGHT_OPERATIONS(CLASS)                                                         \
public:                                                                                          \
  using JEvtWeight::getWeight;                                                                   \
                                                                                                 \
  double getWeight(const Evt& evt) const override                                                \
  {                                                                                              \
    JWeightTerms_t terms;                                                                        \
    const JWeightStatus_t status = getTerms(evt, terms, is_exact(*this));                        \
    if (status != JWeightStatus_t::ok) {                                                         \
      throwWeightFault(__FILE__, __LINE__, #CLASS, status, evt, terms);                          \
    }                                                                                            \
    return terms.weight;                                                                         \
  }                                                                                              \
                                                                                                 \
protected:                                                                                       \
  friend class JEvtWeight;                                                                       \
                                                                                                 \
  JWeightStatus_t evaluate(const Evt& evt, double& weight) const override                        \
  {                                                                                              \
    return evaluateOne(*this, evt, weight);                                                      \
  }                                                                                              \
                                                                                                 \
  std::size_t evaluate(const Evt* first, const Evt* last, double* weights,                       \
                       JWeightStatus_t* status) const noexcept override                          \
  {                                                                                              \
    return evaluateAll(*this, first, last, weights, status);                                     \
  }

/**
 * Operations of an event weighter: whether it applies to a header, its set-up from a
 * header, and the weight of an event.
 *
 * The destructor is protected and not virtual: weighters are owned and deleted as
 * JEvtWeight, never through this interface.
 */
class JEvtWeightInterface {
public:
  /// Name of the weighter; a constant text that lives as long as the program.
  virtual const char* getName() const = 0;

  /// Sets the weighter up for files with the given header.
  virtual void configure(const JHead& header) = 0;

  /// Whether the weighter applies to files with the given header; never to the header of a
  /// refused merge (JOKrav/JHeadMerge.hh), which keeps no rate.
  virtual bool check(const JHead& header) const = 0;

  /// Weight of the event.
  virtual double getWeight(const Evt& evt) const = 0;

  virtual double getNormalisation() const = 0;

  virtual void setNormalisation(const double normalisation) = 0;

protected:
  JEvtWeightInterface() = default;
  JEvtWeightInterface(const JEvtWeightInterface&) = default;
  JEvtWeightInterface& operator=(const JEvtWeightInterface&) = default;
  ~JEvtWeightInterface() = default;
};

/**
 * Base of all weighters: the normalisation and its per-event override, and the weighting
 * without exceptions, of one event or of a range of events.
 *
 * Weight-list entries are named w1, w2, ... by their one-based position in Evt::w.
 */
class JEvtWeight : public JEvtWeightInterface, public JLANG::JClonable<JEvtWeight> {
public:
  JEvtWeight() : normalisation(1.0) {}

  JEvtWeight(const JEvtWeight&) = default;
  JEvtWeight& operator=(const JEvtWeight&) = default;

  double getNormalisation() const override { return normalisation; }

  /// Stores the normalisation as it is, without any test.
  void setNormalisation(const double normalisation) override { this->normalisation = normalisation; }

  ~JEvtWeight() override {}

  /**
   * Normalisation of the event: w4 when the event has at least 4 weights and w4 is positive
   * and finite, otherwise the stored normalisation (so a w4 of 0, below 0, infinite or not
   * a number falls back).
   */
  virtual double getNormalisation(const Evt& evt) const
  {
    if (evt.w.size() >= 4 && is_normalisation(evt.w[3])) {
      return evt.w[3];
    }

    return getNormalisation();
  }

  /**
   * Whether a value can serve as a normalisation: positive and finite.  A zero, infinite or
   * undefined normalisation would make every weight of a file meaningless without any sign
   * of it, so configure() rejects it, and a w4 of that kind does not replace the stored one.
   */
  static bool is_normalisation(const double value) { return value > 0.0 && value <= std::numeric_limits<double>::max(); }

  using JEvtWeightInterface::getWeight;

  /**
   * Weight of the event without exceptions: the value of getWeight(evt) when that gives a
   * weight, otherwise NaN, and the reason.
   */
  JWeightStatus_t getWeight(const Evt& evt, double& weight) const noexcept
  {
    JWeightStatus_t status = JWeightStatus_t::failed;

    try {
      status = evaluate(evt, weight);
    }
    catch (...) {
      status = JWeightStatus_t::factor_failed;
    }

    if (status != JWeightStatus_t::ok) {
      weight = std::numeric_limits<double>::quiet_NaN();
    }

    return status;
  }

  /**
   * Weights of the events of [first, last) into weights[0, last - first), and their statuses
   * into status[0, last - first) unless status is null, as getWeight(evt, weight) gives them.
   *
   * \return the number of events that are not weighted (status other than ok)
   */
  std::size_t getWeights(const Evt* first, const Evt* last, double* weights,
                         JWeightStatus_t* status = nullptr) const noexcept
  {
    return evaluate(first, last, weights, status);
  }

protected:
  /**
   * Weight of one event for getWeight(evt, weight): the status, and the weight when ok.
   * Only the caller's factor may throw from it.
   *
   * This implementation, for weighter classes of the caller's own, asks the throwing
   * getWeight(evt): an exception gives `failed`, a weight that is not finite `not_finite`.
   */
  virtual JWeightStatus_t evaluate(const Evt& evt, double& weight) const
  {
    try {
      weight = getWeight(evt);
    }
    catch (...) {
      return JWeightStatus_t::failed;
    }

    return std::isfinite(weight) ? JWeightStatus_t::ok : JWeightStatus_t::not_finite;
  }

  /// Weights of a range of events for getWeights; this implementation weighs one by one.
  virtual std::size_t evaluate(const Evt* first, const Evt* last, double* weights,
                               JWeightStatus_t* status) const noexcept
  {
    std::size_t failures = 0;

    for (const Evt* evt = first; evt != last; ++evt, ++weights) {

      const JWeightStatus_t result = getWeight(*evt, *weights);

      failures += (result != JWeightStatus_t::ok ? 1 : 0);

      if (status != nullptr) {
        *status++ = result;
      }
    }

    return failures;
  }

  /**
   * Whether the weighter is of class W itself, not of a class derived from W.  The test compares
   * the addresses of the type descriptions: when one type has two descriptions (modules loaded
   * apart), it answers false, and the weighting takes the virtual operations, as for a derived
   * class, with the same result.
   */
  template <class W>
  static bool is_exact(const W& weighter)
  {
    return &typeid(weighter) == &typeid(W);
  }

  /**
   * evaluate(evt, weight) of a weighter class W, which gives its rule as
   * getTerms(evt, terms, exact) (and befriends JEvtWeight).
   */
  template <class W>
  static JWeightStatus_t evaluateOne(const W& weighter, const Evt& evt, double& weight)
  {
    JWeightTerms_t terms;

    const JWeightStatus_t status = weighter.W::getTerms(evt, terms, is_exact(weighter));

    weight = terms.weight;

    return status;
  }

  /**
   * evaluate(first, last, ...) of a weighter class W, as above: when the weighter is of class W
   * itself, one loop over W's rule, with nothing virtual but the factor; otherwise event by
   * event through the virtual operations (a class derived from W may change them).
   */
  template <class W>
  static std::size_t evaluateAll(const W& weighter, const Evt* first, const Evt* last, double* weights,
                                 JWeightStatus_t* status) noexcept
  {
    if (!is_exact(weighter)) {
      return weighter.JEvtWeight::evaluate(first, last, weights, status);
    }

    std::size_t failures = 0;

    for (const Evt* evt = first; evt != last; ++evt, ++weights) {

      JWeightStatus_t result = JWeightStatus_t::failed;
      JWeightTerms_t terms;

      try {
        result = weighter.W::getTerms(*evt, terms, true);
      }
      catch (...) {
        result = JWeightStatus_t::factor_failed;
      }

      if (result == JWeightStatus_t::ok) {
        *weights = terms.weight;
      } else {
        *weights = std::numeric_limits<double>::quiet_NaN();
        ++failures;
      }

      if (status != nullptr) {
        *status++ = result;
      }
    }

    return failures;
  }

  /**
   * getNormalisation(evt) of a weighter of class W, for the rules below: when the weighter is of
   * class W itself (`exact`), the rule of JEvtWeight::getNormalisation(evt) without its two
   * virtual calls (W must then change neither getNormalisation, as none of the library's
   * weighters does); otherwise through the virtual operation, which a class derived from W may
   * change.
   */
  static double getEventNormalisation(const JEvtWeight& weighter, const Evt& evt, const bool exact)
  {
    if (exact) {
      return evt.w.size() >= 4 && is_normalisation(evt.w[3]) ? evt.w[3] : weighter.JEvtWeight::normalisation;
    }

    return weighter.getNormalisation(evt);
  }

  /**
   * What a weight is made of, kept so that a weight that is not finite can be explained:
   * the list entry it uses (w2, w3 or w5) with its value, the factor, the normalisation
   * and, for the air-shower weighter, w_info[19].
   */
  struct JWeightTerms_t {
    double weight = std::numeric_limits<double>::quiet_NaN();
    const char* entry = nullptr;
    double value = 0.0;
    const char* factorName = nullptr;  ///< "flux" or "factor" when a factor is used
    double factor = 1.0;
    bool normalised = false;           ///< whether the normalisation is used
    double normalisation = 1.0;
    bool divided = false;              ///< whether w_info[19] is used
    double info = 0.0;
  };

  /// The status of a weight made of the given terms: ok when the weight is finite.
  static JWeightStatus_t getStatus(const JWeightTerms_t& terms)
  {
    return std::isfinite(terms.weight) ? JWeightStatus_t::ok : JWeightStatus_t::not_finite;
  }

  /**
   * Weight by the rule of the weighters that accept a flux, for a weighter of class W that holds
   * it in its base JEvtWeightFactorHelper<JFlux>: with a flux,
   * N(evt) x (w2 x flux), the flux evaluated first; without one, w5 unchanged when the event
   * has 5 weights, else N(evt) x w3.  N(evt) is getNormalisation(evt).  When `divided`
   * (the air-shower weighter), every result but w5 is divided by 1 + w_info[19].
   *
   * `exact`: the weighter is of class W itself (is_exact).
   *
   * \return the status; the terms of the weight are in `terms`
   */
  template <class W>
  JOKRAV_WEIGHT_INLINE static JWeightStatus_t getFluxWeight(const W& weighter, const Evt& evt, JWeightTerms_t& terms,
                                                             const bool exact, const bool divided = false)
  {
    const JFlux* const flux = static_cast<const JEvtWeightFactorHelper<JFlux>&>(weighter).get();
    const std::size_t n = evt.w.size();

    double x = 0.0;

    if (flux != nullptr) {  // a flux is held: always the w2 path

      if (n < 2) {
        return JWeightStatus_t::no_w2;
      }

      terms.factorName = "flux";
      const JWeightStatus_t status = flux->evaluate(evt, terms.factor);
      if (status != JWeightStatus_t::ok) {
        return status;
      }
      terms.entry = "w2";
      terms.value = evt.w[1];

      x = terms.value * terms.factor;

    } else {

      if (n >= 5) {
        terms.entry = "w5";
        terms.value = terms.weight = evt.w[4];

        return getStatus(terms);
      }

      if (n < 3) {
        return JWeightStatus_t::no_flux;
      }

      terms.entry = "w3";
      terms.value = x = evt.w[2];
    }

    terms.normalised = true;
    terms.normalisation = getEventNormalisation(weighter, evt, exact);
    terms.weight = terms.normalisation * x;

    if (divided) {

      if (evt.w_info.size() < 20) {
        return JWeightStatus_t::no_w_info;
      }

      terms.divided = true;
      terms.info = evt.w_info[19];
      terms.weight /= (1.0 + terms.info);
    }

    return getStatus(terms);
  }

  /**
   * Weight by the rule of the weighters that accept any weight factor, for a weighter of class
   * W that holds it in its base JEvtWeightFactorHelper<JEvtWeightFactor>, if it has that base
   * (the DAQ weighter has none): with a factor, N(evt) x factor, the factor evaluated first;
   * without one, w5 unchanged when the event has 5 weights, else N(evt).
   *
   * `exact`: the weighter is of class W itself (is_exact).
   *
   * \return the status; the terms of the weight are in `terms`
   */
  template <class W>
  JOKRAV_WEIGHT_INLINE static JWeightStatus_t getFactorWeight(const W& weighter, const Evt& evt, JWeightTerms_t& terms,
                                                               const bool exact)
  {
    const JEvtWeightFactor* factor = nullptr;

    if constexpr (std::is_base_of<JEvtWeightFactorHelper<JEvtWeightFactor>, W>::value) {
      factor = static_cast<const JEvtWeightFactorHelper<JEvtWeightFactor>&>(weighter).get();
    }

    if (factor != nullptr) {

      terms.factorName = "factor";
      const JWeightStatus_t status = factor->evaluate(evt, terms.factor);
      if (status != JWeightStatus_t::ok) {
        return status;
      }

    } else if (evt.w.size() >= 5) {

      terms.entry = "w5";
      terms.value = terms.weight = evt.w[4];

      return getStatus(terms);
    }

    terms.normalised = true;
    terms.normalisation = getEventNormalisation(weighter, evt, exact);
    terms.weight = terms.normalisation * terms.factor;

    return getStatus(terms);
  }

  /**
   * Throws the exception of a weight that could not be given, for the getWeight(evt) of the
   * weighter class `name`, with the location (file and line) of that class:
   * JIndexOutOfRange "<name>::getWeight(): Empty w2-weight." (no_w2) or "... Empty
   * w_info[19]-entry (w_info has n entries)." (no_w_info), JNullPointerException
   * "<name>::getWeight(): Unspecified flux function." (no_flux), JValueOutOfRange naming the
   * term that is not finite and its value (not_finite).
   */
  [[noreturn]] static void throwWeightFault(const char* file, const int line, const char* name,
                                            const JWeightStatus_t status, const Evt& evt, const JWeightTerms_t& terms)
  {
    std::ostringstream text;

    text << name << "::getWeight(): ";

    switch (status) {

      case JWeightStatus_t::no_w2:
        text << "Empty "
             << "w2-"
             << "weight.";
        throw JLANG::JIndexOutOfRange(JLANG::getMessage(file, line, text));

      case JWeightStatus_t::no_w_info:
        text << "Empty "
             << "w_info[19]-"
             << "entry (w_info has " << evt.w_info.size() << " entries).";
        throw JLANG::JIndexOutOfRange(JLANG::getMessage(file, line, text));

      case JWeightStatus_t::no_flux:
        text << "Unspecified flux function.";
        throw JLANG::JNullPointerException(JLANG::getMessage(file, line, text));

      case JWeightStatus_t::no_primary:
      case JWeightStatus_t::outside_flux:
        text << "The flux cannot weigh the event: " << getReason(status) << '.';
        throw JLANG::JValueOutOfRange(JLANG::getMessage(file, line, text));

      default:
        break;
    }

    // the shortest text that reads back as the value: "1e+300", "-1", "inf"; "nan" whatever its sign
    const auto put = [](const double value) {
      if (std::isnan(value)) {
        return std::string("nan");
      }
      char buffer[64];
      return std::string(buffer, std::to_chars(buffer, buffer + sizeof(buffer), value).ptr);
    };

    text << "Weight " << put(terms.weight) << " is not finite: ";

    if (terms.entry != nullptr && !std::isfinite(terms.value)) {
      text << terms.entry << " = " << put(terms.value);
    } else if (terms.factorName != nullptr && !std::isfinite(terms.factor)) {
      text << terms.factorName << " = " << put(terms.factor);
    } else if (terms.normalised && !std::isfinite(terms.normalisation)) {
      text << "normalisation = " << put(terms.normalisation);
    } else if (terms.divided && !std::isfinite(1.0 + terms.info)) {
      text << "w_info[19] = " << put(terms.info);
    } else if (terms.divided && 1.0 + terms.info == 0.0) {
      text << "w_info[19] = " << put(terms.info) << " makes the divisor 1 + w_info[19] zero";
    } else {
      text << "the product of";
      const char* separator = " ";
      if (terms.entry != nullptr) {
        text << separator << terms.entry << " = " << put(terms.value);
        separator = ", ";
      }
      if (terms.factorName != nullptr) {
        text << separator << terms.factorName << " = " << put(terms.factor);
        separator = ", ";
      }
      text << separator << "normalisation = " << put(terms.normalisation);
      if (terms.divided) {
        text << " and the divisor 1 + w_info[19] = " << put(1.0 + terms.info);
      }
      text << " overflows";
    }

    text << '.';

    throw JLANG::JValueOutOfRange(JLANG::getMessage(file, line, text));
  }

private:
  double normalisation;
};

}  // namespace JOKRAV

#endif
