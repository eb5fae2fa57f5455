/*
 * Builds a flux table from a text file or a one-line grid text, evaluates it between its nodes and
 * writes it back as text. Both readers gather energies, cosT values and columns into flat vectors
 * and hand them to the constructor, which checks the grid once more. That check is what lets
 * getFlux and interpolate index the vectors without bounds tests of their own. The file reader
 * converts each value to the table's units as its row is read, then checks the grid as a whole and
 * sorts it, since rows may come in any order.
 */
#include "JOKrav/JFluxTable.hh"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <set>
#include <utility>

#include "JLang/JException.hh"

namespace JOKRAV {

namespace {

// A carriage return is not a blank here, so read removes it separately.
bool isBlank(const char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters, so it is valid no longer than they are. A
// text of blanks gives an empty view.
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

/// The words of a text, separated by blanks.
std::vector<std::string_view> getWords(std::string_view text)
{
  // A run of blanks separates two words just as a single blank does, so no empty word is returned,
  // and a blank text gives an empty vector.
  std::vector<std::string_view> words;

  for (std::size_t i = 0; i < text.size();) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !isBlank(text[j])) {
      ++j;
    }
    words.push_back(text.substr(i, j - i));
    i = j;
  }

  return words;
}

/// Splits a text at every separator.
std::vector<std::string_view> split(std::string_view text, const char separator)
{
  // Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
  // The result therefore has at least one element.
  std::vector<std::string_view> parts;

  for (;;) {
    const std::size_t pos = text.find(separator);
    parts.push_back(text.substr(0, pos));
    if (pos == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(pos + 1);
  }
}

// The number must fill the whole trimmed text: "12x" stops at the x and fails, as does a value too
// large for int or a leading "+". The output may already be changed when the result is false, so
// callers use it on success alone.
bool readInteger(std::string_view text, int& value)
{
  text = trim(text);
  const char* const last = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), last, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == last;
}

/// Whether the numbers are finite and strictly increasing.
bool isIncreasing(const std::vector<double>& values)
{
  // An empty vector passes, so callers test the size themselves. The first value has no
  // predecessor and is tested for finiteness alone; equal neighbours fail.
  for (std::size_t i = 0; i != values.size(); ++i) {
    if (!std::isfinite(values[i]) || (i != 0 && !(values[i - 1] < values[i]))) {
      return false;
    }
  }
  return true;
}

// Finiteness is tested explicitly because a NaN would pass the comparison with 0.
void checkColumn(const std::vector<double>& values, const std::size_t size, const std::string& name)
{
  if (values.size() != size) {
    THROW(JLANG::JValueOutOfRange, "JFluxTable: the column " << name << " has " << values.size()
                                       << " values; the grid has " << size << " nodes.");
  }
  for (const double value : values) {
    if (!std::isfinite(value) || value < 0.0) {
      THROW(JLANG::JValueOutOfRange, "JFluxTable: the column " << name << " holds the value " << value
                                         << ", which is not a finite flux >= 0.");
    }
  }
}

/// One row of values of a table file.
struct JRow {
  // Kept because duplicates and gaps in the grid are found after the file has been read, when the
  // message must still point to a line.
  int line;
  double E;
  double cosT;
  std::vector<double> values;
};

/// Column of a table file: a particle code, or every code (`flux`).
struct JColumn {
  // The code stays 0 when this is true. Comparing both fields therefore finds a second flux
  // column, yet keeps flux apart from a column with particle code 0.
  bool all;
  int code;
  std::string name;
};

}  // namespace

JFluxTable::JFluxTable(std::vector<double> energies_, std::vector<double> cosT_, JColumns_t columns_,
                       std::vector<double> flux_) :
    energies(std::move(energies_)), cosT(std::move(cosT_)), columns(std::move(columns_)), flux(std::move(flux_))
{
  // The size test comes first so that front() is not reached on an empty vector. With increasing
  // values, a positive first energy makes them all positive, as the logarithms in interpolate
  // require.
  if (energies.size() < 2 || !isIncreasing(energies) || !(energies.front() > 0.0)) {
    THROW(JLANG::JValueOutOfRange, "JFluxTable: the energies are not at least 2 finite increasing energies > 0 [GeV].");
  }
  if (!cosT.empty() &&
      (cosT.size() < 2 || !isIncreasing(cosT) || !(cosT.front() >= -1.0) || !(cosT.back() <= 1.0))) {
    THROW(JLANG::JValueOutOfRange, "JFluxTable: the cosT values are not at least 2 increasing values in [-1, 1].");
  }
  if (columns.empty() && flux.empty()) {
    THROW(JLANG::JValueOutOfRange, "JFluxTable: the table has no column of values.");
  }

  // Without cosT values there is still one value per energy, hence the minimum of 1. For example,
  // 3 energies and 4 cosT values need 12 values per column, and 3 energies alone need 3.
  const std::size_t size = energies.size() * std::max<std::size_t>(cosT.size(), 1);

  for (const auto& column : columns) {
    checkColumn(column.second, size, std::to_string(column.first));
  }
  if (!flux.empty()) {
    checkColumn(flux, size, "flux");
  }
}

JFluxTable JFluxTable::read(const std::string& path)
{
  std::ifstream in(path);

  if (!in) {
    // Saved before the message is built, since the stream and string operations in it may change
    // errno.
    const int error = errno;
    THROW(JLANG::JValueOutOfRange, "JFluxTable: cannot read the file \"" << path << "\": "
                                       << (error != 0 ? std::strerror(error) : "cannot be opened") << '.');
  }

  return read(in, path);
}

JFluxTable JFluxTable::read(std::istream& in, const std::string& name)
{
// The line is an argument because the checks after the loop report the stored line of a row, not
// the last line read.
#define JFLUXTABLE_FAIL(LINE, ...) THROW(JLANG::JValueOutOfRange, name << ':' << (LINE) << ": " << __VA_ARGS__)

  double area = 1.0;  // factor to values per m2
  int power = 0;      // values are E^power x Phi
  bool hasArea = false;
  bool hasScale = false;
  bool hasColumns = false;
  bool hasCosT = false;
  std::vector<JColumn> header;
  std::vector<JRow> rows;

  int number = 0;

  for (std::string buffer; std::getline(in, buffer);) {

    // Counted before blank lines and comments are skipped, so that messages give the line as an
    // editor shows it.
    ++number;

    // A view into the buffer, which the next getline overwrites. Whatever must outlast this pass,
    // such as column names and numbers, is copied out.
    std::string_view line = trim(buffer);

    // Lines ending in CR LF keep the CR after getline. The second trim removes blanks that stood
    // before it.
    if (!line.empty() && line.back() == '\r') {
      line = trim(line.substr(0, line.size() - 1));
    }
    if (line.empty()) {
      continue;
    }

    if (line.front() == '#') {

      if (line.size() > 1 && line[1] == '#') {
        continue;
      }

      // a declaration is "# KEY: VALUE", a single word and a colon followed by a blank or the end
      const std::string_view body = trim(line.substr(1));
      std::size_t end = 0;
      // The cast is needed because isalnum is undefined for negative char values, which bytes
      // outside ASCII can give.
      while (end < body.size() && (std::isalnum(static_cast<unsigned char>(body[end])) || body[end] == '_')) {
        ++end;
      }
      // "# area: m2" passes as a declaration. "# made by: me" is a comment because a blank, not a
      // colon, ends its first word, and "# E:5" is one because no blank follows the colon. A
      // comment such as "# note: x" does count as a declaration and fails below as an unknown key.
      if (end == 0 || end == body.size() || body[end] != ':' || (end + 1 < body.size() && !isBlank(body[end + 1]))) {
        continue;  // a comment
      }

      const std::string key(body.substr(0, end));
      const std::string_view value = trim(body.substr(end + 1));

      // Rows are converted with the area and scale known when they are read, so a later
      // declaration would leave the earlier rows in other units.
      if (!rows.empty()) {
        JFLUXTABLE_FAIL(number, "the declaration \"" << key << "\" comes after the first row of values.");
      }

      if (key == "area") {
        if (hasArea) {
          JFLUXTABLE_FAIL(number, "a second declaration of the area.");
        }
        hasArea = true;
        if (value == "m2") {
          area = 1.0;
        } else if (value == "cm2") {
          // One m2 holds 1e4 cm2, so a flux of 2 per cm2 is 2e4 per m2.
          area = 1.0e4;
        } else {
          JFLUXTABLE_FAIL(number, "unknown area \"" << value << "\"; expected \"# area: m2\" or \"# area: cm2\".");
        }
      } else if (key == "scale") {
        if (hasScale) {
          JFLUXTABLE_FAIL(number, "a second declaration of the scale.");
        }
        hasScale = true;
        if (value == "E^0") {
          power = 0;
        } else if (value == "E^2") {
          power = 2;
        } else if (value == "E^3") {
          power = 3;
        } else {
          JFLUXTABLE_FAIL(number, "unknown scale \"" << value << "\"; expected \"# scale: E^0\", \"E^2\" or \"E^3\".");
        }
      } else if (key == "columns") {
        if (hasColumns) {
          JFLUXTABLE_FAIL(number, "a second declaration of the columns.");
        }
        hasColumns = true;
        const std::vector<std::string_view> words = getWords(value);
        std::size_t i = 0;
        if (words.empty() || words[0] != "E") {
          JFLUXTABLE_FAIL(number, "expected \"# columns: E [cosT] CODE...\", the energy first.");
        }
        ++i;
        // The name cosT is recognised in second place alone; further on it is taken for a particle
        // code and rejected.
        if (i < words.size() && words[i] == "cosT") {
          hasCosT = true;
          ++i;
        }
        if (i == words.size()) {
          JFLUXTABLE_FAIL(number, "expected \"# columns: E [cosT] CODE...\" with at least one column of values"
                                  " (CODE an integer particle code, or flux for every code).");
        }
        for (; i != words.size(); ++i) {
          JColumn column = {false, 0, std::string(words[i])};
          if (words[i] == "flux") {
            column.all = true;
          } else if (!readInteger(words[i], column.code)) {
            JFLUXTABLE_FAIL(number, "the column \"" << words[i] << "\" is neither an integer particle code nor flux;"
                                    " expected \"# columns: E [cosT] CODE...\".");
          }
          // Codes are compared as numbers, so "12" and "012" count as the same column.
          for (const JColumn& other : header) {
            if (other.all == column.all && other.code == column.code) {
              JFLUXTABLE_FAIL(number, "the column \"" << words[i] << "\" appears twice.");
            }
          }
          header.push_back(column);
        }
      } else {
        JFLUXTABLE_FAIL(number, "unknown declaration \"" << key << "\"; the declarations are area, scale and columns"
                                " (a line beginning with \"##\" is always a comment).");
      }
      continue;
    }

    // a row of values, possibly followed by a comment
    const std::vector<std::string_view> words = getWords(line.substr(0, line.find('#')));

    // Without a columns declaration the first row fixes the layout for the whole file. A later row
    // with another number of words then fails the count check below.
    if (header.empty()) {
      if (words.size() == 2 || words.size() == 3) {
        hasCosT = words.size() == 3;
        header.push_back({true, 0, "flux"});
      } else {
        JFLUXTABLE_FAIL(number, "expected 2 numbers (E flux) or 3 (E cosT flux), or a declaration"
                                " \"# columns: E [cosT] CODE...\" before the rows; found " << words.size() << '.');
      }
    }

    const std::size_t first = hasCosT ? 2 : 1;

    if (words.size() != first + header.size()) {
      JFLUXTABLE_FAIL(number, "expected " << first + header.size() << " numbers (E" << (hasCosT ? " cosT" : "")
                                          << " and " << header.size() << " value" << (header.size() > 1 ? "s" : "")
                                          << "); found " << words.size() << '.');
    }

    std::vector<double> numbers(words.size());

    for (std::size_t i = 0; i != words.size(); ++i) {
      if (!readSpecNumber(words[i], numbers[i])) {
        JFLUXTABLE_FAIL(number, "\"" << words[i] << "\" is not a finite number.");
      }
    }

    // Without a cosT column the 0.0 passes the range check and is the same for each row, so a node
    // is then identified by its energy alone.
    JRow row = {number, numbers[0], hasCosT ? numbers[1] : 0.0, std::vector<double>(numbers.begin() + first, numbers.end())};

    if (!(row.E > 0.0)) {
      JFLUXTABLE_FAIL(number, "the energy " << words[0] << " is not > 0 [GeV].");
    }
    if (!(row.cosT >= -1.0 && row.cosT <= 1.0)) {
      JFLUXTABLE_FAIL(number, "cosT = " << words[1] << " is not in [-1, 1].");
    }
    for (std::size_t i = 0; i != row.values.size(); ++i) {
      if (row.values[i] < 0.0) {
        JFLUXTABLE_FAIL(number, "the value " << words[first + i] << " of the column " << header[i].name << " is below 0.");
      }
      // The area factor comes first, then the scale. With cm2, E^2 and E = 10, a value of 3
      // becomes 3 x 1e4 / 100 = 300.
      row.values[i] *= area;
      if (power != 0) {
        row.values[i] /= std::pow(row.E, power);
      }
      // Checked again after the conversion, because a finite number can overflow when multiplied
      // by the area factor or divided by a small power of E.
      if (!std::isfinite(row.values[i])) {
        JFLUXTABLE_FAIL(number, "the value " << words[first + i] << " of the column " << header[i].name
                                             << " is not finite in GeV^-1 m^-2 s^-1 sr^-1.");
      }
    }

    rows.push_back(std::move(row));
  }

  // Reaching the end of the input does not set bad(), but a read error does. Without this test the
  // rows read before the error could pass for a complete table.
  if (in.bad()) {
    THROW(JLANG::JValueOutOfRange, "JFluxTable: " << name << ": the file cannot be read to its end.");
  }
  if (rows.empty()) {
    THROW(JLANG::JValueOutOfRange, "JFluxTable: " << name << ": no rows of values.");
  }

  // the nodes: every pair of the distinct energies and cosT values, once
  std::set<double> energySet;
  std::set<double> cosTSet;
  std::map<std::pair<double, double>, int> lines;
  std::map<double, int> firstLine;  // first row of each energy

  // insert leaves an existing entry alone, so both maps keep the line of the first appearance,
  // which the messages quote.
  for (const JRow& row : rows) {
    energySet.insert(row.E);
    cosTSet.insert(row.cosT);
    firstLine.insert({row.E, row.line});
    const auto node = lines.insert({{row.E, row.cosT}, row.line});
    if (!node.second) {
      if (hasCosT) {
        JFLUXTABLE_FAIL(row.line, "the node E = " << row.E << ", cosT = " << row.cosT << " appears again (first at line "
                                                  << node.first->second << ").");
      }
      JFLUXTABLE_FAIL(row.line, "the energy " << row.E << " appears again (first at line " << node.first->second << ").");
    }
  }

  if (energySet.size() < 2) {
    JFLUXTABLE_FAIL(rows.front().line, "the table has 1 energy; at least 2 are needed.");
  }
  if (hasCosT && cosTSet.size() < 2) {
    JFLUXTABLE_FAIL(rows.front().line, "the table has 1 cosT value; at least 2 are needed with a cosT column.");
  }
  // The nodes are distinct here, so the counts agree exactly when the grid is full. With 3
  // energies and 2 cosT values, 5 nodes mean one gap, and the loops name the first one found.
  if (hasCosT && lines.size() != energySet.size() * cosTSet.size()) {
    for (const double E : energySet) {
      for (const double c : cosTSet) {
        if (lines.count({E, c}) == 0) {
          JFLUXTABLE_FAIL(firstLine[E], "the energy " << E << " has no row for cosT = " << c
                                                      << " (each energy needs a row at each cosT value of the table).");
        }
      }
    }
  }

  std::vector<double> energies(energySet.begin(), energySet.end());
  std::vector<double> cosT;
  if (hasCosT) {
    cosT.assign(cosTSet.begin(), cosTSet.end());
  }

  // Energy first, then cosT, gives the i x N + j order that interpolate indexes. Duplicate nodes
  // were rejected above, so no two rows tie.
  std::sort(rows.begin(), rows.end(),
            [](const JRow& a, const JRow& b) { return a.E < b.E || (a.E == b.E && a.cosT < b.cosT); });

  JColumns_t columns;
  std::vector<double> flux;

  for (std::size_t i = 0; i != header.size(); ++i) {
    // The header holds no column twice, so each vector is filled by a single pass of this loop.
    std::vector<double>& values = header[i].all ? flux : columns[header[i].code];
    values.reserve(rows.size());
    for (const JRow& row : rows) {
      values.push_back(row.values[i]);
    }
  }

#undef JFLUXTABLE_FAIL

  return JFluxTable(std::move(energies), std::move(cosT), std::move(columns), std::move(flux));
}

JFluxTable JFluxTable::readGrid(const std::string_view text)
{
#define JFLUXTABLE_EXPECTED(...)                                                                            \
  THROW(JLANG::JValueOutOfRange, "expected grid:E=E1,E2,...[;cosT=C1,C2,...];CODE=V,V,...[;CODE=V,V,...]" \
                                 " (CODE an integer particle code, or flux for every code): "                \
                                     << __VA_ARGS__)

  std::vector<double> energies;
  std::vector<double> cosT;
  JColumns_t columns;
  std::vector<double> flux;
  bool hasFlux = false;

  const std::vector<std::string_view> parts = split(text, ';');

  for (std::size_t i = 0; i != parts.size(); ++i) {

    const std::string_view part = trim(parts[i]);
    const std::size_t equal = part.find('=');

    // An empty part, as left by a trailing ";", also ends here.
    if (equal == std::string_view::npos) {
      JFLUXTABLE_EXPECTED("\"" << part << "\" is not KEY=VALUES.");
    }

    const std::string_view key = trim(part.substr(0, equal));
    std::vector<double> values;

    for (const std::string_view word : split(part.substr(equal + 1), ',')) {
      double value = 0.0;
      if (!readSpecNumber(word, value)) {
        JFLUXTABLE_EXPECTED("\"" << trim(word) << "\" in " << key << " is not a finite number.");
      }
      values.push_back(value);
    }

    // Keys depend on their position: energies must be the first part and cosT, if given, the
    // second. In any later part cosT is read as a particle code and rejected.
    if (i == 0) {
      if (key != "E") {
        JFLUXTABLE_EXPECTED("the energies E= first.");
      }
      energies = std::move(values);
    } else if (i == 1 && key == "cosT") {
      cosT = std::move(values);
    } else if (key == "flux") {
      if (hasFlux) {
        JFLUXTABLE_EXPECTED("the column flux appears twice.");
      }
      hasFlux = true;
      flux = std::move(values);
    } else {
      int code = 0;
      if (!readInteger(key, code)) {
        JFLUXTABLE_EXPECTED("the column \"" << key << "\" is neither an integer particle code nor flux.");
      }
      // insert does not replace an existing column, and its false result reveals the repeated
      // code. Column lengths and the order of the nodes are left to the constructor.
      if (!columns.insert({code, std::move(values)}).second) {
        JFLUXTABLE_EXPECTED("the column " << code << " appears twice.");
      }
    }
  }

#undef JFLUXTABLE_EXPECTED

  return JFluxTable(std::move(energies), std::move(cosT), std::move(columns), std::move(flux));
}

double JFluxTable::interpolate(const std::vector<double>& values, const std::size_t i, const std::size_t j,
                               const double E) const
{
  const std::size_t stride = std::max<std::size_t>(cosT.size(), 1);
  const double E0 = energies[i];
  const double E1 = energies[i + 1];
  // With 4 cosT values, energy node 2 and cosT node 1 are at index 2 x 4 + 1 = 9; the next energy
  // is 4 places further on.
  const double v0 = values[i * stride + j];
  const double v1 = values[(i + 1) * stride + j];

  // Returning the stored value at a node avoids the rounding of the logarithms and the
  // exponential.
  if (E == E0) {
    return v0;
  }
  if (E == E1) {
    return v1;
  }
  // Both values must be positive for their logarithms to exist. From 1 at E = 1 to 0.01 at E =
  // 100, the energy 10 is halfway in log E and gives 0.1.
  if (v0 > 0.0 && v1 > 0.0) {
    return v0 * std::exp((std::log(v1) - std::log(v0)) * (std::log(E / E0) / std::log(E1 / E0)));
  }
  return v0 + (v1 - v0) * ((E - E0) / (E1 - E0));
}

JWeightStatus_t JFluxTable::getFlux(const int type, const double E, const double c, double& value) const
{
  const JColumns_t::const_iterator column = columns.find(type);
  // A column for the particle code takes precedence over the flux column, and the two are not
  // added.
  const std::vector<double>* const values = column != columns.end() ? &column->second : flux.empty() ? nullptr : &flux;

  // Tested before the energy range, so a code without values gives 0 and ok even outside the
  // table.
  if (values == nullptr) {
    value = 0.0;
    return JWeightStatus_t::ok;
  }

  // The negated form also catches a NaN energy. It guarantees that upper_bound below lies past the
  // first node, so subtracting 1 cannot go below index 0. The output value is left untouched on
  // this return.
  if (!(E >= energies.front() && E <= energies.back())) {
    return JWeightStatus_t::outside_flux;
  }

  // the nodes i and i + 1 around E; the last node belongs to the last interval
  const std::size_t i = std::min<std::size_t>(std::upper_bound(energies.begin(), energies.end(), E) - energies.begin() - 1,
                                              energies.size() - 2);

  if (cosT.empty()) {
    value = interpolate(*values, i, 0, E);
    return JWeightStatus_t::ok;
  }

  if (!(c >= cosT.front() && c <= cosT.back())) {
    return JWeightStatus_t::outside_flux;
  }

  // For the nodes -1, 0 and 1, c = 0 gives j = 1. For c = 1, upper_bound is the end and would give
  // 2, which the minimum lowers to 1 so that node j + 1 exists.
  const std::size_t j =
      std::min<std::size_t>(std::upper_bound(cosT.begin(), cosT.end(), c) - cosT.begin() - 1, cosT.size() - 2);

  // True at the last cosT node alone, since elsewhere upper_bound makes node j + 1 greater than c.
  // It returns that node's value without rounding.
  if (c == cosT[j + 1]) {
    value = interpolate(*values, i, j + 1, E);
  } else {
    const double a = interpolate(*values, i, j, E);
    if (c == cosT[j]) {
      value = a;
    } else {
      const double b = interpolate(*values, i, j + 1, E);
      // With a = 2 at cosT 0 and b = 4 at cosT 0.5, c = 0.125 is a quarter of the way and gives
      // 2.5.
      value = a + (b - a) * ((c - cosT[j]) / (cosT[j + 1] - cosT[j]));
    }
  }

  return JWeightStatus_t::ok;
}

std::string JFluxTable::getSpec() const
{
  std::string written = "grid:";

  // The key brings its own leading ";", so the first entry follows "grid:" directly.
  const auto append = [&written](const char* key, const std::vector<double>& values) {
    written += key;
    written += '=';
    for (std::size_t i = 0; i != values.size(); ++i) {
      if (i != 0) {
        written += ',';
      }
      written += getSpecNumber(values[i]);
    }
  };

  append("E", energies);

  if (!cosT.empty()) {
    append(";cosT", cosT);
  }
  // The map runs in increasing code, so the same table gives the same text whatever order its
  // columns were read in. The values are written as stored, already converted, so the text needs
  // no area or scale.
  for (const auto& column : columns) {
    append((';' + std::to_string(column.first)).c_str(), column.second);
  }
  if (!flux.empty()) {
    append(";flux", flux);
  }

  return written;
}

}  // namespace JOKRAV
