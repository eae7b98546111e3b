// The User_ script functions, the friend, news and room requests, and Server_GetValue.
#include "online/user_script_functions.h"

#include "bindings/script_binding_helpers.h"
#include "online/online_user_state.h"
#include "script/state.h"
#include "userdata/cplayer_db.h"
#include "userdata/server_value_cache.h"
#include "userdata/user_folder.h"

#include <memory>
#include <utility>

namespace {

// Runs read on the online client's user fields under their lock and returns what it gives.
template <class Read> auto ReadUser(Read&& read) {
    // The plain auto return type drops references, so a field is copied out before the guard lets
    // go. The lock is not recursive: read must not call ReadUser or take the lock again.
    OnlineUserState& user = *online_user_state;
    std::lock_guard<std::mutex> guard(user.lock);
    return read(user);
}

// The user database as it is now; the reference keeps it alive to the end of the call even when a
// login or logout on another thread replaces it.
std::shared_ptr<cplayer_db> CurrentPlayerDb() {
    // Only the pointer is copied under the lock; the database is then used without it. Null means
    // no database is open.
    return ReadUser([](OnlineUserState& user) { return user.playerDb; });
}

// The caller must hold the user lock, as both fields are read together.
bool ConnectedWithPeer(OnlineUserState& user) {
    return user.hasPeer && user.connected;
}

// Ids come as hexadecimal text because a script number is a float and could not hold 64 bits
// exactly. Text that starts with no hex digit gives 0.
uint64_t CheckUserIdArgument(LuaState& state, int position) {
    return UserIdFromText(LuaCheckStdString(state, position - 1, position));
}

int User_Login(LuaState* state) {
    state->CheckArgCount(1, 1);
    std::string name;
    state->GetOptionalString(0, 1, name);
    // Captured by reference below, which works only because the request runs before this function
    // returns. It stays false if the request does not run.
    bool started = false;
    // Registered in the interface state alone, whose calls run on the main thread at once.
    RequestOnline([&](OnlineUserRequests& r) { started = r.Login(name); });
    state->PushBoolean(started);
    return 1;
}

int User_LoginLocal(LuaState* state) {
    state->CheckArgCount(1, 1);
    const int32_t userNumber = LuaCheckInteger(*state, 0, 1);
    // A number outside 1 to 255 answers false and leaves the current database in place.
    if (userNumber < 1 || userNumber > 255) {
        state->PushBoolean(false);
        return 1;
    }
    // Opened before the lock is taken, so other threads do not wait for the user fields during the
    // open.
    auto opened = std::make_shared<cplayer_db>();
    // A failed open is logged by the database; scripts still get true and its values live in memory.
    opened->Open(userNumber, *user_folder);
    // Declared outside the locked block so that the old database, if this was its last reference,
    // is destroyed after the lock is released.
    std::shared_ptr<cplayer_db> previous;
    {
        OnlineUserState& user = *online_user_state;
        std::lock_guard<std::mutex> guard(user.lock);
        previous = std::exchange(user.playerDb, std::move(opened));
    }
    state->PushBoolean(true);
    return 1;
}

int User_Logout(LuaState* state) {
    state->CheckArgCount(0, 0);
    // Carried out at the start of the next frame.
    online_user_state->logoutRequested = true;
    return 0;
}

int User_ID(LuaState* state) {
    state->CheckArgCount(0, 0);
    // Without a connection the script gets an empty text here, whereas User_Name gives nil.
    state->PushStdString(ReadUser(
        [](OnlineUserState& user) { return user.connected ? UserIdText(user.userId) : std::string(); }));
    return 1;
}

int User_Name(LuaState* state) {
    state->CheckArgCount(0, 0);
    OnlineUserState& user = *online_user_state;
    // Held until the name is pushed, since the field is used directly and not through a copy.
    std::lock_guard<std::mutex> guard(user.lock);
    if (user.connected)
        state->PushStdString(user.userName);
    else
        state->PushNil();
    return 1;
}

int User_GetValue(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    const std::shared_ptr<cplayer_db> db = CurrentPlayerDb();
    if (!db) {
        state->PushNil();
        return 1;
    }
    // GetValue is given the script state, and what it returns is passed on as the number of
    // results.
    return db->GetValue(*state, name);
}

int User_SetValue(LuaState* state) {
    state->CheckArgCount(2, 2);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    // The 2 is the stack position of the value, which is handed over unread so that the database
    // deals with its type. Without a database the call does nothing.
    if (const std::shared_ptr<cplayer_db> db = CurrentPlayerDb()) db->SetValue(*state, 2, name);
    return 0;
}

int User_GetOnlineValue(LuaState* state) {
    state->CheckArgCount(1, 1);
    const uint32_t key = LuaCheckUnsigned(*state, 0, 1);
    OnlineUserState& user = *online_user_state;
    std::lock_guard<std::mutex> guard(user.lock);
    // Not connected: no result at all, so an assignment from it gives nil.
    if (!ConnectedWithPeer(user)) return 0;
    // Reading an unknown key also stores it with 0, so the map grows by one entry for each new key
    // asked for.
    const uint32_t value = user.onlineValues.try_emplace(key, 0).first->second;
    // The signed step makes a stored 0xFFFFFFFF read as -1. The float is exact only up to 16777216
    // in size; 16777217 reads as 16777216.
    state->PushNumber(static_cast<float>(static_cast<int32_t>(value)));
    return 1;
}

int User_SetOnlineValue(LuaState* state) {
    state->CheckArgCount(2, 2);
    const uint32_t key = LuaCheckUnsigned(*state, 0, 1);
    const int32_t value = LuaCheckInteger(*state, 1, 2);
    // Captured by value, so the request stays valid even if it runs after this function has
    // returned. The stored onlineValues are not touched here.
    RequestOnline([=](OnlineUserRequests& r) { r.SetOnlineValue(key, value); });
    return 0;
}

int User_GetEmail(LuaState* state) {
    state->CheckArgCount(0, 0);
    state->PushStdString(ReadUser([](OnlineUserState& user) { return user.email; }));
    return 1;
}

int User_SetEmail(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string email = LuaCheckStdString(*state, 0, 1);
    // Texts of 256 bytes or more are dropped without an error to the script.
    if (email.size() >= 256) return 0;
    {
        OnlineUserState& user = *online_user_state;
        std::lock_guard<std::mutex> guard(user.lock);
        // Comparing and storing under one lock means that setting the same address again sends
        // nothing.
        if (user.email == email) return 0;
        user.email = email;
    }
    // Sent after the lock is released, so a request that takes the same lock cannot deadlock.
    RequestOnline([=](OnlineUserRequests& r) { r.SendEmail(email); });
    return 0;
}

int User_SetReferrer(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Not checked for 0, so unreadable text is still passed on as referrer 0.
    const uint64_t referrer = CheckUserIdArgument(*state, 1);
    RequestOnline([=](OnlineUserRequests& r) { r.SetReferrer(referrer); });
    return 0;
}

int User_GetReferralCount(LuaState* state) {
    state->CheckArgCount(0, 0);
    state->PushUnsigned(ReadUser([](OnlineUserState& user) { return user.referralCount; }));
    return 1;
}

int AddFriend(LuaState* state) {
    state->CheckArgCount(2, 2);
    const uint64_t friendId = CheckUserIdArgument(*state, 1);
    const bool flag = LuaCheckBoolean(*state, 1, 2);
    RequestOnline([=](OnlineUserRequests& r) { r.AddFriend(friendId, flag); });
    return 0;
}

int DeleteFriend(LuaState* state) {
    state->CheckArgCount(1, 1);
    const uint64_t friendId = CheckUserIdArgument(*state, 1);
    RequestOnline([=](OnlineUserRequests& r) { r.DeleteFriend(friendId); });
    return 0;
}

int GetNews(LuaState* state) {
    state->CheckArgCount(2, 2);
    const uint32_t first = LuaCheckUnsigned(*state, 0, 1);
    const uint32_t second = LuaCheckUnsigned(*state, 1, 2);
    RequestOnline([=](OnlineUserRequests& r) { r.RequestNews(first, second); });
    return 0;
}

int GetServerAddress(LuaState* state) {
    state->CheckArgCount(0, 0);
    state->PushStdString(ReadUser([](OnlineUserState& user) { return user.serverHost; }));
    return 1;
}

int GetRoomCounts(LuaState* state) {
    state->CheckArgCount(0, 0);
    // The check finishes and releases the lock before the request is made. The script gets no
    // result from this call; it only starts the request.
    if (ReadUser(ConnectedWithPeer)) RequestOnline([](OnlineUserRequests& r) { r.RequestRoomCounts(); });
    return 0;
}

} // namespace

void LuaSetUp_User(LuaState& state, bool withLoginFunctions) {
    // The three functions that change who is logged in are left out when the flag is false; the
    // rest are registered in either case. User_Login depends on this, because its by-reference
    // capture needs a state whose requests run at once.
    if (withLoginFunctions) {
        state.RegisterGlobalFunction("User_Login", &User_Login);
        state.RegisterGlobalFunction("User_LoginLocal", &User_LoginLocal);
        state.RegisterGlobalFunction("User_Logout", &User_Logout);
    }
    state.RegisterGlobalFunction("User_ID", &User_ID);
    state.RegisterGlobalFunction("User_Name", &User_Name);
    state.RegisterGlobalFunction("User_GetValue", &User_GetValue);
    state.RegisterGlobalFunction("User_SetValue", &User_SetValue);
    state.RegisterGlobalFunction("User_GetOnlineValue", &User_GetOnlineValue);
    state.RegisterGlobalFunction("User_SetOnlineValue", &User_SetOnlineValue);
    state.RegisterGlobalFunction("User_GetEmail", &User_GetEmail);
    state.RegisterGlobalFunction("User_SetEmail", &User_SetEmail);
    state.RegisterGlobalFunction("User_SetReferrer", &User_SetReferrer);
    state.RegisterGlobalFunction("User_GetReferralCount", &User_GetReferralCount);
    state.RegisterGlobalFunction("AddFriend", &AddFriend);
    state.RegisterGlobalFunction("DeleteFriend", &DeleteFriend);
    state.RegisterGlobalFunction("GetNews", &GetNews);
    state.RegisterGlobalFunction("GetServerAddress", &GetServerAddress);
    state.RegisterGlobalFunction("GetRoomCounts", &GetRoomCounts);
}

int Server_GetValue(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    // As with User_GetValue, the cache is given the script state and its return value becomes the
    // result count.
    return server_values->ReadServerValue(*state, name);
}

// Reads hexadecimal in either case up to the first other character, so "1f" gives 31 and "0x1F"
// gives 0. Beyond 16 digits the earliest are shifted out and the last 16 remain.
uint64_t UserIdFromText(const std::string& text) {
    uint64_t id = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        id = id << 4 | static_cast<uint64_t>(digit);
    }
    return id;
}

// Takes the lowest digit first and puts each next one in front: 31 gives "F", then "1F". There are
// no leading zeros, and 0 gives an empty text, which UserIdFromText turns back into 0.
std::string UserIdText(uint64_t userId) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (; userId != 0; userId >>= 4)
        text.insert(text.begin(), digits[userId & 0xF]);
    return text;
}
