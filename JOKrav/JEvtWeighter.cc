// This unit is the event-weighting module.  Its load-time objects are built in the order
// of the includes below and the registry, defined last in this file, after them; unload
// destroys them in reverse order.  The constant tables and vectors have internal linkage
// (one copy per module); the objects with state (end_of_line, the colour-facet table, the
// date, the file status) are inline variables, one per process, built by whichever unit
// of the library that defines them is initialised first:
//   ROOT's version check, standard streams, end_of_line, the colour-facet table,
//   the oscillation channels, the date and the file status, the axis vectors and unit
//   vectors, the identification table, the energy-loss objects, the weighter registry.
// Keep these includes first and in this order.
#include "TVersionCheck.h"
#include <iostream>
#include "JLang/JEndOfLine.hh"
#include "JLang/JColorFacet.hh"
#include "JOscProb/JOscillationChannel.hh"
#include "JSystem/JDateAndTime.hh"
#include "JSystem/JStat.hh"
#include "JGeometry3D/JVector3D.hh"
#include "JGeometry3D/JVersor3D.hh"
#include "JGeometry2D/JVersor2D.hh"
#include "JOKrav/JHeadToolkit.hh"
#include "JPhysics/JGeaneWater.hh"

#include "JOKrav/JEvtWeighter.hh"

#include <sstream>
#include <string>

#include "JLang/JException.hh"

namespace JOKRAV {

namespace {

/// Owns the weighter in hand from the start: a failure to count or store it releases it.
void append(JEvtWeighter& registry, JEvtWeight* weighter)
{
  registry.push_back(JLANG::JSharedPointer<JEvtWeight>(weighter));
}

/// DAQ and Miscellaneous: the weighters that give way to a generator's weighter.
bool is_fallback(const JEvtWeight& weighter)
{
  return dynamic_cast<const JEvtWeightDAQ*>(&weighter) != nullptr ||
         dynamic_cast<const JEvtWeightMiscellaneous*>(&weighter) != nullptr;
}

}  // namespace

JEvtWeighter::JEvtWeighter()
{
  append(*this, new JEvtWeightBRelGan());
  append(*this, new JEvtWeightVOSBIR());
  append(*this, new JEvtWeightPelvaro());
  append(*this, new JEvtWeightDrumos());
  append(*this, new JEvtWeightTolvan());
  append(*this, new JEvtWeightDAQ());
  append(*this, new JEvtWeightMiscellaneous());
}

std::unique_ptr<JEvtWeight> JEvtWeighter::select(const JHead& header) const
{
  if (is_refused_merge(header)) {
    THROW(JLANG::JValueOutOfRange, "JEvtWeighter::select(): The header is that of a refused merge, which weighs no event: "
                                       << getRefusedMerge(header) << ".");
  }

  std::vector<const JEvtWeight*> accepted;
  std::vector<const JEvtWeight*> generators;

  for (const auto& entry : *this) {
    if (entry.is_valid() && entry->check(header)) {
      accepted.push_back(entry.get());
      if (!is_fallback(*entry)) {
        generators.push_back(entry.get());
      }
    }
  }

  if (accepted.empty()) {

    std::ostringstream programs;

    for (const auto& record : header.simul) {
      programs << (programs.tellp() > 0 ? ", " : "") << '"' << record.program << '"';
    }

    if (header.simul.empty()) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeighter::select(): No weighter accepts the header; it lists no program.");
    } else {
      THROW(JLANG::JValueOutOfRange,
            "JEvtWeighter::select(): No weighter accepts the header; its programs are " << programs.str() << ".");
    }
  }

  const std::vector<const JEvtWeight*>& candidates = generators.empty() ? accepted : generators;

  if (candidates.size() != 1) {

    std::ostringstream names;

    for (const JEvtWeight* weighter : accepted) {
      names << (names.tellp() > 0 ? ", " : "") << '"' << weighter->getName() << '"';
    }

    THROW(JLANG::JValueOutOfRange,
          "JEvtWeighter::select(): The header is accepted by several weighters: " << names.str() << ".");
  }

  std::unique_ptr<JEvtWeight> weighter(candidates.front()->clone());

  weighter->configure(header);

  return weighter;
}

/// Built after the identification table of this module (included above), at load.
JEvtWeighter getEventWeighter;

}  // namespace JOKRAV
