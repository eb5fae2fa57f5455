// Adding a header into another that it matches, as merged files need: the sum keeps the rate.
#include "JOKrav/JHead.hh"

#include <algorithm>
#include <iomanip>

#include "JLang/JException.hh"

namespace JOKRAV {

namespace {

/** The versions of a sum's record, joined by ',', with those of another added that it lacks. */
std::string getVersions(const std::string& versions, const std::string& other)
{
  std::string result = versions;
  std::string::size_type begin = 0;
  while (begin <= other.size()) {
    const std::string::size_type end = std::min(other.find(',', begin), other.size());
    const std::string version = other.substr(begin, end - begin);
    bool known = false;
    std::string::size_type at = 0;
    while (!known && at <= result.size()) {
      const std::string::size_type stop = std::min(result.find(',', at), result.size());
      known = result.compare(at, stop - at, version) == 0;
      at = stop + 1;
    }
    if (!known && !version.empty()) {
      result += (result.empty() ? "" : ",") + version;
    }
    begin = end + 1;
  }
  return result;
}

}  // namespace

std::vector<std::string> JHead::getVersionDifferences(const JHead& header) const
{
  std::vector<std::string> differences;
  for (size_t i = 0; i != simul.size() && i != header.simul.size(); ++i) {
    if (simul[i].program == header.simul[i].program && getVersions(simul[i].version, header.simul[i].version) != simul[i].version) {
      differences.push_back("simul " + simul[i].program + ": versions " + simul[i].version + " and " + header.simul[i].version);
    }
  }
  return differences;
}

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

  for (size_t i = 0; i != simul.size() && i != header.simul.size(); ++i) {
    simul[i].version = getVersions(simul[i].version, header.simul[i].version);
  }

  genvol.add(header.genvol);
  norma.add(header.norma);
  livetime.add(header.livetime);
  DAQ.add(header.DAQ);
  K40.add(header.K40);
  time_interval.add(header.time_interval);
  return *this;
}

}  // namespace JOKRAV
