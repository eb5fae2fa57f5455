#ifndef JOKRAV_JOKRAVDICTIONARY_HH
#define JOKRAV_JOKRAVDICTIONARY_HH

#include <ios>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "JLang/JEquationFacet.hh"
#include "JOKrav/JHead.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary.hh"
#include "JROOT/JRootStreamer.hh"
#include "JROOT/JRootTextReader.hh"
#include "evt/Vec.hh"

/**
 * \file
 * Streamer registry of the run-header text format, and the text forms of the header's own
 * terminal types and repeated records.
 *
 * Include this file wherever header records are read or written reflectively, so that the
 * text forms below are the ones used.
 */

namespace JROOT {

/** Three reals x, y, z; written each followed by a space, so the text ends with a space. */
template <>
struct JRootStreamer<Vec, void> : public JRootStreamerBase<Vec> {
  static constexpr bool text_form = true;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, Vec& object)
  {
    in.getValue(object.x, "x");
    in.getValue(object.y, "y");
    in.getValue(object.z, "z");
    return in;
  }

  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const Vec& object)
  {
    putWhiteSpace(out);
    putNumber(out, object.x);
    putCharacter(out, ' ');
    putNumber(out, object.y);
    putCharacter(out, ' ');
    putNumber(out, object.z);
    putCharacter(out, ' ');
    return out;
  }
};

/** Two reals: the lower limit, then the upper limit. */
template <>
struct JRootStreamer<JOKRAV::JRange_t, void> : public JRootStreamerBase<JOKRAV::JRange_t> {
  static constexpr bool text_form = true;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, JOKRAV::JRange_t& object)
  {
    double lower = object.getLowerLimit();
    double upper = object.getUpperLimit();
    in.getValue(lower);
    in.getValue(upper);
    object.setRange(lower, upper);
    return in;
  }

  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const JOKRAV::JRange_t& object)
  {
    putWhiteSpace(out);
    putNumber(out, object.getLowerLimit());
    putCharacter(out, ' ');
    putNumber(out, object.getUpperLimit());
    return out;
  }
};

/** Text of one line: the rest of the line, inner blanks included. */
template <>
struct JRootStreamer<JOKRAV::String, void> : public JRootStreamerBase<JOKRAV::String> {
  static constexpr bool text_form = true;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, JOKRAV::String& object)
  {
    using std::getline;
    getline(in, object.buffer);
    return in;
  }

  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const JOKRAV::String& object)
  {
    putWhiteSpace(out);
    putText(out, object.buffer);  // as the insertion of the text
    return out;
  }
};

/** A detector file: program and file name (see JOKRAV::detector). */
template <>
struct JRootStreamer<JOKRAV::detector, void> : public JRootStreamerBase<JOKRAV::detector> {
  static constexpr bool text_form = true;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, JOKRAV::detector& object)
  {
    return JOKRAV::detector::read(in, object);
  }

  /** As the insertion of the element (operator<<), through the writer's own puts. */
  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const JOKRAV::detector& object)
  {
    putWhiteSpace(out);
    if (object.writesProgram()) {
      putText(out, object.program);
      putCharacter(out, ' ');
    }
    putText(out, object.filename);
    return out;
  }
};

/** An identifier: white space, then exactly 36 characters (see JLANG::JUUID). */
template <>
struct JRootStreamer<JLANG::JUUID, void> : public JRootStreamerBase<JLANG::JUUID> {
  static constexpr bool text_form = true;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, JLANG::JUUID& object)
  {
    if constexpr (std::is_base_of<std::istream, JReader_t>::value) {
      in >> object;
    } else if (in.sentry(true)) {
      char buffer[JLANG::JUUID::NUMBER_OF_CHARACTERS];
      if (read(in, buffer, sizeof(buffer)) == sizeof(buffer)) {
        object.setValue(std::string(buffer, sizeof(buffer)));
      }
    }
    return in;
  }

  /** As the insertion of the identifier, through the writer's own put of a text. */
  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const JLANG::JUUID& object)
  {
    putWhiteSpace(out);
    char text[JLANG::JUUID::NUMBER_OF_CHARACTERS];
    object.toChars(text);
    putText(out, std::string_view(text, sizeof(text)));
    return out;
  }
};

/** A record read and written member by member through the reflective reader and writer. */
template <class T>
struct JRootStreamerReflective : public JRootStreamerBase<T> {
  static constexpr bool text_form = true;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, T& object)
  {
    return in.getObject(object);
  }

  /** Each member is preceded by a white-space character. */
  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const T& object)
  {
    return out.putObject(object);
  }
};

template <>
struct JRootStreamer<JOKRAV::simul, void> : public JRootStreamerReflective<JOKRAV::simul> {
};

template <>
struct JRootStreamer<JOKRAV::flux, void> : public JRootStreamerReflective<JOKRAV::flux> {
};

/**
 * A repeated header record: a header line holds one element, and the list is written one
 * equation per element, all under the same name.
 *
 * Reading appends one fresh element, also when it could be read only in part; a text that
 * is at its end already holds no element, and nothing is appended.  The value text of the
 * whole list is the element count followed by the elements.
 */
template <class T>
struct JRootStreamerRepeated : public JRootVectorOutput<T, std::allocator<T>> {
  static constexpr bool text_form = has_text_form<T>::value;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, std::vector<T>& object)
  {
    if (in.rdbuf() == nullptr ||
        std::char_traits<char>::eq_int_type(in.rdbuf()->sgetc(), std::char_traits<char>::eof())) {
      in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
      return in;
    }
    T element{};
    JRootStreamer<T>::getObject(in, element);
    object.push_back(std::move(element));
    return in;
  }

  /** One equation per element; an empty list writes nothing. */
  template <class JWriter_t>
  static JWriter_t& put(JWriter_t& out, const std::string& name, const std::vector<T>& object)
  {
    for (const T& element : object) {
      out.put(name, element);
    }
    return out;
  }
};

template <>
struct JRootStreamer<std::vector<JOKRAV::detector>, void> : public JRootStreamerRepeated<JOKRAV::detector> {
};

template <>
struct JRootStreamer<std::vector<JOKRAV::physics>, void> : public JRootStreamerRepeated<JOKRAV::physics> {
};

template <>
struct JRootStreamer<std::vector<JOKRAV::simul>, void> : public JRootStreamerRepeated<JOKRAV::simul> {
};

template <>
struct JRootStreamer<std::vector<JOKRAV::flux>, void> : public JRootStreamerRepeated<JOKRAV::flux> {
};

}  // namespace JROOT

namespace JOKRAV {

/**
 * Streamer registry of the run-header text format: the default registry (sharing its
 * streamers) and the header's terminal types Vec, JUUID, JRange_t, String and detector, with
 * their vectors, and the repeated records detector, physics, simul and flux.
 */
class JOKravDictionary : public JROOT::JRootDictionary {
public:
  /**
   * @throws JException when ROOT has no description of a registered type or of the
   * vector of a repeated record
   */
  JOKravDictionary();

  /**
   * The process-wide header registry, made at the first call (safely, also under
   * concurrent first calls) and kept until the library is unloaded.
   */
  static const JOKravDictionary& getInstance();
};

}  // namespace JOKRAV

#endif
