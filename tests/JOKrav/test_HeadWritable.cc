// Which records write and copy leave out is decided without reading back every value: a value
// whose form tells that it reads back as written (a one-line text, plain numbers, plain words,
// an identifier) is not read back.  These tests compare that decision with the one that reads
// every value back and writes it again, on hostile values of every record and under the number
// formats a caller's stream may have, and on random headers.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ios>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "JLang/JNullStream.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"

using namespace JOKRAV;

namespace {

/** Deterministic pseudo-random numbers (xorshift64*). */
class JRandom {
public:
  explicit JRandom(std::uint64_t seed) : state(seed) {}

  std::uint64_t next()
  {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  template <class T>
  const T& pick(const std::vector<T>& list)
  {
    return list[below(list.size())];
  }

private:
  std::uint64_t state;
};

double fromBits(const std::uint64_t bits)
{
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

const std::vector<double>& hostileReals()
{
  static const std::vector<double> reals = {
      0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 2.0 / 3.0, 9.9999996, 99999.95, 999999.5, 123456789.0, 8.4e8,
      31556952.0, 1e22, 1e-7, 5e-324, 1e-310, -2.2250738585072014e-308, DBL_MIN, DBL_MAX, -DBL_MAX,
      1.7976931348623e308, 0.5, 2.5, 1e15 + 0.5, 0.30000000000000004,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
      fromBits(0x7ff0000000000001ULL), fromBits(0x3fefffffffffffffULL), fromBits(0x000fffffffffffffULL)};
  return reals;
}

const std::vector<int>& hostileIntegers()
{
  static const std::vector<int> integers = {0, -1, 1, 14, -12, 1234, INT_MAX, INT_MIN};
  return integers;
}

const std::vector<std::string>& hostileTexts()
{
  static const std::vector<std::string> texts = {
      "", " ", "a", "?", "0", "123", "12x", "two words", "word ", " word", "(x)", "(", ")", "a(b", "a)b",
      "()", "(a) (b", "((1 2)", "(1 2 3 4)", "\n", "a\nb", "(a\nb)", "\t", "a\tb", "\v", "\r", "x\r",
      "\xc3\xa9", "\xff", "\xa0", ":", "a:b", "08:15:00", "#", "flux_nu_mu.dat", "-", "+1", "1e5", "inf",
      "nan", std::string("a\0b", 3), std::string(70, 'x'),
      // words longer than eight characters with a blank, a bracket or a byte beyond ASCII past the
      // first eight (the words of a record are told eight characters at a time)
      "flux_nu_mu(1).dat", "abcdefgh ijkl", "abcdefghijklm\tnop", "abcdefghijklmno)", "abcdefgh\xa0ijklmnop",
      "abcdefghijklmnopq(r"};
  return texts;
}

/** Sets one record of a header from the pools of hostile values, and makes it valid. */
struct JSetter {
  const char* tag;
  std::function<void(JHead&, JRandom&)> set;
};

double real(JRandom& random)
{
  if (random.below(4) == 0) {
    return fromBits(random.next());  // any bit pattern
  }
  return random.pick(hostileReals());
}

const std::string& text(JRandom& random) { return random.pick(hostileTexts()); }

JRange_t range(JRandom& random)
{
  const double a = real(random);
  return JRange_t(a, random.below(3) == 0 ? a : real(random));
}

const std::vector<JSetter>& setters()
{
  static const std::vector<JSetter> list = {
      {"start_run", [](JHead& h, JRandom& r) { h.start_run.run_id = r.pick(hostileIntegers()); }},
      {"UUID",
       [](JHead& h, JRandom& r) {
         h.UUID = r.below(3) == 0 ? JLANG::JUUID() : JLANG::JUUID::rndm();
       }},
      {"XSecFile", [](JHead& h, JRandom& r) { h.XSecFile.buffer = text(r); }},
      {"drawing", [](JHead& h, JRandom& r) { h.drawing.buffer = text(r); }},
      {"detector",
       [](JHead& h, JRandom& r) {
         h.detector.resize(1 + r.below(2));
         for (detector& d : h.detector) {
           d.program = r.below(3) == 0 ? std::string("?") : text(r);
           d.filename = text(r);
         }
       }},
      {"muon_desc_file", [](JHead& h, JRandom& r) { h.muon_desc_file.buffer = text(r); }},
      {"target", [](JHead& h, JRandom& r) { h.target.buffer = text(r); }},
      {"physics",
       [](JHead& h, JRandom& r) {
         h.physics.resize(1 + r.below(3));
         for (physics& p : h.physics) {
           p.buffer = text(r);
         }
       }},
      {"simul",
       [](JHead& h, JRandom& r) {
         h.simul.resize(1 + r.below(2));
         for (simul& s : h.simul) {
           s.program = text(r);
           s.version = r.below(2) == 0 ? std::string("4.2") : text(r);
           s.date = r.below(2) == 0 ? std::string("2026-11-30") : text(r);
           s.time = r.below(2) == 0 ? std::string("08:15:00") : text(r);
         }
       }},
      {"calibration", [](JHead& h, JRandom& r) { h.calibration.buffer = text(r); }},
      {"cut_primary", [](JHead& h, JRandom& r) { h.cut_primary = cut_primary(); h.cut_primary.E = range(r); h.cut_primary.cosT = range(r); }},
      {"cut_seamuon", [](JHead& h, JRandom& r) { h.cut_seamuon.E = range(r); h.cut_seamuon.cosT = range(r); }},
      {"cut_in", [](JHead& h, JRandom& r) { h.cut_in.E = range(r); h.cut_in.cosT = range(r); }},
      {"cut_nu", [](JHead& h, JRandom& r) { h.cut_nu.E = range(r); h.cut_nu.cosT = range(r); }},
      {"spectrum", [](JHead& h, JRandom& r) { h.spectrum.alpha = real(r); }},
      {"can", [](JHead& h, JRandom& r) { h.can.zmin = real(r); h.can.zmax = real(r); h.can.r = real(r); }},
      {"fixedcan",
       [](JHead& h, JRandom& r) {
         h.fixedcan.xcenter = real(r);
         h.fixedcan.ycenter = real(r);
         h.fixedcan.zmin = real(r);
         h.fixedcan.zmax = real(r);
         h.fixedcan.radius = real(r);
       }},
      {"genvol",
       [](JHead& h, JRandom& r) {
         h.genvol.zmin = real(r);
         h.genvol.zmax = real(r);
         h.genvol.r = real(r);
         h.genvol.volume = real(r);
         h.genvol.numberOfEvents = real(r);
       }},
      {"coord_origin", [](JHead& h, JRandom& r) { h.coord_origin = coord_origin(real(r), real(r), real(r)); }},
      {"tolvancut", [](JHead& h, JRandom& r) { h.tolvancut.gDir = real(r); h.tolvancut.Emin = real(r); }},
      {"norma", [](JHead& h, JRandom& r) { h.norma.primaryFlux = real(r); h.norma.numberOfPrimaries = real(r); }},
      {"livetime",
       [](JHead& h, JRandom& r) { h.livetime.numberOfSeconds = real(r); h.livetime.errorOfSeconds = real(r); }},
      {"seabottom", [](JHead& h, JRandom& r) { h.seabottom.z = real(r); }},
      {"depth", [](JHead& h, JRandom& r) { h.depth.z = real(r); }},
      {"DAQ", [](JHead& h, JRandom& r) { h.DAQ.livetime_s = real(r); }},
      {"K40", [](JHead& h, JRandom& r) { h.K40.livetime_s = real(r); }},
      {"tgen", [](JHead& h, JRandom& r) { h.tgen.numberOfSeconds = real(r); }},
      {"time_interval", [](JHead& h, JRandom& r) { h.time_interval.t1 = real(r); h.time_interval.t2 = real(r); }},
      {"primary", [](JHead& h, JRandom& r) { h.primary.type = r.pick(hostileIntegers()); }},
      {"flux",
       [](JHead& h, JRandom& r) {
         h.flux.resize(1 + r.below(2));
         for (flux& f : h.flux) {
           f.type = r.pick(hostileIntegers());
           f.key = text(r);
           f.file_1 = r.below(2) == 0 ? std::string("flux_nu_mu.dat") : text(r);
           f.file_2 = text(r);
         }
       }},
      {"end_event", [](JHead&, JRandom&) {}},
  };
  return list;
}

/** A number format of a caller's stream. */
struct JFormat {
  const char* name;
  std::function<void(std::ios&)> set;
};

const std::vector<JFormat>& formats()
{
  static const std::vector<JFormat> list = {
      {"default", [](std::ios&) {}},
      {"precision 17", [](std::ios& s) { s.precision(17); }},
      {"precision 16", [](std::ios& s) { s.precision(16); }},
      {"precision 1", [](std::ios& s) { s.precision(1); }},
      {"precision 40", [](std::ios& s) { s.precision(40); }},
      {"fixed", [](std::ios& s) { s.setf(std::ios::fixed, std::ios::floatfield); }},
      {"fixed 0", [](std::ios& s) { s.setf(std::ios::fixed, std::ios::floatfield); s.precision(0); }},
      {"scientific 3", [](std::ios& s) { s.setf(std::ios::scientific, std::ios::floatfield); s.precision(3); }},
      {"showpos showpoint uppercase",
       [](std::ios& s) { s.setf(std::ios::showpos | std::ios::showpoint | std::ios::uppercase); }},
      {"hexfloat", [](std::ios& s) { s.setf(std::ios::fixed | std::ios::scientific, std::ios::floatfield); }},
      {"hex integers", [](std::ios& s) { s.setf(std::ios::hex, std::ios::basefield); }},
      {"width 12 fill *", [](std::ios& s) { s.width(12); s.fill('*'); }},
      {"width 6", [](std::ios& s) { s.width(6); }},
      {"width 9 left", [](std::ios& s) { s.width(9); s.setf(std::ios::left, std::ios::adjustfield); }},
  };
  return list;
}

std::string show(const std::vector<JHeadProblem>& problems)
{
  std::string result;
  for (const JHeadProblem& problem : problems) {
    result += problem.tag + ": " + problem.reason + "\n";
  }
  return result;
}

/** Both decisions for a header, each format and both targets (header text, generic header). */
void expectSameDecision(const JHead& header, const std::string& what)
{
  for (const JFormat& format : formats()) {
    JLANG::JNullStream stream;
    format.set(stream);
    for (const bool generic : {false, true}) {
      const std::string fast = show(detail::getUnwritable(header, generic, stream, false));
      const std::string full = show(detail::getUnwritable(header, generic, stream, true));
      ASSERT_EQ(fast, full) << what << " (" << format.name << (generic ? ", generic" : ", text") << ")";
    }
  }
}

}  // namespace

// Every record, one at a time, with each value of the pools in turn (texts also in every field
// of records of words), beside the always-written start_run and end_event.
TEST(HeadWritable, SameDecisionOnHostileValuesOfEveryRecord)
{
  size_t unwritable = 0;
  size_t cases = 0;
  for (const JSetter& setter : setters()) {
    for (std::uint64_t seed = 1; seed != 61; ++seed) {
      JRandom random(seed * 7919 + std::strlen(setter.tag));
      JHead header;
      setter.set(header, random);
      header[setter.tag] = "";
      expectSameDecision(header, std::string(setter.tag) + " seed " + std::to_string(seed));
      unwritable += getUnwritable(header).empty() ? 0 : 1;
      ++cases;
    }
  }
  // The pools reach both decisions, so that the comparison means something.
  EXPECT_GT(unwritable, 0u);
  EXPECT_LT(unwritable, cases);
}

// Every value of the pools in every record of numbers, all fields alike: the rounding cases.
TEST(HeadWritable, SameDecisionOnEveryRealInEveryField)
{
  for (const double value : hostileReals()) {
    JHead header;
    header.genvol.zmin = header.genvol.zmax = header.genvol.r = header.genvol.volume = value;
    header.genvol.numberOfEvents = value;
    header.coord_origin = coord_origin(value, -value, value);
    header.cut_nu.E = JRange_t(value, value);
    header.cut_nu.cosT = JRange_t(-value, value);
    header.livetime.numberOfSeconds = value;
    header.time_interval.t1 = value;
    for (const char* tag : {"genvol", "coord_origin", "cut_nu", "livetime", "time_interval"}) {
      header[tag] = "";
    }
    std::ostringstream what;
    what.precision(17);
    what << "value " << value;
    expectSameDecision(header, what.str());
  }
}

// Random headers: a random choice of records, each with random hostile values.
TEST(HeadWritable, SameDecisionOnRandomHeaders)
{
  JRandom random(20261224);
  for (int n = 0; n != 400; ++n) {
    JHead header;
    for (const JSetter& setter : setters()) {
      if (random.below(3) == 0) {
        setter.set(header, random);
        header[setter.tag] = "";
      }
    }
    expectSameDecision(header, "random header " + std::to_string(n));
  }
}
