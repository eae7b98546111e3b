// Opening and closing states and threads, and the geometry of their value stacks.
#include "script/state.h"

#include "script/global_state.h"
#include "script/library.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Builds, grows and tears down a thread's value stack and call records, and ties each thread to a
// global state. Open creates and owns that global state, while NewThread borrows one, so Close
// deletes it only for the owner. Growth moves the whole stack, so a raw slot pointer held across
// it goes stale unless the caller shifts it by what CheckStack returns.
LuaState* LuaEngineMainState = nullptr;

namespace {
// Pairs with std::free in FreeStacks and RelocateStack, which run no destructors, so T must not
// need one.
template <class T> T* AllocateArray(uint32_t count) {
    T* memory = static_cast<T*>(std::malloc(sizeof(T) * count));
    if (!memory) throw std::bad_alloc();
    std::uninitialized_default_construct_n(memory, count);
    return memory;
}
} // namespace

LuaState::~LuaState() {
    Close();
}

void LuaState::InitStack() {
    stack = AllocateArray<LuaValue>(LuaInitialStackSize);
    stackSize = LuaInitialStackSize;
    // With 45 slots and a slack of 5, the limit is slot 39.
    stackLimit = stack + stackSize - (LuaStackSlack + 1);
    top = base = stack;
    callInfos = AllocateArray<LuaCallInfo>(LuaInitialCallInfos);
    callInfoSize = LuaInitialCallInfos;
    endCi = callInfos + callInfoSize;
    ci = callInfos;
    callDepth = 0;
    ci->base = stack;
    ci->top = stack + LuaMinimumCFrameSlots;
    ci->state = LuaCallIsC;
}

void LuaState::Open() {
    InitStack();
    global = new LuaGlobalState(this);
    ownsGlobal_ = true;
    globals = LuaValue::Table(global->NewTable().index);
    global->AddThread(this);
    registered_ = true;
    global->InitReservedWords();
    LuaOpenLibrary(*this);
}

void LuaState::OpenSandbox() {
    Open();
    globals = LuaValue::Table(global->NewTable().index);
}

std::unique_ptr<LuaState> LuaState::NewThread(LuaState& asker) {
    LuaState& main = LuaEngineMainState ? *LuaEngineMainState : asker;
    auto thread = std::make_unique<LuaState>();
    // The globals value is copied here, so replacing the main state's globals later does not reach
    // this thread.
    thread->InitStack();
    thread->global = main.global;
    thread->globals = main.globals;
    thread->global->AddThread(thread.get());
    thread->registered_ = true;
    return thread;
}

void LuaState::Close() {
    if (global && stack) CloseUpValues(stack);
    // Leaving the set first keeps the loop below from nulling this state's own global, which the
    // delete still needs.
    if (registered_) {
        global->RemoveThread(this);
        registered_ = false;
    }
    if (ownsGlobal_) {
        // Threads that outlive the owner are cut loose, so destroying them later is harmless.
        for (LuaState* thread : global->Threads()) {
            thread->registered_ = false;
            thread->global = nullptr;
            thread->openUpValues = nullptr; // the cells die with the global state
        }
        delete global;
        ownsGlobal_ = false;
    }
    if (LuaEngineMainState == this) LuaEngineMainState = nullptr;
    global = nullptr;
    FreeStacks();
}

void LuaState::FreeStacks() {
    // Cells still pointing into this stack keep their values; with the global state gone they are
    // gone too.
    if (global && stack) CloseUpValues(stack);
    openUpValues = nullptr;
    std::free(stack);
    std::free(callInfos);
    stack = top = base = stackLimit = nullptr;
    callInfos = ci = endCi = nullptr;
    stackSize = callInfoSize = 0;
    callDepth = 0;
}

void LuaState::RelocateStack(uint32_t newSize) {
    LuaValue* fresh = AllocateArray<LuaValue>(newSize);
    LuaValue* old = stack;
    // Allocation comes before any change, so a throw leaves the old stack intact.
    std::copy(old, old + std::min(stackSize, newSize), fresh);
    auto move = [&](LuaValue* slot) { return fresh + (slot - old); };
    top = move(top);
    base = move(base);
    // Records above ci are skipped because NextCallInfo resets them on entry.
    for (LuaCallInfo* record = callInfos; record <= ci; ++record) {
        record->base = move(record->base);
        record->top = move(record->top);
    }
    for (LuaUpValue* cell = openUpValues; cell; cell = cell->next)
        cell->v = move(cell->v);
    stack = fresh;
    stackSize = newSize;
    stackLimit = stack + newSize - (LuaStackSlack + 1);
    std::free(old);
}

ptrdiff_t LuaState::CheckStack(uint32_t n) {
    LuaValue* before = stack;
    uintptr_t beforeAddress = reinterpret_cast<uintptr_t>(before);
    // With 45 slots, top at 35 and n of 10, only 4 are left below the limit, so the size doubles
    // to 90 and 49 are left.
    while (stackLimit - top <= static_cast<ptrdiff_t>(n))
        RelocateStack(n > stackSize ? stackSize + n + 5 : 2 * stackSize);
    if (stack == before) return 0;
    // The old block is already freed, so the distance is taken between integer addresses.
    return (static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(stack)) -
            static_cast<ptrdiff_t>(beforeAddress)) /
           static_cast<ptrdiff_t>(sizeof(LuaValue));
}

void LuaState::SetTop(LuaValue* slot) {
    // Newly exposed slots become nil; the caller must have made room.
    if (slot > top) std::fill(top, slot, LuaValue{});
    top = slot;
}

void LuaState::SetTopIndex(int index) {
    // Offsets survive a move by CheckStack. With 5 values, index 3 keeps three, -1 keeps all and
    // -2 keeps four.
    ptrdiff_t target = index >= 0 ? (base - stack) + index : (top - stack) + index + 1;
    if (target < base - stack) target = base - stack; // never below the frame
    ptrdiff_t growth = target - (top - stack);
    if (growth > 0) CheckStack(static_cast<uint32_t>(growth));
    SetTop(stack + target);
}

const char* LuaState::TypeName(uint32_t tag) const {
    return global->TypeName(tag);
}
