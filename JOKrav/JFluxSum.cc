/*
 * Adds up scaled flux models, each limited to its particle codes. add is the way in for new terms,
 * also from the constructor: it sorts the codes, clones the model and flattens a sum into its
 * terms. getFlux and getSpec then walk the same flat list.
 */
#include "JOKrav/JFluxSum.hh"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "JLang/JException.hh"

namespace JOKRAV {

namespace {

std::vector<int> getSorted(std::vector<int> codes)
{
  // The binary search in applies and the intersection in add both need sorted codes.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

}  // namespace

bool JFluxSum::JTerm::applies(const int type) const
{
  return codes.empty() || std::binary_search(codes.begin(), codes.end(), type);
}

JFluxSum::JFluxSum(const JFluxModel& model, const double scale, const std::vector<int>& codes)
{
  add(model, scale, codes);
}

JFluxSum::JFluxSum(const JFluxSum& other)
{
  terms.reserve(other.terms.size());
  for (const JTerm& term : other.terms) {
    terms.push_back({term.scale, std::unique_ptr<JFluxModel>(term.model->clone()), term.codes});
  }
}

JFluxSum& JFluxSum::operator=(const JFluxSum& other)
{
  if (this != &other) {
    // The clones are made before terms changes, so an exception while cloning leaves this sum as
    // it was.
    JFluxSum copy(other);
    terms = std::move(copy.terms);
  }
  return *this;
}

JFluxSum& JFluxSum::add(const JFluxModel& model, const double scale, const std::vector<int>& codes)
{
  if (!std::isfinite(scale) || scale < 0.0) {
    THROW(JLANG::JValueOutOfRange, "JFluxSum: the scale " << scale << " of a term is not a finite number >= 0.");
  }

  const std::vector<int> sorted = getSorted(codes);
  // A flux text has no brackets, so a nested sum could not be written as one term; its terms are
  // taken over instead.
  const JFluxSum* const sum = dynamic_cast<const JFluxSum*>(&model);

  if (sum == nullptr) {
    terms.push_back({scale, std::unique_ptr<JFluxModel>(model.clone()), sorted});
    return *this;
  }

  // the terms of a sum, each checked before any is added
  std::vector<JTerm> added;

  for (const JTerm& term : sum->terms) {
    std::vector<int> both;
    if (sorted.empty()) {
      both = term.codes;
    } else if (term.codes.empty()) {
      both = sorted;
    } else {
      std::set_intersection(sorted.begin(), sorted.end(), term.codes.begin(), term.codes.end(), std::back_inserter(both));
      // An empty list means every code, so storing an empty intersection would widen the term
      // instead of silencing it.
      if (both.empty()) {
        THROW(JLANG::JValueOutOfRange, "JFluxSum: the term \"" << term.model->getSpec().substr(0, 80)
                                           << "\" of a sum applies to none of the particle codes of the term that holds the sum.");
      }
    }
    // Adding 3*M@12,14 with scale 2 and code 14 gives 6*M@14.
    added.push_back({scale * term.scale, std::unique_ptr<JFluxModel>(term.model->clone()), std::move(both)});
  }

  // Appending only now also lets a sum be added to itself, as the loop above never sees terms
  // grow.
  for (JTerm& term : added) {
    terms.push_back(std::move(term));
  }

  return *this;
}

JWeightStatus_t JFluxSum::getFlux(const int type, const double E, const double cosT, double& value) const
{
  double total = 0.0;

  for (const JTerm& term : terms) {
    if (!term.applies(type)) {
      continue;
    }
    double flux = 0.0;
    const JWeightStatus_t status = term.model->getFlux(type, E, cosT, flux);
    // Leaves value unset, and applies to a term of scale 0 as well.
    if (status != JWeightStatus_t::ok) {
      return status;
    }
    total += term.scale * flux;
  }

  value = total;

  return JWeightStatus_t::ok;
}

std::string JFluxSum::getSpec() const
{
  std::string text;

  for (const JTerm& term : terms) {
    if (!text.empty()) {
      text += " + ";
    }
    if (term.scale != 1.0) {
      text += getSpecNumber(term.scale);
      text += '*';
    }
    text += term.model->getSpec();
    for (std::size_t i = 0; i != term.codes.size(); ++i) {
      text += i == 0 ? '@' : ',';
      text += std::to_string(term.codes[i]);
    }
  }

  return text;
}

}  // namespace JOKRAV
