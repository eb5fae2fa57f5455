#ifndef JOSCPROB_JOSCILLATIONCHANNEL_HH
#define JOSCPROB_JOSCILLATIONCHANNEL_HH

#include <cstdint>

namespace JOSCPROB {

/**
 * Neutrino oscillation channel.
 *
 * Flavours are particle codes of the Monte Carlo numbering scheme
 * (12 electron, 14 muon, 16 tau neutrino); the parity is +1 for neutrinos
 * and -1 for antineutrinos.
 */
struct JOscillationChannel {
  std::int32_t flavourIn;
  std::int32_t flavourOut;
  std::int32_t parity;

  friend bool operator==(const JOscillationChannel& first, const JOscillationChannel& second)
  {
    return (first.flavourIn == second.flavourIn && first.flavourOut == second.flavourOut &&
            first.parity == second.parity);
  }

  friend bool operator!=(const JOscillationChannel& first, const JOscillationChannel& second)
  {
    return !(first == second);
  }
};

/**
 * All oscillation channels: the nine (in, out) pairs of neutrinos, then those of
 * antineutrinos; incoming and, for each, outgoing flavour run 12, 14, 16.
 *
 * Each module that includes this header has its own copy.
 */
static const JOscillationChannel getOscChannel[] = {
    {12, 12, +1}, {12, 14, +1}, {12, 16, +1},  //
    {14, 12, +1}, {14, 14, +1}, {14, 16, +1},  //
    {16, 12, +1}, {16, 14, +1}, {16, 16, +1},  //
    {12, 12, -1}, {12, 14, -1}, {12, 16, -1},  //
    {14, 12, -1}, {14, 14, -1}, {14, 16, -1},  //
    {16, 12, -1}, {16, 14, -1}, {16, 16, -1},
};

}  // namespace JOSCPROB

#endif
