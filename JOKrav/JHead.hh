#ifndef JOKRAV_JHEAD_HH
#define JOKRAV_JHEAD_HH

#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TObject.h"
#include "Rtypes.h"

#include "evt/Head.hh"
#include "evt/Vec.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JUUID.hh"
#include "JTools/JRange.hh"

/**
 * \file
 * Typed Monte Carlo run header: the header records and the container JHead.
 */

/** Separator between a tag and its counter in the generic header ('physics_1'). */
#define OKRAV_TAG_SEPARATOR '_'

namespace JOKRAV {

/** Tag without its counter extension: 'physics_12' gives 'physics'. */
inline std::string getTag(const std::string& tag)
{
  const std::string::size_type pos = tag.find(OKRAV_TAG_SEPARATOR);
  if (pos == std::string::npos) {
    return tag;
  }
  for (std::string::size_type i = pos + 1; i != tag.size(); ++i) {
    if (tag[i] < '0' || tag[i] > '9') {
      return tag;
    }
  }
  return tag.substr(0, pos);
}

/** Tag with a counter extension: ('flux', 3) gives 'flux_3'. */
inline std::string getTag(const std::string& tag, const int counter)
{
  return tag + OKRAV_TAG_SEPARATOR + std::to_string(counter);
}

/** Closed interval of two doubles. */
struct JRange_t : public JTOOLS::JRange<double> {
  JRange_t() = default;
  JRange_t(double x, double y) : JTOOLS::JRange<double>(x, y) {}
};

/** Monte Carlo run number. */
struct start_run {
  int run_id = 0;

  ClassDefNV(start_run, 1);
};

/** General-purpose one-line text. */
struct String {
  std::string buffer;

  /** White space between words: blank, tab, newline, vertical tab, form feed, carriage return. */
  static bool is_space(const char c)
  {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  /** The words of the text: the maximal runs of characters that are not white space. */
  std::vector<std::string> getWords() const
  {
    std::vector<std::string> words;
    for (std::string::size_type i = 0; i != buffer.size();) {
      if (is_space(buffer[i])) {
        ++i;
      } else {
        std::string::size_type j = i;
        while (j != buffer.size() && !is_space(buffer[j])) {
          ++j;
        }
        words.push_back(buffer.substr(i, j - i));
        i = j;
      }
    }
    return words;
  }

  /** Same words, whatever the white space between them. */
  bool match(const String& object) const { return compare(object) == 0; }

  /** Word list lexicographically less (words in byte-wise text order; a prefix is less). */
  bool less(const String& object) const { return compare(object) < 0; }

  /**
   * Lexicographic comparison of the word lists, without building them: negative, zero or
   * positive as this record's words are less than, equal to or greater than the other's.
   */
  int compare(const String& object) const
  {
    const char* a = buffer.data();
    const char* const aEnd = a + buffer.size();
    const char* b = object.buffer.data();
    const char* const bEnd = b + object.buffer.size();

    for (;;) {
      while (a != aEnd && is_space(*a)) {
        ++a;
      }
      while (b != bEnd && is_space(*b)) {
        ++b;
      }
      if (a == aEnd || b == bEnd) {
        return (a == aEnd ? 0 : 1) - (b == bEnd ? 0 : 1);
      }
      const char* wordA = a;
      const char* wordB = b;
      while (a != aEnd && !is_space(*a)) {
        ++a;
      }
      while (b != bEnd && !is_space(*b)) {
        ++b;
      }
      const int order = std::string_view(wordA, a - wordA).compare(std::string_view(wordB, b - wordB));
      if (order != 0) {
        return order;
      }
    }
  }

  /** Reads the rest of the line, inner blanks included. */
  friend std::istream& operator>>(std::istream& in, String& object) { return std::getline(in, object.buffer); }

  friend std::ostream& operator<<(std::ostream& out, const String& object) { return out << object.buffer; }

  ClassDefNV(String, 1);
};

/** Neutrino cross-section file. */
struct XSecFile : public String {
  ClassDefNV(XSecFile, 1);
};

/** Drawing. */
struct drawing : public String {
  ClassDefNV(drawing, 1);
};

/** Detector file. */
struct detector {
  std::string program;
  std::string filename;

  bool match(const detector& object) const { return program == object.program && filename == object.filename; }

  /**
   * Reads two words into program and filename.  With fewer than two words, or when the
   * second is made of decimal digits only, the legacy layout applies: the first word is
   * the file name and the program is "?".
   */
  friend std::istream& operator>>(std::istream& in, detector& object) { return read(in, object); }

  /** Reads as operator>> does, from a stream or from the text reader of the reflective reader. */
  template <class JStream_t>
  static JStream_t& read(JStream_t& in, detector& object)
  {
    in >> object.program >> object.filename;
    bool digits = !object.filename.empty();
    for (char c : object.filename) {
      digits = digits && c >= '0' && c <= '9';
    }
    if (in.fail() || digits) {
      object.filename = object.program;
      object.program = "?";
    }
    return in;
  }

  /**
   * Writes program, a blank and filename.  An unknown program ("?") is left out, as the
   * legacy layout writes it, when the file name alone reads back as itself: always when it
   * is made of digits only (after "? " it would be taken for the legacy number), never when
   * it holds a bracket (reading takes "(x)" for the bracketed text "x", and "()" for nothing).
   */
  friend std::ostream& operator<<(std::ostream& out, const detector& object)
  {
    if (!object.writesProgram()) {
      return out << object.filename;
    }
    return out << object.program << ' ' << object.filename;
  }

  /** Whether the program is written before the file name (see operator<<). */
  bool writesProgram() const
  {
    return program != "?" || filename.find('(') != std::string::npos || filename.find(')') != std::string::npos;
  }

  ClassDefNV(detector, 1);
};

/** Muon descriptor file. */
struct muon_desc_file : public String {
  ClassDefNV(muon_desc_file, 1);
};

/** Target. */
struct target : public String {
  ClassDefNV(target, 1);
};

/** Physics information. */
struct physics : public String {
  ClassDefNV(physics, 1);
};

/** Calibration. */
struct calibration : public String {
  static const std::string statical() { return "statical"; }
  static const std::string dynamical() { return "dynamical"; }

  ClassDefNV(calibration, 1);
};

/** Phase space: energy range [GeV] and range of the cosine of the zenith angle. */
struct cut {
  JRange_t E = JRange_t(0.0, 0.0);
  JRange_t cosT = JRange_t(0.0, 0.0);

  cut() = default;
  cut(const JRange_t& E_, const JRange_t& cosT_) : E(E_), cosT(cosT_) {}
  cut(double Emin, double Emax, double cosTmin, double cosTmax) : E(Emin, Emax), cosT(cosTmin, cosTmax) {}

  bool match(const cut& object) const { return E.equals(object.E) && cosT.equals(object.cosT); }

  /** Ordered by E lower, E upper, cosT lower, then cosT upper limit. */
  bool less(const cut& object) const
  {
    if (E.getLowerLimit() != object.E.getLowerLimit()) {
      return E.getLowerLimit() < object.E.getLowerLimit();
    }
    if (E.getUpperLimit() != object.E.getUpperLimit()) {
      return E.getUpperLimit() < object.E.getUpperLimit();
    }
    if (cosT.getLowerLimit() != object.cosT.getLowerLimit()) {
      return cosT.getLowerLimit() < object.cosT.getLowerLimit();
    }
    return cosT.getUpperLimit() < object.cosT.getUpperLimit();
  }

  ClassDefNV(cut, 1);
};

/** Phase space of the primary particle. */
struct cut_primary : public cut {
  using cut::cut;
  ClassDefNV(cut_primary, 1);
};

/** Phase space of atmospheric muon generation. */
struct cut_seamuon : public cut {
  using cut::cut;
  ClassDefNV(cut_seamuon, 1);
};

/** Phase space of the incoming particle. */
struct cut_in : public cut {
  using cut::cut;
  ClassDefNV(cut_in, 1);
};

/** Phase space of the incident neutrino. */
struct cut_nu : public cut {
  using cut::cut;
  ClassDefNV(cut_nu, 1);
};

/** A program with its version and processing date and time. */
struct generator {
  std::string program;
  std::string version;
  std::string date;
  std::string time;

  bool match(const generator& object) const { return program == object.program; }
  bool less(const generator& object) const { return program < object.program; }

  ClassDefNV(generator, 1);
};

/** A program used for the simulation. */
struct simul : public generator {
  ClassDefNV(simul, 1);
};

/** Neutrino energy spectrum: flux proportional to E to the power -alpha. */
struct spectrum {
  double alpha = 0.0;

  bool match(const spectrum& object) const { return alpha == object.alpha; }
  bool less(const spectrum& object) const { return alpha < object.alpha; }

  ClassDefNV(spectrum, 1);
};

/** Cylinder used for photon tracking [m]. */
struct can {
  double zmin = 0.0;
  double zmax = 0.0;
  double r = 0.0;

  bool match(const can& object) const { return zmin == object.zmin && zmax == object.zmax && r == object.r; }

  ClassDefNV(can, 1);
};

/** Fixed cylinder used for photon tracking [m]. */
struct fixedcan {
  double xcenter = 0.0;
  double ycenter = 0.0;
  double zmin = 0.0;
  double zmax = 0.0;
  double radius = 0.0;

  bool match(const fixedcan& object) const
  {
    return xcenter == object.xcenter && ycenter == object.ycenter && zmin == object.zmin && zmax == object.zmax &&
           radius == object.radius;
  }

  ClassDefNV(fixedcan, 1);
};

/** Neutrino vertex (generation) volume [m, m^3] and number of generated events. */
struct genvol {
  double zmin = 0.0;
  double zmax = 0.0;
  double r = 0.0;
  double volume = 0.0;
  double numberOfEvents = 0.0;

  /** The number of events is ignored. */
  bool match(const genvol& object) const
  {
    return zmin == object.zmin && zmax == object.zmax && r == object.r && volume == object.volume;
  }

  bool less(const genvol& object) const { return volume < object.volume; }

  genvol& add(const genvol& object)
  {
    numberOfEvents += object.numberOfEvents;
    return *this;
  }

  /** Scales the cylinder about the height z; the number of events is unchanged. */
  genvol& mul(const double factor, const double z = 0.0)
  {
    zmin = (zmin - z) * factor + z;
    zmax = (zmax - z) * factor + z;
    r *= factor;
    volume *= factor * factor * factor;
    return *this;
  }

  ClassDefNV(genvol, 1);
};

/** Coordinate origin. */
struct coord_origin : public Vec {
  coord_origin() : Vec(0.0, 0.0, 0.0) {}
  coord_origin(double x, double y, double z) : Vec(x, y, z) {}

  bool match(const coord_origin& object) const { return x == object.x && y == object.y && z == object.z; }

  ClassDefNV(coord_origin, 1);
};

/** Phase space of the incident neutrino of the TOLVAN generator. */
struct tolvancut {
  double gDir = 0.0;
  double Emin = 0.0;

  ClassDefNV(tolvancut, 1);
};

/** Normalisation of PELVARO events. */
struct norma {
  double primaryFlux = 0.0;
  double numberOfPrimaries = 0.0;

  bool match(const norma& object) const { return primaryFlux == object.primaryFlux; }

  norma& add(const norma& object)
  {
    numberOfPrimaries += object.numberOfPrimaries;
    return *this;
  }

  ClassDefNV(norma, 1);
};

/** Live time [s] with its uncertainty [s]; normalisation of DRUMOS events. */
struct livetime {
  double numberOfSeconds = 0.0;
  double errorOfSeconds = 0.0;

  /** Both zero, or both positive. */
  bool match(const livetime& object) const
  {
    return (numberOfSeconds == 0.0 && object.numberOfSeconds == 0.0) ||
           (numberOfSeconds > 0.0 && object.numberOfSeconds > 0.0);
  }

  bool less(const livetime& object) const { return numberOfSeconds < object.numberOfSeconds; }

  /** Live times add, errors add in quadrature. */
  livetime& add(const livetime& object)
  {
    numberOfSeconds += object.numberOfSeconds;
    errorOfSeconds = std::sqrt(errorOfSeconds * errorOfSeconds + object.errorOfSeconds * object.errorOfSeconds);
    return *this;
  }

  /** Divides live time and error by the square of the factor. */
  livetime& mul(const double factor)
  {
    numberOfSeconds /= factor * factor;
    errorOfSeconds /= factor * factor;
    return *this;
  }

  ClassDefNV(livetime, 1);
};

/** Sea bottom [m]. */
struct seabottom {
  double z = 0.0;

  bool match(const seabottom& object) const { return z == object.z; }

  ClassDefNV(seabottom, 1);
};

/** Depth [m]. */
struct depth {
  double z = 0.0;

  bool match(const depth& object) const { return z == object.z; }

  ClassDefNV(depth, 1);
};

/** Live time of data taking [s]. */
struct DAQ {
  double livetime_s = 0.0;

  bool match(const DAQ& object) const
  {
    return (livetime_s == 0.0 && object.livetime_s == 0.0) || (livetime_s > 0.0 && object.livetime_s > 0.0);
  }

  bool less(const DAQ& object) const { return livetime_s < object.livetime_s; }

  DAQ& add(const DAQ& object)
  {
    livetime_s += object.livetime_s;
    return *this;
  }

  ClassDefNV(DAQ, 1);
};

/** Live time of noise data [s]. */
struct K40 {
  double livetime_s = 0.0;

  bool match(const K40& object) const
  {
    return (livetime_s == 0.0 && object.livetime_s == 0.0) || (livetime_s > 0.0 && object.livetime_s > 0.0);
  }

  bool less(const K40& object) const { return livetime_s < object.livetime_s; }

  K40& add(const K40& object)
  {
    livetime_s += object.livetime_s;
    return *this;
  }

  ClassDefNV(K40, 1);
};

/** Duration of event generation [s]. */
struct tgen {
  double numberOfSeconds = 0.0;

  bool match(const tgen& object) const { return numberOfSeconds == object.numberOfSeconds; }

  ClassDefNV(tgen, 1);
};

/** UTC time interval of event generation [s]. */
struct time_interval {
  double t1 = 0.0;
  double t2 = 0.0;

  bool match(const time_interval& object) const { return t1 == object.t1 && t2 == object.t2; }

  /** Whether the interval has a positive duration: t2 > t1 (false when either is not a number). */
  bool has_duration() const { return t2 > t1; }

  /**
   * Adds the duration of the other interval when both have a positive duration: t1 stays and
   * t2 = t1 + ((t2 - t1) + (other t2 - other t1)), so that the interval carries the total time
   * of generation; otherwise nothing changes.  (JHead::add refuses intervals of which only
   * one has a positive duration.)
   */
  time_interval& add(const time_interval& object)
  {
    if (has_duration() && object.has_duration()) {
      t2 = t1 + ((t2 - t1) + (object.t2 - object.t1));
    }
    return *this;
  }

  ClassDefNV(time_interval, 1);
};

/** Primary particle. */
struct primary {
  int type = 0;

  bool match(const primary& object) const { return type == object.type; }
  bool less(const primary& object) const { return type < object.type; }

  ClassDefNV(primary, 1);
};

/** Neutrino flux. */
struct flux {
  int type = 0;
  std::string key;
  std::string file_1;
  std::string file_2;

  bool match(const flux& object) const { return type == object.type; }
  bool less(const flux& object) const { return type < object.type; }

  ClassDefNV(flux, 1);
};

/** Marks the end of the header text. */
struct end_event {
  ClassDefNV(end_event, 1);
};

/**
 * The members of JHead in declaration order.  Each member's name is its tag.
 * X(member) is applied to each in turn.
 */
#define JOKRAV_JHEAD_MEMBERS(X)                                                                          \
  X(start_run) X(UUID) X(XSecFile) X(drawing) X(detector) X(muon_desc_file) X(target) X(physics)       \
  X(simul) X(calibration) X(cut_primary) X(cut_seamuon) X(cut_in) X(cut_nu) X(spectrum) X(can)         \
  X(fixedcan) X(genvol) X(coord_origin) X(tolvancut) X(norma) X(livetime) X(seabottom) X(depth) X(DAQ) \
  X(K40) X(tgen) X(time_interval) X(primary) X(flux) X(end_event)

class JHead;

/** Tag of the member of JHead of type T (each member has a type of its own). */
template <class T>
struct JHeadTag;

/**
 * Typed Monte Carlo run header.
 *
 * The generic map of the base class carries the text of every tag; a member is valid
 * exactly when its name is a key of the map.
 */
class JHead : public Head {
public:
  /** Every member at its default, then a fresh identifier: the map holds the key "UUID" only. */
  JHead() { createUUID(); }

  /**
   * The typed form of a generic header: every member at its default (the identifier nil),
   * the map empty, then the generic header's content added (see copy).  UUID is valid
   * only when the generic header has a "UUID" entry.
   */
  explicit JHead(const Head& header);

  JHead(const JHead&) = default;
  JHead& operator=(const JHead&) = default;
  ~JHead() override = default;

  /**
   * The equation syntax of the run-header text: separator ':', end of line '\n', no division
   * and no skip characters, brackets '(' ')', the standard white space and no comments.
   * One shared object, used by every read, write, print and conversion.
   */
  static const JLANG::JEquationParameters& getEquationParameters();

  /**
   * Replaces the shared equation syntax; readers and writers built before keep theirs.
   * Not to be called while another thread reads or writes a header.
   */
  static void setEquationParameters(const JLANG::JEquationParameters& parameters);

  /**
   * Reads a header text into this header, up to the line of end_event.
   *
   * Every line is recorded in the map under its tag; a tag that names a data member also
   * reads the member from the line's value (a list member gets one element per line).
   * When the whole remaining text of the stream is the path of a regular file, the file's
   * content is read instead; a file on one of the kernel's virtual file systems or larger than
   * 16 MiB is not read, and fails the stream with nothing read.  Malformed text ends the
   * reading and fails the stream; a text that ends with the line of end_event leaves it good
   * (at most at its end).  readHeader (JOKrav/JHeadReport.hh) reads the same and also tells
   * where the reading stopped and why.
   */
  std::istream& read(std::istream& in);

  /**
   * Writes the valid records as header text, one line per record or list element.
   *
   * A record whose text would not read back as written is left out (getUnwritable in
   * JOKrav/JHeadReport.hh names it); everything else and end_event are written, and then the
   * stream's fail bit is set.
   */
  std::ostream& write(std::ostream& out) const;

  /** Writes every record and the other map entries, end_event last. */
  std::ostream& print(std::ostream& out) const;

  friend std::istream& operator>>(std::istream& in, JHead& header) { return header.read(in); }
  friend std::ostream& operator<<(std::ostream& out, const JHead& header) { return header.write(out); }

  const JHead& getHeader() const { return *this; }
  JHead& getHeader() { return *this; }

  void setHeader(const JHead& header) { *this = header; }

  /** Tag of a member. */
  template <class T>
  static const char* getName(T JHead::*) { return JHeadTag<T>::value; }

  /** Map position of the member's tag; end() when the member is not valid. */
  template <class T>
  const_iterator pull(T JHead::*pd) const { return this->find(getName(pd)); }

  template <class T>
  iterator pull(T JHead::*pd) { return this->find(getName(pd)); }

  /** A member is valid when its tag is a key of the map. */
  template <class T>
  bool is_valid(T JHead::*pd) const { return pull(pd) != this->end(); }

  /** Makes the member valid, with an empty value text. */
  template <class T>
  void push(T JHead::*pd) { (*this)[getName(pd)] = ""; }

  /** Resets the member to its default and removes its tag. */
  template <class T>
  void erase(T JHead::*pd)
  {
    this->*pd = T();
    const iterator i = pull(pd);
    if (i != this->end()) {
      Head::erase(i);
    }
  }

  using Head::erase;

  /** Gives the header a fresh random identifier, unless UUID is valid already. */
  void createUUID();

  /** Makes every member valid; texts already in the map stay. */
  void push();

  /** Tags of all members in declaration order. */
  static const std::vector<std::string>& getTags();

  /**
   * A header that holds the records of this header that match the given header:
   * the compared members that match are valid, the others are reset and not valid.
   * The result has a fresh identifier.
   */
  JHead getMatch(const JHead& header) const;

  /**
   * Number of keys of getMatch(header): "UUID" and the matching compared members (counted
   * without building that header).
   */
  size_t getNumberOfMatches(const JHead& header) const;

  /**
   * Whether every compared member that matches within this header also matches the
   * given header.  Not symmetric: a header with a subset of the records of another
   * matches the other, not the reverse.
   */
  bool match(const JHead& header) const { return getNumberOfMatches(header) == getNumberOfMatches(*this); }

  /**
   * Ordering of headers by physics, simul, primary, flux, spectrum, the four cuts, genvol and target.
   * \throw JLANG::JException when the headers are equal in those but differ in which of
   *        livetime, DAQ and K40 are set
   */
  bool less(const JHead& header) const;

  /**
   * Adds a matching header: sums the generated events, primaries and live times, adds the
   * duration of the time interval, and gives the sum a fresh identifier.  The sum keeps the
   * rate of the weights that use the header's normalisation: merging k copies of a file
   * weighs each event 1/k of what it weighed.
   *
   * \throw JLANG::JException when the headers do not match, or when they would not keep the
   *        rate: a time interval with a positive duration in one header only, a live time
   *        (livetime, DAQ, K40) positive in one header only, or different generation times
   *        (tgen) of which one is positive, whether or not these records are valid; this
   *        header is then unchanged
   *
   * Program versions: simul records match by program alone (version, date and time are not
   * compared), so files of two versions of one program match and add.  The sum keeps every
   * version: a simul record's version becomes the list of the versions added, in the order
   * met, joined by ',' ("2.3,2.4"); its date and time stay those of this header.  physics
   * records match by their whole text, so versions there that differ do not match.
   * getVersionDifferences names what differs.
   */
  JHead& add(const JHead& header);

  /**
   * The program versions in which a header that matches this one differs: per simul record
   * of the same program whose version is not among this one's, "simul PROGRAM: versions A
   * and B" (A: this header's, B: the other's).
   */
  std::vector<std::string> getVersionDifferences(const JHead& header) const;

  /** Number of matches of a header with every member valid, with itself. */
  static size_t getMaximumNumberOfMatches();

  /** Whether a record differs from the default record of its type. */
  template <class T>
  static auto is_valid(const T& object) -> decltype(object.less(object))
  {
    static const T defaultValue{};
    return object.less(defaultValue) || defaultValue.less(object);
  }

private:
  static JLANG::JEquationParameters& getSharedEquationParameters();

public:
  JOKRAV::start_run start_run;
  JLANG::JUUID UUID;
  JOKRAV::XSecFile XSecFile;
  JOKRAV::drawing drawing;
  std::vector<JOKRAV::detector> detector;
  JOKRAV::muon_desc_file muon_desc_file;
  JOKRAV::target target;
  std::vector<JOKRAV::physics> physics;
  std::vector<JOKRAV::simul> simul;
  JOKRAV::calibration calibration;
  JOKRAV::cut_primary cut_primary;
  JOKRAV::cut_seamuon cut_seamuon;
  JOKRAV::cut_in cut_in;
  JOKRAV::cut_nu cut_nu;
  JOKRAV::spectrum spectrum;
  JOKRAV::can can;
  JOKRAV::fixedcan fixedcan;
  JOKRAV::genvol genvol;
  JOKRAV::coord_origin coord_origin;
  JOKRAV::tolvancut tolvancut;
  JOKRAV::norma norma;
  JOKRAV::livetime livetime;
  JOKRAV::seabottom seabottom;
  JOKRAV::depth depth;
  JOKRAV::DAQ DAQ;
  JOKRAV::K40 K40;
  JOKRAV::tgen tgen;
  JOKRAV::time_interval time_interval;
  JOKRAV::primary primary;
  std::vector<JOKRAV::flux> flux;
  JOKRAV::end_event end_event;

  ClassDefOverride(JHead, 5);
};

#define JOKRAV_JHEAD_TAG(member)                      \
  template <>                                         \
  struct JHeadTag<decltype(JHead::member)> {          \
    static constexpr const char* value = #member;     \
  };
JOKRAV_JHEAD_MEMBERS(JOKRAV_JHEAD_TAG)
#undef JOKRAV_JHEAD_TAG

/**
 * Replaces the content of a generic header by the generic form of a typed header: one
 * entry per valid record (start_run and end_event always), list elements under numbered
 * tags, then the other entries of the typed header's map.  Reals keep every digit.  A record
 * whose text would not read back from the generic header is left out (getUnwritable(from,
 * true) in JOKrav/JHeadReport.hh names it).
 */
void copy(const JHead& from, Head& to);

/**
 * Adds the content of a generic header to a typed header: each entry's value is read into
 * the member named by its tag (counters stripped, list elements appended in the order of
 * their counters) and the entry is recorded in the map under its base tag.
 */
void copy(const Head& from, JHead& to);

/** Headers match. */
inline bool operator==(const JHead& first, const JHead& second) { return first.match(second); }

/** Headers in order. */
inline bool operator<(const JHead& first, const JHead& second) { return first.less(second); }

/** A typed and a generic header match; only the generic one is converted. */
inline bool operator==(const JHead& first, const Head& second) { return first.match(JHead(second)); }
inline bool operator==(const Head& first, const JHead& second) { return JHead(first).match(second); }

/** A typed and a generic header in order; only the generic one is converted. */
inline bool operator<(const JHead& first, const Head& second) { return first.less(JHead(second)); }
inline bool operator<(const Head& first, const JHead& second) { return JHead(first).less(second); }

/** Generic headers match, in their typed forms. */
inline bool operator==(const Head& first, const Head& second) { return JHead(first).match(JHead(second)); }

/** Generic headers in order, in their typed forms. */
inline bool operator<(const Head& first, const Head& second) { return JHead(first).less(JHead(second)); }

}  // namespace JOKRAV

#endif
