#ifndef JROOT_JROOTCLASS_HH
#define JROOT_JROOTCLASS_HH

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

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

/**
 * Whether ROOT's answers about a description are final: fundamental types, and classes
 * that are completely described (by a compiled dictionary or by the interpreter).
 * Only final answers are cached; a forward-declared or emulated class may still change.
 */
inline bool is_final(const TDictionary* dictionary)
{
  if (dictionary == nullptr) {
    return false;
  }
  if (const TClass* c = dynamic_cast<const TClass*>(dictionary)) {
    return c->GetState() == TClass::kInterpreted || c->GetState() == TClass::kHasTClassInit;
  }
  return true;
}

/**
 * The lock under which this library asks ROOT about types and classes: the description of a
 * type and the layout of a class (JRootClassLayout) are looked up by one thread at a time, so
 * that ROOT never builds the same description from several threads at once.  What is found
 * final is kept and used afterwards without the lock.  The lock is recursive: a look-up may
 * need another one.
 */
inline std::recursive_mutex& getLookupMutex()
{
  static std::recursive_mutex mutex;
  return mutex;
}

/**
 * ROOT's description of the type T; null when ROOT has none.
 * A final description is looked up once per type and kept.
 */
template <class T>
inline const TDictionary* getDictionary(const JLANG::JType<T>&)
{
  static std::atomic<const TDictionary*> cache{nullptr};
  const TDictionary* dictionary = cache.load(std::memory_order_acquire);
  if (dictionary == nullptr) {
    const std::lock_guard<std::recursive_mutex> lock(getLookupMutex());
    dictionary = cache.load(std::memory_order_acquire);
    if (dictionary == nullptr) {
      dictionary = TDictionary::GetDictionary(typeid(T));
      if (is_final(dictionary)) {
        cache.store(dictionary, std::memory_order_release);
      }
    }
  }
  return dictionary;
}

class JRootClassLayout;

/** A described type at a byte offset from the start of the outermost object. */
class JRootClass {
public:
  JRootClass() = default;

  /** What is asked of the description (whether it is a class, its name, whether walks enter it) is asked here once. */
  JRootClass(const TDictionary* dictionary, const int offset) :
      dictionary(dictionary),
      c(dynamic_cast<TClass*>(const_cast<TDictionary*>(dictionary))),
      name(dictionary != nullptr ? dictionary->GetName() : nullptr),
      valid(name != nullptr && !is_excluded(name)),
      offset(offset)
  {
  }

  /** The type T at offset 0. */
  template <class T>
  explicit JRootClass(const JLANG::JType<T>& type) : JRootClass(getType(type))
  {
  }

  /** The data member pd of type T at its offset inside C. */
  template <class T, class C>
  explicit JRootClass(T C::*pd) : JRootClass(JROOT::getDictionary(JLANG::JType<T>()), getOffset(pd))
  {
  }

  /**
   * Byte offset of a data member inside its class.
   *
   * The member is named in storage for a C that is never constructed, so no C is made: taking
   * the address of a member is allowed before an object's lifetime begins (reading or writing
   * the member would not be).
   */
  template <class T, class C>
  static int getOffset(T C::*pd)
  {
    union JStorage {
      JStorage() {}
      ~JStorage() {}
      C object;
    };
    static JStorage storage;
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(&(storage.object.*pd)) -
                            reinterpret_cast<std::uintptr_t>(&storage.object));
  }

  const TDictionary* getDictionary() const { return dictionary; }
  int getOffset() const { return offset; }

  /** Type name as ROOT reports it; null without a description. */
  const char* getTypename() const { return name; }

  /** The description as a class; null when it is not one. */
  TClass* getClass() const { return c; }

  /** Whether a name is one of those the walk never enters. */
  static bool is_excluded(const char* name)
  {
    if (name == nullptr) {
      return true;
    }
    static const JExcluded excluded;
    return std::strcmp(name, excluded.tclass) == 0 || std::strcmp(name, excluded.tobject) == 0 ||
           std::strcmp(name, "_Rb_tree_node_base") == 0 || std::strcmp(name, "fgIsA") == 0 ||
           std::strcmp(name, "atomic<TClass*>") == 0;
  }

  /** A described type with a name that is not excluded. */
  bool is_valid() const { return valid; }

  /** Same type name; offsets are not compared. */
  bool equals(const JRootClass& object) const
  {
    const char* a = getTypename();
    const char* b = object.getTypename();
    return a != nullptr && b != nullptr && (a == b || std::strcmp(a, b) == 0);
  }

  /**
   * Whether a data member lies inside the object as one whole object of its type that may be
   * read into.  A static member lies elsewhere, a pointer or a reference holds an address, an
   * array holds several objects, and a constant must not be changed: none of them is read or
   * written at the member's offset (the writer leaves a constant out too, so that what it
   * writes reads back).
   */
  static bool is_object(TDataMember& member)
  {
    return (member.Property() & (kIsStatic | kIsReference | kIsConstant)) == 0 && !member.IsaPointer() &&
           member.GetArrayDim() == 0;
  }

  /**
   * Description of a data member's type, relative to the start of its class; no description
   * for a member that is not one whole object at its offset (see is_object).
   */
  static JRootClass getMember(TDataMember& member)
  {
    if (!is_object(member)) {
      return JRootClass();
    }
    return JRootClass(TDictionary::GetDictionary(member.GetTypeName()), static_cast<int>(member.GetOffset()));
  }

  /** Description of a base class, relative to the start of the derived class. */
  static JRootClass getBase(TBaseClass& base)
  {
    return JRootClass(TDictionary::GetDictionary(base.GetName()), static_cast<int>(base.GetDelta()));
  }

  /**
   * Whether a base class is one that walks enter: not excluded, not a standard container,
   * and not virtual (ROOT has no fixed offset for a virtual base).
   */
  static bool is_walkable(TBaseClass& base)
  {
    return !is_excluded(base.GetName()) && !base.IsSTLContainer() && (base.Property() & kIsVirtualBase) == 0;
  }

  /** Steps to a data member of this class; an invalid handle when the member is not one whole object. */
  JRootClass get(TDataMember& member) const { return shift(getMember(member)); }

  /** Steps to a base class of this class. */
  JRootClass get(TBaseClass& base) const { return shift(getBase(base)); }

  /** Steps to a type at an offset relative to this one; an invalid handle stays invalid. */
  JRootClass shift(const JRootClass& type) const
  {
    if (type.dictionary == nullptr) {
      return JRootClass();
    }
    JRootClass result(type);
    result.offset += offset;
    return result;
  }

  /**
   * Finds a name in this class: the class itself, then its data members, then
   * recursively its base classes; a default handle when nothing is found.
   * A data member of the name ends the search, also when walks do not enter it (a static,
   * pointer, reference, array or constant member, or a non-public member of a class of the
   * standard library), which gives the default handle.
   * The option does not change the search.
   */
  inline JRootClass find(const char* name, const bool option = false) const;

  /**
   * Finds a non-static data member of a name in this class and, recursively, in the bases
   * that walks enter; never the class's own name, a base's name or a static member.
   * A default handle when there is none, or when the member is not one whole object.
   */
  inline JRootClass findDataMember(const char* name) const;

protected:
  /**
   * The type T at offset 0, told once per thread when its description is final (ROOT keeps
   * such a description, and what it answers, for the rest of the process).
   */
  template <class T>
  static JRootClass getType(const JLANG::JType<T>& type)
  {
    struct JKept {
      JRootClass type;
      bool final = false;
    };
    static thread_local JKept kept;
    const TDictionary* const dictionary = JROOT::getDictionary(type);
    if (kept.final && kept.type.dictionary == dictionary) {
      return kept.type;
    }
    const JRootClass result(dictionary, 0);
    if (is_final(dictionary)) {
      kept.type = result;
      kept.final = true;
    }
    return result;
  }

  /** The names that ROOT reports for its own classes TClass and TObject, asked once under the look-up lock. */
  struct JExcluded {
    JExcluded()
    {
      const std::lock_guard<std::recursive_mutex> lock(getLookupMutex());
      tclass = TClass::Class()->GetName();
      tobject = TObject::Class()->GetName();
    }
    const char* tclass;
    const char* tobject;
  };

  /**
   * The search of find (dataMembersOnly false) and of findDataMember (dataMembersOnly true):
   * the class's own name (unless dataMembersOnly), then its data members (non-static ones
   * only, if dataMembersOnly), then recursively the bases that walks enter.
   */
  inline JRootClass search(const char* name, const bool dataMembersOnly) const;

  const TDictionary* dictionary = nullptr;
  TClass* c = nullptr;         ///< the description as a class; null when it is not one
  const char* name = nullptr;  ///< the type name; null without a description
  bool valid = false;          ///< see is_valid
  int offset = 0;
};

/**
 * What ROOT reports about the bases and data members of one class, in ROOT's list order,
 * with the description of each member's and base's type looked up once.
 *
 * Layouts are kept for the rest of the process when ROOT's description of the class and of
 * every type in it that walks enter is final (ROOT keeps such descriptions alive as long,
 * while it may replace one that is not); the cache may be used from several threads at once.
 */
class JRootClassLayout {
public:
  struct JBase {
    TBaseClass* base;
    JRootClass type;  ///< relative to the derived class
    bool walkable;    ///< see JRootClass::is_walkable and the constructor
  };

  struct JMember {
    TDataMember* member;
    const char* name;
    JRootClass type;  ///< relative to the class; invalid for a member that walks do not enter
    bool is_static;
  };

  /**
   * Of a class of the standard library only the public bases and data members are entered:
   * the others are its implementation (the size of a container, for one), which text must
   * neither change nor show.
   */
  explicit JRootClassLayout(TClass& c) : permanent(is_final(&c))
  {
    const bool publicOnly = (c.Property() & kIsDefinedInStd) != 0;
    // Name lookups search the list fetched without loading; walks the one fetched with loading.
    // For classes ROOT loads and returns the same list either way.
    fill(c.GetListOfDataMembers(false), lookup, publicOnly);
    fill(c.GetListOfDataMembers(true), members, publicOnly);
    forEach<TBaseClass>(c.GetListOfBases(), [&](TBaseClass& base) {
      const bool walkable = JRootClass::is_walkable(base) && (!publicOnly || (base.Property() & kIsPublic) != 0);
      bases.push_back(JBase{&base, JRootClass::getBase(base), walkable});
      permanent = permanent && (!walkable || is_final(bases.back().type.getDictionary()));
      return false;
    });
    for (const JMember& member : lookup) {
      if (member.name != nullptr) {
        JNamed& named = byName[std::string_view(member.name)];
        if (named.first == nullptr) {
          named.first = &member;
        }
        if (named.firstNonStatic == nullptr && !member.is_static) {
          named.firstNonStatic = &member;
        }
      }
    }
  }

  /**
   * The first data member of a name in the list for name lookups (of the non-static ones
   * only, if dataMembersOnly); null when there is none.
   */
  const JMember* getDataMember(const char* name, const bool dataMembersOnly) const
  {
    const auto i = byName.find(std::string_view(name));
    if (i == byName.end()) {
      return nullptr;
    }
    return dataMembersOnly ? i->second.firstNonStatic : i->second.first;
  }

  /** A layout is made in place and never copied: its index points into its own lists. */
  JRootClassLayout(const JRootClassLayout&) = delete;
  JRootClassLayout& operator=(const JRootClassLayout&) = delete;

  const std::vector<JBase>& getBases() const { return bases; }

  /** Whether the layout is kept for the rest of the process (see the class description). */
  bool is_permanent() const { return permanent; }

  /** Data members; with load false the list for name lookups, with load true the one for walks. */
  const std::vector<JMember>& getDataMembers(const bool load) const { return load ? members : lookup; }

  /**
   * Calls function(type, member) for every part of an object of the class that the reflective
   * reader and writer walk, in the order in which they walk it: the bases that walks enter
   * (member null), then the non-static data members.  The type is relative to the class; it
   * is invalid for a member that walks do not enter.  The walk ends early when the function
   * returns true.
   */
  template <class JFunction_t>
  void forEachPart(JFunction_t function) const
  {
    for (const JBase& base : bases) {
      if (base.walkable && function(base.type, nullptr)) {
        return;
      }
    }
    for (const JMember& member : members) {
      if (!member.is_static && function(member.type, &member)) {
        return;
      }
    }
  }

  /**
   * A layout, as get returns it: one that is kept for the rest of the process is pointed to,
   * another one is owned (shared) for as long as a pointer to it lives.
   */
  class JPointer {
  public:
    explicit JPointer(const JRootClassLayout* layout) : layout(layout) {}
    explicit JPointer(std::shared_ptr<const JRootClassLayout> owner) : layout(owner.get()), owner(std::move(owner)) {}

    const JRootClassLayout* get() const { return layout; }
    const JRootClassLayout& operator*() const { return *layout; }
    const JRootClassLayout* operator->() const { return layout; }

  private:
    const JRootClassLayout* layout;
    std::shared_ptr<const JRootClassLayout> owner;
  };

  /**
   * The layout of a class, taken from the cache when it is kept there.  Each thread remembers
   * the kept layouts it used last, so that it finds them again without a lock.
   */
  static JPointer get(TClass& c)
  {
    JRecent& recent = getRecent();
    const std::size_t slot = (reinterpret_cast<std::uintptr_t>(&c) >> 4) % JRecent::SIZE;
    if (recent.classes[slot] == &c) {
      return JPointer(recent.layouts[slot]);
    }
    JCache& cache = getCache();
    {
      std::shared_lock<std::shared_mutex> lock(cache.mutex);
      const auto i = cache.layouts.find(&c);
      if (i != cache.layouts.end()) {
        return recent.keep(slot, &c, i->second.get());
      }
    }
    // Built once, under the look-up lock: a thread that comes while another builds the same
    // layout waits for it and takes it from the cache.
    const std::lock_guard<std::recursive_mutex> build(getLookupMutex());
    {
      std::shared_lock<std::shared_mutex> lock(cache.mutex);
      const auto i = cache.layouts.find(&c);
      if (i != cache.layouts.end()) {
        return recent.keep(slot, &c, i->second.get());
      }
    }
    auto layout = std::make_shared<const JRootClassLayout>(c);
    if (layout->permanent) {
      std::unique_lock<std::shared_mutex> lock(cache.mutex);
      return recent.keep(slot, &c, cache.layouts.emplace(&c, std::move(layout)).first->second.get());
    }
    return JPointer(std::move(layout));
  }

private:
  struct JCache {
    std::shared_mutex mutex;
    std::unordered_map<const TClass*, std::shared_ptr<const JRootClassLayout>> layouts;
  };

  /** The kept layouts that one thread used last, by class; kept layouts are never destroyed. */
  struct JRecent {
    static constexpr std::size_t SIZE = 64;

    JPointer keep(const std::size_t slot, const TClass* c, const JRootClassLayout* layout)
    {
      classes[slot] = c;
      layouts[slot] = layout;
      return JPointer(layout);
    }

    const TClass* classes[SIZE] = {};
    const JRootClassLayout* layouts[SIZE] = {};
  };

  static JRecent& getRecent()
  {
    static thread_local JRecent recent;
    return recent;
  }

  static JCache& getCache()
  {
    static JCache cache;
    return cache;
  }

  void fill(TList* list, std::vector<JMember>& buffer, const bool publicOnly)
  {
    forEach<TDataMember>(list, [&](TDataMember& member) {
      JRootClass type;
      if (JRootClass::is_object(member) && (!publicOnly || (member.Property() & kIsPublic) != 0)) {
        type = JRootClass::getMember(member);
        permanent = permanent && is_final(type.getDictionary());
      }
      buffer.push_back(JMember{&member, member.GetName(), type, (member.Property() & kIsStatic) != 0});
      return false;
    });
  }

  struct JNamed {
    const JMember* first = nullptr;
    const JMember* firstNonStatic = nullptr;
  };

  bool permanent;  ///< whether the layout is kept (see the class description)
  std::vector<JBase> bases;
  std::vector<JMember> lookup;
  std::vector<JMember> members;
  std::unordered_map<std::string_view, JNamed> byName;  ///< the data members for name lookups, by name
};

inline JRootClass JRootClass::find(const char* name, const bool) const { return search(name, false); }

inline JRootClass JRootClass::findDataMember(const char* name) const { return search(name, true); }

inline JRootClass JRootClass::search(const char* name, const bool dataMembersOnly) const
{
  if (name == nullptr || *name == '\0' || dictionary == nullptr) {
    return JRootClass();
  }
  if (!dataMembersOnly && std::strcmp(getTypename(), name) == 0) {
    return *this;
  }
  TClass* c = getClass();
  if (c == nullptr) {
    return JRootClass();
  }
  const JRootClassLayout::JPointer layout = JRootClassLayout::get(*c);
  if (const JRootClassLayout::JMember* member = layout->getDataMember(name, dataMembersOnly)) {
    return shift(member->type);
  }
  for (const JRootClassLayout::JBase& base : layout->getBases()) {
    if (base.walkable) {
      const JRootClass result = shift(base.type).search(name, dataMembersOnly);
      if (result.is_valid()) {
        return result;
      }
    }
  }
  return JRootClass();
}

/** A described object that can be read into: a class handle with the outermost object's address. */
class JRootReadableClass : public JRootClass {
public:
  JRootReadableClass() = default;
  JRootReadableClass(const JRootClass& type, void* address) : JRootClass(type), address(address) {}

  template <class T, class = typename std::enable_if<!std::is_base_of<JRootClass, T>::value>::type>
  explicit JRootReadableClass(T& object) : JRootClass(JLANG::JType<T>()), address(&object)
  {
  }

  void* getAddress() const { return address; }

  /** Address of the described object itself; null when the outermost object is not known. */
  void* getObjectAddress() const { return address != nullptr ? static_cast<char*>(address) + offset : nullptr; }

  JRootReadableClass get(TDataMember& member) const { return {JRootClass::get(member), address}; }
  JRootReadableClass get(TBaseClass& base) const { return {JRootClass::get(base), address}; }
  JRootReadableClass shift(const JRootClass& type) const { return {JRootClass::shift(type), address}; }
  JRootReadableClass find(const char* name, const bool option = false) const
  {
    return {JRootClass::find(name, option), address};
  }

  JRootReadableClass findDataMember(const char* name) const { return {JRootClass::findDataMember(name), address}; }

private:
  void* address = nullptr;
};

/** A described object that can be written out: a class handle with the outermost object's address. */
class JRootWritableClass : public JRootClass {
public:
  JRootWritableClass() = default;
  JRootWritableClass(const JRootClass& type, const void* address) : JRootClass(type), address(address) {}

  template <class T, class = typename std::enable_if<!std::is_base_of<JRootClass, T>::value>::type>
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
  JRootWritableClass shift(const JRootClass& type) const { return {JRootClass::shift(type), address}; }
  JRootWritableClass find(const char* name, const bool option = false) const
  {
    return {JRootClass::find(name, option), address};
  }

  JRootWritableClass findDataMember(const char* name) const { return {JRootClass::findDataMember(name), address}; }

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
  if (c == nullptr || member.getTypename() == nullptr) {
    return nullptr;
  }
  const JRootClassLayout::JPointer layout = JRootClassLayout::get(*c);
  for (const JRootClassLayout::JMember& data : layout->getDataMembers(false)) {
    const JRootClass handle = parent.shift(data.type);
    if (handle.equals(member) && handle.getOffset() == member.getOffset()) {
      return data.member;
    }
  }
  for (const JRootClassLayout::JBase& base : layout->getBases()) {
    if (base.walkable) {
      if (const TDataMember* result = getDataMember(parent.shift(base.type), member)) {
        return result;
      }
    }
  }
  return nullptr;
}

/** ROOT's description of the data member pd of class C; null when there is none. */
template <class T, class C>
inline const TDataMember* getDataMember(T C::*pd)
{
  return getDataMember(JRootClass(JLANG::JType<C>()), JRootClass(pd));
}

}  // namespace JROOT

#endif
