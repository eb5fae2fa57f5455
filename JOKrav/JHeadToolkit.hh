#ifndef JOKRAV_JHEADTOOLKIT_HH
#define JOKRAV_JHEADTOOLKIT_HH

#include <map>
#include <string>

#include "JOKrav/JHead.hh"

/**
 * \file
 * Identification of the programs that produced a file, from its run header.
 *
 * The tests read the records whatever their validity in the tag map: an absent simul or
 * physics record is an empty list, an absent DAQ record has a live time of 0.
 */

namespace JOKRAV {

/// Whether a simul record names the program exactly (case-sensitive, whole text).
inline bool has_simul_program(const JHead& header, const char* const program)
{
  for (const auto& record : header.simul) {
    if (record.program == program) {
      return true;
    }
  }

  return false;
}

/// Whether a physics line contains the program name anywhere.
inline bool has_physics_text(const JHead& header, const char* const program)
{
  for (const auto& record : header.physics) {
    if (record.buffer.find(program) != std::string::npos) {
      return true;
    }
  }

  return false;
}

/// Data taking: a positive live time (0, negative and not-a-number give false).
inline bool is_daq(const JHead& header) { return header.DAQ.livetime_s > 0.0; }

/// Tolvan neutrino generator, named in simul or in a physics line.
inline bool is_tolvan(const JHead& header)
{
  return has_simul_program(header, "TOLVAN") || has_physics_text(header, "TOLVAN");
}

inline bool is_drumos(const JHead& header) { return has_simul_program(header, "DRUMOS"); }

inline bool is_pelvaro(const JHead& header) { return has_simul_program(header, "PELVARO"); }

/// bRelGan neutrino generator, named in simul or in a physics line.
inline bool is_brelgan(const JHead& header)
{
  return has_simul_program(header, "bRelGan") || has_physics_text(header, "bRelGan");
}

inline bool is_vosbir(const JHead& header) { return has_simul_program(header, "VOSBIR"); }

inline bool is_lomsik(const JHead& header) { return has_simul_program(header, "Lomsik"); }

inline bool is_ravik(const JHead& header) { return has_simul_program(header, "ravik"); }

inline bool is_morvel(const JHead& header) { return has_simul_program(header, "JMorvel"); }

/// Identification function of a program.
typedef bool (*is_head_t)(const JHead&);

/**
 * Table from program name (exact, case-sensitive) to its identification function.
 */
struct JHeadHelper : public std::map<std::string, is_head_t> {
  JHeadHelper()
  {
    emplace("TOLVAN", is_tolvan);
    emplace("bRelGan", is_brelgan);
    emplace("DRUMOS", is_drumos);
    emplace("PELVARO", is_pelvaro);
    emplace("VOSBIR", is_vosbir);
    emplace("ravik", is_ravik);
    emplace("Lomsik", is_lomsik);
    emplace("JMorvel", is_morvel);
    emplace("DAQ", is_daq);
  }
};

/**
 * Identification functions by program name.  Internal linkage: every module that includes
 * this header has its own table, built at its load before any later object of that module.
 */
static const JHeadHelper get_is_head;

}  // namespace JOKRAV

#endif
