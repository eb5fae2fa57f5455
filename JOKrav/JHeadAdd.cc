// Adding a header into another that it matches, as merged files need: the sum keeps the rate.
#include "JOKrav/JHead.hh"

#include <iomanip>

#include "JLang/JException.hh"

namespace JOKRAV {

JHead& JHead::add(const JHead& header)
{
  if (!match(header)) {
    THROW(JLANG::JException, "JHead::add() headers do not match.");
  }

  // The records from which the weighters take a normalisation must give one for the sum
  // that keeps the rate of both parts.  They are compared by value: a weighter reads a
  // record whether or not it is valid, and match() ignores a record valid in one header only.
  if (time_interval.has_duration() != header.time_interval.has_duration()) {
    THROW(JLANG::JException, std::setprecision(17) << "JHead::add() headers do not add: time_interval has a positive duration (t2 > t1) in "
                             "one header only (t1 = "
                                 << time_interval.t1 << ", t2 = " << time_interval.t2
                                 << " and t1 = " << header.time_interval.t1 << ", t2 = " << header.time_interval.t2
                                 << ").");
  }

  const auto positive = [](const char* name, const double a, const double b) {
    if ((a > 0.0) != (b > 0.0)) {
      THROW(JLANG::JException, std::setprecision(17) << "JHead::add() headers do not add: " << name << " is positive in one header only (" << a << " and " << b
                                                << ").");
    }
  };
  positive("livetime", livetime.numberOfSeconds, header.livetime.numberOfSeconds);
  positive("DAQ", DAQ.livetime_s, header.DAQ.livetime_s);
  positive("K40", K40.livetime_s, header.K40.livetime_s);

  if ((tgen.numberOfSeconds > 0.0 || header.tgen.numberOfSeconds > 0.0) &&
      tgen.numberOfSeconds != header.tgen.numberOfSeconds) {
    THROW(JLANG::JException, std::setprecision(17) << "JHead::add() headers do not add: tgen differs ("
                                 << tgen.numberOfSeconds << " and " << header.tgen.numberOfSeconds << ").");
  }

  createUUID();
  UUID = JLANG::JUUID::rndm();

  genvol.add(header.genvol);
  norma.add(header.norma);
  livetime.add(header.livetime);
  DAQ.add(header.DAQ);
  K40.add(header.K40);
  time_interval.add(header.time_interval);
  return *this;
}

}  // namespace JOKRAV
