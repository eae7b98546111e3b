// CGeneric_Syncronizer: the number a GUI control reads for a unit or a numbered group, from a short
// game script run in the main state between two steps.
#pragma once

#include "gui/gui_synchronisers.h"
#include "script/collector.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class GPlayer;
class LuaGlobalState;
class LuaState;

// Compiled script texts of the main state, so that a control's text compiles once rather than at
// every step. Entries of a closed state are dropped.
class GenericChunkCache {
public:
    // Pushes the compiled chunk; false, with nothing pushed, after a reported compile failure (which
    // is not kept, so it is reported again next time, as an uncached text would be).
    bool PushChunk(LuaState& state, const std::string& text, const char* chunkName);
    size_t Size() const { return chunks_.size(); }

private:
    LuaGlobalState* owner_ = nullptr;
    std::map<std::pair<std::string, std::string>, CLuaObjectRef> chunks_; // (chunk name, text)
};

class CGeneric_Syncronizer : public GUIGeneric_Syncronizer {
public:
    CGeneric_Syncronizer(LuaState& mainState, GPlayer& player, GenericChunkCache& chunks)
        : state_(mainState), player_(player), chunks_(chunks) {}

    // Below 0 and from 2000 on: 0, running nothing. Below 1000: the selection entry of the link as the
    // global Unit; an empty entry gives 0. From 1000: the group number link - 1000 as the global
    // GroupNumber. The script's one result when it is a number, else 0; the global is put back.
    float Synchronize(int32_t link, const std::string& script) override;

private:
    // Runs the chunk with the global `name` holding `value` for the call.
    float RunWith(const char* name, const char* chunkName, const std::string& script, int valueIndex);

    LuaState& state_;
    GPlayer& player_;
    GenericChunkCache& chunks_;
};
