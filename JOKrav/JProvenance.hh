#ifndef JOKRAV_JPROVENANCE_HH
#define JOKRAV_JPROVENANCE_HH

#include <cstddef>
#include <string>
#include <vector>

#include "RtypesCore.h"

#include "JOKrav/JHead.hh"
#include "JOKrav/JMergedInput.hh"

class TFile;

/**
 * \file
 * What a merged file was merged from, and the one check that no input is counted twice.
 *
 * A ROOT file written by merge records its inputs beside its header in the tree "Provenance":
 * one entry (JOKRAV::JMergedInput) per input, depth-first; an input that was itself a merged
 * file brings its own inputs along, so that a merge of merged files keeps the whole tree.
 * Header keys and event trees are untouched by it: readers that do not know the tree read
 * the file as before.
 *
 * Programs that count the events of a set of files (merge, the weighting of productions and
 * their combination) refuse a set in which one input appears twice, given twice or inside a
 * merged file: identified by its header UUID, or without one by its ROOT file UUID and number
 * of events.  Files whose header texts agree but whose identities differ get a note.
 */

namespace JOKRAV {

/** Name of the tree of a merged file's inputs. */
constexpr const char* const PROVENANCE_TREE = "Provenance";

/** Name of its branch of JMergedInput. */
constexpr const char* const PROVENANCE_BRANCH = "input";

/**
 * The inputs a ROOT file records, depth-first; empty when it records none (a file that was not
 * merged, or was merged without this record).
 * \throw JLANG::JException when the file holds a "Provenance" that is not a tree of inputs
 */
std::vector<JMergedInput> readProvenance(TFile& file);

/**
 * The inputs a file records: a ROOT file as above; a header text records none.
 * \throw JLANG::JException when the file does not exist, is no regular file or no readable ROOT
 *        file though it begins as one, or as above
 */
std::vector<JMergedInput> readProvenance(const std::string& path);

/**
 * Writes the tree of inputs into a ROOT file opened for writing.
 * \throw JLANG::JException when writing fails
 */
void writeProvenance(TFile& file, const std::vector<JMergedInput>& inputs);

/** A file given to a program that counts its events: itself and what it was merged from. */
struct JCountedInput {
  /// the file itself first (depth 0), then the inputs it records, depth-first, one level deeper
  std::vector<JMergedInput> tree;
  /// its header in the generic form, a line per tag, for the note where only header texts agree
  std::string headerText;
};

/**
 * A file as an input of a set.
 *
 * \param name    its name as given
 * \param header  its header
 * \param file    its ROOT file (the UUID and the inputs it records are read), or null for a text
 * \param events  the number of events of its event tree; 0 for a header only
 * \throw as readProvenance
 */
JCountedInput getCountedInput(const std::string& name, const JHead& header, TFile* file, Long64_t events);

/**
 * What identifies an input, as a message says it: "the same UUID <uuid>", or for an input
 * without a header UUID "no header UUID, and the same ROOT file UUID <uuid> and number of events
 * <n>"; empty when it has neither UUID (a header text without one), and nothing identifies it.
 */
std::string getIdentity(const JMergedInput& input);

/** An input that appears twice in a set, or two files whose header texts only agree. */
struct JRepetition {
  std::size_t file = 0;  ///< position in the set of the given file of the later place
  bool refusal = true;   ///< true: one input twice, the set is refused; false: a note
  std::string message;   ///< names both places, the later one first
};

/**
 * Every input that appears twice in a set of files, directly or inside a merged file (a merged
 * file together with one of its inputs, two merged files that share an input), in the order of
 * the set, each repetition once (the inputs of a repeated merged file are not listed again);
 * then a note for each two given files whose header texts agree where they are not the same
 * input, or where nothing identifies them.
 */
std::vector<JRepetition> findRepetitions(const std::vector<JCountedInput>& inputs);

/** The tree of inputs of a merge of a set of files: their trees, one after the other. */
std::vector<JMergedInput> getProvenance(const std::vector<JCountedInput>& inputs);

}  // namespace JOKRAV

#endif
