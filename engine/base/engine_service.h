// A service that a higher engine folder provides to a lower one.
#pragma once

#include "base/engine_global.h"

#include <memory>
#include <utility>

// The lower folder declares the interface and the slot; the ordered list of engine globals creates
// the slot with the higher folder's implementation, or empty while no folder provides one (callers
// then do what "nothing there" means for them). Tests put doubles in place through exchange().
template <class Interface> class EngineService {
public:
    constexpr EngineService() {}

    void create(std::shared_ptr<Interface> implementation = nullptr) {
        slot_.create(std::move(implementation));
    }
    void destroy() { slot_.destroy(); }
    bool exists() const { return slot_.exists(); }

    // The implementation; null when none is provided or the engine globals do not exist.
    Interface* get() { return slot_.exists() ? slot_->get() : nullptr; }

    // Puts another implementation in place and hands back the previous one.
    std::shared_ptr<Interface> exchange(std::shared_ptr<Interface> next) {
        std::swap(*slot_, next);
        return next;
    }

    // Puts an implementation its owner keeps in place: the slot only borrows it, and the owner takes
    // it out (Withdraw) before it goes. Nothing while the slot does not exist.
    void Lend(Interface* implementation) {
        if (exists()) exchange(std::shared_ptr<Interface>(std::shared_ptr<Interface>(), implementation));
    }
    // Leaves the slot empty if `implementation` is still what it holds.
    void Withdraw(Interface* implementation) {
        if (exists() && get() == implementation) exchange(nullptr);
    }

private:
    EngineGlobal<std::shared_ptr<Interface>> slot_;
};
