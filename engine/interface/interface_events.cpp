// The CallBack table and the events the game interface raises.
#include "interface/interface_events.h"

#include "base/engine_log.h"
#include "script/global_state.h"
#include "script/table.h"

#include <ctime>

namespace {

// Turns engine, input and server happenings into calls of script functions in the CallBack table.
// Each event finds its handler by name, and its argument lambda runs only when a function is
// there; the lambda leaves the values on this state's stack and returns exactly how many it
// pushed. Server, chat and room handlers stay in place after a failure, as do those for the mouse
// at the edge and for exit, while loading, cinematic, view, key, wheel and minimap handlers are
// removed. Several online events also write one log line, finished before the handler is called.
LuaValue NameKey(LuaState& state, const char* name) {
    return LuaValue::String(state.global->NewStringFromText(name));
}

// The CallBack table, or null when the scripts replaced it by something else.
LuaTable* CallBackTable(LuaState& state) {
    const LuaValue table = state.Globals().Get(NameKey(state, "CallBack"));
    if (!table.IsTable()) return nullptr;
    // The guard takes the pushed value off again on return. The returned pointer stays usable
    // because the global CallBack still refers to the table, so it must not be kept across script
    // calls that could replace it.
    LuaStackGuard guard(state);
    state.Push(table);
    return state.ToTable(-1);
}

// One log line of an online event: name(text,text,...), every outside text escaped.
class EventLogLine {
public:
    // Meant to be used as a temporary: the constructor opens the line and the destructor closes it
    // at the end of the statement, so the line is complete before the event's handler can log
    // anything itself. A name and two numbers give OnPlayerJoinRoom(Bob,2,-1).
    explicit EventLogLine(const char* name) { engine_log << name << "("; }
    EventLogLine& operator<<(const std::string& text) { return Piece(EscapeLogText(text)); }
    EventLogLine& operator<<(int64_t number) { return Piece(std::to_string(number)); }
    ~EventLogLine() { engine_log << ")" << std::endl; }

private:
    EventLogLine& Piece(const std::string& piece) {
        // The comma goes before each piece except the first, so no piece needs to know whether it
        // is the last.
        if (!first_) engine_log << ",";
        first_ = false;
        engine_log << piece;
        return *this;
    }
    bool first_ = true;
};

// Pushes the texts in order and returns their count, so that a lambda with only text arguments can
// return this result directly. The list holds pointers, which spares copying the strings.
int PushStrings(LuaState& state, std::initializer_list<const std::string*> texts) {
    for (const std::string* text : texts)
        state.PushStdString(*text);
    return static_cast<int>(texts.size());
}

} // namespace

// Writes the digits from the highest four bits down, in capitals and without leading zeros: 0x1A0
// gives "1A0". The value 0 gives an empty text, since no digit other than zero ever starts it.
std::string FormatUInt64Hex(uint64_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const unsigned nibble = static_cast<unsigned>(value >> shift) & 0xF;
        // Once a digit has been written, later zeros count as well; without the second test 0x1A0
        // would come out as "1A".
        if (nibble != 0 || !text.empty()) text += digits[nibble];
    }
    return text;
}

std::string EscapeLogText(const std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed, so a byte such as 0xE9 would compare as negative and be taken
        // for a control character. As an unsigned value it passes through unchanged, which keeps
        // multi-byte UTF-8 text readable.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        // The backslash is doubled so that a line break, logged as one backslash and n, stays
        // distinct from a text that really contained those two characters.
        case '\\':
            escaped += "\\\\";
            break;
        default:
            // Remaining control characters become \x and two hexadecimal digits, for example byte
            // 0x1B as \x1B.
            if (byte < 0x20 || byte == 0x7F) {
                escaped += "\\x";
                escaped += digits[byte >> 4];
                escaped += digits[byte & 0xF];
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

// Pushes exactly one value in every case, nil when the table is missing, because
// RaiseInterfaceEvent tests the top of the stack right after this call.
void GInterface::PushCallBack(const char* name) {
    LuaTable* table = CallBackTable(*this);
    Push(table ? table->Lookup(NameKey(*this, name)) : LuaValue::Nil());
}

void GInterface::DropCallBack(const char* name) {
    if (LuaTable* table = CallBackTable(*this)) table->Set(NameKey(*this, name), LuaValue::Nil());
}

// Looks CallBack up afresh instead of reusing an earlier pointer, since the handler that just
// failed may have replaced the whole table. The entry is removed only if type and payload both
// match, meaning it is the very same function and not a newer one.
void DropCallBackIfHeld(GInterface& ui, const char* name, const CLuaObjectRef& handler) {
    LuaTable* table = CallBackTable(ui);
    if (!table) return;
    const LuaValue held = table->Lookup(NameKey(ui, name));
    const LuaValue failed = handler.Value();
    if (held.tag == failed.tag && held.payload == failed.payload) ui.DropCallBack(name);
}

void GInterface::OnAppExit() {
    RaiseInterfaceEvent(*this, "OnAppExit", FailedHandler::Kept);
}

void GInterface::OnChangeLoadingText(const std::string& text) {
    RaiseInterfaceEvent(*this, "OnChangeLoadingText", FailedHandler::Removed,
                        [&] { return PushStrings(*this, {&text}); });
    // Drawn after the event, so changes the handler made to the GUI are already in this frame. It
    // is drawn as well when there is no handler or the handler failed, and does nothing without a
    // raster device.
    DrawLoadingFrame();
}

void GInterface::OnFinishedLoadingScenario(bool cinematicNow) {
    RaiseInterfaceEvent(*this, "OnFinishedLoadingScenario", FailedHandler::Removed);
    // Begin and end are raised only on a change. Storing the new state before raising keeps
    // SyncInterfaceData, which compares against the same field, from announcing the same change
    // again.
    if (cinematicNow == cinematic) return;
    cinematic = cinematicNow;
    if (cinematic)
        OnBeginCinematic();
    else
        OnEndCinematic();
}

// Reached from the end of loading and from the step's synchronisation, each time after the
// cinematic field has been updated.
void GInterface::OnBeginCinematic() {
    RaiseInterfaceEvent(*this, "OnBeginCinematic", FailedHandler::Removed);
}

void GInterface::OnEndCinematic() {
    RaiseInterfaceEvent(*this, "OnEndCinematic", FailedHandler::Removed);
}

void GInterface::OnViewChanged(float eyeX, float eyeY, float eyeZ, float angle, float pitch) {
    RaiseInterfaceEvent(*this, "OnViewChanged", FailedHandler::Removed, [&] {
        for (float number : {eyeX, eyeY, eyeZ, angle, pitch})
            PushNumber(number);
        return 5;
    });
}

// Raised every frame while edge scrolling is on and the mouse is within the margin, not just on
// arrival, so a handler must expect repeated calls.
void GInterface::OnMouseAtScreenEdge(float x, float y) {
    RaiseInterfaceEvent(*this, "OnMouseAtScreenEdge", FailedHandler::Kept, [&] {
        PushNumber(x);
        PushNumber(y);
        return 2;
    });
}

void GInterface::OnMouseAwayFromScreenEdge() {
    RaiseInterfaceEvent(*this, "OnMouseAwayFromScreenEdge", FailedHandler::Kept);
}

// Shared by key down, key up and key pressed, the last also for simulated presses. Scripts receive
// the key's name from the hooks and not its code; the name is looked up even when no handler is
// set.
void GInterface::RaiseKeyEvent(const char* event, uint32_t code) {
    const std::string name = hooks_->KeyName(code);
    RaiseInterfaceEvent(*this, event, FailedHandler::Removed, [&] { return PushStrings(*this, {&name}); });
}

void GInterface::OnKeyDown(uint32_t code) {
    RaiseKeyEvent("OnKeyDown", code);
}

void GInterface::OnKeyUp(uint32_t code) {
    RaiseKeyEvent("OnKeyUp", code);
}

void GInterface::OnMouseWheelScroll(int32_t delta) {
    RaiseInterfaceEvent(*this, "OnMouseWheelScroll", FailedHandler::Removed, [&] {
        PushNumber(static_cast<float>(delta));
        return 1;
    });
}

void GInterface::OnSetMiniMapBase() {
    RaiseInterfaceEvent(*this, "OnSetMiniMapBase", FailedHandler::Removed);
}

void GInterface::OnLoginResult(const std::string& result) {
    EventLogLine("OnLoginResult") << result;
    RaiseInterfaceEvent(*this, "OnLoginResult", FailedHandler::Kept,
                        [&] { return PushStrings(*this, {&result}); });
}

void GInterface::OnServerDisconnected(const std::string& reason) {
    EventLogLine("OnServerDisconnected") << reason;
    RaiseInterfaceEvent(*this, "OnServerDisconnected", FailedHandler::Kept,
                        [&] { return PushStrings(*this, {&reason}); });
}

void GInterface::OnServerShutdown(uint32_t value) {
    // Widened to 64 bits so that values from 2^31 upward are logged as positive numbers.
    EventLogLine("OnServerShutdown") << static_cast<int64_t>(value);
    RaiseInterfaceEvent(*this, "OnServerShutdown", FailedHandler::Kept, [&] {
        PushUnsigned(value);
        return 1;
    });
}

void GInterface::OnPlayerDisconnected(const std::string& name) {
    EventLogLine("OnPlayerDisconnected") << name;
    RaiseInterfaceEvent(*this, "OnPlayerDisconnected", FailedHandler::Kept,
                        [&] { return PushStrings(*this, {&name}); });
}

void GInterface::OnGameLaunchStatus(const std::string& status) {
    EventLogLine("OnGameLaunchStatus") << status;
    RaiseInterfaceEvent(*this, "OnGameLaunchStatus", FailedHandler::Kept,
                        [&] { return PushStrings(*this, {&status}); });
}

void GInterface::OnReceivedChat(uint32_t time, int32_t channel, uint64_t senderId,
                                const std::string& senderName, const std::string& text) {
    RaiseInterfaceEvent(*this, "OnReceivedChat", FailedHandler::Kept, [&] {
        PushHandle(time);
        PushNumber(static_cast<float>(channel));
        // The ID goes out as text because script numbers are passed as floats, which hold whole
        // numbers exactly only up to 2^24 and would merge different users.
        PushStdString(FormatUInt64Hex(senderId));
        PushStrings(*this, {&senderName, &text});
        // The count covers all five values, so the 2 that PushStrings returns is not used here.
        return 5;
    });
}

void GInterface::OnReceivedWhisper(uint32_t time, uint64_t senderId, const std::string& senderName,
                                   uint64_t recipientId, const std::string& recipientName,
                                   const std::string& text) {
    RaiseInterfaceEvent(*this, "OnReceivedWhisper", FailedHandler::Kept, [&] {
        PushHandle(time);
        PushStdString(FormatUInt64Hex(senderId));
        PushStdString(senderName);
        PushStdString(FormatUInt64Hex(recipientId));
        PushStrings(*this, {&recipientName, &text});
        return 6;
    });
}

void GInterface::OnReceivedClientList(int32_t channel,
                                      const std::vector<std::pair<uint64_t, std::string>>& clients) {
    RaiseInterfaceEvent(*this, "OnReceivedClientList", FailedHandler::Kept, [&] {
        PushNumber(static_cast<float>(channel));
        PushNewTable();
        // The pointer stays valid through the loop because the list itself remains on the stack,
        // below each entry.
        LuaTable* list = ToTable(-1);
        float position = 1.0f;
        for (const auto& [id, name] : clients) {
            LuaTableBuilder entry;
            PushNewTable(entry);
            LuaSetFieldString(entry, "ID", FormatUInt64Hex(id).c_str());
            LuaSetFieldString(entry, "Name", name.c_str());
            // Keys start at 1, the usual first index of a script array, so two clients are stored
            // at 1 and 2.
            list->Set(LuaValue::Number(position), ValueAt(-1));
            // Takes the finished entry off, leaving the list on top for the next round; otherwise
            // the stack would grow by one table per client and the arguments would be wrong.
            SetTopIndex(-2);
            position += 1.0f;
        }
        return 2;
    });
}

void GInterface::OnPlayerJoinRoom(const std::string& name, int32_t first, int32_t second) {
    EventLogLine("OnPlayerJoinRoom") << name << static_cast<int64_t>(first) << static_cast<int64_t>(second);
    RaiseInterfaceEvent(*this, "OnPlayerJoinRoom", FailedHandler::Kept, [&] {
        PushStdString(name);
        PushNumber(static_cast<float>(first));
        PushNumber(static_cast<float>(second));
        return 3;
    });
}

void GInterface::OnPlayerLeaveRoom(const std::string& name) {
    EventLogLine("OnPlayerLeaveRoom") << name;
    RaiseInterfaceEvent(*this, "OnPlayerLeaveRoom", FailedHandler::Kept,
                        [&] { return PushStrings(*this, {&name}); });
}

namespace {

// A number field of the table on top; LuaSetFieldInt would wrap unsigned values past 2^31.
void SetNumberField(LuaState& state, const char* name, uint64_t value) {
    state.ToTable(-1)->Set(NameKey(state, name), LuaValue::Number(static_cast<float>(value)));
}

const char* RegionName(uint32_t code) {
    static const char* const names[] = {"africa", "asia",          "europe",
                                        "oceana", "south america", "north america"};
    // Codes 0 to 5 index the table; anything from 6 up falls back to "general", so an unexpected
    // code cannot read past its end.
    return code < 6 ? names[code] : "general";
}

} // namespace

// Unpacks each room key into separate fields: bits 0 to 31 are MatchType, 32 to 39 PlayersWanted,
// 40 to 47 Map and 48 to 55 Region; higher bits are ignored. The key 0x0002030400000001 gives
// MatchType 1, PlayersWanted 4, Map 3 and Region "europe".
void GInterface::OnRoomCounts(const std::vector<LobbyRoomCount>& rooms) {
    RaiseInterfaceEvent(*this, "OnRoomCounts", FailedHandler::Kept, [&] {
        PushNewTable();
        LuaTable* list = ToTable(-1);
        float position = 1.0f;
        for (const LobbyRoomCount& room : rooms) {
            LuaTableBuilder entry;
            PushNewTable(entry);
            SetNumberField(*this, "MatchType", room.key & 0xFFFFFFFFu);
            SetNumberField(*this, "PlayersWanted", (room.key >> 32) & 0xFF);
            SetNumberField(*this, "Map", (room.key >> 40) & 0xFF);
            LuaSetFieldString(entry, "Region", RegionName(static_cast<uint32_t>((room.key >> 48) & 0xFF)));
            SetNumberField(*this, "RoomCount", room.roomCount);
            SetNumberField(*this, "Population", room.population);
            list->Set(LuaValue::Number(position), ValueAt(-1));
            SetTopIndex(-2);
            position += 1.0f;
        }
        return 1;
    });
}
