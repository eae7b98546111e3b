// The generic synchroniser and its cache of compiled script texts.
#include "interface/generic_synchroniser.h"

#include "scenario/g_player.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

namespace {

// Turns a control's link number into a script global, runs the control's text against it and
// returns the number it yields. Synchronize picks the global and pushes its value, RunWith swaps
// it in around the call, and PushChunk supplies the compiled function from a cache keyed by chunk
// name and text. A failed compile or call, or a result that is no number, gives 0.
constexpr int32_t GroupLinkBase = 1000;
constexpr int32_t LinkEnd = 2000;

LuaValue GlobalKey(LuaState& state, const char* name) {
    return LuaValue::String(state.global->NewStringFromText(name));
}

} // namespace

bool GenericChunkCache::PushChunk(LuaState& state, const std::string& text, const char* chunkName) {
    if (owner_ != state.global) {
        chunks_.clear();
        owner_ = state.global;
    }
    auto key = std::make_pair(std::string(chunkName), text);
    auto found = chunks_.find(key);
    if (found != chunks_.end() && !found->second.IsEmpty()) {
        state.PushObject(found->second);
        return true;
    }
    const int depth = state.FrameCount();
    if (state.LoadBuffer(text.data(), text.size(), chunkName) != 0) {
        // Drops whatever the failed load left above the caller's values.
        state.SetTopIndex(depth);
        return false;
    }
    chunks_[std::move(key)] = state.MakeRef(-1);
    return true;
}

float CGeneric_Syncronizer::Synchronize(int32_t link, const std::string& script) {
    if (link < 0 || link >= LinkEnd) return 0.0f;
    LuaStackGuard guard(state_);
    if (link < GroupLinkBase) {
        const GSelectionEntry entry = player_.GetSelectionEntry(link);
        if (entry.IsEmpty()) return 0.0f;
        entry.PushToScript(state_);
        return RunWith("Unit", "Generic Updater-Unit", script, state_.FrameCount());
    }
    // Link 1007 gives GroupNumber 7, while link 999 is still a selection entry.
    state_.PushNumber(static_cast<float>(link - GroupLinkBase));
    return RunWith("GroupNumber", "Generic Updater-Group", script, state_.FrameCount());
}

float CGeneric_Syncronizer::RunWith(const char* name, const char* chunkName, const std::string& script,
                                    int valueIndex) {
    // The previous value stays on the stack while it is out of the globals, so it is not collected.
    state_.Push(state_.Globals().Get(GlobalKey(state_, name)));
    const int previousIndex = state_.FrameCount();
    float result = 0.0f;
    if (chunks_.PushChunk(state_, script, chunkName)) {
        state_.Globals().Set(GlobalKey(state_, name), state_.ValueAt(valueIndex));
        if (state_.CallFunction(0, 1) == 0 && state_.IsNumber(-1)) result = state_.ToNumber(-1);
        // Also reached after a failed call, so the old value returns either way. Both values are
        // read by index because the call may leave a result on top.
        state_.Globals().Set(GlobalKey(state_, name), state_.ValueAt(previousIndex));
    }
    return result;
}
