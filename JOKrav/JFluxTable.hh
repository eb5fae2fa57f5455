#ifndef JOKRAV_JFLUXTABLE_HH
#define JOKRAV_JFLUXTABLE_HH

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "JLang/JClonable.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JWeightStatus.hh"

namespace JOKRAV {

/**
 * A flux given by its values on the nodes of a table: energies, optionally cosT values, and one
 * column of values per particle code, or one column (`flux`) for every code.  The values are in
 * GeV^-1 m^-2 s^-1 sr^-1, the energies in GeV, cosT = -dir.z (down-going > 0).
 *
 * Between nodes:
 *   - in energy, log Phi is linear in log E between the two nodes around E (exact for a power
 *     law); when one of the two values is 0, Phi is linear in E instead;
 *   - in cosT, Phi (interpolated in energy first) is linear between the two cosT nodes around it.
 * At a node the value is the node's value exactly.  A table without cosT values is isotropic.
 *
 * Outside the table (an energy, or a cosT, below its first or above its last node, or not a
 * number) the flux is outside_flux.  A particle code without a column of its own takes the
 * `flux` column when there is one, else it is an explicit 0 (ok) whatever its energy.
 *
 * Text files (read):
 *
 *   # area: m2 | cm2                  values per m2 (default) or per cm2 (multiplied by 1e4)
 *   # scale: E^0 | E^2 | E^3          values of Phi (default) or of E^k x Phi (divided by E^k)
 *   # columns: E [cosT] CODE...        CODE an integer particle code, or `flux` for every code
 *   1.0   -1.0   2.5e-3   2.1e-3       one row per node; rows in any order
 *
 *   - a line beginning with "#" is a comment, except a declaration "# KEY: VALUE" (a single word
 *     followed by ":" and a blank); a line beginning with "##" is always a comment; the keys are
 *     area, scale and columns, each at most once and before the first row of values; blank lines
 *     are ignored and a "#" after the values of a row begins a comment;
 *   - without "# columns:", a row of 2 numbers is "E flux", one of 3 "E cosT flux", for every code;
 *   - with cosT, each pair of the distinct energies and cosT values is one row, exactly once;
 *   - at least 2 energies (> 0), and 2 cosT values (in [-1, 1]) when there is a cosT column;
 *     values finite and >= 0.
 *   A malformed line is a JLANG::JValueOutOfRange "FILE:LINE: reason".
 *
 * Flux text: a table is made from a file by "table:FILE", but its own flux text holds the table itself, so
 * that it can be made where the file is not:
 *
 *   grid:E=E1,E2,...[;cosT=C1,C2,...];CODE=V,V,...[;CODE=V,V,...][;flux=V,V,...]
 *
 * with the energies and cosT values increasing, the columns in increasing code and the `flux`
 * column last, each column's values energy by energy (for each energy, its values at every
 * cosT), in GeV^-1 m^-2 s^-1 sr^-1; every number in its shortest text that reads back exactly.
 */
class JFluxTable : public JLANG::JClonable<JFluxModel, JFluxTable> {
public:
  /// Columns of values by particle code.
  typedef std::map<int, std::vector<double>> JColumns_t;

  /**
   * A table from its grid.  The value at energy i and cosT j is at index i x N + j of a column,
   * N the number of cosT values (1 without cosT).
   *
   * \param energies  increasing energies [GeV], at least 2, finite and > 0
   * \param cosT      increasing cosT values in [-1, 1], at least 2; empty for an isotropic table
   * \param columns   values by particle code [GeV^-1 m^-2 s^-1 sr^-1], finite and >= 0
   * \param flux      values for every code without a column of its own; empty for none
   * \throw JLANG::JValueOutOfRange when the grid is not such, or it has no column
   */
  JFluxTable(std::vector<double> energies, std::vector<double> cosT, JColumns_t columns,
             std::vector<double> flux = {});

  /**
   * The table of a text file in the format above.
   *
   * \throw JLANG::JValueOutOfRange "FILE:LINE: reason" for a malformed line, or naming the file
   *        when it cannot be read or holds no table
   */
  static JFluxTable read(const std::string& path);

  /// The table of a text in the format above; `name` stands for the file in messages.
  static JFluxTable read(std::istream& in, const std::string& name);

  /**
   * The table of a flux text "grid:...", from the text after its "grid:".
   *
   * \throw JLANG::JValueOutOfRange saying what is expected
   */
  static JFluxTable readGrid(std::string_view text);

  JWeightStatus_t getFlux(int type, double E, double cosT, double& value) const override;

  /// The flux text "grid:..." of the table.
  std::string getSpec() const override;

  const std::vector<double>& getEnergies() const { return energies; }

  /// cosT values; empty for an isotropic table.
  const std::vector<double>& getCosT() const { return cosT; }

  const JColumns_t& getColumns() const { return columns; }

  /// Values for every code without a column of its own; empty when there is no such column.
  const std::vector<double>& getFluxColumn() const { return flux; }

private:
  /// Value of a column at the energy E (within the table) between energy nodes i and i + 1, at cosT node j.
  double interpolate(const std::vector<double>& values, std::size_t i, std::size_t j, double E) const;

  std::vector<double> energies;
  std::vector<double> cosT;
  JColumns_t columns;
  std::vector<double> flux;
};

}  // namespace JOKRAV

#endif
