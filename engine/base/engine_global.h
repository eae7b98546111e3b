// Storage for one engine-wide object whose construction and destruction the engine orders itself.
#pragma once

#include <cassert>
#include <memory>
#include <utility>

// Engine globals are never built by static initialisation: engine_globals.cpp builds them in one
// explicit list when the library loads (or a test sets the engine up) and destroys them in reverse.
// The holder itself is constant-initialised (declare it constinit), so no other file's static
// initialisation can run before it and undo a create().
template <class T> class EngineGlobal {
public:
    constexpr EngineGlobal() {}
    ~EngineGlobal() {}
    EngineGlobal(const EngineGlobal&) = delete;
    EngineGlobal& operator=(const EngineGlobal&) = delete;

    template <class... Args> void create(Args&&... args) {
        assert(!built_);
        std::construct_at(&slot_.value, std::forward<Args>(args)...);
        built_ = true;
    }
    void destroy() {
        if (!built_) return;
        built_ = false;
        std::destroy_at(&slot_.value);
    }
    bool exists() const { return built_; }

    constexpr T& get() { return slot_.value; }
    T& operator*() { return slot_.value; }
    T* operator->() { return &slot_.value; }

private:
    union Slot {
        constexpr Slot() : unused() {}
        ~Slot() {}
        char unused;
        T value;
    } slot_;
    bool built_ = false;
};
