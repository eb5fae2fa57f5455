// The weight column: the weight of one event, the definitions of the column and the per-file
// value of each processing slot.
#include "JDataFrame/JWeightColumn.hh"


#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TInterpreter.h"

#include "JDataFrame/JWeightDetail.hh"
#include "JLang/JException.hh"
#include "JOKrav/JFluxModel.hh"

namespace JDATAFRAME {

using JLANG::JException;
using JLANG::JValueOutOfRange;
using JOKRAV::JEvtWeight;

namespace {

/// Delimiter of the raw string literal that carries a configuration in an expression.
const char* const LITERAL_DELIMITER = "jokrav";

// The class name goes into the expression as it stands, so the interpreter must be able to resolve
// it: "MyFlux" gives "&JDATAFRAME::JWeightColumn::make<MyFlux>". An empty name gives a null
// factory, for which getConfiguration creates no object.
std::string getFactory(const std::string& type)
{
  if (type.empty()) {
    return "nullptr";
  }

  return "&JDATAFRAME::JWeightColumn::make<" + type + ">";
}

}  // namespace

// The event is a buffer held by pointer, which lets the const getWeight methods overwrite it. Two
// threads must therefore not weigh with the same sample at the same time.
JWeightSample::JWeightSample(const unsigned file, const unsigned long long first,
                             std::shared_ptr<const JEvtWeight> weighter) :
    file(file), first(first), weighter(std::move(weighter)), event(std::make_shared<Evt>())
{}

JWeightSample::JWeightSample(const unsigned file, const unsigned long long first,
                             std::shared_ptr<const JEvtWeight> weighter, std::shared_ptr<const JEvtWeight> own) :
    file(file), first(first), weighter(std::move(weighter)), own(std::move(own)), event(std::make_shared<Evt>())
{}

// Replaces only w in the buffer and skips the combination. A combination needs a flux, and
// getDefinitions then selects an overload that takes the particles.
JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w) const
{
  event->w.assign(w.begin(), w.end());

  return weighOwn();
}

// Weighs what the buffer holds now, so it must be filled first. The status comes from weighter
// alone; the one returned for own is dropped.
JWeightResult JWeightSample::weighOwn() const
{
  JWeightResult result;
  result.status = static_cast<int>(weighter->getWeight(*event, result.weight));

  if (own) {
    own->getWeight(*event, result.own);
  } else {
    result.own = result.weight;
  }

  return result;
}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info) const
{
  event->w_info.assign(w_info.begin(), w_info.end());

  return getWeight(w);
}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVec<Particle>& particles, const int primary) const
{
  event->particles.assign(particles.begin(), particles.end());
  event->primary = primary;
  event->w.assign(w.begin(), w.end());

  return weigh();
}

JWeightResult JWeightSample::weigh() const
{
  return combination ? getCombinedWeight() : weighOwn();
}

// w_info has to be in the buffer before the call below, because that call already computes the
// weight.
JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info,
                                       const ROOT::RVec<Particle>& particles, const int primary) const
{
  event->w_info.assign(w_info.begin(), w_info.end());

  return getWeight(w, particles, primary);
}

// ---------------------------------------------------------------------------------------------

std::vector<JWeightDefinition> JWeightColumn::getDefinitions(const std::vector<JWeightFile>& files,
                                                             const JWeightOptions& options)
{
  if (files.empty()) {
    THROW(JValueOutOfRange, "JWeightColumn::getDefinitions(): No event file.");
  }

  // The flux of a class of the caller's own may read anything of the event; the library's models
  // read only the primary.
  const bool ownFlux = !options.flux.empty() ||
                       (options.fluxModel && dynamic_cast<const JOKRAV::JFluxModel*>(options.fluxModel.get()) == nullptr);

  // w_info is read only where it is needed: by the air-shower weighter, or by a caller's flux or factor
  bool w_info = ownFlux || !options.factor.empty();
  // the particles only where a flux weighs a file
  bool particles = false;
  bool missing = false;  // whether a file that a flux weighs holds no particles

  // One file is enough to switch an input on for the entire frame, as a single expression serves
  // all files.
  for (const JWeightFile& file : files) {
    w_info = w_info || file.weighter == "Pelvaro";
    if (options.hasFlux() && file.takesFlux) {
      particles = true;
      missing = missing || !file.particles;
    }
  }

  const std::string& branch = files.front().branch;

  std::vector<JWeightDefinition> definitions;

  // The defaults come first because jokrav_result, defined further down, reads these two columns.
  if (missing) {
    definitions.push_back({branch + ".particles", "particles", false, true, {}, ""});
    definitions.push_back({branch + ".primary", "primary", false, true, {}, ""});
  }

  const std::string configuration = detail::writeConfiguration(files, options);
  // The raw string literal lets the tabs and line breaks of the configuration pass unescaped. It
  // ends at a closing parenthesis followed by the delimiter and a quote, so the configuration must
  // not contain that sequence.
  definitions.push_back({"jokrav_sample",
                         std::string("JDATAFRAME::JWeightColumn::getSample(rdfslot_, rdfsampleinfo_, R\"") +
                             LITERAL_DELIMITER + "(" + configuration + ")" + LITERAL_DELIMITER + "\", " +
                             getFactory(options.flux) + ", " + getFactory(options.factor) + ")",
                         true, false, {}, configuration});

  // The order w, w_info, particles, primary must match the parameters of the getWeight overloads.
  // For a branch Evt with w_info but no particles, the list becomes "Evt.w, Evt.w_info".
  std::vector<std::string> arguments{branch + ".w"};
  if (w_info) {
    arguments.push_back(branch + ".w_info");
  }
  if (particles) {
    arguments.push_back(branch + ".particles");
    arguments.push_back(branch + ".primary");
  }
  std::string list;
  for (const std::string& argument : arguments) {
    list += (list.empty() ? "" : ", ") + argument;
  }
  // Inserted after the list is built: in the expression the sample is the object of the call, not
  // an argument, whereas the compiled form takes it as its first column. The size is now 2, 3, 4
  // or 5.
  arguments.insert(arguments.begin(), "jokrav_sample");
  definitions.push_back({"jokrav_result", "jokrav_sample.getWeight(" + list + ")", false, false, arguments, ""});
  definitions.push_back({"weight", "jokrav_result.weight", false, false, {"jokrav_result"}, ""});
  definitions.push_back({"weight_status", "jokrav_result.status", false, false, {"jokrav_result"}, ""});
  definitions.push_back({"jokrav_file", "jokrav_sample.getFile()", false, false, {"jokrav_sample"}, ""});

  return definitions;
}

void JWeightColumn::declare()
{
  // The static runs the declaration once per process. A failure is remembered, so later calls
  // throw again without another attempt.
  static const bool declared = gInterpreter->Declare("#include \"JDataFrame/JWeightColumn.hh\"");

  if (!declared) {
    THROW(JException, "JWeightColumn::declare(): The interpreter cannot read JDataFrame/JWeightColumn.hh.");
  }
}

namespace {

/**
 * The columns of getDefinitions as compiled functions instead of expressions for the
 * interpreter: the same calls with the same arguments, so the same weights bit for bit, without
 * the interpreter's compilation (a second or more at the start of every program).  For frames
 * whose flux and factor are not classes named for the interpreter.
 */
ROOT::RDF::RNode defineCompiled(ROOT::RDF::RNode frame, const std::vector<JWeightDefinition>& definitions)
{
  // Each definition gives a new node that knows the added column, so frame is replaced at each
  // step and the definitions must keep their order.
  for (const JWeightDefinition& definition : definitions) {
    const std::string& column = definition.column;
    const std::string& expression = definition.expression;
    if (definition.defaultValue) {
      if (expression == "particles") {
        frame = frame.DefaultValueFor<ROOT::RVec<Particle>>(column, ROOT::RVec<Particle>());
      } else {
        frame = frame.DefaultValueFor<int>(column, -1);
      }
    } else if (column == "jokrav_sample") {
      // The lambda captures its own copy because it runs during the event loop, when the
      // definitions may be gone.
      const std::string text = definition.configuration;
      frame = frame.DefinePerSample(column, [text](unsigned slot, const ROOT::RDF::RSampleInfo& info) {
        // Null factories suffice because define comes this way only with both class names empty; a
        // flux model still reaches the sample through the text.
        return JWeightColumn::getSample(slot, info, text.c_str(), nullptr, nullptr);
      });
    } else if (column == "jokrav_result") {
      const std::vector<std::string>& arguments = definition.arguments;
      using W = const ROOT::RVecD&;
      using P = const ROOT::RVec<Particle>&;
      // The count identifies the overload: the sample and w make 2, w_info adds 1, and the
      // particles with primary add 2, so 4 means no w_info.
      switch (arguments.size()) {
        case 2:
          frame = frame.Define(column, [](const JWeightSample& s, W w) { return s.getWeight(w); }, arguments);
          break;
        case 3:
          frame = frame.Define(column, [](const JWeightSample& s, W w, W info) { return s.getWeight(w, info); }, arguments);
          break;
        case 4:
          frame = frame.Define(column, [](const JWeightSample& s, W w, P p, int primary) { return s.getWeight(w, p, primary); },
                               arguments);
          break;
        default:
          frame = frame.Define(column, [](const JWeightSample& s, W w, W info, P p, int primary) {
            return s.getWeight(w, info, p, primary);
          }, arguments);
      }
    } else if (column == "weight") {
      frame = frame.Define(column, [](const JWeightResult& r) { return r.weight; }, {"jokrav_result"});
    } else if (column == "weight_status") {
      frame = frame.Define(column, [](const JWeightResult& r) { return r.status; }, {"jokrav_result"});
    } else if (column == "jokrav_file") {
      frame = frame.Define(column, [](const JWeightSample& s) { return s.getFile(); }, {"jokrav_sample"});
    } else {
      // A column added to getDefinitions needs a branch above too, or define throws for frames
      // without named classes.
      THROW(JException, "JWeightColumn::define(): The column " << column << " has no compiled form.");
    }
  }
  return frame;
}

}  // namespace

ROOT::RDF::RNode JWeightColumn::define(ROOT::RDF::RNode frame, const std::vector<JWeightFile>& files,
                                       const JWeightOptions& options)
{
  if (options.flux.empty() && options.factor.empty()) {
    return defineCompiled(frame, getDefinitions(files, options));
  }

  // The interpreter must know JWeightSample and the factories before it compiles the first
  // expression.
  declare();

  for (const JWeightDefinition& definition : getDefinitions(files, options)) {
    if (definition.defaultValue) {
      if (definition.expression == "particles") {
        frame = frame.DefaultValueFor<ROOT::RVec<Particle>>(definition.column, ROOT::RVec<Particle>());
      } else {
        frame = frame.DefaultValueFor<int>(definition.column, -1);
      }
    } else if (definition.perSample) {
      frame = frame.DefinePerSample(definition.column, definition.expression);
    } else {
      frame = frame.Define(definition.column, definition.expression);
    }
  }

  return frame;
}

// The slot number is not needed: each call makes a fresh clone of the weighter, so slots do not
// share one.
JWeightSample JWeightColumn::getSample(const unsigned /*slot*/, const ROOT::RDF::RSampleInfo& info,
                                       const char* const text, const JFactory_t flux, const JFactory_t factor)
{
  const detail::JConfiguration& configuration = detail::getConfiguration(text, flux, factor);

  // The key is path, slash and tree name, which read builds to equal the text ROOT gives for a
  // sample.
  const auto sample = configuration.samples.find(info.AsString());

  if (sample == configuration.samples.end()) {
    THROW(JValueOutOfRange, "JWeightColumn::getSample(): The sample \"" << info.AsString()
                                                                         << "\" is none of the files of the column.");
  }

  return detail::makeSample(configuration, sample->second, info.EntryRange().first);
}

namespace detail {

JWeightSample makeSample(const JConfiguration& configuration, const unsigned file, const unsigned long long first)
{
  const std::string& path = configuration.paths.at(file);
  const std::shared_ptr<const JWeighterCache::JEntry> entry = JWeighterCache::instance().get(path, configuration.options);

  // The cached entry serves the whole process, and the steps below change the weighter, so they
  // work on a clone.
  std::unique_ptr<JEvtWeight> weighter(entry->weighter->clone());

  configureFactors(*weighter, configuration, path);

  // the normalisation of the file's production, and a weighter of its own for its own estimate
  std::shared_ptr<const JEvtWeight> own;

  // NaN marks a file without a normalisation record, and the vector may end before this file's
  // position, since read grows it only as far as needed.
  if (file < configuration.normalisations.size() && !std::isnan(configuration.normalisations[file])) {
    // The copy is taken after configureFactors and before setNormalisation, so own has the same
    // flux and factor but keeps the file's original normalisation. Swapping these two lines would
    // make both estimates equal.
    own.reset(weighter->clone());
    weighter->setNormalisation(configuration.normalisations[file]);
  }

  JWeightSample result(file, first, std::shared_ptr<const JEvtWeight>(weighter.release()), own);

  if (file < configuration.combinations.size() && configuration.combinations[file]) {
    result.setCombination(configuration.combinations[file]);
  }

  return result;
}

}  // namespace detail

}  // namespace JDATAFRAME
