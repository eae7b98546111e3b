// The online user state and the online client's requests.
#include "online/online_user_state.h"

constinit EngineGlobal<OnlineUserState> online_user_state;
constinit EngineService<OnlineUserRequests> online_user_requests;
