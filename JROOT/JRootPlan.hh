#ifndef JROOT_JROOTPLAN_HH
#define JROOT_JROOTPLAN_HH

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "JROOT/JAbstractStreamer.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary_t.hh"

/**
 * \file
 * What reading or writing an object of a class does, worked out once per class.
 */

namespace JROOT {

/**
 * The parts of an object of a class that the reflective reader and writer walk, in the walk's
 * order (see JRootClassLayout::forEachPart), with what is asked of ROOT and of a registry about
 * them answered once: the offset of each part and the streamer of its type or, for a class
 * without one, that class.  Parts that the walk reads and writes nothing of are left out.
 */
class JRootPlan {
public:
  struct JStep {
    std::ptrdiff_t offset;               ///< from the start of the object
    const JAbstractStreamer* streamer;  ///< the streamer of the part's type; null for a class without one
    TClass* c;                           ///< the part's class, when it has no streamer
  };

  const std::vector<JStep>& getSteps() const { return steps; }

  /**
   * The plan of a class for a registry.  The plans of classes whose layout is kept are made
   * once per thread and registry (their descriptions stay); another one is made into the
   * given plan, which must then live while the plan is used.
   */
  static const JRootPlan& get(TClass& c, const JRootDictionary_t& dictionary, const JRootDictionary_t::JLookup& lookup,
                              JRootPlan& local)
  {
    // The plans used last, by class, in front of the map of all kept plans (which stay in place).
    JRecent::JSet& set = getRecent().getSet(c);
    for (const JRecent::JSlot& slot : set.slots) {
      if (slot.c == &c && slot.plan->dictionary == dictionary.getIdentifier() && slot.plan->size == dictionary.size()) {
        return *slot.plan;
      }
    }
    JRecent::JSlot& slot = set.slots[set.next];
    set.next = (set.next + 1) % JRecent::WAYS;
    std::unordered_map<const TClass*, JRootPlan>& plans = getPlans();
    const auto i = plans.find(&c);  // kept plans only: their layouts are kept too
    if (i != plans.end() && i->second.dictionary == dictionary.getIdentifier() && i->second.size == dictionary.size()) {
      slot = JRecent::JSlot{&c, &i->second};
      return i->second;
    }
    const JRootClassLayout::JPointer layout = JRootClassLayout::get(c);
    if (!layout->is_permanent()) {
      local.make(*layout, dictionary, lookup);
      return local;
    }
    JRootPlan& kept = plans[&c];
    if (kept.dictionary != dictionary.getIdentifier() || kept.size != dictionary.size()) {
      kept.make(*layout, dictionary, lookup);
    }
    slot = JRecent::JSlot{&c, &kept};
    return kept;
  }

private:
  void make(const JRootClassLayout& layout, const JRootDictionary_t& registry, const JRootDictionary_t::JLookup& lookup)
  {
    dictionary = registry.getIdentifier();
    size = registry.size();
    steps.clear();
    layout.forEachPart([&](const JRootClass& type, const JRootClassLayout::JMember*) {
      if (type.is_valid()) {
        const JAbstractStreamer* const streamer = lookup.getStreamer(type.getTypename());
        if (streamer != nullptr || type.getClass() != nullptr) {
          steps.push_back(JStep{type.getOffset(), streamer, streamer == nullptr ? type.getClass() : nullptr});
        }
      }
      return false;
    });
  }

  /**
   * The kept plans that one thread used last, by class: a few per part of the class addresses,
   * so that the classes of one walk (tens of them) do not push each other out.
   */
  struct JRecent {
    static constexpr std::size_t SETS = 16;
    static constexpr std::size_t WAYS = 4;

    struct JSlot {
      const TClass* c = nullptr;
      const JRootPlan* plan = nullptr;
    };

    struct JSet {
      JSlot slots[WAYS];
      std::size_t next = 0;  ///< the slot replaced next
    };

    JSet& getSet(const TClass& c)
    {
      const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(&c);
      return sets[((address >> 4) ^ (address >> 10)) % SETS];
    }

    JSet sets[SETS];
  };

  static JRecent& getRecent()
  {
    static thread_local JRecent recent;
    return recent;
  }

  /** The plans of this thread, by class (of kept layouts only: their classes stay). */
  static std::unordered_map<const TClass*, JRootPlan>& getPlans()
  {
    static thread_local std::unordered_map<const TClass*, JRootPlan> plans;
    return plans;
  }

  unsigned long long dictionary = 0;  ///< the registry that the streamers are from, and its size then
  std::size_t size = 0;
  std::vector<JStep> steps;
};

}  // namespace JROOT

#endif
