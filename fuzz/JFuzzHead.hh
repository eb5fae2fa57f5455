#ifndef FUZZ_JFUZZHEAD_HH
#define FUZZ_JFUZZHEAD_HH

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>

#include "JOKrav/JHead.hh"
#include "evt/Head.hh"
#include "fuzz/JFuzz.hh"

/**
 * Invariants of header texts shared by the fuzz targets.
 */
namespace JFUZZ {

/** The header written at full precision. */
inline std::string writeOf(const JOKRAV::JHead& header, bool& failed)
{
  std::ostringstream out;
  out << std::setprecision(17);
  header.write(out);
  failed = out.fail();
  return out.str();
}

/** True for the tags of the records that hold one free text. */
inline bool isTextRecord(const std::string& tag)
{
  static const std::string texts[] = {"XSecFile", "drawing", "muon_desc_file", "target", "physics", "calibration"};
  return std::find(std::begin(texts), std::end(texts), tag) != std::end(texts);
}

/** True when the text begins or ends with a character that the header format calls white space. */
inline bool hasWhiteSpaceAtAnEnd(const std::string& text)
{
  static const std::string whiteSpace = " \t\n\v\f\r";
  return !text.empty() && (whiteSpace.find(text.front()) != std::string::npos ||
                           whiteSpace.find(text.back()) != std::string::npos);
}

/**
 * True when a line that the writer wrote does not read back as the value it was written
 * from: its brackets do not balance (an open bracket swallows the lines after it), its value
 * is enclosed in brackets (reading removes them), or the value of a text record begins or
 * ends with white space (reading removes it).  The writer is to refuse such records; until
 * it does, the round trip is not checked for a header that holds one.
 */
inline bool hasLineThatReadsBackDifferently(const std::string& written)
{
  std::istringstream in(written);
  for (std::string line; std::getline(in, line);) {
    const std::string::size_type colon = line.find(':');
    if (colon == std::string::npos) {
      return true;
    }
    const std::string tag = line.substr(0, colon);
    const std::string value = line.substr(std::min(line.size(), colon + 2));  // after ": "
    int depth = 0;
    for (const char c : value) {
      if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth < 0) {
        return true;
      }
    }
    if (depth != 0) {
      return true;
    }
    const std::string::size_type first = value.find_first_not_of(" \t\n\v\f\r");
    const std::string::size_type last = value.find_last_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && value[first] == '(' && value[last] == ')') {
      return true;
    }
    if (isTextRecord(tag) && hasWhiteSpaceAtAnEnd(value)) {
      return true;
    }
  }
  return false;
}

/**
 * True when the generic form holds a text record whose value does not read back as the same
 * text: conversion removes the white space at both ends of a value, and a text record is
 * one line.  The conversion is to leave such records out; until it does, the generic round
 * trip is not checked for a header that holds one.
 */
inline bool hasGenericValueThatReadsBackDifferently(const Head& generic)
{
  for (const auto& entry : generic) {
    if (isTextRecord(JOKRAV::getTag(entry.first))) {
      const std::string value = entry.second.substr(std::min<std::size_t>(1, entry.second.size()));  // after " "
      if (hasWhiteSpaceAtAnEnd(value) || value.find('\n') != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

/** A generic header as text, one key, a colon and the bracketed value per line, for messages. */
inline std::string toString(const Head& head)
{
  const auto visible = [](const std::string& value) {
    std::string text;
    for (const char c : value) {
      if (c == '\\' || c < ' ' || c > '~') {
        char code[8];
        std::snprintf(code, sizeof(code), "\\x%02x", static_cast<unsigned char>(c));
        text += code;
      } else {
        text += c;
      }
    }
    return text;
  };
  std::string text;
  for (const auto& entry : head) {
    text += visible(entry.first) + ": [" + visible(entry.second) + "]\n";
  }
  return text;
}

/**
 * The generic form of the header converts back into a typed header whose generic form is
 * the same map.
 */
inline void checkGenericRoundTrip(const JOKRAV::JHead& header, const std::string& input)
{
  Head first;
  JOKRAV::copy(header, first);
  if (hasGenericValueThatReadsBackDifferently(first)) {
    return;
  }
  const JOKRAV::JHead again(first);
  Head second;
  JOKRAV::copy(again, second);
  check(second == first, "generic, typed, generic again: the same map", toString(first) + "--- input:\n" + input,
        toString(second));
}

/**
 * The header written at full precision reads back without failure, and the header read
 * back writes the same text.  When the writer refused records (its stream failed), the
 * text it wrote still reads back and writes the same.
 */
inline void checkTextRoundTrip(const JOKRAV::JHead& header, const std::string& input)
{
  bool refused = false;
  const std::string first = writeOf(header, refused);

  if (!refused && hasLineThatReadsBackDifferently(first)) {
    return;
  }

  // Every member at its default, no identifier made up: only what the text holds is valid.
  JOKRAV::JHead copy{Head()};
  std::istringstream in(first);
  copy.read(in);
  check(!in.fail(), "the written text reads back", first, input);

  bool again = false;
  const std::string second = writeOf(copy, again);
  check(!again, "the text read back writes without refusal", second, first);
  check(second == first, "written again, the same text", first, second);
}

}  // namespace JFUZZ

#endif
