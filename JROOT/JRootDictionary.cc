/*
 * Fills the default registry when it is constructed, and gives streamers that do not override text
 * reading a fallback through the reader's getThroughStream.
 */
#include "JROOT/JRootDictionary.hh"

#include "JROOT/JRootTextReader.hh"

namespace JROOT {

JRootTextReader& JAbstractStreamer::getObject(JRootTextReader& in, void* address) const
{
  return in.getThroughStream(*this, address);
}

JRootDictionary::JRootDictionary()
{
  // A type ROOT cannot describe makes this overload throw, which ends construction; a missing
  // vector description is merely skipped.
  add(JLANG::JType<bool>());
  add(JLANG::JType<char>());
  add(JLANG::JType<unsigned char>());
  add(JLANG::JType<short>());
  add(JLANG::JType<unsigned short>());
  add(JLANG::JType<int>());
  add(JLANG::JType<unsigned int>());
  add(JLANG::JType<long>());
  add(JLANG::JType<unsigned long>());
  add(JLANG::JType<long long>());
  add(JLANG::JType<unsigned long long>());
  add(JLANG::JType<float>());
  add(JLANG::JType<double>());
  add(JLANG::JType<std::string>());

  // Lookups match names exactly, so each alias needs its own key; this overload registers no
  // vector, and a key already present keeps its earlier streamer.
  add<unsigned long>("size_t");
  add<unsigned long>("std::size_t");
  add<char>("Char_t");
  add<unsigned char>("UChar_t");
  add<short>("Short_t");
  add<unsigned short>("UShort_t");
  add<int>("Int_t");
  add<unsigned int>("UInt_t");
  add<long long>("Long64_t");
  add<unsigned long long>("ULong64_t");
  add<float>("Float_t");
  add<double>("Double_t");
}

}  // namespace JROOT
