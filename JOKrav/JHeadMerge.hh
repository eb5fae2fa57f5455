#ifndef JOKRAV_JHEADMERGE_HH
#define JOKRAV_JHEADMERGE_HH

#include <cstddef>
#include <string>
#include <vector>

#include "RtypesCore.h"

#include "evt/Head.hh"
#include "JLang/JUUID.hh"
#include "JOKrav/JHead.hh"

class TCollection;
class TFileMergeInfo;

/**
 * \file
 * The rules by which run headers merge into one, shared by `jokrav merge` and by ROOT's file
 * merger (`hadd`, TFileMerger), and the header that a merger writes where they refuse.
 *
 * Headers merge when no input has the UUID of an earlier one, every input matches the first
 * both ways (the compared records are set in both or in neither, and match where set), no
 * input is a Miscellaneous file (normalisation 1: no header keeps the rate of its events),
 * none is the header of a refused merge, and JHead::add adds them one after the other.
 * (`jokrav merge` also refuses event files whose events carry their own weight or
 * normalisation, w5 or w4; that needs every event, which a merge of headers does not see.)
 *
 * A merger that cannot stop (ROOT's file merger goes on with the events whatever a merge
 * function answers) writes in place of the sum the header of a refused merge: the first
 * input's start_run, a fresh UUID and the record MERGE_REFUSED_TAG, whose text says why and
 * how to merge the files instead.  Every weighter refuses such a header (JEvtWeighter::select
 * says why), `jokrav check` reports it, and no merge takes it as an input.  It holds no other
 * record, so that no reader takes a normalisation from it.
 */

namespace JOKRAV {

/** Tag of the record that marks the header of a refused merge; its text is the reason. */
constexpr const char* const MERGE_REFUSED_TAG = "merge_refused";

/** Whether a header is that of a refused merge. */
inline bool is_refused_merge(const Head& header) { return header.find(MERGE_REFUSED_TAG) != header.end(); }

/** The reason of a refused merge, as recorded (trimmed); empty when the header is not one. */
std::string getRefusedMerge(const Head& header);

/**
 * The header written in place of a refused merge: the first input's start_run (when it has
 * one), a fresh UUID and the record MERGE_REFUSED_TAG with the reason (line feeds replaced by
 * blanks, so that the header text holds it on one line).
 */
JHead getRefusedMergeHeader(const JHead& first, const std::string& reason);

/** The records that header matching compares (JHead::getMatch), in its order. */
const std::vector<std::string>& getComparedTags();

/**
 * The compared records in which two headers differ, both ways: set in one header only, or
 * set in both and not matching.  Empty exactly when each header matches the other.
 */
std::vector<std::string> getDifferences(const JHead& first, const JHead& second);

/** Why one input of a merge is refused. */
struct JMergeRefusal {
  enum kind_t {
    REFUSED_MERGE,  ///< the input is itself the header of a refused merge; detail: its reason
    SAME_UUID,      ///< the input has the UUID of the earlier input `other`; detail: the UUID
    NO_MATCH,       ///< the input and the first (`other` = 0) differ; detail: the records, ", "-separated
    MISCELLANEOUS,  ///< the input is a Miscellaneous file
    NO_SUM          ///< JHead::add refuses the input; detail: its reason
  };

  kind_t kind;
  std::size_t input;  ///< index of the refused input
  std::size_t other;  ///< index of the input it is compared with; `input` when none
  std::string detail;
};

/**
 * The refusals of the input `i` against the inputs before it, in the order of the kinds
 * above (all but NO_SUM, which only adding tells).  A header that no weighter accepts is not
 * refused: its events are weighted by no header anyway.
 *
 * \param miscellaneous  whether Miscellaneous files merge all the same (`jokrav merge
 *                       --keep-event-weights`)
 */
std::vector<JMergeRefusal> getMergeRefusals(const std::vector<JHead>& inputs, std::size_t i, bool miscellaneous = false);

/**
 * A merge of headers given one after the other, as ROOT's file merger gives them: each input
 * is refused against the inputs before it (getMergeRefusals), and added to the sum while no
 * input is refused otherwise; an input that JHead::add refuses (NO_SUM) leaves the sum as it
 * was.  The headers merge when no input is refused.
 */
class JHeadMerger {
public:
  /** \param miscellaneous  as getMergeRefusals */
  explicit JHeadMerger(bool miscellaneous = false) : miscellaneous(miscellaneous) {}

  /** Adds the next input. */
  void add(const JHead& header);

  const std::vector<JHead>& getInputs() const { return inputs; }
  const std::vector<JMergeRefusal>& getRefusals() const { return refusals; }
  bool is_merged() const { return refusals.empty(); }

  /** The sum of the inputs; only that of a merge when is_merged(). */
  const JHead& getSum() const { return sum; }

private:
  bool miscellaneous;
  std::vector<JHead> inputs;
  std::vector<JMergeRefusal> refusals;
  JHead sum;
};

/**
 * A refusal in words that name the inputs by their position and identifier, for a merger
 * that knows no file names: "input 2 (UUID ...) does not match input 1 (UUID ...): cut_nu,
 * genvol".
 */
std::string describeRefusal(const JMergeRefusal& refusal, const std::vector<JHead>& inputs);

/** What a merge saw of one of its inputs. */
struct JHeadMergeInput {
  JLANG::JUUID UUID;  ///< the input header's identifier; nil when it has none
  int run = 0;        ///< its start_run.run_id
  Long64_t events = -1;  ///< its number of events; -1 when the merger does not know it (ROOT's file merger)
};

/** What a merge saw of its input headers (no numbers of events). */
std::vector<JHeadMergeInput> getHeadMergeInputs(const std::vector<JHead>& inputs);

/**
 * The place where a merge records the inputs it saw in the header it writes, the sum or the
 * header of a refused merge, before that header is written.  Both mergers call it: `jokrav
 * merge` once, with the numbers of events of event files; ROOT's file merger after each input
 * of a series, with all inputs so far (the last call counts).  It records nothing yet.
 */
void recordHeadMergeInputs(JHead& merged, const std::vector<JHeadMergeInput>& inputs);

/**
 * The merge of ROOT's file merger for the header classes Head and JHead (TClass::SetMerge,
 * registered when this library is loaded).  The merger calls it once for each input after the
 * first, on the same object, the first input's header: `others` holds the next input, and
 * `info` keeps the inputs seen so far in its user data.  `object` is replaced, in its own
 * class, by the sum of all inputs so far, or where the rules refuse them (or an object of
 * `others` is no run header, or anything fails) by the header of a refused merge that names
 * the reasons; each refusal is also told through ROOT's error handler ("Error in
 * <JOKRAV::mergeHeaderObjects>: ..."), since the merger's exit status does not tell.  Never
 * throws: an exception would end ROOT's whole merge.
 *
 * \param info  null: `object` is the first input, and `others` all the others
 * \return the number of headers seen so far (0 after a failure); -1 when not even the header
 *         of a refused merge could be made (ROOT's merger then reports an error and writes
 *         the first header as it is)
 *
 * With `info`, the text form of the result (writeHeaderText) is also written into the merger's
 * output directory in place of the list of the inputs' texts that the merger wrote there: it
 * meets that key before the header in the files written here (writeHeaderText).
 */
Long64_t mergeHeaderObjects(Head& object, TCollection* others, TFileMergeInfo* info = nullptr) noexcept;

}  // namespace JOKRAV

#endif
