// Storage for one engine-wide object whose construction and destruction the engine orders itself.
#pragma once

#include <cassert>
#include <new>
#include <utility>

// Engine globals are never built by static initialisation: engine_globals.cpp builds them in one
// explicit list when the library loads (or a test sets the engine up) and destroys them in reverse.
template <class T> class EngineGlobal {
public:
    EngineGlobal() = default;
    EngineGlobal(const EngineGlobal&) = delete;
    EngineGlobal& operator=(const EngineGlobal&) = delete;

    template <class... Args> void create(Args&&... args) {
        assert(!built_);
        new (storage_) T(std::forward<Args>(args)...);
        built_ = true;
    }
    void destroy() {
        if (!built_) return;
        built_ = false;
        get().~T();
    }
    bool exists() const { return built_; }

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T& operator*() { return get(); }
    T* operator->() { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool built_ = false;
};
