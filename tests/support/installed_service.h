// Puts a test double in an engine service's place, and the engine's own implementation back.
#pragma once

#include "base/engine_service.h"

#include <memory>
#include <type_traits>

namespace test {

// A non-null double takes the service's place (the double stays the caller's); null puts back what
// was there before the first double. Without engine globals the slot is made for the double and
// removed with it.
template <class Interface>
void InstallService(EngineService<Interface>& service, std::type_identity_t<Interface>* standIn) {
    static std::shared_ptr<Interface> saved;
    static bool replacing = false;
    static bool madeSlot = false;
    if (standIn) {
        // Not owned: an aliasing pointer with no owner.
        std::shared_ptr<Interface> borrowed(std::shared_ptr<Interface>(), standIn);
        if (replacing && service.exists()) {
            service.exchange(std::move(borrowed));
            return;
        }
        replacing = true;
        madeSlot = !service.exists();
        if (madeSlot)
            service.create(std::move(borrowed));
        else
            saved = service.exchange(std::move(borrowed));
        return;
    }
    if (!replacing) return;
    replacing = false;
    if (madeSlot)
        service.destroy();
    else if (service.exists())
        service.exchange(std::move(saved));
    saved.reset();
}

// Lends `standIn` to the service while it lives and then puts back exactly what was there, so lends
// nest (a fixture's and one test's); without engine globals the slot is made for it and removed with it.
template <class Interface> class LentService {
public:
    LentService(EngineService<Interface>& service, std::type_identity_t<Interface>* standIn)
        : service_(service), madeSlot_(!service.exists()) {
        if (madeSlot_) service_.create();
        previous_ = service_.exchange(std::shared_ptr<Interface>(std::shared_ptr<Interface>(), standIn));
    }
    ~LentService() {
        if (madeSlot_)
            service_.destroy();
        else if (service_.exists())
            service_.exchange(std::move(previous_));
    }
    LentService(const LentService&) = delete;
    LentService& operator=(const LentService&) = delete;

private:
    EngineService<Interface>& service_;
    bool madeSlot_;
    std::shared_ptr<Interface> previous_;
};

} // namespace test
