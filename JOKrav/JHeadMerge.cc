#include "JOKrav/JHeadMerge.hh"

#include <exception>
#include <memory>
#include <sstream>

#include "TClass.h"
#include "TCollection.h"
#include "TDirectory.h"
#include "TError.h"
#include "TFileMergeInfo.h"
#include "TObject.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadPrint.hh"

namespace JOKRAV {

namespace {

const char* const BLANKS = " \t\r\n\v\f";

bool has_identifier(const JHead& header)
{
  return header.find("UUID") != header.end() && !header.UUID.is_nil();
}

/** "input 2", with " (UUID ...)" when it has one. */
std::string nameOf(const std::vector<JHead>& inputs, std::size_t i)
{
  std::string name = "input " + std::to_string(i + 1);
  if (has_identifier(inputs[i])) {
    name += " (UUID " + inputs[i].UUID.toString() + ")";
  }
  return name;
}

/** The typed form of a header object, whatever its class. */
JHead getTyped(const Head& header)
{
  const JHead* typed = dynamic_cast<const JHead*>(&header);
  return typed != nullptr ? *typed : JHead(header);
}

/** Replaces a header object by a typed header, in the object's own class. */
void setHeader(Head& object, const JHead& header)
{
  JHead* typed = dynamic_cast<JHead*>(&object);
  if (typed != nullptr) {
    *typed = header;
  } else {
    copy(header, object);
  }
}

/** The text of the record of a refused merge written by ROOT's file merger, of n inputs. */
std::string getMergerReason(std::size_t n, const std::vector<std::string>& reasons)
{
  std::ostringstream text;
  text << "ROOT's file merger (hadd) refused these " << n << " headers: ";
  for (std::size_t i = 0; i != reasons.size(); ++i) {
    text << (i != 0 ? "; " : "") << reasons[i];
  }
  text << ". No header keeps the rate of these events, and none weighs them: merge the input files with "
          "'jokrav merge', which names each file it refuses and why";
  return text.str();
}

}  // namespace

std::string getRefusedMerge(const Head& header)
{
  const Head::const_iterator i = header.find(MERGE_REFUSED_TAG);
  if (i == header.end()) {
    return "";
  }
  const std::string& text = i->second;
  const std::size_t first = text.find_first_not_of(BLANKS);
  const std::size_t last = text.find_last_not_of(BLANKS);
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

JHead getRefusedMergeHeader(const JHead& first, const std::string& reason)
{
  JHead result;  // a fresh identifier, and no other record
  if (first.find("start_run") != first.end()) {
    result.start_run = first.start_run;
    result.push(&JHead::start_run);
  }
  std::string text = reason;
  for (char& c : text) {
    c = (c == '\n' || c == '\r') ? ' ' : c;
  }
  result[MERGE_REFUSED_TAG] = text;
  return result;
}

const std::vector<std::string>& getComparedTags()
{
  static const std::vector<std::string> tags = {"cut_primary", "cut_seamuon", "cut_in",       "cut_nu", "simul",
                                                "physics",     "spectrum",    "can",          "fixedcan", "genvol",
                                                "coord_origin", "norma",      "livetime",     "seabottom", "depth",
                                                "tgen",        "primary",     "flux",         "DAQ",    "K40",
                                                "target"};
  return tags;
}

std::vector<std::string> getDifferences(const JHead& first, const JHead& second)
{
  const JHead matches = first.getMatch(second);
  std::vector<std::string> differences;
  for (const std::string& tag : getComparedTags()) {
    const bool a = first.find(tag) != first.end();
    const bool b = second.find(tag) != second.end();
    if (a != b || (a && matches.find(tag) == matches.end())) {
      differences.push_back(tag);
    }
  }
  return differences;
}

std::vector<JMergeRefusal> getMergeRefusals(const std::vector<JHead>& inputs, std::size_t i, bool miscellaneous)
{
  std::vector<JMergeRefusal> refusals;
  const JHead& header = inputs[i];
  const bool refused = is_refused_merge(header);
  if (refused) {
    refusals.push_back({JMergeRefusal::REFUSED_MERGE, i, i, getRefusedMerge(header)});
  }
  for (std::size_t j = 0; j != i; ++j) {
    if (has_identifier(header) && has_identifier(inputs[j]) && header.UUID == inputs[j].UUID) {
      refusals.push_back({JMergeRefusal::SAME_UUID, i, j, header.UUID.toString()});
    }
  }
  // The records of a refused merge are gone: comparing them with another header tells nothing.
  if (refused) {
    return refusals;
  }
  if (i != 0 && !is_refused_merge(inputs.front())) {
    std::ostringstream differences;
    for (const std::string& tag : getDifferences(inputs.front(), header)) {
      differences << (differences.tellp() > 0 ? ", " : "") << tag;
    }
    if (differences.tellp() > 0) {
      refusals.push_back({JMergeRefusal::NO_MATCH, i, 0, differences.str()});
    }
  }
  if (!miscellaneous) {
    try {
      const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(header);
      if (std::string(weighter->getName()) == "Miscellaneous") {
        refusals.push_back({JMergeRefusal::MISCELLANEOUS, i, i, ""});
      }
    } catch (const std::exception&) {
      // A header without weighter merges; its events are weighted by no header.
    }
  }
  return refusals;
}

void JHeadMerger::add(const JHead& header)
{
  inputs.push_back(header);
  const std::size_t i = inputs.size() - 1;
  for (JMergeRefusal& refusal : getMergeRefusals(inputs, i, miscellaneous)) {
    refusals.push_back(std::move(refusal));
  }
  if (i == 0) {
    sum = header;
    return;
  }
  for (const JMergeRefusal& refusal : refusals) {
    if (refusal.kind != JMergeRefusal::NO_SUM) {
      return;
    }
  }
  try {
    sum.add(header);
  } catch (const std::exception& error) {
    refusals.push_back({JMergeRefusal::NO_SUM, i, i, getReason(error)});
  }
}

std::string describeRefusal(const JMergeRefusal& refusal, const std::vector<JHead>& inputs)
{
  const std::string input = nameOf(inputs, refusal.input);
  switch (refusal.kind) {
    case JMergeRefusal::REFUSED_MERGE:
      return input + " is itself the header of a refused merge" + (refusal.detail.empty() ? "" : ": " + refusal.detail);
    case JMergeRefusal::SAME_UUID:
      return "input " + std::to_string(refusal.input + 1) + " has the same UUID " + refusal.detail + " as input " +
             std::to_string(refusal.other + 1) + ", the same file twice";
    case JMergeRefusal::NO_MATCH:
      return input + " does not match " + nameOf(inputs, refusal.other) + ": " + refusal.detail;
    case JMergeRefusal::MISCELLANEOUS:
      return input + " is a Miscellaneous file, whose rate no merged header keeps";
    case JMergeRefusal::NO_SUM:
      return input + " does not add to the inputs before it: " + refusal.detail;
  }
  return input + " is refused";
}

std::vector<JHeadMergeInput> getHeadMergeInputs(const std::vector<JHead>& inputs)
{
  std::vector<JHeadMergeInput> result;
  for (const JHead& header : inputs) {
    JHeadMergeInput input;
    if (has_identifier(header)) {
      input.UUID = header.UUID;
    }
    input.run = header.start_run.run_id;
    result.push_back(input);
  }
  return result;
}

void recordHeadMergeInputs(JHead&, const std::vector<JHeadMergeInput>&)
{
  // No record of the inputs is kept yet.
}

namespace {

/**
 * The merge of one series of headers by ROOT's file merger, which calls the merge function
 * once for each input after the first, on the same object: kept between the calls as the
 * merger's user data of the series (TFileMergeInfo::fUserData, deleted by the merger when the
 * series ends), so that every input is compared with all the others, not with a sum.
 */
class JMergeSeries : public TObject {
public:
  JHeadMerger merger;
  std::vector<std::string> reasons;  ///< objects that are no run header
  std::size_t toldReasons = 0;       ///< reasons told on standard error
  std::size_t toldRefusals = 0;      ///< refusals told on standard error
};

/** Tells a refusal through ROOT's error handler, as the merger tells its own errors. */
void tell(const std::string& reason)
{
  ::Error("JOKRAV::mergeHeaderObjects", "%s; the merged file gets the header of a refused merge, which weighs no "
                                        "event: merge the input files with 'jokrav merge'", reason.c_str());
}

/**
 * Replaces the header object by the result of the series so far, and tells each refusal not
 * told yet (the merger's exit status does not).
 */
void setResult(Head& object, JMergeSeries& series)
{
  const std::vector<JHead>& inputs = series.merger.getInputs();
  std::vector<std::string> reasons = series.reasons;
  for (; series.toldReasons != series.reasons.size(); ++series.toldReasons) {
    tell(series.reasons[series.toldReasons]);
  }
  const std::vector<JMergeRefusal>& refusals = series.merger.getRefusals();
  for (std::size_t i = 0; i != refusals.size(); ++i) {
    reasons.push_back(describeRefusal(refusals[i], inputs));
    if (i == series.toldRefusals) {
      tell(reasons.back());
      ++series.toldRefusals;
    }
  }
  JHead result = series.merger.getSum();
  if (!reasons.empty()) {
    // A merge in steps (hadd -n, -j) takes the header of an earlier step as an input: the
    // reason of the first refusal is passed on as it is, so that it does not grow.
    std::string reason;
    for (const JHead& input : inputs) {
      if (reason.empty() && is_refused_merge(input)) {
        reason = getRefusedMerge(input);
      }
    }
    result = getRefusedMergeHeader(inputs.front(), reason.empty() ? getMergerReason(inputs.size() + series.reasons.size(), reasons) : reason);
  }
  recordHeadMergeInputs(result, getHeadMergeInputs(inputs));
  setHeader(object, result);
}

/**
 * Writes the text form of the merged header into the merger's output directory, in place of
 * the merged list of the inputs' texts, which the merger wrote there before it came to the
 * header (writeHeaderText).  Without an output directory (a call outside ROOT's merger)
 * nothing is written.
 */
void writeMergedText(const Head& object, TFileMergeInfo* info) noexcept
{
  if (info == nullptr || info->fOutputDirectory == nullptr) {
    return;
  }
  std::string reason = "writing failed";
  try {
    if (writeHeaderText(*info->fOutputDirectory, object) > 0) {
      return;
    }
  } catch (const std::exception& error) {
    reason = getReason(error);
  } catch (...) {
  }
  ::Error("JOKRAV::mergeHeaderObjects", "the text form %s of the merged header cannot be written: %s",
          EVENT_FILE_HEADER_TEXT_KEY, reason.c_str());
}

}  // namespace

Long64_t mergeHeaderObjects(Head& object, TCollection* others, TFileMergeInfo* info) noexcept
{
  JMergeSeries* series = nullptr;
  try {
    std::unique_ptr<JMergeSeries> own;
    if (info != nullptr && !info->fIsFirst) {
      series = dynamic_cast<JMergeSeries*>(info->fUserData);
    }
    if (series == nullptr) {
      own.reset(new JMergeSeries());
      series = own.get();
      series->merger.add(getTyped(object));
      if (info != nullptr && info->fUserData == nullptr) {
        info->fUserData = own.release();
      }
    }
    if (others != nullptr) {
      for (TObject* other : *others) {
        const Head* header = dynamic_cast<const Head*>(other);
        if (header != nullptr) {
          series->merger.add(getTyped(*header));
        } else {
          const std::size_t position = series->merger.getInputs().size() + series->reasons.size() + 1;
          const std::string what = other != nullptr ? std::string("a ") + other->ClassName() : std::string("missing");
          series->reasons.push_back("input " + std::to_string(position) + " is " + what + ", not a run header");
        }
      }
    }
    setResult(object, *series);
    writeMergedText(object, info);
    return static_cast<Long64_t>(series->merger.getInputs().size());
  } catch (const std::exception& error) {
    try {
      const bool seen = series != nullptr && !series->merger.getInputs().empty();
      const JHead first = seen ? series->merger.getInputs().front() : JHead(Head());
      const std::size_t n = seen ? series->merger.getInputs().size() + series->reasons.size() : 1;
      const std::string reason = getMergerReason(n, {std::string("the merge failed: ") + getReason(error)});
      setHeader(object, getRefusedMergeHeader(first, reason));
      writeMergedText(object, info);
      tell(std::string("the merge failed: ") + getReason(error));
      return 0;
    } catch (...) {
    }
  } catch (...) {
  }
  return -1;  // not even the header of a refused merge could be made: ROOT's merger reports an error
}

namespace {

Long64_t mergeHead(void* object, TCollection* others, TFileMergeInfo* info)
{
  return object != nullptr ? mergeHeaderObjects(*static_cast<Head*>(object), others, info) : -1;
}

Long64_t mergeTypedHead(void* object, TCollection* others, TFileMergeInfo* info)
{
  return object != nullptr ? mergeHeaderObjects(*static_cast<JHead*>(object), others, info) : -1;
}

/**
 * Registers the merge of the header classes with ROOT when this library is loaded, whether
 * by a program that links it or by ROOT's interpreter through the rootmap line of Head or
 * JHead (which load this library).  Class() makes the description from the dictionary
 * whatever the order in which the units of this library are initialised.
 */
struct JRegisterMerge {
  JRegisterMerge() noexcept
  {
    try {
      if (TClass* c = Head::Class()) {
        c->SetMerge(&mergeHead);
      }
      if (TClass* c = JHead::Class()) {
        c->SetMerge(&mergeTypedHead);
      }
    } catch (...) {
      // Without the registration ROOT's merger keeps the header of every input as a cycle,
      // which `jokrav check` reports.
    }
  }
};

const JRegisterMerge registerMerge;

}  // namespace

}  // namespace JOKRAV
