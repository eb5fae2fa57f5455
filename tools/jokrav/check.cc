// jokrav check: why is a file refused, or weighted oddly?

#include "tools/jokrav/jokrav.hh"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "TBranch.h"
#include "TClass.h"
#include "TFile.h"
#include "TKey.h"
#include "TList.h"
#include "TTree.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JHeadReport.hh"
#include "JTools/JExactSum.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadMerge.hh"
#include "JOKrav/JHeadPrint.hh"

namespace JOKRAV_TOOL {

namespace {

// Checks the header of each FILE, and the events of an event file, and prints what it finds. check
// opens a file and hands it to a Checker, which runs text or root for what depends on the kind of
// file, then values, then the choice of a weighter and the weighing of the events. These steps
// append to one list, which report sorts and prints at the end, so report has to be called last.
// Findings raise the exit status to 1 and notes leave it alone; a file that does not open gives 2,
// and the loop goes on with the next.
constexpr double PI = 3.14159265358979323846;

// One line of the report. The order of the members is that of the brace lists in finding and note.
struct Finding {
  size_t line;  ///< 0: the file as a whole
  std::string text;
  // True for a remark that report counts apart from the findings, so that it does not change the
  // exit status.
  bool note;
};

// The tags that a header may hold more than once; text and repeatedGeneric do not report these as
// repeated.
bool is_list(const std::string& tag)
{
  return tag == "detector" || tag == "physics" || tag == "simul" || tag == "flux";
}

// Compares the whole tag, so a counted tag such as "UUID_1" is no member until JOKRAV::getTag has
// taken off its counter.
bool is_member(const std::string& tag)
{
  const std::vector<std::string>& tags = JOKRAV::JHead::getTags();
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

class Checker {
public:
  // Keeps a reference and no copy: the file has to outlive the checker, as in check, where it is
  // declared first.
  explicit Checker(const JOKRAV::JHeadFile& file) : file(file) {}

  void finding(size_t line, const std::string& text) { findings.push_back({line, text, false}); }
  void note(size_t line, const std::string& text) { findings.push_back({line, text, true}); }

  /** Line of the last record of a tag in a text (the one that counts); 0 when none. */
  size_t lineOf(const std::string& tag) const
  {
    size_t line = 0;
    for (const JOKRAV::JHeadRecord& record : file.report.records) {
      if (record.tag == tag) {
        line = record.line;
      }
    }
    return line;
  }

  // Goes through the records as lineOf does, so both speak of the same record. An empty result
  // means no record or a record with an empty value.
  std::string valueOf(const std::string& tag) const
  {
    std::string value;
    for (const JOKRAV::JHeadRecord& record : file.report.records) {
      if (record.tag == tag) {
        value = record.value;
      }
    }
    return value;
  }

  // The checks on values ask this first, so that a record which the file does not set yields no
  // finding.
  bool valid(const std::string& tag) const { return file.header.find(tag) != file.header.end(); }

  // Equal limits are accepted: [5, 1] is reported, [5, 5] is not.
  void range(const std::string& tag, const char* name, double lower, double upper)
  {
    if (valid(tag) && lower > upper) {
      finding(lineOf(tag), tag + ": reversed range " + name + " [" + exact(lower) + ", " + exact(upper) + "]");
    }
  }

  // Zero is accepted here; generationVolume reports a zero number of events where a weighter
  // divides by it.
  void count(const std::string& tag, const char* name, double value)
  {
    if (valid(tag) && value < 0.0) {
      finding(lineOf(tag), tag + ": negative " + name + " " + exact(value));
    }
  }

  // Works on the list of records and not on the typed header, since only the list still shows
  // repeated lines and their numbers.
  void text()
  {
    const JOKRAV::JHeadReport& report = file.report;
    for (const JOKRAV::JHeadProblem& problem : report.problems) {
      finding(problem.line, problem.tag + ": " + problem.reason);
    }
    if (!report.complete) {
      finding(report.stopLine, "reading stops here: " + report.stopReason);
    }
    // Maps a member tag to the line where it first occurred, which the findings on later
    // repetitions name.
    std::map<std::string, size_t> first;
    for (const JOKRAV::JHeadRecord& record : report.records) {
      // The tests go from the exact tag to the tag without its counter and then to the rest.
      // MERGE_REFUSED_TAG gets no note, because refusedMerge reports it.
      if (is_member(record.tag)) {
        if (!is_list(record.tag) && first.count(record.tag) != 0) {
          finding(record.line, "repeated record " + record.tag + " (first on line " +
                                   std::to_string(first[record.tag]) + "); the last one counts");
        }
        first.emplace(record.tag, record.line);
      } else if (is_member(JOKRAV::getTag(record.tag))) {
        note(record.line, "counted tag " + record.tag + ", read as an element of " + JOKRAV::getTag(record.tag));
      } else if (record.tag != JOKRAV::MERGE_REFUSED_TAG) {
        note(record.line, "unknown tag " + record.tag + " (kept as text)");
      }
    }
  }

  void root()
  {
    if (!file.damage.empty()) {
      // Cuts off the path and the two characters after it, because report writes the path in front
      // of each finding itself.
      finding(0, JOKRAV::getRecoveredText(file.path, file.damage).substr(file.path.size() + 2));
    }
    repeatedGeneric();
    foreignEventBranches();
    headerText();
    if (file.cycles > 1) {
      finding(0, "the header key " + file.key + " has " + std::to_string(file.cycles) +
                     " cycles; the last is read (a merge that kept the header of every input?)");
    }
    for (const auto& entry : file.header) {
      if (!is_member(entry.first) && entry.first != JOKRAV::MERGE_REFUSED_TAG) {
        note(0, "unknown tag " + entry.first + " (kept as text)");
      }
    }
  }

  /** Whether the weighter of this name applies to the header. */
  bool accepts(const char* name) const
  {
    // A name that the library does not know counts as a weighter that does not apply.
    const JOKRAV::JEvtWeight* weighter = findWeighter(name);
    return weighter != nullptr && weighter->check(file.header);
  }

  /** The identifier: files without one cannot be told apart when merged or weighted together. */
  void identifier()
  {
    static const std::string WHY = "; files without an identifier cannot be told apart when merged or weighted together";
    if (!valid("UUID")) {
      finding(0, "no UUID record" + WHY);
      return;
    }
    if (!file.header.UUID.is_nil()) {
      return;
    }
    // The identifier is nil: its text as written is either the nil identifier itself (a text
    // that reads as an identifier) or no identifier at all.
    std::string value = valueOf("UUID");
    // Outside a text the value comes from the header's own entry, which exists because
    // valid("UUID") held above.
    if (file.kind != JOKRAV::JHeadFile::TEXT) {
      value = file.header.find("UUID")->second;
    }
    // Trims white space at both ends. For a value of white space only, the position is npos, for
    // which substr would throw, so the word is left empty.
    const size_t first = value.find_first_not_of(" \t\r\n\v\f");
    const size_t last = value.find_last_not_of(" \t\r\n\v\f");
    const std::string word = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    JLANG::JUUID parsed;
    if (parsed.setValue(word)) {
      finding(lineOf("UUID"), "UUID: the nil identifier" + WHY);
    } else if (file.kind == JOKRAV::JHeadFile::TEXT && !value.empty()) {
      finding(lineOf("UUID"), "UUID: not a valid identifier: '" + value + "'");
    } else {
      finding(lineOf("UUID"), "UUID: not a valid identifier");
    }
  }

  /** Energies are generated above 0; cosT is a cosine. */
  void phaseSpace(const std::string& tag, const JOKRAV::cut& cut)
  {
    if (!valid(tag)) {
      return;
    }
    const double Emin = cut.E.getLowerLimit();
    const double Emax = cut.E.getUpperLimit();
    const double cmin = cut.cosT.getLowerLimit();
    const double cmax = cut.cosT.getUpperLimit();
    range(tag, "E", Emin, Emax);
    // A lower limit of exactly 0 is reported too, so [0, 100] is a finding.
    if (Emin <= 0.0) {
      finding(lineOf(tag), tag + ": non-positive range E [" + exact(Emin) + ", " + exact(Emax) + "]");
    }
    range(tag, "cosT", cmin, cmax);
    // Both limits are tested on both sides because they may be reversed: in [1.5, 0.5] it is the
    // lower limit that lies beyond 1.
    if (cmin < -1.0 || cmin > 1.0 || cmax < -1.0 || cmax > 1.0) {
      finding(lineOf(tag), tag + ": range cosT [" + exact(cmin) + ", " + exact(cmax) + "] outside [-1, 1]");
    }
  }

  /**
   * DRUMOS normalises by the duration t2 - t1 of time_interval when it is positive, whatever
   * livetime says; a live time that disagrees beyond its error (and beyond rounding) is lost.
   */
  void liveTime()
  {
    if (!accepts("DRUMOS") || !valid("livetime") || !valid("time_interval")) {
      return;
    }
    const JOKRAV::JHead& h = file.header;
    const double duration = h.time_interval.t2 - h.time_interval.t1;
    const double seconds = h.livetime.numberOfSeconds;
    const double error = h.livetime.errorOfSeconds;
    const double difference = std::fabs(seconds - duration);
    // With t1 = 0, t2 = 100 and a live time of 90 with error 5, the difference 10 exceeds 5 and is
    // reported; with error 10 it is not. The relative term covers rounding when the error is 0:
    // for 100 s it allows 1e-7 s.
    if (duration > 0.0 && difference > error && difference > 1e-9 * std::max(std::fabs(seconds), std::fabs(duration))) {
      finding(lineOf("livetime"), "livetime: numberOfSeconds " + exact(seconds) + " differs from the duration " +
                                      exact(duration) + " of time_interval (t2 - t1) by more than errorOfSeconds " +
                                      exact(error) + "; the weighter DRUMOS uses the duration " + exact(duration));
    }
  }

  /** The generators' weighters divide by genvol.numberOfEvents; genvol.volume is the one weighted with. */
  void generationVolume()
  {
    if (!valid("genvol")) {
      return;
    }
    const JOKRAV::genvol& g = file.header.genvol;
    std::string names;
    // Collects the weighters that apply to this header, so that the finding names only those whose
    // normalisation is affected.
    for (const char* name : {"bRelGan", "VOSBIR", "Tolvan", "Pelvaro"}) {
      if (accepts(name)) {
        names += (names.empty() ? "" : ", ") + std::string(name);
      }
    }
    // A negative number is also reported by count; this adds which weighters it affects, and
    // covers zero, which count accepts.
    if (!names.empty() && g.numberOfEvents <= 0.0) {
      finding(lineOf("genvol"), "genvol: numberOfEvents " + exact(g.numberOfEvents) + ": the normalisation of " + names +
                                    " divides by it and is " + (g.numberOfEvents == 0.0 ? "infinite" : "negative"));
    }
    const double cylinder = PI * g.r * g.r * (g.zmax - g.zmin);
    // The tolerance is relative: r = 100, zmin = 0 and zmax = 100 give about 3141593, so a volume
    // within about 3 of it passes. If both volumes are 0, the comparison is false and there is no
    // note.
    if (std::fabs(g.volume - cylinder) > 1e-6 * std::max(std::fabs(g.volume), std::fabs(cylinder))) {
      note(lineOf("genvol"), "genvol: volume " + exact(g.volume) + " differs from the cylinder's pi r^2 (zmax - zmin) = " +
                                 exact(cylinder) + "; the weighting uses genvol.volume");
    }
  }

  /** Records that the writers leave out (print, convert and merge refuse or say so). */
  void unwritable()
  {
    for (const JOKRAV::JHeadProblem& problem : JOKRAV::getUnwritable(file.header)) {
      finding(lineOf(problem.tag), problem.tag + ": its " + problem.reason + "; its text would not read back, so the " +
                                       "header's text leaves it out (print, convert and merge say so)");
    }
  }

  /**
   * A generic header that holds a single record twice, under its tag and a counted tag
   * ("UUID" and "UUID_1"): the typed header keeps one of them only, as a text keeps the last
   * of repeated lines.
   */
  void repeatedGeneric()
  {
    // Groups the keys of the generic header by their tag without counter; a group of two or more
    // is one record held several times. List tags are left out, as several keys are normal for
    // them.
    std::map<std::string, std::vector<std::string>> keys;
    for (const auto& entry : file.generic) {
      const std::string tag = JOKRAV::getTag(entry.first);
      if (is_member(tag) && !is_list(tag)) {
        keys[tag].push_back(entry.first);
      }
    }
    for (const auto& [tag, names] : keys) {
      if (names.size() > 1) {
        std::string list;
        for (const std::string& name : names) {
          list += (list.empty() ? "" : ", ") + name;
        }
        finding(0, "repeated record " + tag + " in the generic header (" + list + "); the typed header keeps one only");
      }
    }
  }

  /**
   * The header's text form beside a header object: readers without this library read the text,
   * the library the object, so the two must say the same (compared as read, not letter by letter).
   */
  void headerText()
  {
    if (file.className == TList::Class_Name()) {
      return;  // the text is the header read
    }
    const std::unique_ptr<TFile> root = JOKRAV::openRootFile(file.path, true);
    if (!root || root->IsZombie()) {
      return;
    }
    const std::string key = JOKRAV::EVENT_FILE_HEADER_TEXT_KEY;
    std::string text;
    // Exceptions are caught here so that a text which does not read becomes a finding and the
    // checks after this one still run.
    try {
      // A header object without a text beside it is no finding.
      if (!JOKRAV::findHeaderText(*root, text)) {
        return;
      }
      const JOKRAV::JHeadFile read = JOKRAV::readHeaderText(key, text);
      // Both headers are written out by the same function before they are compared, so differences
      // of layout in the stored text drop out and differences of content remain.
      if (JOKRAV::getHeaderText(read.header) != JOKRAV::getHeaderText(file.header)) {
        finding(0, "the header text " + key + " differs from the header " + file.key +
                       ", which this library reads; readers without it read the text");
      }
    } catch (const JOKRAV::JHeadFileException& error) {
      finding(0, "the header text " + key + " does not read: " + error.getText());
    } catch (const std::exception& error) {
      finding(0, JOKRAV::getReason(error));
    }
  }

  /** Trees with a branch of the event's name that holds another class: no events can be read from them. */
  void foreignEventBranches()
  {
    const std::unique_ptr<TFile> root = JOKRAV::openRootFile(file.path, true);
    if (!root || root->IsZombie() || root->GetListOfKeys() == nullptr) {
      return;
    }
    // A named object that lives until the method returns, so that it covers the whole loop.
    const JOKRAV::JQuietMissingDictionaries quiet;
    for (TObject* object : *root->GetListOfKeys()) {
      TKey* key = static_cast<TKey*>(object);
      // The last argument keeps ROOT silent about a class that it does not know; such a key gives
      // null and is skipped.
      TClass* c = TClass::GetClass(key->GetClassName(), true, true);
      if (c == nullptr || !c->InheritsFrom(TTree::Class())) {
        continue;
      }
      // The tree belongs to the open file and goes with it, so it is not deleted here.
      TTree* tree = root->Get<TTree>(key->GetName());
      TBranch* branch = tree != nullptr ? tree->GetBranch(JOKRAV::EVENT_FILE_BRANCH) : nullptr;
      // The class name is empty for a branch that holds no object, and the finding then says "no
      // class".
      if (branch != nullptr && std::strcmp(branch->GetClassName(), "Evt") != 0) {
        finding(0, std::string("tree ") + key->GetName() + ": its branch " + JOKRAV::EVENT_FILE_BRANCH + " holds " +
                       (branch->GetClassName()[0] != '\0' ? branch->GetClassName() : "no class") +
                       ", not Evt: its events cannot be read or weighted");
      }
    }
  }

  // Checks on the typed header, the same for a text and a ROOT file. liveTime and generationVolume
  // ask by name which weighters apply, so they do not depend on the one chosen later.
  void values()
  {
    const JOKRAV::JHead& h = file.header;
    identifier();
    unwritable();
    // Pairs each tag with its member in the header, so that one loop serves all four cuts.
    const std::pair<const char*, const JOKRAV::cut*> cuts[] = {
        {"cut_primary", &h.cut_primary}, {"cut_seamuon", &h.cut_seamuon}, {"cut_in", &h.cut_in}, {"cut_nu", &h.cut_nu}};
    for (const auto& cut : cuts) {
      phaseSpace(cut.first, *cut.second);
    }
    range("can", "zmin zmax", h.can.zmin, h.can.zmax);
    range("fixedcan", "zmin zmax", h.fixedcan.zmin, h.fixedcan.zmax);
    range("genvol", "zmin zmax", h.genvol.zmin, h.genvol.zmax);
    range("time_interval", "t1 t2", h.time_interval.t1, h.time_interval.t2);
    count("genvol", "numberOfEvents", h.genvol.numberOfEvents);
    count("norma", "numberOfPrimaries", h.norma.numberOfPrimaries);
    count("livetime", "numberOfSeconds", h.livetime.numberOfSeconds);
    count("DAQ", "livetime_s", h.DAQ.livetime_s);
    count("K40", "livetime_s", h.K40.livetime_s);
    count("tgen", "numberOfSeconds", h.tgen.numberOfSeconds);
    liveTime();
    generationVolume();
  }

  /**
   * The header of a refused merge (JOKrav/JHeadMerge.hh), which ROOT's file merger writes
   * where the headers do not merge: no weighter weighs its events.
   * \return whether it is one
   */
  bool refusedMerge()
  {
    // When this returns true, check does not ask for a weighter, so a refused merge gets this one
    // finding and not a second one about its weighter.
    if (!JOKRAV::is_refused_merge(file.header)) {
      return false;
    }
    const std::string reason = JOKRAV::getRefusedMerge(file.header);
    finding(lineOf(JOKRAV::MERGE_REFUSED_TAG), "the header of a refused merge, which weighs no event" +
                                                   (reason.empty() ? std::string() : ": " + reason));
    return true;
  }

  /** The weighter that applies; null after a finding. */
  std::unique_ptr<JOKRAV::JEvtWeight> weighter()
  {
    try {
      // An exception from select means that no weighter could be chosen, and its message becomes
      // the finding.
      std::unique_ptr<JOKRAV::JEvtWeight> selected = JOKRAV::getEventWeighter.select(file.header);
      const double normalisation = selected->getNormalisation();
      // isfinite is needed beside the comparison, since neither NaN nor positive infinity is <= 0.
      // The weighter is returned even after this finding, so the events are still tried with it.
      if (!std::isfinite(normalisation) || normalisation <= 0.0) {
        finding(0, std::string("weighter ") + selected->getName() + ": normalisation " + exact(normalisation) +
                       " is not a positive finite number");
      } else {
        note(0, std::string("weighter ") + selected->getName() + ", normalisation " + exact(normalisation));
      }
      return selected;
    } catch (const std::exception& error) {
      finding(0, "no weighter: " + JOKRAV::getReason(error));
    }
    return nullptr;
  }

  // Called for event files only. Without a weighter it just notes the number of events. Exceptions
  // from reading go to check, which reports them and still prints the findings collected so far.
  void events(const JOKRAV::JEvtWeight* weighter, const std::string& key, Tool& tool)
  {
    JOKRAV::JEventFileReader in(file.path, key, "", true);  // a recovered file is a finding of its own
    const Long64_t n = in.getEntries();
    note(0, std::to_string(n) + " events in the tree " + in.getTreeName());
    if (weighter == nullptr) {
      return;
    }
    // reasons counts the events for each reason; order keeps the reasons as they first appeared,
    // because the map sorts them by their text.
    std::map<std::string, Long64_t> reasons;
    std::vector<std::string> order;
    JTOOLS::JExactSum sum;
    for (Long64_t i = 0; i != n; ++i) {
      // Progress is written at events 0, 65536, 131072 and so on, which keeps writing to the
      // terminal rare.
      if (tool.showProgress() && i % 65536 == 0) {
        tool.progress(file.path + ": " + std::to_string(i) + " of " + std::to_string(n) + " events");
      }
      double weight = 0.0;
      std::string reason;
      if (!weighEvent(*weighter, in.getEvent(i), weight, reason)) {
        // The postfix increment yields the count before this event, so 0 means that the reason is
        // new.
        if (reasons[reason]++ == 0) {
          order.push_back(reason);
        }
      } else {
        sum.add(weight);
      }
    }
    // The sum can overflow although each weight added to it is finite.
    if (!std::isfinite(sum.get())) {
      finding(0, "the sum of the weights of its events is " + exact(sum.get()) + ": it exceeds the largest number");
    }
    // Clears the progress line before the report is printed.
    tool.progress("");
    for (const std::string& reason : order) {
      finding(0, std::to_string(reasons[reason]) + " of " + std::to_string(n) + " events cannot be weighted by " +
                     weighter->getName() + ": " + reason);
    }
  }

  /** Writes the findings, by line (the file as a whole last); returns the number of findings. */
  size_t report(std::ostream& out)
  {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
      return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    size_t count = 0;
    size_t notes = 0;
    for (const Finding& finding : findings) {
      out << file.path;
      if (finding.line != 0) {
        out << ':' << finding.line;
      }
      out << ": " << (finding.note ? "note: " : "") << finding.text << '\n';
      (finding.note ? notes : count) += 1;
    }
    out << file.path << ": " << (count == 0 ? std::string("no findings") : std::to_string(count) + (count == 1 ? " finding" : " findings"))
        << ", " << notes << (notes == 1 ? " note" : " notes") << '\n';
    return count;
  }

private:
  const JOKRAV::JHeadFile& file;
  std::vector<Finding> findings;
};

}  // namespace

// The status is collected in the tool over all files: findings raise NEGATIVE, a file or its
// events that cannot be read raise FAILURE.
int check(Tool& tool, const Arguments& arguments)
{
  for (const std::string& path : arguments.files) {
    std::unique_ptr<JOKRAV::JHeadFile> file;
    try {
      file.reset(new JOKRAV::JHeadFile(JOKRAV::openHeaderFile(path, arguments.get("--key"))));
    } catch (const JOKRAV::JHeadFileException& error) {
      tool.error(FAILURE, error.getText());
      continue;
    }
    Checker checker(*file);
    if (file->kind == JOKRAV::JHeadFile::TEXT) {
      checker.text();
    } else {
      checker.root();
    }
    checker.values();
    const std::unique_ptr<JOKRAV::JEvtWeight> weighter = checker.refusedMerge() ? nullptr : checker.weighter();
    if (file->is_event_file()) {
      // An exception here must not skip the report below, which still holds the findings on the
      // header.
      try {
        checker.events(weighter.get(), file->key, tool);
      } catch (const std::exception& error) {
        tool.error(FAILURE, path + ": " + JOKRAV::getReason(error));
      }
    }
    if (checker.report(std::cout) != 0) {
      tool.raise(NEGATIVE);
    }
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
