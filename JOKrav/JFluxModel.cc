/*
 * Turns flux texts into models and reports a model's value at an event. makeFlux first cuts the
 * text into terms, with getHead deciding where a term begins, and splits off their "@" codes; it
 * then checks each scale and has makeModel build the model of the term. A single bare term yields
 * that model, and otherwise the terms are gathered in a JFluxSum. The terms are views into the
 * caller's string, which must stay alive and unchanged while they are in use. getSpecNumber and
 * readSpecNumber write and read numbers in matching forms, so that values survive the round trip.
 */
#include "JOKrav/JFluxModel.hh"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <vector>

#include "JLang/JException.hh"
#include "JOKrav/JFluxFormula.hh"
#include "JOKrav/JFluxPowerLaw.hh"
#include "JOKrav/JFluxSum.hh"
#include "JOKrav/JFluxTable.hh"

namespace JOKRAV {

namespace {

bool isBlank(const char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same characters, not a copy, so it lives no longer than the text
// passed in.
std::string_view trim(std::string_view text)
{
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::size_t skipBlanks(const std::string_view text, std::size_t pos)
{
  while (pos < text.size() && isBlank(text[pos])) {
    ++pos;
  }
  return pos;
}

/// A flux text between quotes for a message; a long one (a table) is cut.
std::string quote(const std::string_view given)
{
  const std::size_t MAXIMUM = 160;
  return '"' + std::string(given.substr(0, MAXIMUM)) + (given.size() > MAXIMUM ? "...\"" : "\"");
}

/// The text of an exception of the library without its location line.
std::string getReason(const std::exception& error)
{
  const std::string message = error.what();
  const std::size_t end = message.find('\n');
  return end == std::string::npos ? message : message.substr(end + 1);
}

const char* const KINDS[] = {"powerlaw", "table", "grid", "formula"};

const char* const GRAMMAR =
    "expected TERM [+ TERM ...], TERM = [SCALE*]MODEL[@CODE,CODE...], MODEL = powerlaw:PHI0,GAMMA[,E0], "
    "table:FILE, grid:... or formula:EXPR";

/// The kind whose name and colon stand at pos, or null.
const char* getKind(const std::string_view text, const std::size_t pos)
{
  for (const char* const kind : KINDS) {
    const std::string_view name(kind);
    // The strict size test comes first: it guarantees that a character follows the name and keeps
    // compare from throwing when pos lies beyond the end.
    if (text.size() > pos + name.size() && text.compare(pos, name.size(), name) == 0 && text[pos + name.size()] == ':') {
      return kind;
    }
  }
  return nullptr;
}

/// The beginning of a term: [SCALE "*"] KIND ":".
struct JHead {
  const char* kind = nullptr;   ///< null when the text at the position is no beginning of a term
  std::string_view scale;       ///< text of the scale; empty without one
  std::size_t body = 0;         ///< position after the colon
};

// Tries a bare kind first, then a number, "*" and a kind. For "2*grid:..." at position 0 the
// number ends at 1, the kind stands at 2, the scale is "2" and the body starts at 7. A number
// without both "*" and a kind leaves kind null, which is how a "+1" inside a formula is told from
// a new term.
JHead getHead(const std::string_view given, const std::size_t pos)
{
  JHead head;
  std::size_t i = skipBlanks(given, pos);

  if ((head.kind = getKind(given, i)) != nullptr) {
    head.body = i + std::string_view(head.kind).size() + 1;
    return head;
  }

  double number = 0.0;
  const char* const first = given.data() + i;
  const std::from_chars_result result = std::from_chars(first, given.data() + given.size(), number);

  // A number out of range, as in 1e999, still counts as a scale here: the term is recognised, and
  // makeFlux then rejects the scale with a message about it.
  if (result.ec != std::errc::invalid_argument && result.ptr != first) {
    std::size_t j = skipBlanks(given, result.ptr - given.data());
    if (j < given.size() && given[j] == '*') {
      j = skipBlanks(given, j + 1);
      if ((head.kind = getKind(given, j)) != nullptr) {
        head.scale = given.substr(i, result.ptr - first);
        head.body = j + std::string_view(head.kind).size() + 1;
      }
    }
  }

  return head;
}

/// Reads particle codes "CODE,CODE,...".
bool readCodes(const std::string_view text, std::vector<int>& codes)
{
  // Codes are collected aside, so that codes is left untouched on failure; makeFlux relies on this
  // for a table path that holds an "@".
  std::vector<int> buffer;
  std::size_t pos = 0;

  for (;;) {
    // A missing comma becomes the end of the text, so the last word takes the same path as the
    // others: "14,-14" gives words at 0 to 2 and 3 to 6, then stops.
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    const std::string_view word = trim(text.substr(pos, comma - pos));
    int code = 0;
    const std::from_chars_result result = std::from_chars(word.data(), word.data() + word.size(), code);
    // An empty word fails, so neither "" nor "14," is a list; the end check refuses words such as
    // "14x".
    if (word.empty() || result.ec != std::errc() || result.ptr != word.data() + word.size()) {
      return false;
    }
    buffer.push_back(code);
    if (comma == text.size()) {
      break;
    }
    pos = comma + 1;
  }

  codes = std::move(buffer);
  return true;
}

/// A term of a flux text.
struct JTermText {
  std::string_view text;  ///< the whole term
  JHead head;
  std::string_view body;  ///< the model's arguments, without the codes
  std::vector<int> codes;
};

/// The model of one term, without its scale and codes.
std::unique_ptr<JFluxModel> makeModel(const std::string& given, const JTermText& term)
{
  const std::string_view kind(term.head.kind);
  // Prefix of the messages below; the term is named only when it is not the whole flux text.
  const std::string where = "flux " + quote(given) + (trim(given) != term.text ? ", term " + quote(term.text) : "") + ": ";

  try {

    if (kind == "powerlaw") {
      std::vector<double> values;
      for (std::size_t pos = 0;;) {
        const std::size_t comma = std::min(term.body.find(',', pos), term.body.size());
        double value = 0.0;
        if (!readSpecNumber(term.body.substr(pos, comma - pos), value)) {
          // Clearing makes "1,2,x" fail the count check below instead of passing as the two
          // numbers already read.
          values.clear();
          break;
        }
        values.push_back(value);
        if (comma == term.body.size()) {
          break;
        }
        pos = comma + 1;
      }
      if (values.size() != 2 && values.size() != 3) {
        THROW(JLANG::JValueOutOfRange, where << "expected powerlaw:PHI0,GAMMA[,E0] with numbers PHI0, GAMMA and E0.");
      }
      return std::unique_ptr<JFluxModel>(new JFluxPowerLaw(values[0], values[1], values.size() == 3 ? values[2] : 1.0));
    }

    if (kind == "table") {
      const std::string path(trim(term.body));
      if (path.empty()) {
        THROW(JLANG::JValueOutOfRange, where << "expected table:FILE, the path of a text file.");
      }
      return std::unique_ptr<JFluxModel>(new JFluxTable(JFluxTable::read(path)));
    }

    if (kind == "grid") {
      return std::unique_ptr<JFluxModel>(new JFluxTable(JFluxTable::readGrid(term.body)));
    }

    // What remains is "formula". A kind added to KINDS needs a branch of its own above, or its
    // text would be compiled as a formula.
    return std::unique_ptr<JFluxModel>(new JFluxFormula(std::string(term.body)));

  } catch (const JLANG::JValueOutOfRange& error) {
    const std::string reason = getReason(error);
    // Messages thrown in the try block above already start with this prefix and go on unchanged,
    // so that it is not written twice.
    if (reason.compare(0, where.size(), where) == 0) {
      throw;
    }
    // a table file's messages name its file and line, a formula's its expression, and those of
    // a grid's text what is expected; the values of a model say what they must be
    if (kind == "powerlaw") {
      THROW(JLANG::JValueOutOfRange, where << "expected powerlaw:PHI0,GAMMA[,E0] with PHI0 >= 0, GAMMA finite and E0 > 0: "
                                           << reason);
    }
    if (kind == "grid" && reason.compare(0, 8, "expected") != 0) {
      THROW(JLANG::JValueOutOfRange, where << "expected grid:E=E1,E2,...[;cosT=C1,C2,...];CODE=V,V,...[;...]: " << reason);
    }
    THROW(JLANG::JValueOutOfRange, where << reason);
  }
}

}  // namespace

std::string getSpecNumber(const double value)
{
  if (!std::isfinite(value)) {
    THROW(JLANG::JValueOutOfRange, "A number of a flux text is not finite: " << value << '.');
  }

  char buffer[64];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices. The text is
  // not null-terminated; result.ptr marks its end.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);

  std::string text;
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p != '+') {
      text += *p;
    }
  }

  return text;
}

bool readSpecNumber(std::string_view text, double& value)
{
  text = trim(text);

  // a "+" sign is read as well, though it is never written
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
    // std::from_chars takes no leading "+". A second sign is left in place, so that "+-5" is
    // refused.
    text.remove_prefix(1);
  }

  double number = 0.0;
  const char* const last = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), last, number);

  // std::from_chars also reads "inf" and "nan", hence the finite check, and it stops quietly at
  // the first foreign character, hence the comparison with last.
  if (text.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(number)) {
    return false;
  }

  value = number;
  return true;
}

double JFluxModel::getFactor(const Evt& evt) const
{
  double factor = 0.0;
  const JWeightStatus_t status = evaluate(evt, factor);

  switch (status) {

    case JWeightStatus_t::ok:
      return factor;

    case JWeightStatus_t::no_primary:
      THROW(JLANG::JValueOutOfRange, "JFluxModel::getFactor(): the event " << evt.id
                                         << " holds no primary particle, which the flux " << quote(getSpec())
                                         << " needs.");

    case JWeightStatus_t::outside_flux: {
      // The pointer is not null here, as evaluate reports a missing primary as no_primary.
      const Particle& primary = *evt.getPrimary();
      THROW(JLANG::JValueOutOfRange, "JFluxModel::getFactor(): the primary of the event "
                                         << evt.id << " (type " << primary.type << ", E = " << primary.E
                                         << " GeV, cosT = " << primary.getCosTheta() << ") lies outside the flux "
                                         << quote(getSpec()) << '.');
    }

    default:
      THROW(JLANG::JValueOutOfRange, "JFluxModel::getFactor(): the flux " << quote(getSpec())
                                         << " cannot weigh the event " << evt.id << ": " << JOKRAV::getReason(status)
                                         << '.');
  }
}

std::unique_ptr<JFluxModel> makeFlux(const std::string& given)
{
  const std::string_view text(given);

  if (trim(text).empty()) {
    THROW(JLANG::JValueOutOfRange, "flux " << quote(given) << ": the flux text is empty; " << GRAMMAR << '.');
  }

  // All terms are split before any model is made, so a malformed later term is reported before a
  // table file is read.
  std::vector<JTermText> terms;

  for (std::size_t pos = 0;;) {

    JTermText term;
    term.head = getHead(text, pos);

    if (term.head.kind == nullptr) {
      // say what stands there: an unknown kind "word:", or no kind at all
      const std::string_view rest = trim(text.substr(pos));
      const std::size_t colon = rest.find(':');
      // Skips characters that a scale and a word may hold. Only when this stops exactly at the
      // first colon is the text before it reported as an unknown kind.
      std::size_t end = 0;
      while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '_' ||
                                   rest[end] == '*' || rest[end] == '.' || rest[end] == ' ')) {
        ++end;
      }
      if (rest.empty()) {
        THROW(JLANG::JValueOutOfRange, "flux " << quote(given) << ": a term is empty; " << GRAMMAR << '.');
      }
      if (colon != std::string_view::npos && colon == end) {
        std::string_view kind = trim(rest.substr(0, colon));
        // Drops a scale from the reported name: "2*foo:1" complains about "foo".
        kind = trim(kind.substr(kind.find('*') == std::string_view::npos ? 0 : kind.find('*') + 1));
        THROW(JLANG::JValueOutOfRange, "flux " << quote(given) << ": unknown kind \"" << kind
                                               << "\"; expected powerlaw:, table:, grid: or formula:.");
      }
      THROW(JLANG::JValueOutOfRange, "flux " << quote(given) << ": " << quote(rest) << " is no term; " << GRAMMAR << '.');
    }

    // the term ends at the first "+" after its kind that begins another term
    std::size_t end = text.size();
    // The search starts after the kind's colon, so a "+" in the scale (1e+3*grid:) is never seen.
    // In "formula:E+1 + powerlaw:1,2" the "+" at 9 is followed by "1 +", which begins no term; the
    // one at 12 is followed by a kind and ends the term.
    for (std::size_t i = term.head.body; i < text.size(); ++i) {
      if (text[i] == '+' && getHead(text, i + 1).kind != nullptr) {
        end = i;
        break;
      }
    }

    term.text = trim(text.substr(pos, end - pos));
    term.body = text.substr(term.head.body, end - term.head.body);

    // trailing blanks, then a restriction "@CODES" after the last "@"
    while (!term.body.empty() && isBlank(term.body.back())) {
      term.body.remove_suffix(1);
    }
    const std::size_t at = term.body.rfind('@');
    if (at != std::string_view::npos) {
      if (readCodes(term.body.substr(at + 1), term.codes)) {
        term.body = term.body.substr(0, at);
        while (!term.body.empty() && isBlank(term.body.back())) {
          term.body.remove_suffix(1);
        }
      } else if (std::string_view(term.head.kind) != "table") {
        THROW(JLANG::JValueOutOfRange, "flux " << quote(given) << ", term " << quote(term.text)
                                               << ": expected @CODE[,CODE...] with integer particle codes after \"@\".");
      }
    }

    terms.push_back(std::move(term));

    if (end == text.size()) {
      break;
    }
    pos = end + 1;
  }

  std::unique_ptr<JFluxSum> sum;

  for (const JTermText& term : terms) {

    double scale = 1.0;

    // Negative, overflowing and non-finite scales pass getHead and are stopped here.
    if (!term.head.scale.empty() && (!readSpecNumber(term.head.scale, scale) || scale < 0.0)) {
      THROW(JLANG::JValueOutOfRange, "flux " << quote(given) << ", term " << quote(term.text)
                                             << ": expected a SCALE that is a finite number >= 0 before \"*\".");
    }

    std::unique_ptr<JFluxModel> model = makeModel(given, term);

    // Any scale or code list, even "1*", leads to a JFluxSum instead.
    if (terms.size() == 1 && term.head.scale.empty() && term.codes.empty()) {
      return model;
    }

    if (!sum) {
      // The sum clones the model, so the local one may go at the end of each round. The first term
      // creates the sum, whose constructor needs a model.
      sum.reset(new JFluxSum(*model, scale, term.codes));
    } else {
      sum->add(*model, scale, term.codes);
    }
  }

  return sum;
}

}  // namespace JOKRAV
