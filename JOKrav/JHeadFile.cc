/*
 * Turns a file, standard input or a text in memory into a JHeadFile that carries the run header in
 * both typed and generic form. openHeaderFile sorts its input by kind and size and hands it to
 * readText or readROOT; readROOT comes back through readHeaderText when the header is stored as
 * text. readText accepts a text on which the reader stopped early and leaves that in the report,
 * which readHeaderText and readHeaderFile then turn into a failure.
 */
#include "JOKrav/JHeadFile.hh"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <iostream>
#include <sstream>

#include <sys/stat.h>

#include "TClass.h"
#include "TFile.h"
#include "TKey.h"
#include "TList.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadPrint.hh"

namespace JOKRAV {

namespace {

/** Throws the exception of a file that cannot give a header, with the location of the call. */
[[noreturn]] void fail(const char* file, int line, const std::string& path, size_t number, const std::string& reason)
{
  std::ostringstream text;
  text << path;
  if (number != 0) {
    text << ':' << number;
  }
  text << ": " << reason;
  throw JHeadFileException(JLANG::getMessage(file, line, text), path, number, reason);
}

// A macro, because __FILE__ and __LINE__ must expand where the failure is raised; inside fail they
// would give its own place for every error.
#define JOKRAV_FAIL(path, number, reason) fail(__FILE__, __LINE__, path, number, reason)

/** Whether a text holds characters that no header text holds (NUL, other control characters). */
bool is_binary(const std::string& text)
{
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The test uses the unsigned value: where char is signed, a UTF-8 byte such as 0xC3 (195)
    // would be negative, hence below 0x20, and accented text would count as binary.
    if (u < 0x20 && c != '\n' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
      return true;
    }
  }
  return false;
}

/** Whether a map key is the counted tag of a member ('physics_1'). */
bool is_counted_member(const std::string& key)
{
  // 'physics_1' gives the base 'physics' and goes on to the list of tags; a key equal to its base
  // has no counter and ends here.
  const std::string base = getTag(key);
  if (base == key) {
    return false;
  }
  for (const std::string& tag : JHead::getTags()) {
    if (tag == base) {
      return true;
    }
  }
  return false;
}

// Fills header, report and generic form from a text. It does not fail on an incomplete report, so
// a caller that needs the whole header must check report.complete afterwards.
void readText(JHeadFile& result, const std::string& text)
{
  JHead& header = result.header;
  header.clear();
  header.UUID = JLANG::JUUID();  // not in the text unless read from it

  std::istringstream in(text);
  result.report = readHeader(in, header);

  bool counted = false;
  for (const auto& entry : header) {
    counted = counted || is_counted_member(entry.first);
  }
  // Noted before the round trip, since the conversion can bring in a start_run that the text did
  // not have; the flag decides whether it is removed again.
  if (counted) {
    // Through the generic form, whose conversion gathers the counted elements of a list.
    const bool run = header.find("start_run") != header.end();
    Head generic;
    copy(header, generic);
    JHead typed(generic);
    if (!run) {
      typed.Head::erase("start_run");
    }
    typed.Head::erase("end_event");
    header = typed;
  }

  // Made from the final typed header, not from the intermediate generic one, so that both forms in
  // the result agree; the start_run rule is then applied to this form too.
  copy(header, result.generic);
  if (header.find("start_run") == header.end()) {
    result.generic.erase("start_run");
  }
}

void readROOT(JHeadFile& result, const std::string& key)
{
  const std::string& path = result.path;
  std::string damage;
  std::unique_ptr<TFile> file = openRootFile(path, true, &damage);
  if (!file || file->IsZombie()) {
    JOKRAV_FAIL(path, 0, "not a readable ROOT file" + (damage.empty() ? std::string() : " (" + damage + ")"));
  }
  // ROOT sets this bit when it had to rebuild the list of keys. The file is still read, and the
  // fallback text keeps damage from being empty for such a file.
  if (file->TestBit(TFile::kRecovered)) {
    result.damage = damage.empty() ? "TFile::Init: the file was not closed" : damage;
  }
  std::string name = key;
  std::string text;
  bool fromText = false;
  try {
    if (name.empty()) {
      const std::vector<JHeadKey> keys = getHeaderKeys(*file);
      if (keys.empty()) {
        // Asked before the text form is tried: a file that lost its header object fails with that
        // reason even if it also holds a header text.
        const std::string lost = getLostHeader(*file);
        if (!lost.empty()) {
          JOKRAV_FAIL(path, 0, lost);
        }
        fromText = findHeaderText(*file, text);
        if (!fromText) {
          JOKRAV_FAIL(path, 0, std::string("no run header (no key of class Head or JOKRAV::JHead, nor its text form ") +
                                   EVENT_FILE_HEADER_TEXT_KEY + ")");
        }
        name = EVENT_FILE_HEADER_TEXT_KEY;
      }
      if (keys.size() > 1) {
        std::ostringstream names;
        for (const JHeadKey& entry : keys) {
          names << (names.tellp() > 0 ? ", " : "") << entry.name << " (" << entry.className << ')';
        }
        JOKRAV_FAIL(path, 0, "several run headers, keys " + names.str() + "; choose one");
      }
      if (!fromText) {
        // Here keys has exactly one entry: none would have failed or set fromText, and several
        // have just been refused.
        name = keys.front().name;
      }
    } else {
      fromText = findHeaderText(*file, text, name);
    }
  } catch (const JHeadFileException&) {
    // This handler must come before the one for JException, its base class, or the failures raised
    // inside the block would be caught there and wrapped a second time.
    throw;
  } catch (const JLANG::JException& error) {
    JOKRAV_FAIL(path, 0, getReason(error));
  }
  result.kind = JHeadFile::ROOT_FILE;
  result.key = name;
  if (fromText) {
    JHeadFile read;
    try {
      read = readHeaderText(path + ":" + name, text);
    } catch (const JHeadFileException& error) {
      JOKRAV_FAIL(path, 0, "the header text " + name + " does not read: " +
                               (error.getLine() != 0 ? "line " + std::to_string(error.getLine()) + ": " : "") + error.getReason());
    }
    result.className = TList::Class_Name();
    result.cycles = 1;
    // Only the two headers are taken over; the report of the inner read is dropped, and kind stays
    // ROOT_FILE.
    result.header = read.header;
    result.generic = read.generic;
    result.trees = getEventTrees(*file);
    return;
  }
  // Without a cycle number GetKey gives the highest cycle. The key belongs to the file and is not
  // deleted here.
  TKey* stored = file->GetKey(name.c_str());
  if (stored == nullptr) {
    JOKRAV_FAIL(path, 0, "no key \"" + name + "\"");
  }
  TClass* c = TClass::GetClass(stored->GetClassName(), true, true);
  if (c == nullptr || !(c == Head::Class() || c->InheritsFrom(Head::Class()))) {
    JOKRAV_FAIL(path, 0, "the key \"" + name + "\" holds a " + stored->GetClassName() + ", not a run header");
  }
  result.className = stored->GetClassName();
  for (const JHeadKey& entry : getHeaderKeys(*file)) {
    if (entry.name == name) {
      result.cycles = entry.cycles;
    }
  }
  // The stored class decides which form is the original: a JHead is converted to the generic form,
  // while a plain Head is kept as stored and the typed form is derived from it. ReadObject hands
  // over ownership, hence the unique_ptr.
  if (c->InheritsFrom(JHead::Class())) {
    const std::unique_ptr<JHead> typed(stored->ReadObject<JHead>());
    if (!typed) {
      JOKRAV_FAIL(path, 0, "the run header \"" + name + "\" cannot be read");
    }
    result.header = *typed;
    copy(result.header, result.generic);
  } else {
    const std::unique_ptr<Head> generic(stored->ReadObject<Head>());
    if (!generic) {
      JOKRAV_FAIL(path, 0, "the run header \"" + name + "\" cannot be read");
    }
    result.generic = *generic;
    result.header = JHead(result.generic);
  }
  result.trees = getEventTrees(*file);
}

}  // namespace

std::string JHeadFileException::getText() const
{
  std::ostringstream out;
  out << path;
  if (line != 0) {
    out << ':' << line;
  }
  out << ": " << reason;
  return out.str();
}

JHeadFile openHeaderFile(const std::string& path, const std::string& key)
{
  JHeadFile result;
  result.path = path;

  if (path == STANDARD_INPUT) {
    result.path = STANDARD_INPUT_NAME;
    std::string text;
    char buffer[65536];
    // The last, short block makes read fail but still has to be appended, hence gcount: 70000
    // bytes come as 65536, then 4464 with a failed read, then 0, which ends the loop.
    while (std::cin.read(buffer, sizeof(buffer)) || std::cin.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
      // The length of a stream is not known beforehand, so it is checked after each block; the
      // text never exceeds the limit by more than one buffer.
      if (text.size() > MAXIMUM_HEADER_TEXT) {
        JOKRAV_FAIL(result.path, 0, "longer than a header text may be (" + std::to_string(MAXIMUM_HEADER_TEXT >> 20) + " MiB)");
      }
    }
    // Tests bad and not fail, because reaching the end of the input always sets the fail bit.
    if (std::cin.bad()) {
      JOKRAV_FAIL(result.path, 0, "cannot be read");
    }
    if (text.empty()) {
      JOKRAV_FAIL(result.path, 0, "empty");
    }
    if (is_binary(text)) {
      JOKRAV_FAIL(result.path, 0, "binary, not a header text (a ROOT file is read by its name)");
    }
    if (!key.empty()) {
      JOKRAV_FAIL(result.path, 0, "a header text has no keys (\"" + key + "\" asked for)");
    }
    try {
      readText(result, text);
    } catch (const std::bad_alloc&) {
      JOKRAV_FAIL(result.path, 0, "out of memory");
    }
    return result;
  }

  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    JOKRAV_FAIL(path, 0, std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    JOKRAV_FAIL(path, 0, "is a directory");
  }
  // Checked before anything is opened here: opening a pipe that has no writer would block, and
  // st_size does not tell how much a pipe or device will deliver.
  if (!S_ISREG(status.st_mode)) {
    JOKRAV_FAIL(path, 0, "not a regular file");
  }
  if (status.st_size == 0) {
    JOKRAV_FAIL(path, 0, "empty file");
  }
  // Comes before the size check, so the limit on header texts does not apply to ROOT files.
  if (is_root_file(path)) {
    readROOT(result, key);
    return result;
  }
  if (status.st_size > static_cast<off_t>(MAXIMUM_HEADER_TEXT)) {
    JOKRAV_FAIL(path, 0, "a text of " + std::to_string(status.st_size) + " bytes, longer than a header text may be (" +
                             std::to_string(MAXIMUM_HEADER_TEXT >> 20) + " MiB)");
  }

  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    JOKRAV_FAIL(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
  }
  // The extra parentheses around the first iterator are needed; without them this line would
  // declare a function named text.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    JOKRAV_FAIL(path, 0, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (is_binary(text)) {
    JOKRAV_FAIL(path, 0, "a binary file, neither a header text nor a ROOT file");
  }
  if (!key.empty()) {
    JOKRAV_FAIL(path, 0, "a header text has no keys (\"" + key + "\" asked for)");
  }
  try {
    readText(result, text);
  } catch (const std::bad_alloc&) {
    JOKRAV_FAIL(path, 0, "out of memory");
  }
  return result;
}

JHeadFile readHeaderText(const std::string& path, const std::string& text)
{
  JHeadFile result;
  result.path = path;
  if (text.size() > MAXIMUM_HEADER_TEXT) {
    JOKRAV_FAIL(path, 0, "longer than a header text may be (" + std::to_string(MAXIMUM_HEADER_TEXT >> 20) + " MiB)");
  }
  if (is_binary(text)) {
    JOKRAV_FAIL(path, 0, "binary, not a header text");
  }
  try {
    readText(result, text);
  } catch (const std::bad_alloc&) {
    JOKRAV_FAIL(path, 0, "out of memory");
  }
  if (!result.report.complete) {
    JOKRAV_FAIL(path, result.report.stopLine, result.report.stopReason);
  }
  return result;
}

JHeadFile readHeaderFile(const std::string& path, const std::string& key)
{
  JHeadFile result = openHeaderFile(path, key);
  // The kind is tested first because readROOT leaves the report unfilled, so its complete flag
  // says nothing about a ROOT file.
  if (result.kind == JHeadFile::TEXT && !result.report.complete) {
    JOKRAV_FAIL(path, result.report.stopLine, result.report.stopReason);
  }
  return result;
}

}  // namespace JOKRAV
