#ifndef JROOT_JROOTCLASS_HH
#define JROOT_JROOTCLASS_HH

#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "TBaseClass.h"
#include "TClass.h"
#include "TDataMember.h"
#include "TDictionary.h"
#include "TList.h"
#include "TObject.h"

#include "JLang/JType.hh"

/**
 * \file
 * Handles on ROOT's run-time description of a type at an offset inside an outermost object.
 */

namespace JROOT {

/**
 * Walks a ROOT list with a forward iterator that is deleted when the walk ends,
 * also when it ends early; the function returns true to stop.
 */
template <class T, class JFunction_t>
inline bool forEach(TCollection* list, JFunction_t function)
{
  if (list == nullptr) {
    return false;
  }
  std::unique_ptr<TIterator> i(list->MakeIterator());
  while (TObject* object = i->Next()) {
    if (T* p = dynamic_cast<T*>(object)) {
      if (function(*p)) {
        return true;
      }
    }
  }
  return false;
}

/** A described type at a byte offset from the start of the outermost object. */
class JRootClass {
public:
  JRootClass() = default;

  JRootClass(const TDictionary* dictionary, const int offset) : dictionary(dictionary), offset(offset) {}

  /** The type T at offset 0. */
  template <class T>
  explicit JRootClass(const JLANG::JType<T>&) : dictionary(TDictionary::GetDictionary(typeid(T))), offset(0)
  {
  }

  /** The data member pd of type T at its offset inside C. */
  template <class T, class C>
  explicit JRootClass(T C::*pd) : dictionary(TDictionary::GetDictionary(typeid(T))), offset(getOffset(pd))
  {
  }

  /** Byte offset of a data member inside its class. */
  template <class T, class C>
  static int getOffset(T C::*pd)
  {
    alignas(C) static const char buffer[sizeof(C)] = {};
    const C* object = reinterpret_cast<const C*>(buffer);
    return static_cast<int>(reinterpret_cast<const char*>(&(object->*pd)) - buffer);
  }

  const TDictionary* getDictionary() const { return dictionary; }
  int getOffset() const { return offset; }

  /** Type name as ROOT reports it; null without a description. */
  const char* getTypename() const { return dictionary != nullptr ? dictionary->GetName() : nullptr; }

  /** The description as a class; null when it is not one. */
  TClass* getClass() const { return dynamic_cast<TClass*>(const_cast<TDictionary*>(dictionary)); }

  /** Whether a name is one of those the walk never enters. */
  static bool is_excluded(const char* name)
  {
    if (name == nullptr) {
      return true;
    }
    return std::strcmp(name, TClass::Class()->GetName()) == 0 || std::strcmp(name, TObject::Class()->GetName()) == 0 ||
           std::strcmp(name, "_Rb_tree_node_base") == 0 || std::strcmp(name, "fgIsA") == 0 ||
           std::strcmp(name, "atomic<TClass*>") == 0;
  }

  /** A described type with a name that is not excluded. */
  bool is_valid() const
  {
    const char* name = getTypename();
    return name != nullptr && !is_excluded(name);
  }

  /** Same type name; offsets are not compared. */
  bool equals(const JRootClass& object) const
  {
    const char* a = getTypename();
    const char* b = object.getTypename();
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
  }

  /** Steps to a data member of this class. */
  JRootClass get(TDataMember& member) const
  {
    return JRootClass(TDictionary::GetDictionary(member.GetTypeName()), offset + static_cast<int>(member.GetOffset()));
  }

  /** Steps to a base class of this class. */
  JRootClass get(TBaseClass& base) const
  {
    return JRootClass(TDictionary::GetDictionary(base.GetName()), offset + static_cast<int>(base.GetDelta()));
  }

  /** Whether a base class is one that walks enter. */
  static bool is_walkable(TBaseClass& base) { return !is_excluded(base.GetName()) && !base.IsSTLContainer(); }

  /**
   * Finds a name in this class: the class itself, then its data members, then
   * recursively its base classes; a default handle when nothing is found.
   */
  JRootClass find(const char* name, const bool option = false) const
  {
    if (name == nullptr || *name == '\0' || dictionary == nullptr) {
      return JRootClass();
    }
    if (std::strcmp(getTypename(), name) == 0) {
      return *this;
    }
    TClass* c = getClass();
    if (c == nullptr) {
      return JRootClass();
    }
    JRootClass result;
    if (forEach<TDataMember>(c->GetListOfDataMembers(false), [&](TDataMember& member) {
          if (std::strcmp(member.GetName(), name) == 0) {
            result = get(member);
            return true;
          }
          return false;
        })) {
      return result;
    }
    forEach<TBaseClass>(c->GetListOfBases(), [&](TBaseClass& base) {
      if (!is_walkable(base)) {
        return false;
      }
      result = get(base).find(name, option);
      return result.is_valid();
    });
    return result.is_valid() ? result : JRootClass();
  }

protected:
  const TDictionary* dictionary = nullptr;
  int offset = 0;
};

/** A described object that can be read into: a class handle with the outermost object's address. */
class JRootReadableClass : public JRootClass {
public:
  JRootReadableClass() = default;
  JRootReadableClass(const JRootClass& type, void* address) : JRootClass(type), address(address) {}

  template <class T>
  explicit JRootReadableClass(T& object) : JRootClass(JLANG::JType<T>()), address(&object)
  {
  }

  void* getAddress() const { return address; }

  /** Address of the described object itself; null when the outermost object is not known. */
  void* getObjectAddress() const { return address != nullptr ? static_cast<char*>(address) + offset : nullptr; }

  JRootReadableClass get(TDataMember& member) const { return {JRootClass::get(member), address}; }
  JRootReadableClass get(TBaseClass& base) const { return {JRootClass::get(base), address}; }
  JRootReadableClass find(const char* name, const bool option = false) const
  {
    return {JRootClass::find(name, option), address};
  }

private:
  void* address = nullptr;
};

/** A described object that can be written out: a class handle with the outermost object's address. */
class JRootWritableClass : public JRootClass {
public:
  JRootWritableClass() = default;
  JRootWritableClass(const JRootClass& type, const void* address) : JRootClass(type), address(address) {}

  template <class T>
  explicit JRootWritableClass(const T& object) : JRootClass(JLANG::JType<T>()), address(&object)
  {
  }

  const void* getAddress() const { return address; }

  const void* getObjectAddress() const
  {
    return address != nullptr ? static_cast<const char*>(address) + offset : nullptr;
  }

  JRootWritableClass get(TDataMember& member) const { return {JRootClass::get(member), address}; }
  JRootWritableClass get(TBaseClass& base) const { return {JRootClass::get(base), address}; }
  JRootWritableClass find(const char* name, const bool option = false) const
  {
    return {JRootClass::find(name, option), address};
  }

private:
  const void* address = nullptr;
};

/**
 * The data member of a parent class at the place of a given member handle (same type
 * name, same offset), searched through the parent's members and then its bases; null when
 * there is none.
 */
inline const TDataMember* getDataMember(const JRootClass& parent, const JRootClass& member)
{
  TClass* c = parent.getClass();
  if (c == nullptr) {
    return nullptr;
  }
  const TDataMember* result = nullptr;
  if (forEach<TDataMember>(c->GetListOfDataMembers(false), [&](TDataMember& data) {
        const JRootClass handle = parent.get(data);
        if (handle.getTypename() == nullptr || member.getTypename() == nullptr) {
          return false;
        }
        if (std::strcmp(handle.getTypename(), member.getTypename()) == 0 && handle.getOffset() == member.getOffset()) {
          result = &data;
          return true;
        }
        return false;
      })) {
    return result;
  }
  forEach<TBaseClass>(c->GetListOfBases(), [&](TBaseClass& base) {
    if (!JRootClass::is_walkable(base)) {
      return false;
    }
    result = getDataMember(parent.get(base), member);
    return result != nullptr;
  });
  return result;
}

/** ROOT's description of the data member pd of class C; null when there is none. */
template <class T, class C>
inline const TDataMember* getDataMember(T C::*pd)
{
  return getDataMember(JRootClass(JLANG::JType<C>()), JRootClass(pd));
}

}  // namespace JROOT

#endif
