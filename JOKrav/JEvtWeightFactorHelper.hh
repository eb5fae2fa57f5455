#ifndef JOKRAV_JEVTWEIGHTFACTORHELPER_HH
#define JOKRAV_JEVTWEIGHTFACTORHELPER_HH

#include <memory>

#include "evt/Evt.hh"
#include "JLang/JException.hh"
#include "JLang/JSharedPointer.hh"
#include "JOKrav/JEvtWeightFactor.hh"

namespace JOKRAV {

/**
 * Holder of a weighter's weight factor (T is JFlux or JEvtWeightFactor).
 *
 * The holder keeps its own clone of the factor it is given, never the caller's object.
 * Copies (construction and assignment) clone the factor again, so two holders never
 * share one factor; each clone is released with its holder.  The emptiness test
 * (is_valid) and the dereference of the pointer base tell whether a factor is set.
 */
template <class T>
class JEvtWeightFactorHelper : public JLANG::JSharedPointer<T> {
public:
  typedef JLANG::JSharedPointer<T> pointer_type;

  JEvtWeightFactorHelper() : pointer_type() {}

  /// Holds a clone of the factor.
  explicit JEvtWeightFactorHelper(const T& factor) : pointer_type() { configure(factor); }

  /// Holds a clone of the other's factor, if it has one.
  JEvtWeightFactorHelper(const JEvtWeightFactorHelper& helper) : pointer_type()
  {
    if (helper.is_valid()) {
      configure(*helper.get());
    }
  }

  /// Holds a clone of the other's factor, if any; on failure this holder is unchanged.
  JEvtWeightFactorHelper& operator=(const JEvtWeightFactorHelper& helper)
  {
    if (this != &helper) {
      JEvtWeightFactorHelper buffer(helper);

      this->swap(buffer);
    }

    return *this;
  }

  /**
   * Replaces the held factor by a clone of the given one and releases the previous one.
   *
   * \throw JLANG::JNullPointerException when the clone is null or not of class T;
   *        the holder then keeps what it held and the clone is released
   */
  void configure(const T& factor)
  {
    // Owned from the start, so that a clone of the wrong class is released.
    std::unique_ptr<JEvtWeightFactor> clone(static_cast<const JEvtWeightFactor&>(factor).clone());

    T* p = dynamic_cast<T*>(clone.get());

    if (p == nullptr) {
      THROW(JLANG::JNullPointerException,
            "JEvtWeightFactorHelper::configure(): Invalid downcast to class derived from JEvtWeightFactor.");
    }

    clone.release();

    pointer_type buffer(p);  // releases p itself if it cannot be counted

    this->swap(buffer);      // the previous factor goes with buffer
  }

  /// The held factor.  \throw JLANG::JNullPointerException when none is held
  const T& getEvtWeightFactor() const
  {
    if (!this->is_valid()) {
      THROW(JLANG::JNullPointerException, "JEvtWeightFactorHelper::getEvtWeightFactor(): Event-weight factor is not set.");
    }

    return *this->get();
  }

  /// Factor of the held factor for the event.  \throw JLANG::JNullPointerException when none is held
  double getFactor(const Evt& evt) const { return getEvtWeightFactor().getFactor(evt); }
};

}  // namespace JOKRAV

#endif
