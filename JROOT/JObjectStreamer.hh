#ifndef JROOT_JOBJECTSTREAMER_HH
#define JROOT_JOBJECTSTREAMER_HH

#include <string>

#include "JROOT/JAbstractStreamer.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootStreamer.hh"
#include "JROOT/JRootTextReader.hh"
#include "JROOT/JRootWriter.hh"

/**
 * \file
 * Streamer of one type, through the type's text form.
 */

namespace JROOT {

/**
 * Streamer of the type T: reads and writes the text form JRootStreamer<T>.
 *
 * The text form of a type must be visible wherever its streamer is made (the registries
 * include the forms of the types they register).
 */
template <class T>
class JObjectStreamer : public JAbstractStreamer {
public:
  JRootReader& getObject(JRootReader& in, void* address) const override
  {
    return JRootStreamer<T>::getObject(in, *static_cast<T*>(address));
  }

  JRootTextReader& getObject(JRootTextReader& in, void* address) const override
  {
    if constexpr (has_text_form<T>::value) {
      return JRootStreamer<T>::getObject(in, *static_cast<T*>(address));
    } else {
      return in.getThroughStream(*this, address);
    }
  }

  JRootWriter& putObject(JRootWriter& out, const void* address) const override
  {
    return JRootStreamer<T>::putObject(out, *static_cast<const T*>(address));
  }

  JRootWriter& put(JRootWriter& out, const std::string& name, const void* address) const override
  {
    return JRootStreamer<T>::put(out, name, *static_cast<const T*>(address));
  }
};

}  // namespace JROOT

#endif
