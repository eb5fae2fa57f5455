// Conversion of an arbitrary generic header into a typed header and back.  Reading the values
// where they lie and reading them through the reflective reader's stream give the same typed
// header.  The generic form of a typed header converts back into a typed header whose generic
// form is the same map again, and the typed header's text round trip holds on the way.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "JOKrav/JHead.hh"
#include "evt/Head.hh"
#include "fuzz/JFuzz.hh"
#include "fuzz/JFuzzHead.hh"

using namespace JOKRAV;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  JFUZZ::enterEmptyFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  FuzzedDataProvider provider(data, size);

  // Keys are mostly the header's own tags (with or without a counter), values arbitrary.
  const std::vector<std::string>& tags = JHead::getTags();
  Head generic;
  while (provider.remaining_bytes() > 0) {
    std::string key;
    switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        key = provider.ConsumeRandomLengthString(16);
        break;
      case 1:
        key = getTag(tags[provider.ConsumeIntegralInRange<std::size_t>(0, tags.size() - 1)],
                     provider.ConsumeIntegralInRange<int>(1, 12));
        break;
      default:
        key = tags[provider.ConsumeIntegralInRange<std::size_t>(0, tags.size() - 1)];
        break;
    }
    generic[key] = provider.ConsumeRandomLengthString(96);
  }

  const JHead typed(generic);

  std::string bytes[2];
  for (const bool inPlace : {false, true}) {
    JHead header(JFUZZ::prototype());
    JFUZZ::withReadsInPlace(inPlace, [&] { copy(generic, header); });
    bytes[inPlace] = JFUZZ::bytesOf(header);
  }
  JFUZZ::check(bytes[0] == bytes[1], "converting in place converts as the stream", JFUZZ::toString(generic));

  JFUZZ::checkGenericRoundTrip(typed, JFUZZ::toString(generic));
  JFUZZ::checkTextRoundTrip(typed, JFUZZ::toString(generic));

  return 0;
}
