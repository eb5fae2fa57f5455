#ifndef JROOT_JABSTRACTSTREAMER_HH
#define JROOT_JABSTRACTSTREAMER_HH

#include <string>

/**
 * \file
 * Interface of the streamers that read and write one value of a terminal type as text.
 */

namespace JROOT {

class JRootReader;
class JRootTextReader;
class JRootWriter;

/**
 * Reads and writes one value of a given type at an untyped address.
 *
 * A streamer has no state: one instance may serve any number of readers and writers,
 * on several threads at once.
 */
class JAbstractStreamer {
public:
  virtual ~JAbstractStreamer() {}

  /** Reads one value from the reader into the object at the address. */
  virtual JRootReader& getObject(JRootReader& in, void* address) const = 0;

  /**
   * Reads an object from text in memory.  By default through getObject(JRootReader&), from a
   * stream over the rest of the text (see JRootTextReader).
   */
  virtual JRootTextReader& getObject(JRootTextReader& in, void* address) const;

  /** Writes the value at the address as part of a value text, preceded by one white-space character. */
  virtual JRootWriter& putObject(JRootWriter& out, const void* address) const = 0;

  /** Writes the value at the address as a complete equation (or one per element of a repeated record). */
  virtual JRootWriter& put(JRootWriter& out, const std::string& name, const void* address) const = 0;
};

}  // namespace JROOT

#endif
