// The reflective reader on whole objects: a header record, a list of records or a whole
// typed header, read from arbitrary text with the header's syntax and streamers.  Reading
// never breaks the object; read from the text in memory (JRootTextReader) it gives the same
// object, state and position as read from a stream; a record of numbers written at full
// precision reads back and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "JOKrav/JHead.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JLang/JNullStream.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootTextReader.hh"
#include "JROOT/JRootWriter.hh"
#include "fuzz/JFuzz.hh"

using namespace JOKRAV;

namespace {

/** Where reading ended: the state and the number of characters consumed. */
struct JEnd {
  std::ios_base::iostate state;
  std::streamoff position;

  bool operator==(const JEnd& other) const { return state == other.state && position == other.position; }
};

template <class T>
JEnd read(T& object, const std::string& text, bool& failed)
{
  std::istringstream in(text);
  {
    JROOT::JRootReader reader(in, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    reader.getObject(object);
  }
  failed = in.fail();
  return JEnd{in.rdstate(), std::streamoff(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in))};
}

/** Reads an object from the text in memory, as the value of an equation is read. */
template <class T>
JEnd readInPlace(T& object, const std::string& text)
{
  JLANG::JNullStream idle;
  JROOT::JRootReader reader(idle, JHead::getEquationParameters(), JOKravDictionary::getInstance());
  JROOT::JRootTextReader values(reader);
  const std::ios_base::iostate state = values.read(JROOT::JRootReadableClass(object), text);
  return JEnd{state, values.tell() - text.data()};
}

template <class T>
std::string write(const T& object, bool& failed);

/** Reading from the text in memory into the initial object gives what reading from a stream gave. */
template <class T>
void checkInPlace(const T& initial, const T& object, const JEnd& end, const std::string& text)
{
  T other = initial;
  const JEnd inPlace = readInPlace(other, text);
  JFUZZ::check(inPlace == end, "read in place, the same state and position", text);
  bool failed = false;
  const std::string expected = write(object, failed);
  const std::string got = write(other, failed);
  JFUZZ::check(got == expected, "read in place, the same object", expected + "\n--- input:\n" + text, got);
}

template <class T>
std::string write(const T& object, bool& failed)
{
  std::ostringstream out;
  out << std::setprecision(17);
  {
    JROOT::JRootWriter writer(out, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    writer.putObject(object);
  }
  failed = out.fail();
  return out.str();
}

/** Reads any object; writing what was read must not fail. */
template <class T>
void readAny(const std::string& text)
{
  const T initial{};  // (a new header has an identifier of its own)
  T object = initial;
  bool failed = false;
  const JEnd end = read(object, text, failed);
  checkInPlace(initial, object, end, text);
  write(object, failed);
  JFUZZ::check(!failed, "what was read writes", text);
}

/** Reads a record of numbers; its text at full precision reads back and writes the same. */
template <class T>
void readNumbers(const std::string& text)
{
  const T initial{};  // (a new header has an identifier of its own)
  T object = initial;
  bool failed = false;
  const JEnd end = read(object, text, failed);
  checkInPlace(initial, object, end, text);
  const std::string first = write(object, failed);
  JFUZZ::check(!failed, "what was read writes", text);

  T copy{};
  read(copy, first, failed);
  JFUZZ::check(!failed, "the written text reads back", first, text);
  const std::string second = write(copy, failed);
  JFUZZ::check(second == first, "written again, the same text", first, second);
}

const std::vector<std::function<void(const std::string&)>> readers = {
    readNumbers<start_run>,    readNumbers<cut_primary>,   readNumbers<cut_seamuon>,
    readNumbers<cut_in>,       readNumbers<cut_nu>,        readNumbers<spectrum>,
    readNumbers<can>,          readNumbers<fixedcan>,      readNumbers<genvol>,
    readNumbers<coord_origin>, readNumbers<tolvancut>,     readNumbers<norma>,
    readNumbers<livetime>,     readNumbers<seabottom>,     readNumbers<depth>,
    readNumbers<DAQ>,          readNumbers<K40>,           readNumbers<tgen>,
    readNumbers<time_interval>, readNumbers<primary>,
    readAny<XSecFile>,         readAny<detector>,          readAny<physics>,
    readAny<simul>,            readAny<flux>,              readAny<JLANG::JUUID>,
    readAny<std::vector<detector>>, readAny<std::vector<physics>>, readAny<std::vector<simul>>,
    readAny<std::vector<flux>>, readAny<std::vector<double>>, readAny<std::vector<std::string>>,
    readAny<JHead>,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  JFUZZ::enterEmptyFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  FuzzedDataProvider provider(data, size);
  const std::size_t which = provider.ConsumeIntegralInRange<std::size_t>(0, readers.size() - 1);
  readers[which](provider.ConsumeRemainingBytesAsString());
  return 0;
}
