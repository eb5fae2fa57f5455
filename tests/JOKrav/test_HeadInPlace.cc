// Reading where the text lies against reading through the reflective reader's stream: the
// header (every byte of its ROOT form, every map text) and the stream state must be the same.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <ios>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "TBufferFile.h"
#include "TClass.h"

#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"

using namespace JOKRAV;

namespace {

/** The header as ROOT writes it (every field bit for bit), and its map. */
std::string bytesOf(const JHead& header)
{
  TBufferFile buffer(TBuffer::kWrite);
  buffer.WriteObjectAny(&header, TClass::GetClass<JHead>());
  std::string bytes(buffer.Buffer(), static_cast<std::size_t>(buffer.Length()));
  for (const Head::value_type& entry : header) {
    bytes += '\0' + entry.first + '\0' + entry.second;
  }
  return bytes;
}

/** Switches reading in place on or off for a scope. */
class JInPlace {
public:
  explicit JInPlace(const bool on) : previous(detail::readsInPlace()) { detail::readsInPlace() = on; }
  ~JInPlace() { detail::readsInPlace() = previous; }

private:
  const bool previous;
};

/** An empty header, the same for every reading (a new header has an identifier of its own). */
const JHead& prototype()
{
  static const JHead header;
  return header;
}

struct JRead {
  std::string bytes;
  std::ios_base::iostate state;
};

JRead readWith(const bool inPlace, const std::string& text, const std::locale& loc = std::locale())
{
  const JInPlace scope(inPlace);
  JHead header(prototype());
  std::istringstream in(text);
  in.imbue(loc);
  header.read(in);
  return JRead{bytesOf(header), in.rdstate()};
}

std::string copyWith(const bool inPlace, const Head& generic)
{
  const JInPlace scope(inPlace);
  JHead header(prototype());
  copy(generic, header);
  return bytesOf(header);
}

/** Texts of the plain form, and of every form that the stream reads instead, one after another. */
const std::vector<std::string> texts = {
    "",
    "   \n\t ",
    "start_run: 1\nend_event:",
    "start_run: 1\nend_event:\n",
    "start_run: 7\nend_event: \n\nphysics: after the end\n",
    "start_run: 7\ncan: 0 1027 888.4\ncut_nu: 100 1e8 -1 1\nphysics: gen 1.2 3 extra words\nend_event:",
    "spectrum: +2.5\ncan: +1 -2 +-3\nlivetime: 1e400 1e-400\nnorma: 0x10 .5e\n",
    "can: inf -INF nan\ngenvol: -nan Infinity infinit 4 5\ntgen: in\n",
    "can: 1 2\ncan: 3 4 5\n",
    "start_run: 2147483648\nprimary: -12 extra\nDAQ: 99999999999999999999999\n",
    "flux: 3 key file_1\nflux: 4 key2 f1 f2 f3\nflux: x\nflux:\n",
    "simul: prog 1.0 20230101 12:00:00\nsimul: only\n",
    "detector: det.detx\ndetector: prog file.detx\ndetector: 12 345\ndetector: (x)\n",
    "UUID: 5d1c3b5e-9a3f-4e2a-8d9c-2a6f0b7e1c44\nUUID: short\nUUID: 5d1c3b5e-9a3f-4e2a-8d9c-2a6f0b7e1c4\n",
    "XSecFile:   a   b   \ndrawing: (Volume)\ntarget: ((rock) )\nphysics: one (two\nthree) four\n",
    "physics: (unclosed\nphysics: next\ncan: (1 2 3)\ncan: ( 1 ( 2 ) 3\n",
    "comment line\n# skipped\nstart_run 3\nend_event:",
    "start_run: 1\r\ncan: 1 2 3\r\nend_event:\r\n",
    "start_run:4\n\tcan:\t1\t2\t3\t\nunknown_tag: some text\nphysics_1: counted\n",
    "spectrum: \xc3\xa9 1\ncan: 1 \xa0 2 3\nXSecFile: caf\xc3\xa9\ndetector: \xe2\x80\x83 f\n",
    "start_run: 1\ncan: 1 2 3",
    "start_run: 1\ncan:",
    "start_run: 1\ncan",
    "start_run: 1\n: 2\ncan: 1 2 3\n",
    "start_run: 1\ncan. 1 2 3\nend_event:",
    "coord_origin: 1 2 3\nfixedcan: 1 2 3 4 5\ntime_interval: 1 2\nK40: 1e3 2\ntolvancut: 1 2 3 4\n",
    "seabottom: 1\ndepth: 2\nmuon_desc_file: m\ncalibration: c\ncut_primary: 1 2 3 4\ncut_seamuon: 1\ncut_in: 1 2 3\n",
    std::string("start_run: 1\0 2\ncan: 1\0002 3\n", 28),
};

}  // namespace

TEST(HeadInPlace, ReadGivesWhatTheStreamGives)
{
  for (const std::string& text : texts) {
    const JRead stream = readWith(false, text);
    const JRead inPlace = readWith(true, text);
    EXPECT_EQ(stream.bytes, inPlace.bytes) << text;
    EXPECT_EQ(stream.state, inPlace.state) << text;
  }
}

TEST(HeadInPlace, ReadOfTheExampleHeadersGivesWhatTheStreamGives)
{
  const std::vector<std::string> names = {"brelgan", "vosbir", "pelvaro", "drumos", "tolvan", "daq", "miscellaneous"};
  for (const std::string& name : names) {
    std::ifstream file(std::string(JOKRAV_SOURCE_DIR) + "/examples/headers/" + name + ".txt");
    ASSERT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(readWith(false, text.str()).bytes, readWith(true, text.str()).bytes) << name;
  }
}

TEST(HeadInPlace, ReadUnderALocaleOfOtherCharacterClasses)
{
  // Characters beyond ASCII that the stream's locale takes for white space: the classes are the
  // locale's in both readings.
  struct JSpaces : std::ctype<char> {
    JSpaces() : std::ctype<char>(getTable()) {}
    static const mask* getTable()
    {
      static std::vector<mask> table(classic_table(), classic_table() + table_size);
      table[0xa0] |= space;
      return table.data();
    }
  };
  const std::locale loc(std::locale::classic(), new JSpaces());
  for (const std::string& text : texts) {
    EXPECT_EQ(readWith(false, text, loc).bytes, readWith(true, text, loc).bytes) << text;
  }
}

TEST(HeadInPlace, ConversionFromTheGenericHeaderGivesWhatTheStreamGives)
{
  for (const std::string& text : texts) {
    Head generic;
    {
      const JInPlace scope(false);
      JHead header;
      std::istringstream in(text);
      header.read(in);
      generic = header;  // the map as read: every text, counted tags included
    }
    EXPECT_EQ(copyWith(false, generic), copyWith(true, generic)) << text;
  }
}
