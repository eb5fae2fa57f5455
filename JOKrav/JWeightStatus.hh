#ifndef JOKRAV_JWEIGHTSTATUS_HH
#define JOKRAV_JWEIGHTSTATUS_HH

namespace JOKRAV {

/**
 * Outcome of the weighting of one event.  The values are 0 to NUMBER_OF_WEIGHT_STATUS - 1;
 * they are stored in files of weights, so a new outcome takes the next value.
 */
enum class JWeightStatus_t : int {
  ok = 0,         ///< the weight is a finite number
  no_w2,          ///< a flux is held and the event has fewer than 2 weights
  no_flux,        ///< no flux is held and the event has fewer than 3 weights (neither w3 nor w5)
  no_w_info,      ///< the air-shower divisor needs w_info[19] and w_info has fewer than 20 entries
  not_finite,     ///< the weight is infinite or not a number
  factor_failed,  ///< the flux or weight factor threw
  failed,         ///< the weighter threw (a weighter class of the caller's own)
  no_primary,     ///< the flux needs the primary particle and the event holds none
  outside_flux,   ///< the primary lies outside the range of the flux (its table)
  own_weight,     ///< combining productions, and the event carries its own weight (w5) or normalisation (w4)
  outside_generation  ///< combining productions, and the primary lies outside its production's generation ranges
};

/// Number of values of JWeightStatus_t.
constexpr int NUMBER_OF_WEIGHT_STATUS = 11;

/// Short constant text of a status; never null.
inline const char* getReason(const JWeightStatus_t status) noexcept
{
  switch (status) {
    case JWeightStatus_t::ok:
      return "weighted";
    case JWeightStatus_t::no_w2:
      return "w2 missing (a flux is set and the event has fewer than 2 weights)";
    case JWeightStatus_t::no_flux:
      return "no flux set and neither w3 nor w5 (the event has fewer than 3 weights)";
    case JWeightStatus_t::no_w_info:
      return "w_info[19] missing (w_info has fewer than 20 entries)";
    case JWeightStatus_t::not_finite:
      return "weight not finite";
    case JWeightStatus_t::factor_failed:
      return "the flux or weight factor failed";
    case JWeightStatus_t::failed:
      return "the weighter failed";
    case JWeightStatus_t::no_primary:
      return "no primary (the flux needs the primary particle and the event holds none)";
    case JWeightStatus_t::outside_flux:
      return "outside the flux (the primary's energy or direction lies beyond the flux's table)";
    case JWeightStatus_t::own_weight:
      return "own weight (the event carries w5 or w4, which a combination of productions cannot rescale)";
    case JWeightStatus_t::outside_generation:
      return "outside its generation (the primary lies beyond its production's energy, cosT or volume)";
  }
  return "unknown status";
}

}  // namespace JOKRAV

#endif
