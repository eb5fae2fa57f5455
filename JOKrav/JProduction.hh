#ifndef JOKRAV_JPRODUCTION_HH
#define JOKRAV_JPRODUCTION_HH

#include <cstddef>
#include <string>
#include <vector>

#include "JOKrav/JHead.hh"

/**
 * \file
 * Productions: the files of one simulation with the same generation settings.
 *
 * The files of one production were generated with the same settings; together they hold the
 * sum of their numbers of events (or of their live times), so each event is normalised by the
 * header that adding their headers gives (JHead::add, the header of their merge), not by its
 * own file's header: weighting the files of a production gives, event by event, the weights of
 * their merged file.
 *
 * Two headers are of one production when they match both ways (JHead::match), agree on the
 * records that match does not compare but that change the generation (tolvancut, XSecFile),
 * are weighted by the same weighter, which is not Miscellaneous (a merged offline file whose
 * rate no header keeps), and add (JHead::add).
 */

namespace JOKRAV {

/**
 * Whether two headers are of one production, by the rule above (the weighters' names given).
 *
 * \param reason  when not null and the headers are not of one production, why
 */
bool isSameProduction(const JHead& first, const std::string& firstWeighter, const JHead& second,
                      const std::string& secondWeighter, std::string* reason = nullptr);

/** The productions of a list of files. */
struct JProductions {
  std::vector<std::size_t> production;        ///< per file, the index of its production
  std::vector<std::vector<std::size_t>> files;  ///< per production, its files in the order given
  std::vector<JHead> headers;                 ///< per production, the sum of its files' headers
};

/**
 * Groups files into productions: each file joins the first production (in the order of their
 * first files) whose first file's header is of one production with its own and whose sum it
 * adds to; otherwise it starts a production.
 *
 * \param headers    the files' headers
 * \param weighters  the names of their weighters
 */
JProductions getProductions(const std::vector<JHead>& headers, const std::vector<std::string>& weighters);

}  // namespace JOKRAV

#endif
