// GInterface: the game interface, itself the script state in which the interface scripts run.
//
// The interface scripts see the game only through what this object gives them: events raised into
// the functions of their CallBack table, the Interface and Command objects, and the request box that
// the game scripts fill. Every order they give becomes an input event in the pending commands, which
// the next simulation step hands to the local player. Main thread only, but for the two ground
// cursors, which the scene renderer reads under their own lock.
#pragma once

#include "base/engine_settings.h"
#include "bindings/script_sql.h"
#include "gui/gui_manager.h"
#include "interface/engine_interface.h"
#include "interface/generic_synchroniser.h"
#include "interface/interface_chat_lines.h"
#include "interface/lobby_records.h"
#include "render/gfx_ground_cursors.h"
#include "scenario/g_input_event.h"
#include "scenario/g_selection_info.h"
#include "script/collector.h"
#include "script/library_registry.h"
#include "script/state.h"
#include "stx/sql.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

// One room of the server's room counts: the key packs the match type (bits 0-31), the players wanted
// (32-39), the map (40-47) and the region code (48-55).
struct LobbyRoomCount {
    uint64_t key = 0;
    uint32_t roomCount = 0;
    uint32_t population = 0;
};

class GInterface;
class GInterfaceRequests;
class GPlayer;
class GTexture;

// The colour of each player 0..8 that the GUI's portraits and player-coloured pictures use.
using InterfacePlayerColours = std::array<SettingColor, 9>;

// A function of AddTimedEvent waiting for its time; the references belong to the interface's state.
struct GInterfaceTimedEvent {
    CLuaObjectRef function; // empty for nil
    CLuaObjectRef data;
    float timeLeft = 0.0f;
};

// What the engine core adds to the interface's script state (the settings class behind AppSetting,
// the core's global functions, the names of key codes) and what the interface asks of the engine
// core (the web address, the online match). The defaults add and do nothing.
class InterfaceEngineHooks {
public:
    virtual ~InterfaceEngineHooks() = default;
    // Registers the class QuellmarSetting and sets the global AppSetting.
    virtual void RegisterSettings(LuaState& /*state*/) {}
    // The user functions with the login functions, and Server_GetValue: the state's first globals,
    // registered before the members of Interface.
    virtual void RegisterUserFunctions(LuaState& /*state*/) {}
    // The engine core's global functions of the interface state, most of them shared with the main
    // state. The interface registers them among its own in the order of its script table.
    virtual std::vector<LuaLibraryFunction> GlobalFunctions() { return {}; }
    virtual std::string KeyName(uint32_t /*code*/) { return {}; }
    // The code of a key name as the engine core's key names give it; 0 for a name that names no key.
    virtual int32_t KeyCode(const std::string& /*name*/) { return 0; }
    // The engine's pending web address, opened at the end of the frame.
    virtual void OpenURL(const std::string& /*url*/) {}
    // Whether the online client's current match is in game.
    virtual bool InMultiplayerGame() { return false; }
    // In an online match that is in game: hands the commands to the match, empties them and answers
    // true. Otherwise false, and the commands go to the local player.
    virtual bool SubmitToMatch(std::vector<GInputEvent>& /*commands*/) { return false; }
};

struct GInterfaceCircleCursor {
    float x = 0.0f;
    float y = 0.0f;
    float radius = -1.0f; // -1: off
    bool flag = false;
};

struct GInterfaceRectCursor {
    float corners[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool flag = false;
};

// The scenario that an online launch asks for; an empty name means none is pending.
struct GInterfaceLaunchRequest {
    std::string scenario;
    int32_t localPlayer = 1;
    uint32_t randomSeed = 13;
    std::string loadingMusic;
    bool flag = false;
};

// What one simulation step gives the interface; a step without a scenario has no player.
struct GInterfaceStep {
    uint32_t stepCount = 0;
    bool cinematic = false;
    GPlayer* player = nullptr;
    GTexture* minimap = nullptr;
    // The game's script state; none before it exists.
    LuaState* mainState = nullptr;
};

// Lends itself as the frame's ground-cursor source for its lifetime.
class GInterface : public LuaState, public EngineInterface, public GFXGroundCursorSource {
public:
    // The interface script is run when `scriptPath` is not empty; the scenario argument is copied.
    GInterface(const std::string& scriptPath, const std::string& scenarioArgument,
               std::shared_ptr<InterfaceEngineHooks> hooks = std::make_shared<InterfaceEngineHooks>());
    ~GInterface() override;
    GInterface(const GInterface&) = delete;
    GInterface& operator=(const GInterface&) = delete;

    // The interface of a script call: the payload of an Interface or Command value.
    static GInterface* FromValue(LuaState& state, int index, uint32_t classTag);

    // Ground cursors, under the cursor lock.
    void EnableMapCircleCursor(float x, float y, float radius, bool flag);
    void DisableMapCircleCursor();
    void EnableMapRectCursor(float a, float b, float c, float d, bool flag);
    void DisableMapRectCursor();
    // What the scene renderer reads each drawn frame: the circle as stored, the rectangle as its
    // four values truncated and divided by 32 toward zero.
    GInterfaceCircleCursor CircleCursor();
    void RectCursorCells(int32_t (&cells)[4], bool& flag);
    // Both cursors, the rectangle in cells as above, with the cursor lock held while draw runs.
    void DrawGroundCursors(const std::function<void(const GFXGroundCursors&)>& draw) override;

    // Script events (interface_events.cpp). An event without a function under its name in CallBack
    // calls nothing.
    void PushCallBack(const char* name);
    void DropCallBack(const char* name);
    void OnAppExit() override;
    void OnChangeLoadingText(const std::string& text) override;
    void OnFinishedLoadingScenario(bool cinematic);
    void OnBeginCinematic();
    void OnEndCinematic();
    void OnViewChanged(float eyeX, float eyeY, float eyeZ, float angle, float pitch);
    void OnMouseAtScreenEdge(float x, float y);
    void OnMouseAwayFromScreenEdge();
    void OnKeyDown(uint32_t code) override;
    void OnKeyUp(uint32_t code) override;
    // The focused control's key input, then OnKeyPressed, then command 17 with the code upper-cased.
    void KeyPressed(uint32_t code) override;
    // The GUI manager's routing and flags (interface_input.cpp).
    void MouseMove(int32_t x, int32_t y) override;
    void MouseButton(int32_t event, int32_t x, int32_t y) override;
    void SetShiftHeld(bool down) override;
    void SetCtrlHeld(bool down) override;
    void OnMouseWheelScroll(int32_t delta) override;
    void OnSetMiniMapBase();
    // The online events: each writes its log line first, with or without a handler.
    void OnLoginResult(const std::string& result);
    void OnServerDisconnected(const std::string& reason);
    void OnServerShutdown(uint32_t value);
    void OnPlayerDisconnected(const std::string& name);
    void OnGameLaunchStatus(const std::string& status);
    void OnReceivedChat(uint32_t time, int32_t channel, uint64_t senderId, const std::string& senderName,
                        const std::string& text);
    void OnReceivedWhisper(uint32_t time, uint64_t senderId, const std::string& senderName,
                           uint64_t recipientId, const std::string& recipientName, const std::string& text);
    // Clients in the order given (the online client's map, ordered by name).
    void OnReceivedClientList(int32_t channel, const std::vector<std::pair<uint64_t, std::string>>& clients);
    void OnPlayerJoinRoom(const std::string& name, int32_t first, int32_t second);
    void OnPlayerLeaveRoom(const std::string& name);
    // The rooms in the order given (the online client's, ascending by key).
    void OnRoomCounts(const std::vector<LobbyRoomCount>& rooms);
    // Friends, alliances, news, referral, announcements, rankings and trades
    // (interface_lobby_events.cpp). Those with a log line write it with or without a handler; lists
    // are raised in the order given.
    void OnAddFriend(uint64_t userId, const std::string& name, bool friendFlag, int32_t status,
                     bool secondFlag);
    void OnDeleteFriend(uint64_t userId, bool friendFlag);
    void OnFriendStatusChange(uint64_t userId, int32_t status);
    void OnCreateAlliance(const std::string& result);
    void OnRequestAllianceData(const conline_alliance_info& alliance);
    void OnRequestAllAllianceData(const std::vector<conline_alliance_info>& alliances);
    void OnRequestAllianceMembers(const std::vector<std::pair<uint64_t, std::string>>& members);
    void OnRequestAllianceMembership(uint64_t userId, const std::string& first, const std::string& second);
    void OnAllianceBankWithdraw(int32_t result);
    void OnNewsResult(const std::vector<LobbyNewsItem>& items);
    void OnReferralResult(const std::string& result);
    void OnAnnouncement(const std::string& text);
    // The second value is passed only when it is below the third (compared unsigned), else nil.
    void OnRankingResults(uint32_t first, uint32_t second, uint32_t third,
                          const std::vector<LobbyRankingEntry>& entries);
    void OnGetOwnTrade(const conline_trade_offer& offer);
    void OnGetAllTrades(const std::vector<conline_trade_offer>& offers);

    // Once per frame while the interface is drawn: timed events, the GUI's update, the system
    // cursor; with a scenario also the screen-edge events, the camera keys and OnViewChanged.
    void UpdateInterfaceFrame(bool cinematicFrame, float frameSeconds);
    // Counts every timed event down by the frame time, in the order added; one at 0 or below calls
    // its function with its data once (as "GUITimedEvent") and goes. An event added by a call is
    // reached in the same walk.
    void UpdateTimedEvents(float frameSeconds);
    // The GUI manager's windows drawn with the nine players' colours and the settings' portrait
    // colours; without a scenario the players' colours are black.
    void DrawGUI(const InterfacePlayerColours& playerColours);
    // One complete interface frame at once: cleared to black, the GUI drawn, presented.
    void DrawLoadingFrame();
    // Raises OnKeyPressed with the code of the key name; nothing reaches the GUI or the commands.
    void SimulateKeyPress(const std::string& keyName);
    InterfaceEngineHooks& Hooks() { return *hooks_; }

    // Once per simulation step, between two step workers: the main state's time limit, InterfaceData
    // mirrored into __InterfaceData, the request box emptied into events, the cinematic events; with
    // a local player also the commands handed over, the player events, the GUI's links refreshed and
    // the view centred on a requested group (interface_data_sync.cpp).
    void SyncInterfaceData(const GInterfaceStep& step, GInterfaceRequests& box);
    // The minimap base picture the step synchronisation holds a use of; null while there is none.
    GTexture* MinimapBase() const { return minimapBase_; }
    // Resources always; actioners, groups, gestation and objectives by the player's flags; the
    // minimap; the selection when it differs from the last one raised (interface_player_events.cpp).
    void RaisePlayerEvents(GPlayer& player, bool minimapChanged);

    // The request box's three steps of the per-step synchronisation (interface_requests_sync.cpp).
    void OnChatUpdate(GInterfaceRequests& box);
    void DeliverDialog(GInterfaceRequests& box);
    void DeliverSignals(GInterfaceRequests& box);

    // The one GUI manager, built after the script state is filled and destroyed first.
    std::unique_ptr<GUIManager> gui;

    // Script-facing state.
    bool cinematic = false;
    std::mt19937 random{5489u};
    std::unique_ptr<stx::sql> database;
    // The statements DBQuery values of this state hold; released before the database closes.
    ScriptQueryTable queries;
    std::list<GInterfaceTimedEvent> timedEvents;
    // The clock at the first GetTimeRunning; none before it.
    std::optional<int64_t> timeRunningOrigin;
    InterfaceChatLines chatLines;
    std::set<int32_t> viewGroupRequests;
    std::string scenarioArgument;
    GInterfaceLaunchRequest launchRequest;
    int32_t groundCircleA = 0;
    int32_t groundCircleB = 0;
    float groundCircleC = -1.0f;
    float highlightRadius = -1.0f;
    float highlightX = 0.0f;
    float highlightY = 0.0f;
    std::string highlightFilter;
    bool highlightAll = false;
    std::vector<GInputEvent> pendingCommands;
    bool edgeScrolling = false;
    bool mouseWheelZoom = false;
    std::string cameraKeys[4]; // forward, back, right, left

private:
    // Fills the script state (interface_script_table.cpp).
    void InitializeLua();
    void RunInterfaceScript(const std::string& path);
    // Raises a key event with the key's name; a failing handler is removed.
    void RaiseKeyEvent(const char* event, uint32_t code);
    void RaiseSelectionIfChanged(GPlayer& player);
    // Holds one use of the texture and gives back the one of the held texture.
    void SetMiniMapBase(GTexture* texture);
    // The last requested group below 30 becomes the current map's view centre; requests are emptied.
    void MoveViewToRequestedGroup(GPlayer& player);
    void RaiseScreenEdgeEvent();
    // Moves the drawn view for the held camera keys, then raises OnViewChanged with its eye.
    void UpdateView();

    std::shared_ptr<InterfaceEngineHooks> hooks_;
    GTexture* areaCursor_ = nullptr;
    std::mutex cursorLock_;
    GInterfaceCircleCursor circle_;
    GInterfaceRectCursor rect_;
    std::vector<GSelectionInfo> selectionSnapshot_;
    GTexture* minimapBase_ = nullptr;
    GenericChunkCache syncChunks_;
    // The colours as the GUI manager takes them, kept so that a drawn frame allocates nothing.
    std::vector<std::array<float, 3>> guiColours_ = std::vector<std::array<float, 3>>(9);
};

// The script class tags of the interface state, set by its set-up.
struct InterfaceClassTags {
    uint32_t interfaceObject = 0;
    uint32_t command = 0;
    uint32_t dbQuery = 0;
    uint32_t mapObject = 0;
};
extern InterfaceClassTags interface_class_tags;

// Upper-case hexadecimal digits without leading zeros; 0 gives the empty text.
std::string FormatUInt64Hex(uint64_t value);
// A text from outside made safe for one log line: control characters and the backslash are written
// as escapes (\n, \r, \t, \\, \xHH), so no received text can end a line or forge another.
std::string EscapeLogText(const std::string& text);
