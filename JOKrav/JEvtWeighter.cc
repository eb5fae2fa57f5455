#include "JOKrav/JEvtWeighter.hh"

#include <sstream>
#include <string>

#include "JLang/JException.hh"
#include "JOKrav/JHeadToolkit.hh"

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
