/*
 * Resets and returns one reused stream per thread.
 */
#include "evt/Exception.hh"

std::ostringstream& Exception::getOstream()
{
  static thread_local std::ostringstream buffer;
  // Saved on the thread's first call, before callers can alter them.
  static thread_local const std::ios_base::fmtflags flags = buffer.flags();

  buffer.str(std::string());
  buffer.clear();
  buffer.flags(flags);
  buffer.precision(6);
  buffer.width(0);
  buffer.fill(' ');
  return buffer;
}
