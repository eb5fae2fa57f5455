#ifndef BENCH_JHEADBASELINE_HH
#define BENCH_JHEADBASELINE_HH

// Hand-written readers and writers of the run-header text that fill and show the same records
// as the library, without reflection and without any of the library's reading or writing code:
// one pass over the text in memory, a switch on the tag, no allocation per line beyond the
// texts that the header itself stores.  The records are used as plain data.  They know only
// what the benchmark texts need (no enclosing brackets, no groups over several lines); the
// benchmarks check first that they give exactly what the library gives.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "JOKrav/JHead.hh"

namespace JBENCH {

using JOKRAV::JHead;

inline bool isSpace(const char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trim(std::string_view text)
{
  while (!text.empty() && isSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

/** Hash of a tag, for the switch on the tag. */
constexpr std::uint32_t hashOf(const std::string_view tag)
{
  std::uint32_t h = 2166136261u;
  for (const char c : tag) {
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return h;
}

/** Values taken one by one from a value text with std::from_chars. */
class JCharsScanner {
public:
  explicit JCharsScanner(const std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

  template <class T>
  bool number(T& value)
  {
    skip();
    const char* first = (p != end && *p == '+') ? p + 1 : p;
    T x;
    const std::from_chars_result result = std::from_chars(first, end, x);
    if (result.ec != std::errc() || (result.ptr != end && !isSpace(*result.ptr))) {
      return false;
    }
    value = x;
    p = result.ptr;
    return true;
  }

  bool word(std::string& value)
  {
    skip();
    const char* first = p;
    while (p != end && !isSpace(*p)) {
      ++p;
    }
    if (first == p) {
      return false;
    }
    value.assign(first, p);
    return true;
  }

  void rest(std::string& value) { value.assign(p, end); }

private:
  void skip()
  {
    while (p != end && isSpace(*p)) {
      ++p;
    }
  }

  const char* p;
  const char* end;
};

/** Read-only stream buffer over text in memory. */
class JMemoryBuffer : public std::streambuf {
public:
  void set(const std::string_view text)
  {
    char* const begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

/** Values taken one by one from a value text with std::istream extraction (classic locale). */
class JStreamScanner {
public:
  JStreamScanner() : in(&buffer) { in.imbue(std::locale::classic()); }

  void reset(const std::string_view text)
  {
    buffer.set(text);
    in.clear();
  }

  template <class T>
  bool number(T& value)
  {
    T x;
    if (!(in >> x)) {
      return false;
    }
    value = x;
    return true;
  }

  bool word(std::string& value) { return static_cast<bool>(in >> value); }

  void rest(std::string& value) { std::getline(in, value); }

private:
  JMemoryBuffer buffer;
  std::istream in;
};

template <class JScanner_t>
inline void readRange(JScanner_t& in, JOKRAV::JRange_t& range)
{
  double lower = range.getLowerLimit();
  double upper = range.getUpperLimit();
  in.number(lower) && in.number(upper);
  range.setRange(lower, upper);
}

template <class JScanner_t>
inline void readCut(JScanner_t& in, JOKRAV::cut& cut)
{
  readRange(in, cut.E);
  readRange(in, cut.cosT);
}

template <class JScanner_t>
inline void readDetector(JScanner_t& in, std::vector<JOKRAV::detector>& list)
{
  JOKRAV::detector element;
  const bool two = in.word(element.program) && in.word(element.filename);
  bool digits = !element.filename.empty();
  for (const char c : element.filename) {
    digits = digits && c >= '0' && c <= '9';
  }
  if (!two || digits) {
    element.filename = element.program;
    element.program = "?";
  }
  list.push_back(std::move(element));
}

/** The base tag of a generic tag: the part before the first '_' when only digits follow it. */
inline std::string_view baseTag(const std::string_view tag)
{
  const std::string_view::size_type pos = tag.find('_');
  if (pos == std::string_view::npos) {
    return tag;
  }
  for (std::string_view::size_type i = pos + 1; i != tag.size(); ++i) {
    if (tag[i] < '0' || tag[i] > '9') {
      return tag;
    }
  }
  return tag.substr(0, pos);
}

/**
 * Reads one value text into the member named by a tag.
 * \return false when the tag names no member
 */
template <class JScanner_t>
inline bool readValue(JScanner_t& in, JHead& h, const std::string_view tag)
{
  switch (hashOf(tag)) {
#define JBENCH_CASE(name) \
  case hashOf(#name):     \
    if (tag != #name) {   \
      return false;       \
    }
    JBENCH_CASE(start_run) in.number(h.start_run.run_id);
    return true;
    JBENCH_CASE(UUID)
    {
      std::string text;
      if (in.word(text) && text.size() == 36) {
        h.UUID.setValue(text);
      }
    }
    return true;
    JBENCH_CASE(XSecFile) in.rest(h.XSecFile.buffer);
    return true;
    JBENCH_CASE(drawing) in.rest(h.drawing.buffer);
    return true;
    JBENCH_CASE(detector) readDetector(in, h.detector);
    return true;
    JBENCH_CASE(muon_desc_file) in.rest(h.muon_desc_file.buffer);
    return true;
    JBENCH_CASE(target) in.rest(h.target.buffer);
    return true;
    JBENCH_CASE(physics) h.physics.emplace_back();
    in.rest(h.physics.back().buffer);
    return true;
    JBENCH_CASE(simul)
    {
      JOKRAV::simul& s = h.simul.emplace_back();
      in.word(s.program) && in.word(s.version) && in.word(s.date) && in.word(s.time);
    }
    return true;
    JBENCH_CASE(calibration) in.rest(h.calibration.buffer);
    return true;
    JBENCH_CASE(cut_primary) readCut(in, h.cut_primary);
    return true;
    JBENCH_CASE(cut_seamuon) readCut(in, h.cut_seamuon);
    return true;
    JBENCH_CASE(cut_in) readCut(in, h.cut_in);
    return true;
    JBENCH_CASE(cut_nu) readCut(in, h.cut_nu);
    return true;
    JBENCH_CASE(spectrum) in.number(h.spectrum.alpha);
    return true;
    JBENCH_CASE(can) in.number(h.can.zmin) && in.number(h.can.zmax) && in.number(h.can.r);
    return true;
    JBENCH_CASE(fixedcan)
    in.number(h.fixedcan.xcenter) && in.number(h.fixedcan.ycenter) && in.number(h.fixedcan.zmin) &&
        in.number(h.fixedcan.zmax) && in.number(h.fixedcan.radius);
    return true;
    JBENCH_CASE(genvol)
    in.number(h.genvol.zmin) && in.number(h.genvol.zmax) && in.number(h.genvol.r) && in.number(h.genvol.volume) &&
        in.number(h.genvol.numberOfEvents);
    return true;
    JBENCH_CASE(coord_origin)
    in.number(h.coord_origin.x) && in.number(h.coord_origin.y) && in.number(h.coord_origin.z);
    return true;
    JBENCH_CASE(tolvancut) in.number(h.tolvancut.gDir) && in.number(h.tolvancut.Emin);
    return true;
    JBENCH_CASE(norma) in.number(h.norma.primaryFlux) && in.number(h.norma.numberOfPrimaries);
    return true;
    JBENCH_CASE(livetime) in.number(h.livetime.numberOfSeconds) && in.number(h.livetime.errorOfSeconds);
    return true;
    JBENCH_CASE(seabottom) in.number(h.seabottom.z);
    return true;
    JBENCH_CASE(depth) in.number(h.depth.z);
    return true;
    JBENCH_CASE(DAQ) in.number(h.DAQ.livetime_s);
    return true;
    JBENCH_CASE(K40) in.number(h.K40.livetime_s);
    return true;
    JBENCH_CASE(tgen) in.number(h.tgen.numberOfSeconds);
    return true;
    JBENCH_CASE(time_interval) in.number(h.time_interval.t1) && in.number(h.time_interval.t2);
    return true;
    JBENCH_CASE(primary) in.number(h.primary.type);
    return true;
    JBENCH_CASE(flux)
    {
      JOKRAV::flux& f = h.flux.emplace_back();
      in.number(f.type) && in.word(f.key) && in.word(f.file_1) && in.word(f.file_2);
    }
    return true;
    JBENCH_CASE(end_event) return true;
#undef JBENCH_CASE
    default:
      return false;
  }
}

/** Reads a header text: one line per record, up to end_event. */
template <class JScanner_t>
inline void readText(const std::string_view text, JHead& h, JScanner_t& scanner)
{
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::string_view::size_type eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    const std::string_view::size_type colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view tag = trim(line.substr(0, colon));
    if (tag == "end_event") {
      return;
    }
    const std::string_view value = trim(line.substr(colon + 1));
    if constexpr (std::is_same<JScanner_t, JStreamScanner>::value) {
      scanner.reset(value);
      readValue(scanner, h, tag);
    } else {
      JCharsScanner in(value);
      readValue(in, h, tag);
    }
    h[std::string(tag)].assign(value.data(), value.size());
  }
}

/** Reads a generic header into a typed one: entries in key order, lists appended, base tags kept. */
template <class JScanner_t>
inline void readGeneric(const Head& from, JHead& to, JScanner_t& scanner)
{
  for (const Head::value_type& entry : from) {
    const std::string_view name = baseTag(entry.first);
    const std::string_view value = trim(entry.second);
    bool read = false;
    if (!value.empty()) {
      if constexpr (std::is_same<JScanner_t, JStreamScanner>::value) {
        scanner.reset(value);
        read = readValue(scanner, to, name);
      } else {
        JCharsScanner in(value);
        read = readValue(in, to, name);
      }
    }
    if (read) {
      to.insert(Head::value_type(std::string(name), entry.second));
    } else {
      to.insert(entry);
    }
  }
}

// --- Writing ---------------------------------------------------------------------------

/** Writes values with std::ostream insertion (the stream's own precision and flags). */
class JStreamPrinter {
public:
  explicit JStreamPrinter(std::ostream& out) : out(out) {}
  void text(const std::string_view s) { out.write(s.data(), static_cast<std::streamsize>(s.size())); }
  void put(const char c) { out.put(c); }
  void number(const double x) { out << x; }
  void number(const int x) { out << x; }
  void endLine() { out.put('\n'); }

private:
  std::ostream& out;
};

/**
 * Writes values with std::to_chars into a string: reals with a fixed number of significant
 * digits in general notation (a stream's default form), or, with precision 0, in their
 * shortest form.
 */
class JCharsPrinter {
public:
  JCharsPrinter(std::string& out, const int precision) : out(out), precision(precision) {}
  void text(const std::string_view s) { out.append(s.data(), s.size()); }
  void put(const char c) { out.push_back(c); }
  void number(const double x)
  {
    char buffer[64];
    const std::to_chars_result r = precision > 0
                                       ? std::to_chars(buffer, buffer + sizeof(buffer), x,
                                                       std::chars_format::general, precision)
                                       : std::to_chars(buffer, buffer + sizeof(buffer), x);
    out.append(buffer, r.ptr);
  }
  void number(const int x)
  {
    char buffer[16];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), x);
    out.append(buffer, r.ptr);
  }
  void endLine() { out.push_back('\n'); }

private:
  std::string& out;
  int precision;
};

/** Value texts of the records, each field preceded by a blank (the library's line layout). */
template <class JPrinter_t>
struct JValues {
  JPrinter_t& out;

  void n(const double x)
  {
    out.put(' ');
    out.number(x);
  }
  void n(const int x)
  {
    out.put(' ');
    out.number(x);
  }
  void w(const std::string& s)
  {
    out.put(' ');
    out.text(s);
  }
  void range(const JOKRAV::JRange_t& r)
  {
    out.put(' ');
    out.number(r.getLowerLimit());
    out.put(' ');
    out.number(r.getUpperLimit());
  }
  void cut(const JOKRAV::cut& c)
  {
    range(c.E);
    range(c.cosT);
  }
  void detector(const JOKRAV::detector& d)
  {
    out.put(' ');
    if (d.program != "?") {
      out.text(d.program);
      out.put(' ');
    }
    out.text(d.filename);
  }
  void vec(const Vec& v)
  {
    out.put(' ');
    out.number(v.x);
    out.put(' ');
    out.number(v.y);
    out.put(' ');
    out.number(v.z);
    out.put(' ');
  }
};

/**
 * Calls line(tag, values) for every record of a header in member order, where values(v)
 * writes the value text through a JValues v; lists give one call per element.  With all
 * false, only the valid records and start_run and end_event are visited; end_event is
 * visited only when withEnd is true.
 */
template <class JLine_t>
inline void forEachRecord(const JHead& h, const bool all, const bool withEnd, JLine_t line)
{
  const auto valid = [&](const char* tag) { return all || h.count(tag) != 0; };
  line("start_run", [&](auto& v) { v.n(h.start_run.run_id); });
  if (valid("UUID")) line("UUID", [&](auto& v) { v.w(h.UUID.toString()); });
  if (valid("XSecFile")) line("XSecFile", [&](auto& v) { v.w(h.XSecFile.buffer); });
  if (valid("drawing")) line("drawing", [&](auto& v) { v.w(h.drawing.buffer); });
  if (valid("detector")) {
    for (const JOKRAV::detector& d : h.detector) line("detector", [&](auto& v) { v.detector(d); });
  }
  if (valid("muon_desc_file")) line("muon_desc_file", [&](auto& v) { v.w(h.muon_desc_file.buffer); });
  if (valid("target")) line("target", [&](auto& v) { v.w(h.target.buffer); });
  if (valid("physics")) {
    for (const JOKRAV::physics& p : h.physics) line("physics", [&](auto& v) { v.w(p.buffer); });
  }
  if (valid("simul")) {
    for (const JOKRAV::simul& s : h.simul) {
      line("simul", [&](auto& v) {
        v.w(s.program);
        v.w(s.version);
        v.w(s.date);
        v.w(s.time);
      });
    }
  }
  if (valid("calibration")) line("calibration", [&](auto& v) { v.w(h.calibration.buffer); });
  if (valid("cut_primary")) line("cut_primary", [&](auto& v) { v.cut(h.cut_primary); });
  if (valid("cut_seamuon")) line("cut_seamuon", [&](auto& v) { v.cut(h.cut_seamuon); });
  if (valid("cut_in")) line("cut_in", [&](auto& v) { v.cut(h.cut_in); });
  if (valid("cut_nu")) line("cut_nu", [&](auto& v) { v.cut(h.cut_nu); });
  if (valid("spectrum")) line("spectrum", [&](auto& v) { v.n(h.spectrum.alpha); });
  if (valid("can")) {
    line("can", [&](auto& v) {
      v.n(h.can.zmin);
      v.n(h.can.zmax);
      v.n(h.can.r);
    });
  }
  if (valid("fixedcan")) {
    line("fixedcan", [&](auto& v) {
      v.n(h.fixedcan.xcenter);
      v.n(h.fixedcan.ycenter);
      v.n(h.fixedcan.zmin);
      v.n(h.fixedcan.zmax);
      v.n(h.fixedcan.radius);
    });
  }
  if (valid("genvol")) {
    line("genvol", [&](auto& v) {
      v.n(h.genvol.zmin);
      v.n(h.genvol.zmax);
      v.n(h.genvol.r);
      v.n(h.genvol.volume);
      v.n(h.genvol.numberOfEvents);
    });
  }
  if (valid("coord_origin")) line("coord_origin", [&](auto& v) { v.vec(h.coord_origin); });
  if (valid("tolvancut")) {
    line("tolvancut", [&](auto& v) {
      v.n(h.tolvancut.gDir);
      v.n(h.tolvancut.Emin);
    });
  }
  if (valid("norma")) {
    line("norma", [&](auto& v) {
      v.n(h.norma.primaryFlux);
      v.n(h.norma.numberOfPrimaries);
    });
  }
  if (valid("livetime")) {
    line("livetime", [&](auto& v) {
      v.n(h.livetime.numberOfSeconds);
      v.n(h.livetime.errorOfSeconds);
    });
  }
  if (valid("seabottom")) line("seabottom", [&](auto& v) { v.n(h.seabottom.z); });
  if (valid("depth")) line("depth", [&](auto& v) { v.n(h.depth.z); });
  if (valid("DAQ")) line("DAQ", [&](auto& v) { v.n(h.DAQ.livetime_s); });
  if (valid("K40")) line("K40", [&](auto& v) { v.n(h.K40.livetime_s); });
  if (valid("tgen")) line("tgen", [&](auto& v) { v.n(h.tgen.numberOfSeconds); });
  if (valid("time_interval")) {
    line("time_interval", [&](auto& v) {
      v.n(h.time_interval.t1);
      v.n(h.time_interval.t2);
    });
  }
  if (valid("primary")) line("primary", [&](auto& v) { v.n(h.primary.type); });
  if (valid("flux")) {
    for (const JOKRAV::flux& f : h.flux) {
      line("flux", [&](auto& v) {
        v.n(f.type);
        v.w(f.key);
        v.w(f.file_1);
        v.w(f.file_2);
      });
    }
  }
  if (withEnd) line("end_event", [&](auto&) {});
}

/** Whether a tag is the name of a member of the header. */
inline bool isMember(const std::string_view tag)
{
  static const char* const names[] = {
      "start_run", "UUID",     "XSecFile",     "drawing",   "detector",  "muon_desc_file", "target",
      "physics",   "simul",    "calibration",  "cut_primary", "cut_seamuon", "cut_in",      "cut_nu",
      "spectrum",  "can",      "fixedcan",     "genvol",    "coord_origin", "tolvancut",  "norma",
      "livetime",  "seabottom", "depth",       "DAQ",       "K40",       "tgen",           "time_interval",
      "primary",   "flux",     "end_event"};
  for (const char* name : names) {
    if (tag == name) {
      return true;
    }
  }
  return false;
}

/** Writes the valid records as header text (print: every record and the other map entries). */
template <class JPrinter_t>
inline void writeText(const JHead& h, JPrinter_t& out, const bool print)
{
  JValues<JPrinter_t> values{out};
  const auto line = [&](const char* tag, auto write) {
    out.text(tag);
    out.put(':');
    write(values);
    out.endLine();
  };
  forEachRecord(h, print, !print, line);
  if (print) {
    for (const Head::value_type& entry : h) {
      if (!isMember(entry.first)) {
        out.text(entry.first);
        out.put(':');
        out.put(' ');
        out.text(entry.second);
        out.endLine();
      }
    }
    line("end_event", [](auto&) {});
  }
}

/** The generic form of a typed header: values in their shortest form, list elements numbered. */
inline void writeGeneric(const JHead& h, Head& to)
{
  to = Head();
  std::string text;
  JCharsPrinter printer(text, 0);
  JValues<JCharsPrinter> values{printer};
  std::string key;
  forEachRecord(h, false, true, [&](const char* tag, auto write) {
    text.clear();
    write(values);
    key = tag;
    for (int counter = 1; to.count(key) != 0; ++counter) {
      key = tag;
      key += '_';
      char buffer[16];
      key.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), counter).ptr);
    }
    to.emplace(key, text);
  });
  for (const Head::value_type& entry : h) {
    to.insert(entry);
  }
}

// --- Comparison ------------------------------------------------------------------------

/** Every field of a header (reals by their bits) and every map entry, as lines of text. */
inline std::string fingerprint(const JHead& h)
{
  std::string text;
  JCharsPrinter printer(text, 0);
  JValues<JCharsPrinter> values{printer};
  // Every field in its shortest form, which reads back as the same bits.
  forEachRecord(h, true, true, [&](const char* tag, auto write) {
    text += tag;
    text += ':';
    write(values);
    text += '\n';
  });
  text += "\nmap:\n";
  for (const Head::value_type& entry : h) {
    text += entry.first;
    text += "=[";
    text += entry.second;
    text += "]\n";
  }
  return text;
}

}  // namespace JBENCH

#endif
