#ifndef JOKRAV_JHEADDETAIL_HH
#define JOKRAV_JHEADDETAIL_HH

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "JLang/JEquation.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootWriter.hh"

/**
 * \file
 * Internal to the library: what the units of the header's code (JHeadRead.cc, JHeadWrite.cc,
 * JHeadCopy.cc) share.  Not part of the interface; programs do not include it.
 */

namespace JOKRAV {

class JHeadWriter;

namespace detail {

/**
 * The data member of the header that a tag names; an invalid handle when there is none.
 * A tag with a NUL in it names no member (the lookup by C string would stop at the NUL).
 */
template <class T>
T findMember(const T& root, const std::string& tag)
{
  if (tag.find('\0') != std::string::npos) {
    return T();
  }
  // The members found are remembered per thread, for one class whose layout is kept: its
  // description and those of its members' types are final, so what a name names stays.
  struct JIndex {
    const TClass* c = nullptr;
    std::unordered_map<std::string, JROOT::JRootClass> members;  ///< relative to the class
  };
  static thread_local JIndex index;
  TClass* const c = root.getClass();
  if (c == nullptr || root.getOffset() != 0 || !JROOT::JRootClassLayout::get(*c)->is_permanent()) {
    return root.findDataMember(tag.c_str());
  }
  if (index.c != c) {
    index.c = c;
    index.members.clear();
  }
  const auto i = index.members.find(tag);
  if (i != index.members.end()) {
    return T(i->second, root.getAddress());
  }
  const T member = root.findDataMember(tag.c_str());
  if (member.is_valid() && JROOT::is_final(member.getDictionary())) {
    index.members.emplace(tag, member);  // members only: unknown tags do not grow the index
  }
  return member;
}

/**
 * The order of two keys as their compare gives it (by its sign), character by character in
 * place: keys are short, and in a walk over sorted names they differ mostly in front.
 */
inline int compareKeys(const std::string& a, const std::string& b)
{
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i != n; ++i) {
    if (a[i] != b[i]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

/** White space between the words of a value. */
inline bool is_blank(const char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** A text for a message: quoted, cut after 60 characters, control characters shown as '?'. */
inline std::string quote(const std::string& text)
{
  std::string result = text.size() > 60 ? text.substr(0, 60) + "..." : text;
  for (char& c : result) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      c = '?';
    }
  }
  return "'" + result + "'";
}

/**
 * Hands every equation that the written members of a header write to a function, in order,
 * except those that do not read back as written (see JReadBack, JHeadWrite.cc); these are
 * returned.  The function may take the equation's value over (it is not used afterwards).
 *
 * \param like the writer whose number format and syntax the equations get
 * \param text whether the equations go into a header text, else into a generic header
 * \param gatherer the conversion's writer, which gathers the equations itself (it writes no stream);
 *                 null: a collector with the number format of like gathers them
 */
std::vector<JHeadProblem> forEachWritableEquation(const JHead& header, const JROOT::JRootWriter& like,
                                                  bool text,
                                                  const std::function<void(JLANG::JEquation&)>& function,
                                                  bool readBack = false, JHeadWriter* gatherer = nullptr);

}  // namespace detail

}  // namespace JOKRAV

#endif
