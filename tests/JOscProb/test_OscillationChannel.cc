/*
 * Pins down the table getOscChannel: its size, a few entries as literals, the absence of
 * duplicates, and the position of each channel, on which code that indexes the table depends.
 */
#include <iterator>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "JOscProb/JOscillationChannel.hh"

using namespace JOSCPROB;

TEST(JOscillationChannel, TableOfChannels)
{
  ASSERT_EQ(std::size(getOscChannel), 18u);

  EXPECT_EQ(getOscChannel[0], (JOscillationChannel{12, 12, +1}));
  EXPECT_EQ(getOscChannel[4], (JOscillationChannel{14, 14, +1}));
  EXPECT_EQ(getOscChannel[13], (JOscillationChannel{14, 14, -1}));
  EXPECT_EQ(getOscChannel[17], (JOscillationChannel{16, 16, -1}));

  std::set<std::tuple<int, int, int>> channels;

  for (const JOscillationChannel& channel : getOscChannel) {
    // insert reports false in second when the same triple is already in the set.
    EXPECT_TRUE(channels.insert(std::make_tuple(channel.flavourIn, channel.flavourOut, channel.parity)).second)
        << "repeated channel " << channel.flavourIn << ' ' << channel.flavourOut << ' ' << channel.parity;
  }
}

TEST(JOscillationChannel, OrderOfEntries)
{
  const int flavours[] = {12, 14, 16};
  const int parities[] = {+1, -1};

  std::size_t i = 0;

  // Parity varies slowest and the outgoing flavour fastest, so 14 to 14 with parity -1 has index 9
  // + 3 + 1 = 13.
  for (int parity : parities) {
    for (int in : flavours) {
      for (int out : flavours) {
        ASSERT_LT(i, std::size(getOscChannel));
        EXPECT_EQ(getOscChannel[i], (JOscillationChannel{in, out, parity})) << "index " << i;
        ++i;
      }
    }
  }
}
