#ifndef JOKRAV_JGENERATIONDENSITY_HH
#define JOKRAV_JGENERATIONDENSITY_HH

#include <cmath>
#include <string>

#include "evt/Particle.hh"
#include "JOKrav/JHead.hh"

namespace JOKRAV {

/**
 * The generation density of a neutrino production whose header holds its settings as cut_nu,
 * spectrum and genvol (the bRelGan and VOSBIR generators): the density g(E, cosT, x) of its
 * primaries in energy, direction and vertex, normalised to 1,
 *
 *   g = gE(E) x gOmega x gV,
 *   gE(E)  = E^-a (1 - a) / (Emax^(1-a) - Emin^(1-a))  for a != 1,  1 / (E ln(Emax/Emin))  for a = 1,
 *            over cut_nu's energy range [Emin, Emax] (a = spectrum.alpha: the spectrum E^-a),
 *   gOmega = 1 / (2 pi (cmax - cmin))  over cut_nu's cosT range [cmin, cmax] (cosT = -dir.z),
 *   gV     = 1 / genvol.volume  inside the genvol cylinder (z in [zmin, zmax] and radius r about
 *            coord_origin),
 *
 * and 0 outside any of these ranges.  The volume is genvol.volume, the volume by which the
 * generation weight w2 of such files scales the interaction probability, which need not be the
 * cylinder's own: then the weights of two productions of nested volumes combine as the
 * weights of each (w2 = T V / (lambda gE) Omega with one interaction probability 1/lambda).
 */
class JGenerationDensity {
public:
  /// Whether the density of files of this header can be derived; when not, why (when reason is not null).
  static bool canDerive(const JHead& header, const std::string& weighter, std::string* reason = nullptr)
  {
    std::string why;
    if (weighter == "Tolvan") {
      why = "the generation density of Tolvan files (tolvancut) is not derived";
    } else if (weighter != "bRelGan" && weighter != "VOSBIR") {
      why = "the generation density of " + weighter + " files is not derived (only bRelGan and VOSBIR)";
    } else if (header.find("cut_nu") == header.end() || header.find("spectrum") == header.end() ||
               header.find("genvol") == header.end()) {
      why = "the header lacks cut_nu, spectrum or genvol";
    } else if (!(header.cut_nu.E.getLowerLimit() > 0.0 && header.cut_nu.E.getUpperLimit() > header.cut_nu.E.getLowerLimit())) {
      why = "cut_nu's energy range is not a positive range";
    } else if (!(header.cut_nu.cosT.getUpperLimit() > header.cut_nu.cosT.getLowerLimit())) {
      why = "cut_nu's cosT range is empty";
    } else if (!(header.genvol.volume > 0.0 && header.genvol.r > 0.0 && header.genvol.zmax > header.genvol.zmin)) {
      why = "genvol is not a cylinder with a positive volume";
    }
    if (reason != nullptr) {
      *reason = why;
    }
    return why.empty();
  }

  JGenerationDensity() = default;

  /// The density of a header of which canDerive is true.
  explicit JGenerationDensity(const JHead& header) :
      Emin(header.cut_nu.E.getLowerLimit()),
      Emax(header.cut_nu.E.getUpperLimit()),
      alpha(header.spectrum.alpha),
      cmin(header.cut_nu.cosT.getLowerLimit()),
      cmax(header.cut_nu.cosT.getUpperLimit()),
      zmin(header.genvol.zmin),
      zmax(header.genvol.zmax),
      r(header.genvol.r),
      volume(header.genvol.volume),
      x0(header.find("coord_origin") != header.end() ? header.coord_origin.x : 0.0),
      y0(header.find("coord_origin") != header.end() ? header.coord_origin.y : 0.0),
      z0(header.find("coord_origin") != header.end() ? header.coord_origin.z : 0.0)
  {}

  /// The density at a primary: its energy, cosT = -dir.z and vertex.
  double operator()(const Particle& primary) const
  {
    const double E = primary.E;
    const double c = -primary.dir.z;
    const double dx = primary.pos.x - x0;
    const double dy = primary.pos.y - y0;
    const double dz = primary.pos.z - z0;

    if (!(E >= Emin && E <= Emax && c >= cmin && c <= cmax && dz >= zmin && dz <= zmax && dx * dx + dy * dy <= r * r)) {
      return 0.0;
    }

    const double gE = alpha == 1.0 ? 1.0 / (E * std::log(Emax / Emin))
                                    : std::pow(E, -alpha) * (1.0 - alpha) / (std::pow(Emax, 1.0 - alpha) - std::pow(Emin, 1.0 - alpha));

    return gE / (2.0 * M_PI * (cmax - cmin)) / volume;
  }

  double Emin = 0.0, Emax = 0.0, alpha = 0.0;  ///< energy range [GeV] and spectral index
  double cmin = 0.0, cmax = 0.0;               ///< cosT range
  double zmin = 0.0, zmax = 0.0, r = 0.0;      ///< cylinder about the origin [m]
  double volume = 0.0;                         ///< generation volume [m3]
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;         ///< origin of the cylinder [m]
};

}  // namespace JOKRAV

#endif
