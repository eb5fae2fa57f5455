// Makes a small event file for each header text, through the library's event-file API, or
// generates a production of events of the header's kind.
//
//   make_example_events [-f] [--plain] [--runs N] [--events N [--seed S] [--lambda L]] OUTDIR HEADER...
//
// For HEADER name.txt it writes OUTDIR/name.root (OUTDIR is made with the folders above it)
// (with --runs N: name_1.root ... name_N.root, each with a fresh UUID and its own run number).
//
// Without --events the files hold 12 fixed events whose weight lists take every path of the
// weighters: w3 with the header's normalisation, w4 = 0 (ignored), a positive w4 (replaces
// the normalisation), w5 (the complete weight), lists too short to weigh without a flux, and
// w_info lists of 20 entries (the divisor of Pelvaro files) but for one event, whose w_info is
// too short for it.  w2 is set throughout for the weighting with a flux.  With --plain every
// event takes the path of the header's normalisation.  Neutrino and air-shower files give each
// fixed event a primary spread over the header's phase space, so that a flux can weigh them.
//
// With --events N the files hold N events drawn from the header's generation settings, with
// weights such that n x w2 x Phi is the rate [1/s] of each event under a flux Phi (n the
// normalisation that the weighter takes from the written header); --help tells the formulas.
// The sampling is done here by inverse transform on the raw output of std::mt19937_64, so that
// the same seed gives the same file on every platform.
//
// Exit status: 0 written; 1 a header does not read completely; 2 bad usage or failure (a
// header whose settings cannot give the requested events included).

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "evt/Evt.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JHeadPrint.hh"

namespace {

constexpr double PI = 3.14159265358979323846;

const char* const USAGE = "usage: make_example_events [-f] [--plain] [--runs N] [--events N [--seed S] [--lambda L]] OUTDIR HEADER...";

const char* const HELP = R"(Writes an event file OUTDIR/NAME.root for each header file NAME.txt: the header and
events whose weight lists the library's weighters can weigh.  OUTDIR is made with every
folder above it.

Options:
  -f            replace output files that exist
  --plain       the fixed events all take the path of the header's normalisation
  --runs N      N files per header, NAME_1.root ... NAME_N.root, each with a fresh UUID
                and the run number start_run + run - 1 (default 1: NAME.root as it is)
  --events N    N >= 1 generated events instead of the fixed ones, and
                genvol.numberOfEvents = N in the written header (a Pelvaro header
                without genvol gets the record genvol: 0 0 0 0 N)
  --seed S      seed of the generation (default 1); run r of --runs uses the seed S + r - 1
  --lambda L    length L [m] of the interaction weight V/L (default 1e9)
  --help        this text

Without --events: 12 fixed events whose weight lists take every path of the weighter (w3
with the normalisation, w4 = 0, a positive w4, w5, lists too short, a w_info too short for
Pelvaro).  Neutrino files (bRelGan, VOSBIR, Tolvan) give each event a primary neutrino of
the header's primary code (14 without one) at coord_origin, with energies spread
logarithmically over cut_nu's energy range and cos(theta) spread over its cosT range; air
showers (Pelvaro) a primary of the same kind from cut_primary (code 2212 without a primary
record).  Headers whose ranges cannot give a primary keep events without particles.

With --events N, by the weighter that the written header selects:
  Neutrino programs (bRelGan, VOSBIR, Tolvan), from cut_nu, spectrum and genvol:
    2 particles per event, the primary neutrino (index 0, primary = 0) and the outgoing
    charged lepton of its flavour and sign (code sign x (|code| - 1), energy (1 - y) E with
    y uniform in [0, 1), same vertex and direction), time 0.  E from E^-alpha over cut_nu's
    energy range (alpha = spectrum.alpha, 1 without a spectrum record; alpha = 1 is
    logarithmic), cos(theta) uniform over its cosT range, azimuth uniform, the vertex
    uniform in the cylinder of genvol (z in [zmin, zmax], radius r) about coord_origin; the
    code from primary (14 without one: +-12, +-14, +-16 only).
      w = {w1, w2, w3}, w1 = V, w2 = T x (V/lambda) x Omega / g(E), w3 = w2 x E^-alpha
    with V = genvol.volume (the volume written in the header, which need not be the
    cylinder's own pi r^2 (zmax - zmin)), lambda = 1e9 m unless --lambda, Omega =
    2 pi (cosTmax - cosTmin), g(E) the normalised density of the energies,
    E^-alpha (1 - alpha) / (Emax^(1-alpha) - Emin^(1-alpha)), or E^-1 / ln(Emax/Emin) for
    alpha = 1, and T = 1 / (n N) with n the normalisation of the weighter (bRelGan and
    VOSBIR divide by tgen, Tolvan by a year).  So n x w2 x Phi(E) is the event's rate [1/s]
    under a flux Phi [1/(GeV m^2 s sr)], and the rate of the production under Phi is
    V/lambda x Omega x (integral of Phi dE over the generated energies); n x w3 is the
    rate for the reference flux 1/(GeV m^2 s sr) x E^-alpha.
  Air showers (Pelvaro), from cut_primary: 1 particle, the primary (primary = 0) of the
    header's primary code (2212 without one) at the origin, E from E^-alpha over
    cut_primary's energy range (alpha as above), cos(theta) uniform over its cosT range.
      w = {A, w2, w3}, w2 = T x A x Omega / g(E), w3 = w2 x E^-alpha, T = 1 / (n N)
    with A = pi r^2 of genvol when r > 0, else 1 m^2; w_info holds 20 entries, all 0
    (w_info[19] = 0: the weight is not divided).
  Atmospheric muons (DRUMOS), from cut_seamuon: 1 particle, a muon (code 13 or -13, each
    half of the time) at the origin, E from E^-alpha over cut_seamuon's energy range (alpha
    as above), cos(theta) uniform over its cosT range; no primary (primary = -1);
    w = {1}: the weight is the file's normalisation.
  DAQ and Miscellaneous: no particles, w = {1}: the weight is the file's normalisation.
Directions are unit vectors d with cos(theta) = -d.z (z up: down-going particles have
cos(theta) > 0).  Units: GeV, m, s; particle times in ns.

Exit status: 0 written; 1 a header does not read completely; 2 bad usage or a failure,
among them a header whose settings cannot give the events (a record missing, an empty or
non-positive energy range, a cosT range outside [-1, 1], a genvol volume <= 0).
)";

int usage(const std::string& reason)
{
  std::cerr << "make_example_events: " << reason << '\n' << USAGE << "\n(make_example_events --help tells more)" << std::endl;
  return 2;
}

/// A header whose settings cannot give the requested events; the text names the record.
struct JSettingsError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class... Args>
[[noreturn]] void fail(const Args&... args)
{
  std::ostringstream text;
  (text << ... << args);
  throw JSettingsError(text.str());
}

/** Whole number of text, within [low, high]; false when the text is not one. */
bool parseInteger(const char* text, long long low, long long high, long long& value)
{
  errno = 0;
  char* end = nullptr;
  const long long x = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || x < low || x > high) {
    return false;
  }
  value = x;
  return true;
}

bool parseSeed(const char* text, std::uint64_t& value)
{
  if (text[0] == '-' || text[0] == '+' || text[0] == '\0' || std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long x = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0) {
    return false;
  }
  value = x;
  return true;
}

bool parsePositive(const char* text, double& value)
{
  errno = 0;
  char* end = nullptr;
  const double x = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(x > 0.0) || !std::isfinite(x)) {
    return false;
  }
  value = x;
  return true;
}

/**
 * Makes a folder with the folders above it.
 * \return empty on success, else "<folder>: <reason>" for the folder that could not be made
 */
std::string makeFolders(const std::string& folder)
{
  std::string::size_type pos = 0;
  for (;;) {
    pos = folder.find('/', pos + 1);
    const std::string part = folder.substr(0, pos);
    if (!part.empty() && part.find_first_not_of('/') != std::string::npos) {
      if (::mkdir(part.c_str(), 0777) != 0) {
        const int error = errno;
        struct stat status;
        if (error != EEXIST) {
          return part + ": " + std::strerror(error);
        }
        if (::stat(part.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
          return part + ": " + std::strerror(ENOTDIR);
        }
      }
    }
    if (pos == std::string::npos) {
      return "";
    }
  }
}

/** The weight lists of the example events: every path of the weighters. */
std::vector<Evt> makeEvents(bool plain)
{
  std::vector<Evt> events;
  for (int i = 0; i != 12; ++i) {
    Evt event;
    event.id = i + 1;
    const double w2 = 1.0e3 * (i + 1);  // generation weight, for a flux
    const double w3 = 0.5 * (i + 1);    // weight, times the normalisation
    event.w_info.assign(20, 0.0);
    event.w_info[19] = 0.25 * i;        // Pelvaro divides by 1 + w_info[19]
    switch (plain ? 0 : i % 6) {
      case 0:
        event.w = {1.0, w2, w3};
        break;
      case 1:
        event.w = {1.0, w2, w3, 0.0};  // w4 = 0: the header's normalisation
        break;
      case 2:
        event.w = {1.0, w2, w3, 2.5e-3};  // a positive w4 replaces it
        break;
      case 3:
        event.w = {1.0, w2, w3, 0.0, 1.0e-7 * (i + 1)};  // w5: the whole weight
        break;
      case 4:
        event.w = {1.0, w2};  // too short without a flux
        break;
      default:
        event.w = {1.0, w2, w3};
        event.w_info.resize(5);  // too short for Pelvaro
        break;
    }
    events.push_back(event);
  }
  return events;
}

std::string stem(const std::string& path)
{
  const std::string::size_type slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/** What the events of a file are made of, by the weighter of its header. */
enum class Kind { NEUTRINO, AIR_SHOWER, MUON, NONE };

Kind getKind(const std::string& weighter)
{
  if (weighter == "bRelGan" || weighter == "VOSBIR" || weighter == "Tolvan") {
    return Kind::NEUTRINO;
  }
  if (weighter == "Pelvaro") {
    return Kind::AIR_SHOWER;
  }
  if (weighter == "DRUMOS") {
    return Kind::MUON;
  }
  return Kind::NONE;
}

/// Whether a weighter of the kind accepts the header (before its configuration, which may fail).
bool isAccepted(const JOKRAV::JHead& header, Kind kind)
{
  for (const auto& weighter : JOKRAV::getEventWeighter) {
    if (getKind(weighter->getName()) == kind && weighter->check(header)) {
      return true;
    }
  }
  return false;
}

/** Energy range [GeV] and cosT range of one of the cut records, checked. */
struct PhaseSpace {
  double Emin = 0.0;
  double Emax = 0.0;
  double cosTmin = 0.0;
  double cosTmax = 0.0;

  double getSolidAngle() const { return 2.0 * PI * (cosTmax - cosTmin); }
};

/**
 * The phase space of a cut record of the header.
 * \throw JSettingsError when the record is missing or its ranges cannot be sampled
 */
template <class T>
PhaseSpace getPhaseSpace(const JOKRAV::JHead& header, T JOKRAV::JHead::*record)
{
  const char* const name = JOKRAV::JHead::getName(record);
  if (!header.is_valid(record)) {
    fail("no ", name, " record");
  }
  const JOKRAV::cut& cut = header.*record;
  PhaseSpace space;
  space.Emin = cut.E.getLowerLimit();
  space.Emax = cut.E.getUpperLimit();
  space.cosTmin = cut.cosT.getLowerLimit();
  space.cosTmax = cut.cosT.getUpperLimit();
  if (!(space.Emin > 0.0)) {
    fail(name, ": the lowest energy ", space.Emin, " GeV is not above 0");
  }
  if (!(space.Emax > space.Emin) || !std::isfinite(space.Emax)) {
    fail(name, ": the energy range [", space.Emin, ", ", space.Emax, "] GeV is empty");
  }
  if (!(space.cosTmin >= -1.0 && space.cosTmax <= 1.0)) {
    fail(name, ": the cosT range [", space.cosTmin, ", ", space.cosTmax, "] lies outside [-1, 1]");
  }
  if (!(space.cosTmax > space.cosTmin)) {
    fail(name, ": the cosT range [", space.cosTmin, ", ", space.cosTmax, "] is empty");
  }
  return space;
}

/// Spectral index of the header: spectrum.alpha, or 1 without a spectrum record.
double getAlpha(const JOKRAV::JHead& header)
{
  if (!header.is_valid(&JOKRAV::JHead::spectrum)) {
    return 1.0;
  }
  const double alpha = header.spectrum.alpha;
  if (!std::isfinite(alpha)) {
    fail("spectrum: alpha ", alpha, " is not a finite number");
  }
  return alpha;
}

/// Particle code of the primary neutrino: the header's primary, or 14.
int getNeutrinoCode(const JOKRAV::JHead& header)
{
  const int code = header.is_valid(&JOKRAV::JHead::primary) ? header.primary.type : 14;
  const int size = std::abs(code);
  if (size != 12 && size != 14 && size != 16) {
    fail("primary: code ", code, " is not a neutrino (12, 14, 16 or their antiparticles)");
  }
  return code;
}

/// The position of coord_origin, the origin without the record.
Vec getOrigin(const JOKRAV::JHead& header)
{
  if (!header.is_valid(&JOKRAV::JHead::coord_origin)) {
    return Vec();
  }
  return Vec(header.coord_origin.x, header.coord_origin.y, header.coord_origin.z);
}

/**
 * Energies from E^-alpha over [Emin, Emax] by inverse transform, and the integral of E^-alpha
 * over the range, which is 1 / g(E) x E^-alpha for the normalised density g.  The forms with
 * expm1 and log1p keep the precision for alpha near 1.
 */
class PowerLaw {
public:
  PowerLaw(const char* record, double Emin, double Emax, double alpha) :
      Emin(Emin), Emax(Emax), alpha(alpha), beta(1.0 - alpha), logRatio(std::log(Emax / Emin))
  {
    if (beta == 0.0) {
      integral = logRatio;
    } else {
      integral = std::pow(Emin, beta) * std::expm1(beta * logRatio) / beta;
      scale = std::expm1(beta * logRatio);
    }
    if (!(integral > 0.0) || !std::isfinite(integral) || !std::isfinite(scale)) {
      fail(record, ": the spectrum E^-", alpha, " over [", Emin, ", ", Emax, "] GeV exceeds the range of double precision");
    }
  }

  /// The energy of the cumulative fraction u in [0, 1).
  double getEnergy(double u) const
  {
    const double E = beta == 0.0 ? Emin * std::exp(u * logRatio) : Emin * std::exp(std::log1p(u * scale) / beta);
    return std::min(std::max(E, Emin), Emax);
  }

  /// 1 / g(E): the integral of E^-alpha over the range, times E^alpha.
  double getInverseDensity(double E) const { return integral * std::pow(E, alpha); }

  /// E^-alpha.
  double getReference(double E) const { return std::pow(E, -alpha); }

private:
  double Emin;
  double Emax;
  double alpha;
  double beta;
  double logRatio;
  double integral = 0.0;
  double scale = 0.0;
};

/** Uniform numbers in [0, 1) from the top 53 bits of each output of the engine. */
class Random {
public:
  explicit Random(std::uint64_t seed) : engine(seed) {}

  double uniform() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }

  double uniform(double a, double b) { return std::min(a + uniform() * (b - a), b); }

private:
  std::mt19937_64 engine;
};

/// Direction of travel of a particle that comes from the zenith angle of cosine cosT.
Vec getDirection(double cosT, double phi)
{
  const double sinT = std::sqrt(std::max(0.0, (1.0 - cosT) * (1.0 + cosT)));
  return Vec(sinT * std::cos(phi), sinT * std::sin(phi), -cosT);
}

/**
 * The generation of one file's events from the header that is written, for the weighter
 * that header selects; the settings are checked when it is made.
 */
class Generator {
public:
  /**
   * \param header     the header as written, genvol.numberOfEvents = N included
   * \param weighter   the weighter it selects, configured with it
   * \param N          number of events
   * \param lambda     interaction length of the weight V/lambda [m]
   * \throw JSettingsError when the header cannot give the events
   */
  Generator(const JOKRAV::JHead& header, const JOKRAV::JEvtWeight& weighter, long long N, double lambda) :
      kind(getKind(weighter.getName()))
  {
    // T x n x N = 1: the weight n x w2 x Phi is a rate, whatever the weighter's convention
    T = 1.0 / (weighter.getNormalisation() * static_cast<double>(N));
    switch (kind) {
      case Kind::NEUTRINO: {
        if (!header.is_valid(&JOKRAV::JHead::genvol)) {
          fail("no genvol record");
        }
        space = getPhaseSpace(header, &JOKRAV::JHead::cut_nu);
        spectrum = std::make_unique<PowerLaw>("cut_nu", space.Emin, space.Emax, getAlpha(header));
        code = getNeutrinoCode(header);
        const JOKRAV::genvol& genvol = header.genvol;
        if (!(genvol.volume > 0.0) || !std::isfinite(genvol.volume)) {
          fail("genvol: the volume ", genvol.volume, " m^3 is not above 0");
        }
        if (!(genvol.r > 0.0) || !std::isfinite(genvol.r)) {
          fail("genvol: the radius ", genvol.r, " m is not above 0");
        }
        if (!(genvol.zmax > genvol.zmin) || !std::isfinite(genvol.zmin) || !std::isfinite(genvol.zmax)) {
          fail("genvol: the height range [", genvol.zmin, ", ", genvol.zmax, "] m is empty");
        }
        zmin = genvol.zmin;
        zmax = genvol.zmax;
        radius = genvol.r;
        origin = getOrigin(header);
        w1 = genvol.volume;
        factor = T * (genvol.volume / lambda) * space.getSolidAngle();
        break;
      }
      case Kind::AIR_SHOWER: {
        space = getPhaseSpace(header, &JOKRAV::JHead::cut_primary);
        spectrum = std::make_unique<PowerLaw>("cut_primary", space.Emin, space.Emax, getAlpha(header));
        code = header.is_valid(&JOKRAV::JHead::primary) ? header.primary.type : 2212;
        const double r = header.genvol.r;
        w1 = r > 0.0 && std::isfinite(r) ? PI * r * r : 1.0;
        factor = T * w1 * space.getSolidAngle();
        break;
      }
      case Kind::MUON:
        space = getPhaseSpace(header, &JOKRAV::JHead::cut_seamuon);
        spectrum = std::make_unique<PowerLaw>("cut_seamuon", space.Emin, space.Emax, getAlpha(header));
        break;
      case Kind::NONE:
        break;
    }
    if (!std::isfinite(factor)) {
      fail("the generation weight is not finite (normalisation ", weighter.getNormalisation(), ")");
    }
  }

  /// The event of the given number, with the next numbers of the stream.
  Evt next(Random& random, int id) const
  {
    Evt event;
    event.id = id;
    if (kind == Kind::NONE) {
      event.w = {1.0};
      return event;
    }
    const double E = spectrum->getEnergy(random.uniform());
    const double cosT = random.uniform(space.cosTmin, space.cosTmax);
    const Vec dir = getDirection(cosT, random.uniform(0.0, 2.0 * PI));
    switch (kind) {
      case Kind::NEUTRINO: {
        const double rho = radius * std::sqrt(random.uniform());
        const double phi = random.uniform(0.0, 2.0 * PI);
        const Vec pos(origin.x + rho * std::cos(phi), origin.y + rho * std::sin(phi),
                      origin.z + random.uniform(zmin, zmax));
        const double y = random.uniform();
        const int lepton = (code > 0 ? 1 : -1) * (std::abs(code) - 1);
        event.particles.emplace_back(code, E, pos, dir, 0.0);
        event.particles.emplace_back(lepton, (1.0 - y) * E, pos, dir, 0.0);
        event.primary = 0;
        const double w2 = factor * spectrum->getInverseDensity(E);
        event.w = {w1, w2, w2 * spectrum->getReference(E)};
        break;
      }
      case Kind::AIR_SHOWER: {
        event.particles.emplace_back(code, E, Vec(), dir, 0.0);
        event.primary = 0;
        const double w2 = factor * spectrum->getInverseDensity(E);
        event.w = {w1, w2, w2 * spectrum->getReference(E)};
        event.w_info.assign(20, 0.0);
        break;
      }
      default:
        event.particles.emplace_back(random.uniform() < 0.5 ? 13 : -13, E, Vec(), dir, 0.0);
        event.w = {1.0};
        break;
    }
    if (!std::isfinite(event.w.back())) {
      fail("the weight of the energy ", E, " GeV is not finite in double precision");
    }
    return event;
  }

private:
  Kind kind;
  PhaseSpace space;
  std::unique_ptr<PowerLaw> spectrum;
  int code = 0;
  double T = 1.0;
  double w1 = 1.0;
  double factor = 1.0;  ///< w2 x g(E)
  double zmin = 0.0;
  double zmax = 0.0;
  double radius = 0.0;
  Vec origin;
};

/**
 * The fixed events with a primary for the files that have one: energies spread
 * logarithmically and cos(theta) linearly over the header's ranges.  Headers whose weighter
 * cannot be chosen, or whose ranges cannot give a primary, keep the events as they are.
 */
std::vector<Evt> addPrimaries(std::vector<Evt> events, const JOKRAV::JHead& header)
{
  try {
    const std::unique_ptr<JOKRAV::JEvtWeight> weighter = JOKRAV::getEventWeighter.select(header);
    const Kind kind = getKind(weighter->getName());
    PhaseSpace space;
    int code = 0;
    Vec pos;
    if (kind == Kind::NEUTRINO) {
      space = getPhaseSpace(header, &JOKRAV::JHead::cut_nu);
      code = getNeutrinoCode(header);
      pos = getOrigin(header);
    } else if (kind == Kind::AIR_SHOWER) {
      space = getPhaseSpace(header, &JOKRAV::JHead::cut_primary);
      code = header.is_valid(&JOKRAV::JHead::primary) ? header.primary.type : 2212;
    } else {
      return events;
    }
    const double n = static_cast<double>(events.size());
    for (std::size_t i = 0; i != events.size(); ++i) {
      const double x = (static_cast<double>(i) + 0.5) / n;
      const double E = space.Emin * std::pow(space.Emax / space.Emin, x);
      const double cosT = space.cosTmin + x * (space.cosTmax - space.cosTmin);
      events[i].particles = {Particle(code, E, pos, getDirection(cosT, 2.0 * PI * static_cast<double>(i) / n))};
      events[i].primary = 0;
    }
  } catch (const std::exception&) {
    // no primary: the events stay as they are
  }
  return events;
}

}  // namespace

int main(int argc, char** argv)
{
  bool force = false;
  bool plain = false;
  long long runs = 1;
  long long numberOfEvents = 0;  // 0: the fixed events
  std::uint64_t seed = 1;
  double lambda = 1.0e9;
  bool seeded = false;
  bool lengthGiven = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const std::string option = argv[i];
    const char* const value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--help" || option == "-h") {
      std::cout << USAGE << "\n\n" << HELP;
      return 0;
    } else if (option == "-f") {
      force = true;
    } else if (option == "--plain") {
      plain = true;
    } else if (option == "--runs" || option == "--events" || option == "--seed" || option == "--lambda") {
      if (value == nullptr) {
        return usage(option + " needs a value");
      }
      ++i;
      if (option == "--runs" && !parseInteger(value, 1, 1000000, runs)) {
        return usage("--runs needs a whole number from 1 to 1000000, not '" + std::string(value) + "'");
      }
      if (option == "--events" && !parseInteger(value, 1, 2147483647, numberOfEvents)) {
        return usage("--events needs a whole number from 1 to 2147483647, not '" + std::string(value) + "'");
      }
      if (option == "--seed" && !(seeded = parseSeed(value, seed))) {
        return usage("--seed needs a whole number from 0 to 18446744073709551615, not '" + std::string(value) + "'");
      }
      if (option == "--lambda" && !(lengthGiven = parsePositive(value, lambda))) {
        return usage("--lambda needs a positive length in m, not '" + std::string(value) + "'");
      }
    } else {
      return usage("unknown option '" + option + "'");
    }
  }
  if (numberOfEvents == 0 && (seeded || lengthGiven)) {
    return usage(std::string(seeded ? "--seed" : "--lambda") + " applies to generated events only (--events N)");
  }
  if (argc - i < 2) {
    return usage(argc - i == 0 ? "no output folder and no header" : "no header");
  }
  const std::string folder = argv[i++];
  const std::string failure = makeFolders(folder);
  if (!failure.empty()) {
    std::cerr << "make_example_events: " << failure << std::endl;
    return 2;
  }
  const std::vector<Evt> fixed = makeEvents(plain);

  int status = 0;
  for (; i < argc; ++i) {
    const std::string text = argv[i];
    try {
      const JOKRAV::JHeadFile file = JOKRAV::readHeaderFile(text);
      if (!file.report.problems.empty()) {
        for (const JOKRAV::JHeadProblem& problem : file.report.problems) {
          std::cerr << "make_example_events: " << text << ':' << problem.line << ": " << problem.reason << std::endl;
        }
        status = std::max(status, 1);
        continue;
      }
      const std::vector<Evt> events = numberOfEvents == 0 ? addPrimaries(fixed, file.header) : std::vector<Evt>();
      for (long long run = 1; run <= runs; ++run) {
        JOKRAV::JHead header = file.header;
        std::string path = folder + '/' + stem(text) + ".root";
        if (runs > 1) {
          header.UUID = JLANG::JUUID::rndm();
          header.start_run.run_id += static_cast<int>(run - 1);
          path = folder + '/' + stem(text) + '_' + std::to_string(run) + ".root";
        }
        std::unique_ptr<Generator> generator;
        if (numberOfEvents != 0) {
          if (!header.is_valid(&JOKRAV::JHead::genvol)) {
            if (isAccepted(header, Kind::NEUTRINO)) {
              fail("no genvol record");
            }
            if (isAccepted(header, Kind::AIR_SHOWER)) {
              header.push(&JOKRAV::JHead::genvol);  // the air-shower weighter counts the events of genvol
            }
          }
          if (header.is_valid(&JOKRAV::JHead::genvol)) {
            header.genvol.numberOfEvents = static_cast<double>(numberOfEvents);
          }
          std::unique_ptr<JOKRAV::JEvtWeight> weighter;
          try {
            weighter = JOKRAV::getEventWeighter.select(header);
          } catch (const std::exception& error) {
            fail("cannot choose the weighter: ", JOKRAV::getReason(error));
          }
          generator = std::make_unique<Generator>(header, *weighter, numberOfEvents, lambda);
        }
        JOKRAV::JEventFileWriter out(path, force);
        out.setHeader(header);
        long long count = 0;
        if (generator) {
          Random random(seed + static_cast<std::uint64_t>(run - 1));
          for (; count != numberOfEvents; ++count) {
            out.put(generator->next(random, static_cast<int>(count + 1)));
          }
        } else {
          for (const Evt& event : events) {
            out.put(event);
            ++count;
          }
        }
        out.close();
        std::cout << path << ": " << count << " events, header of " << text << std::endl;
      }
    } catch (const JOKRAV::JHeadFileException& error) {
      std::cerr << "make_example_events: " << error.getText() << std::endl;
      status = 2;
    } catch (const JSettingsError& error) {
      std::cerr << "make_example_events: " << text << ": " << error.what() << std::endl;
      status = 2;
    } catch (const std::exception& error) {
      std::cerr << "make_example_events: " << JOKRAV::getReason(error) << std::endl;
      status = 2;
    }
  }
  return status;
}
