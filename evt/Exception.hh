#ifndef EVT_EXCEPTION_HH
#define EVT_EXCEPTION_HH

#include <sstream>

/**
 * Message buffer of the event data format, in which exception messages are built.
 */
struct Exception {
  /**
   * Message buffer, emptied by this very call.
   *
   * The buffer is one per thread, so that messages built on different threads
   * cannot mix.  Each call also clears the error state and restores default
   * formatting, so that one bad insertion cannot spoil later messages.
   */
  static std::ostringstream& getOstream();
};

#endif
