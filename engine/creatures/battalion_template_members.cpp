// The members BattalionTemplate adds to the creature template's: member caps, the default formation,
// the attack-task distance, the battalion event handlers and AddFormation.
#include "bindings/script_binding_helpers.h"
#include "creatures/battalion_script.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_battalion_template.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>

namespace {

using T = GUnitBITemplate;
using B = GBattalionTemplate;
using Binding = CLuaBind_Functions<T>;
constexpr int assignedIndex = 3;

// The downcast is unchecked. It holds because these members go only into the table used for
// battalion templates; adding them to a plain creature template's table would make it undefined
// behaviour.
B& Battalion(T& t) {
    return static_cast<B&>(t);
}

// Caps stay within 1 to 64; a value that is not a number stores 1.
template <int32_t B::*Field> Binding CapMember() {
    return Binding{
        [](LuaState& state, T& t) { state.PushNumber(static_cast<float>(Battalion(t).*Field)); },
        [](LuaState& state, T& t) { Battalion(t).*Field = std::clamp(AssignedInteger(state), 1, 64); }};
}
// Handlers are kept as references to script values. The setter takes whatever value is assigned,
// without testing that it is a function.
template <CLuaObjectRef B::*Field> Binding HandlerMember() {
    return Binding{[](LuaState& state, T& t) { state.PushObject(Battalion(t).*Field); },
                   [](LuaState& state, T& t) { Battalion(t).*Field = state.MakeRef(assignedIndex); }};
}

// Also fixes how many points AddFormation demands, so a template script has to set it before
// adding formations.
Binding maxMemberCap = CapMember<&B::MaxMemberCap>();
Binding initialMemberCap = CapMember<&B::InitialMemberCap>();
// The same table the inherited CustomProperties sets.
Binding battalionCustomProperties{
    nullptr, [](LuaState& state, T& t) { t.CustomProperties = state.MakeRef(assignedIndex); }};
// The number is stored without looking it up in Formations, so it can be assigned before that
// formation is added.
Binding defaultFormation{
    [](LuaState& state, T& t) { state.PushNumber(static_cast<float>(Battalion(t).DefaultFormation)); },
    [](LuaState& state, T& t) { Battalion(t).DefaultFormation = AssignedInteger(state); }};
Binding ignoreAttackTaskDistance{
    [](LuaState& state, T& t) { state.PushNumber(Battalion(t).IgnoreAttackTaskDistance); },
    [](LuaState& state, T& t) { Battalion(t).IgnoreAttackTaskDistance = AssignedFloat(state); }};
Binding onBattalionIdle = HandlerMember<&B::OnBattalionIdle>();
Binding onBattalionDeath = HandlerMember<&B::OnBattalionDeath>();
Binding onBattalionHeartBeat = HandlerMember<&B::OnBattalionHeartBeat>();

// AddFormation (number, x1, y1, ...): exactly MaxMemberCap points replace the formation's, which is
// entered when missing; a coordinate that is no number counts as 0.
int AddFormation(LuaState* state) {
    const void* found = LuaToEngineValue(*state, 1, CreatureScriptClasses.battalionTemplate);
    if (!found) state->SelfTypeError("BattalionTemplate");
    // The void pointer is first turned back into the creature template type and only then cast
    // down to the battalion template. Casting it straight to the derived type would skip any
    // pointer adjustment between the two.
    B& t = static_cast<B&>(*static_cast<GUnitCreatureTemplate*>(const_cast<void*>(found)));
    // The minimum of four is self, the formation number and one x, y pair.
    state->CheckMinArgCount(4, 3);
    if (!state->IsNumber(2)) state->ArgTypeError(1, 1, "Number");
    const int32_t number = stx::saturate_cast<int32_t>(state->ToNumber(2));
    const int coordinates = state->FrameCount() - 2;
    // A cap of 20 needs 40 coordinates, a frame of 42 values with self and the number. This test
    // comes before Formations is touched, so a refused call leaves an existing formation
    // unchanged.
    if (coordinates != 2 * int64_t{t.MaxMemberCap}) {
        std::ostringstream message;
        // Dividing as a float keeps an odd count visible: 39 coordinates are reported as 19.5
        // pairs.
        message << "AddFormation has the wrong number of points for the set number of members wants "
                << t.MaxMemberCap << " pairs got " << static_cast<float>(coordinates) / 2.0f << " pairs";
        state->RaiseError(message.str());
    }
    const auto coordinate = [&](int index) { return state->IsNumber(index) ? state->ToNumber(index) : 0.0f; };
    GFormationPoints& points = t.Formations.FindOrAdd(number);
    // Without this, adding a number that already exists would append to its old points and break
    // the match with the cap.
    points.clear();
    // Coordinates start at index 3. With a cap of 2 the frame holds 6 values, so the loop reads
    // the pairs at 3, 4 and 5, 6, then stops.
    for (int index = 3; index + 1 <= state->FrameCount(); index += 2)
        points.push_back({coordinate(index), coordinate(index + 1)});
    return 0;
}

} // namespace

void AddBattalionTemplateMembers(LuaInterfacePropertyManagerBase& table) {
    // AddFormation is a plain function, while the other entries are bindings with getters or
    // setters; one table takes both kinds.
    const LuaClassEntry members[] = {
        {"MaxMemberCap", &maxMemberCap},
        {"InitialMemberCap", &initialMemberCap},
        {"BattalionCustomProperties", &battalionCustomProperties},
        {"DefaultFormation", &defaultFormation},
        {"IgnoreAttackTaskDistance", &ignoreAttackTaskDistance},
        {"OnBattalionIdle", &onBattalionIdle},
        {"OnBattalionDeath", &onBattalionDeath},
        {"OnBattalionHeartBeat", &onBattalionHeartBeat},
        {"AddFormation", &AddFormation},
    };
    table.Add(members);
}
