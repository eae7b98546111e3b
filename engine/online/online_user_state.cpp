// The installed online user requests.
#include "online/online_user_state.h"

#include <atomic>

namespace {
OnlineUserRequests defaultRequests;
std::atomic<OnlineUserRequests*> installed{nullptr};
} // namespace

OnlineUserRequests& InstalledOnlineUserRequests() {
    OnlineUserRequests* requests = installed.load();
    return requests ? *requests : defaultRequests;
}

void SetOnlineUserRequests(OnlineUserRequests* requests) {
    installed.store(requests);
}
