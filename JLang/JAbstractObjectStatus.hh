#ifndef JLANG_JABSTRACTOBJECTSTATUS_HH
#define JLANG_JABSTRACTOBJECTSTATUS_HH

namespace JLANG {

/**
 * Interface of an object with a status: the object tests true when its status is true.
 */
class JAbstractObjectStatus {
public:
  virtual ~JAbstractObjectStatus() {}

  virtual bool getStatus() const = 0;

  explicit operator bool() const { return getStatus(); }

  bool operator!() const { return !getStatus(); }
};

}  // namespace JLANG

#endif
