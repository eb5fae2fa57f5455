#ifndef JLANG_JCOLORFACET_HH
#define JLANG_JCOLORFACET_HH

#include <cstddef>
#include <locale>
#include <map>
#include <string>
#include <vector>

#include "JLang/JSinglePointer.hh"

namespace JLANG {

/// Colours and text attributes of coloured output; the value is the position.
enum JColor_t : int {
  RED,
  GREEN,
  BLUE,
  WHITE,
  CYAN,
  PURPLE,
  YELLOW,
  RESET,  ///< back to the normal text
  BOLD
};

/**
 * Locale facet that turns a colour into the text that switches to it in one markup.
 *
 * A facet made with a reference count of 0 belongs to the locale that adopts it;
 * one made with a count of 1 is never deleted by a locale.
 */
class JColorFacet : public std::locale::facet {
public:
  static inline std::locale::id id;

  explicit JColorFacet(std::size_t refs = 0) : std::locale::facet(refs) {}

  JColorFacet(const JColorFacet&) = delete;
  JColorFacet& operator=(const JColorFacet&) = delete;

  // Public, so that an owner other than a locale can delete the facet.
  ~JColorFacet() override {}

  /// Text that switches to the given colour; empty for a value outside JColor_t.
  virtual const char* c_str(JColor_t color) const = 0;

  /// A new facet of the same kind, with a reference count of 0.
  virtual JColorFacet* clone() const = 0;
};

/**
 * Escape sequences of text terminals (bright foreground colours, reset, bold).
 */
class JColorFacetASCII : public JColorFacet {
public:
  explicit JColorFacetASCII(std::size_t refs = 0) : JColorFacet(refs) {}

  const char* c_str(JColor_t color) const override
  {
    switch (color) {
      case RED:    return "\033[91m";
      case GREEN:  return "\033[92m";
      case BLUE:   return "\033[94m";
      case WHITE:  return "\033[97m";
      case CYAN:   return "\033[96m";
      case PURPLE: return "\033[95m";
      case YELLOW: return "\033[93m";
      case RESET:  return "\033[0m";
      case BOLD:   return "\033[1m";
      default:     return "";
    }
  }

  JColorFacetASCII* clone() const override { return new JColorFacetASCII(); }
};

/**
 * Markup of bracket tags, e.g. "[color=red]" ... "[/color]".
 *
 * The facet remembers what was requested since the last reset; a reset closes
 * every tag opened since, in the reverse order of opening.  The text of a reset
 * is held in one buffer shared by all facets of this kind and stays valid until
 * the next reset of any of them.  A facet and the shared buffer are used from
 * one thread at a time.
 */
class JColorFacetELcode : public JColorFacet {
public:
  explicit JColorFacetELcode(std::size_t refs = 0) : JColorFacet(refs), buffer() {}

  const char* c_str(JColor_t color) const override
  {
    buffer.push_back(color);

    switch (color) {
      case RED:    return "[color=red]";
      case GREEN:  return "[color=green]";
      case BLUE:   return "[color=blue]";
      case WHITE:  return "[color=white]";
      case CYAN:   return "[color=cyan]";
      case PURPLE: return "[color=purple]";
      case YELLOW: return "[color=yellow]";
      case RESET:  return close();
      case BOLD:   return "[bold]";
      default:     return "";
    }
  }

  /// A new facet with nothing open.
  JColorFacetELcode* clone() const override { return new JColorFacetELcode(); }

private:
  /// Closing tags of everything opened since the last reset, most recent first.
  const char* close() const
  {
    std::string& text = getResetBuffer();

    text.clear();

    for (std::vector<int>::const_reverse_iterator i = buffer.rbegin(); i != buffer.rend(); ++i) {
      if (*i == BOLD) {
        text += "[/bold]";
      }
      else if (*i >= RED && *i <= YELLOW) {
        text += "[/color]";
      }
      // a reset or a value outside JColor_t opened no tag
    }

    buffer.clear();

    return text.c_str();
  }

  static std::string& getResetBuffer()
  {
    static std::string text;

    return text;
  }

  mutable std::vector<int> buffer;  ///< colours requested since the last reset
};

/**
 * Table of colour facets by markup name, owning its facets.
 *
 * Its own facets have a reference count of 1, so that imbuing one of them in a
 * locale never hands it to that locale; imbue a clone to let a locale own it.
 * The table is not copyable: a copy would take the facets away from the original.
 */
struct JColorFacetMap_t : public std::map<std::string, JSinglePointer<JColorFacet>> {
  JColorFacetMap_t()
  {
    insert(value_type("ASCII", JSinglePointer<JColorFacet>(new JColorFacetASCII(1))));
    insert(value_type("ELcode", JSinglePointer<JColorFacet>(new JColorFacetELcode(1))));
  }

  JColorFacetMap_t(const JColorFacetMap_t&) = delete;
  JColorFacetMap_t& operator=(const JColorFacetMap_t&) = delete;
};

/**
 * Colour-facet table, built when the library is loaded.
 *
 * One table per process (an inline variable): a module that includes this header uses the
 * library's table instead of building one of its own.  A table with internal linkage would
 * be rebuilt by the interpreter for every input line that uses it, over the same storage,
 * and destroyed as many times at exit.
 */
inline JColorFacetMap_t color_facets;

}  // namespace JLANG

#endif
