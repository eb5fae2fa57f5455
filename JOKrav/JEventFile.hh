#ifndef JOKRAV_JEVENTFILE_HH
#define JOKRAV_JEVENTFILE_HH

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RtypesCore.h"

#include "evt/Evt.hh"
#include "evt/Head.hh"
#include "JLang/JException.hh"
#include "JOKrav/JHead.hh"

class TBranch;
class TDirectory;
class TFile;
class TTree;

/**
 * \file
 * Event files: a ROOT file with a run header (a generic Head, or a typed JHead) beside a
 * TTree whose branch holds the event record Evt.
 *
 * Reading finds the header by its class and the event tree as the tree with a branch of
 * class Evt, so files written by other programs of the framework open without options,
 * whatever the names they chose and whatever members their Evt carries.  A name given
 * by the caller overrides the search.  Files written here use the default names below.
 *
 * Every file written here also carries the header's text form under EVENT_FILE_HEADER_TEXT_KEY,
 * for readers without this library.
 *
 * Writing goes to a temporary file beside the output, renamed to the output's name only
 * when everything has been written: a failure leaves no partial file behind.
 */

namespace JOKRAV {

/** Key of the run header in the files written here. */
constexpr const char* const EVENT_FILE_HEADER_KEY = "Head";

/// Bytes of events per cluster of the event trees that JEventFileWriter writes (ROOT's default: 30 MB).
constexpr long long EVENT_FILE_CLUSTER_BYTES = 3000000;

/**
 * Key of the run header's text form in the files written here, beside the header: a TList
 * that holds one TObjString, the text that `jokrav print` writes (printHeader).  ROOT without
 * this library, and readers such as uproot, build no usable Head or JHead; the text they read
 * with the classes of ROOT itself.  A list, not a bare TObjString, because ROOT's file merger
 * (hadd) merges lists into one and keeps every input's TObjString as a cycle of its own,
 * written after the merge of the header (mergeHeaderObjects), which replaces the list by the
 * text of the merged header.  The header object stays the source: the text is read only from
 * a file that holds no header object (`jokrav check` reports a text that differs from it).
 */
constexpr const char* const EVENT_FILE_HEADER_TEXT_KEY = "HeadText";

/** Name of the event tree in the files written here. */
constexpr const char* const EVENT_FILE_TREE = "events";

/** Name of the branch of Evt in the event tree of the files written here. */
constexpr const char* const EVENT_FILE_BRANCH = "Evt";

/** The header of a ROOT file under one key. */
struct JHeadKey {
  std::string name;       ///< key name
  std::string className;  ///< class of the stored object
  short cycle = 0;        ///< highest cycle of the key
  int cycles = 0;         ///< number of cycles of the key
};

/**
 * While it lives, ROOT's warning that a class has no dictionary ("TClass::Init: no
 * dictionary for class X is available") is not shown: the Evt of another program may hold
 * members of classes that this program does not know, and that it never reads.  Every
 * other message goes to the error handler in place before.  Nests; one process-wide state,
 * whose lock only a thread's outermost scope takes (a loop that holds one pays nothing per
 * event).
 */
class JQuietMissingDictionaries {
public:
  JQuietMissingDictionaries();
  ~JQuietMissingDictionaries();

  JQuietMissingDictionaries(const JQuietMissingDictionaries&) = delete;
  JQuietMissingDictionaries& operator=(const JQuietMissingDictionaries&) = delete;

private:
  using handler_t = void (*)(int, bool, const char*, const char*);

  static void handler(int level, bool abort, const char* location, const char* message);
  static std::mutex& mutex();
  static int& depth();
  static handler_t& previous();
};

/**
 * A ROOT file that ROOT had to recover: shorter than its own end record says, its writer
 * having ended before it closed the file.  What was written after the file's last automatic
 * save is lost, and how many events that is cannot be told (the stored events need not be
 * the generated ones that the header counts), so such a file is refused unless a caller
 * accepts it explicitly.
 */
class JRecoveredFile : public JLANG::JValueOutOfRange {
public:
  explicit JRecoveredFile(const std::string& message) : JLANG::JValueOutOfRange(message) {}
};

/** The text of the refusal of a recovered file, with ROOT's own account of the damage. */
std::string getRecoveredText(const std::string& path, const std::string& damage);

/**
 * Opens a ROOT file as TFile::Open does; null when it cannot be opened.  A local path is opened
 * by the TFile constructor itself: TFile::Open first looks for a handler of the path's protocol,
 * and at its first call in a process ROOT's interpreter reads the handlers of every protocol
 * from macros, a tenth of a second of every command.  URLs and names with ROOT's options (any
 * of ':', '?', '#') are opened by TFile::Open.
 */
std::unique_ptr<TFile> openFile(const std::string& path, const char* option = "READ");

/**
 * Opens a ROOT file for reading, quiet about classes without dictionary; null or a zombie on
 * failure.  ROOT's messages about a damaged file (a truncated file it tries to recover) are
 * not shown: they are put into damage (when not null), and a recovered file is refused.
 *
 * \param accept  whether a file that ROOT recovered is returned (TFile::kRecovered set)
 * \throw JRecoveredFile when ROOT recovered the file and accept is false
 */
std::unique_ptr<TFile> openRootFile(const std::string& path, bool accept = false, std::string* damage = nullptr);

/** Whether a file begins as a ROOT file does. */
bool is_root_file(const std::string& path);

/** Names of the trees of a ROOT file that have a top-level branch of class Evt, in key order. */
std::vector<std::string> getEventTrees(TFile& file);

/**
 * Keys of a ROOT file that hold a run header (an object of class Head or derived from
 * it, JHead included), one entry per key name, in the order of the file's keys.
 */
std::vector<JHeadKey> getHeaderKeys(TFile& file);

/**
 * The text form of a stored header object as the files written here carry it: printHeader of
 * the header, of a generic Head its typed form (JHead(const Head&)), as a reader sees it.
 */
std::string getHeaderText(const Head& header);

/**
 * Writes the text form of a stored header object (getHeaderText) into a directory under
 * EVENT_FILE_HEADER_TEXT_KEY, a TList of one TObjString, in place of every earlier cycle of the
 * key.  Every writer of a header calls it before it writes the header object: ROOT's file
 * merger meets the keys in the order written, and the merge of the header object
 * (mergeHeaderObjects) then replaces the merged list of the inputs' texts.
 * \return the bytes written; 0 or less on failure
 */
int writeHeaderText(TDirectory& directory, const Head& header);

/**
 * The header text stored under a key, a TList of one TObjString; false (text left as it is)
 * when the key is absent or holds another class.
 * \throw JLANG::JValueOutOfRange when the key has several cycles or its list several texts, as
 *        ROOT's file merger leaves it when it cannot load this library (one text per input, none
 *        that of the merged file)
 * \throw JLANG::JException when the list does not hold a TObjString
 */
bool findHeaderText(TDirectory& directory, std::string& text, const std::string& key = EVENT_FILE_HEADER_TEXT_KEY);

/**
 * Why a ROOT file without a run header lost it; empty when it shows no sign of one.
 *
 * ROOT's file merger (hadd) that cannot load this library reads each input's header as a bare
 * TObject and writes one such cycle per input under the header's key: the header is lost, and
 * the reason names those keys and tells to merge the input files again with `jokrav merge`.
 */
std::string getLostHeader(TFile& file);

/**
 * Reading side of an event file.
 *
 *   JEventFileReader file("events.root");
 *   const JHead header = file.getHeader();
 *   for (Long64_t i = 0; i != file.getEntries(); ++i) {
 *     const Evt& event = file.getEvent(i);
 *   }
 *
 * The reader owns the opened file and the event it reads into; it is neither copied nor
 * moved.
 */
class JEventFileReader {
public:
  /**
   * Opens an event file.
   *
   * \param path    file name
   * \param key     key of the run header (or of a text form, class TList); empty: the one
   *                key that holds a header, else the text form EVENT_FILE_HEADER_TEXT_KEY
   * \param tree    name of the event tree; empty: the one tree with a branch of class Evt
   * \param acceptRecovered  whether a file that ROOT recovered is read (see JRecoveredFile)
   * \throw JRecoveredFile when ROOT recovered the file and acceptRecovered is false
   * \throw JLANG::JException when the file does not open as a ROOT file
   * \throw JLANG::JValueOutOfRange when the header or the tree is missing or not unique
   *        (the message names the candidates, or says why the header is lost: getLostHeader),
   *        or the named ones hold something else
   */
  explicit JEventFileReader(const std::string& path, const std::string& key = "", const std::string& tree = "",
                            bool acceptRecovered = false);

  /** Whether ROOT recovered the file (only when accepted): events written after its last save are lost. */
  bool isRecovered() const;

  ~JEventFileReader();

  JEventFileReader(const JEventFileReader&) = delete;
  JEventFileReader& operator=(const JEventFileReader&) = delete;

  const std::string& getPath() const { return path; }

  /** Key of the run header. */
  const std::string& getHeaderKey() const { return headerKey; }

  /** Class of the stored run header: "Head", "JOKRAV::JHead", or "TList" (its text form only). */
  const std::string& getHeaderClass() const { return headerClass; }

  /** Name of the event tree, and of its branch of Evt. */
  const std::string& getTreeName() const { return treeName; }
  const std::string& getBranchName() const { return branchName; }

  /** The stored header in its generic form (a stored JHead is converted). */
  const Head& getGenericHeader() const { return *generic; }

  /** The stored header in its typed form (a stored Head is converted). */
  const JHead& getHeader() const { return *typed; }

  /** Number of events. */
  Long64_t getEntries() const;

  /**
   * From now on, getEvent reads only the named members of Evt (such as "w" and "w_info"),
   * where the branch is split into one branch per member: the others keep what they held,
   * and their data are neither read nor decompressed.  An unsplit branch is read whole.  An
   * empty list reads every member again.
   *
   * \throw JLANG::JValueOutOfRange when a split branch has no branch of a named member
   */
  void setMembers(const std::vector<std::string>& members);

  /**
   * Reads an event.
   * \throw JLANG::JIndexOutOfRange when the entry is not in the tree
   * \throw JLANG::JException when the entry cannot be read
   */
  const Evt& getEvent(Long64_t entry);

  /** The event tree, owned by the file; for friends, data frames and the like. */
  TTree& getTree() const { return *tree; }

  /** The opened file. */
  TFile& getFile() const { return *file; }

private:
  std::string path;
  std::string headerKey;
  std::string headerClass;
  std::string treeName;
  std::string branchName;
  std::unique_ptr<TFile> file;
  std::unique_ptr<Head> generic;
  std::unique_ptr<JHead> typed;
  TTree* tree = nullptr;
  Evt* event = nullptr;
  std::vector<TBranch*> parts_read;  ///< the branches of the members read, when not all
};

/**
 * An output file written under a temporary name beside its final name and renamed to the
 * final name by commit().  Destroyed without commit (after a failure or an exception) it
 * removes the temporary file.  The temporary name of "name.ext" is
 * ".name.ext.tmp.HOST.PID.START.XXXXXX.ext" (the host, the process and its start time, six
 * random characters), with the final ending kept for writers that choose a format by it; a
 * temporary whose process is gone (killed before it could remove it) is removed by the next
 * output file made beside it on the same host.  Without overwrite, the commit refuses an
 * existing final name in one atomic step, so that of two writers of one output exactly one
 * wins.  A ROOT output is opened as a ROOT file; any other output is
 * written by the caller under the temporary name.
 */
class JOutputFile {
public:
  /**
   * \param path       final name
   * \param overwrite  whether an existing file of the final name may be replaced
   * \param root       whether to open the temporary file as a ROOT file
   * \throw JLANG::JValueOutOfRange when the final name exists and overwrite is false
   * \throw JLANG::JException when the temporary file cannot be created
   */
  JOutputFile(const std::string& path, bool overwrite, bool root = true);

  ~JOutputFile();

  JOutputFile(const JOutputFile&) = delete;
  JOutputFile& operator=(const JOutputFile&) = delete;

  const std::string& getPath() const { return path; }
  const std::string& getTemporaryPath() const { return temporary; }

  /** The temporary ROOT file, opened for writing; null after commit() or release(). */
  TFile* getFile() const { return file.get(); }

  /**
   * Closes the ROOT file without renaming it, for a writer that reopens the temporary
   * file by its name (such as ROOT's file merger); commit() renames it afterwards.
   */
  void release();

  /**
   * Writes and closes the file and renames it to its final name.
   * \throw JLANG::JException when writing, closing or renaming fails; the temporary
   *        file is then removed
   */
  void commit();

  /**
   * Removes the temporary files of every output file not yet committed in this process.
   * Only calls that are safe in a signal handler: a program may call it from the handler
   * of an interrupt before it ends.
   */
  static void removeTemporaryFiles();

private:
  void discard();

  std::string path;
  std::string temporary;
  bool overwrite;
  int slot = -1;
  std::unique_ptr<TFile> file;
};

/**
 * Writing side of an event file: the run header under the key "Head", its text form under
 * "HeadText" (writeHeaderText), and the events in the tree "events", branch "Evt" (or the
 * names given).
 *
 *   JEventFileWriter out("events.root");
 *   out.setHeader(header);
 *   for (const Evt& event : events) {
 *     out.put(event);
 *   }
 *   out.close();
 *
 * Nothing appears under the output name before close() succeeds.
 */
class JEventFileWriter {
public:
  /**
   * \param path       output file name
   * \param overwrite  whether an existing file may be replaced
   * \param key        key of the header
   * \param tree       name of the event tree
   * \param branch     name of the branch of Evt
   * \throw as JOutputFile
   */
  explicit JEventFileWriter(const std::string& path, bool overwrite = false,
                            const std::string& key = EVENT_FILE_HEADER_KEY, const std::string& tree = EVENT_FILE_TREE,
                            const std::string& branch = EVENT_FILE_BRANCH);

  ~JEventFileWriter();

  JEventFileWriter(const JEventFileWriter&) = delete;
  JEventFileWriter& operator=(const JEventFileWriter&) = delete;

  /** The header to write, in its generic form. */
  void setHeader(const Head& header);

  /** The header to write: typed (a JHead is stored), or converted to its generic form. */
  void setHeader(const JHead& header, bool typed = false);

  /** Appends an event to the tree. */
  void put(const Evt& event);

  /**
   * Writes the header and the tree and gives the file its name.
   * \throw JLANG::JException when no header was set or writing fails; no file is left
   */
  void close();

private:
  JOutputFile output;
  std::string key;
  std::unique_ptr<Head> generic;
  std::unique_ptr<JHead> typed;
  TTree* tree = nullptr;
  Evt* event = nullptr;
  Evt buffer;
};

/**
 * Writes a ROOT file holding only a run header, typed or generic, under a key, and its text
 * form (writeHeaderText).
 * \throw as JOutputFile::commit
 */
void writeHeaderFile(const std::string& path, const JHead& header, bool typed, bool overwrite,
                     const std::string& key = EVENT_FILE_HEADER_KEY);

}  // namespace JOKRAV

#endif
