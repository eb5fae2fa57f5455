#include "JOKrav/JFluxFormula.hh"

#include <atomic>
#include <cctype>
#include <mutex>

#include "TFormula.h"

#include "JLang/JException.hh"

namespace JOKRAV {

namespace {

const char* const VARIABLES = "the variables are E [GeV], cosT and type";

bool isIdentifierStart(const char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool isIdentifierChar(const char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

/**
 * The expression in TFormula's variables: the identifiers E, cosT and type become x, y and z.
 * Numbers (with their exponents, as in 1E-4 or 2.5e+3) and qualified names (TMath::Pi) are
 * single words that stay as they are.
 */
std::string translate(const std::string& expression)
{
  std::string formula;
  const std::size_t n = expression.size();

  for (std::size_t i = 0; i < n;) {

    const char c = expression[i];

    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(expression[i + 1])))) {
      // a number up to its last digit, letter, point or signed exponent
      std::size_t j = i + 1;
      while (j < n) {
        const char d = expression[j];
        if ((d == 'e' || d == 'E') && j + 1 < n && (expression[j + 1] == '+' || expression[j + 1] == '-')) {
          j += 2;
        } else if (isIdentifierChar(d) || d == '.') {
          ++j;
        } else {
          break;
        }
      }
      formula.append(expression, i, j - i);
      i = j;
      continue;
    }

    if (isIdentifierStart(c)) {
      std::size_t j = i + 1;
      for (;;) {
        while (j < n && isIdentifierChar(expression[j])) {
          ++j;
        }
        if (j + 2 < n && expression[j] == ':' && expression[j + 1] == ':' && isIdentifierStart(expression[j + 2])) {
          j += 2;
        } else {
          break;
        }
      }
      const std::string word = expression.substr(i, j - i);
      if (word == "E") {
        formula += 'x';
      } else if (word == "cosT") {
        formula += 'y';
      } else if (word == "type") {
        formula += 'z';
      } else if (word == "x" || word == "y" || word == "z" || word == "t") {
        THROW(JLANG::JValueOutOfRange, "JFluxFormula: formula \"" << expression << "\": unknown variable \"" << word
                                                                  << "\"; " << VARIABLES << '.');
      } else {
        formula += word;
      }
      i = j;
      continue;
    }

    if (c == '[') {
      THROW(JLANG::JValueOutOfRange, "JFluxFormula: formula \"" << expression
                                                                << "\": a flux formula has no parameters such as [0]; "
                                                                << VARIABLES << '.');
    }
    if (c == '\n' || c == '\r' || c == '"') {
      THROW(JLANG::JValueOutOfRange, "JFluxFormula: formula \"" << expression
                                                                << "\": the expression holds a line break or a double quote.");
    }

    formula += c;
    ++i;
  }

  return formula;
}

}  // namespace

JFluxFormula::JFluxFormula(const std::string& expression_) : expression(expression_), formula(translate(expression_))
{
  if (formula.find_first_not_of(" \t") == std::string::npos) {
    THROW(JLANG::JValueOutOfRange, "JFluxFormula: the formula is empty; expected an expression in which " << VARIABLES << '.');
  }

  // Compilations go through ROOT's interpreter one at a time; each formula has a name of its own
  // and stays out of ROOT's list of functions, so that it belongs to this object and its clones only.
  // The last clone to go deletes the formula under the same lock.
  static std::mutex mutex;
  static std::atomic<unsigned long> count(0);

  const std::string name = "JFluxFormula_" + std::to_string(++count);

  std::shared_ptr<TFormula> result;
  {
    std::lock_guard<std::mutex> lock(mutex);
    result.reset(new TFormula(name.c_str(), formula.c_str(), false, false), [](const TFormula* object) {
      std::lock_guard<std::mutex> lock(mutex);
      delete object;
    });
  }

  if (!result->IsValid()) {
    THROW(JLANG::JValueOutOfRange, "JFluxFormula: formula \"" << expression << "\" does not compile (as \"" << formula
                                                              << "\"); " << VARIABLES << '.');
  }
  if (result->GetNpar() != 0) {
    THROW(JLANG::JValueOutOfRange, "JFluxFormula: formula \"" << expression
                                                              << "\" has parameters (a function such as gaus or expo "
                                                                 "brings its own); "
                                                              << VARIABLES << '.');
  }

  compiled = std::move(result);
}

JWeightStatus_t JFluxFormula::getFlux(const int type, const double E, const double cosT, double& value) const
{
  const double x[3] = {E, cosT, static_cast<double>(type)};

  value = compiled->EvalPar(x, nullptr);

  return JWeightStatus_t::ok;
}

std::string JFluxFormula::getSpec() const { return "formula:" + expression; }

}  // namespace JOKRAV
