// What a script state and all its coroutine threads share: strings, object lists, collector
// counters, the class registry and the engine's callbacks.
#pragma once

#include "script/block_pool.h"
#include "script/engine_handles.h"
#include "script/function.h"
#include "script/object_table.h"
#include "script/string.h"
#include "script/table.h"
#include "script/user_type.h"
#include "script/value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class LuaState;
class CLuaObjectRef;
struct CLuaObject;

// Reads a whole script file: returns a heap buffer the caller frees with std::free and its size,
// or null when the file cannot be found.
using LuaFileOpener = char* (*)(const char* path, uint32_t& size);
// What building a global state sets its file opener to; the engine points it at its own opener.
extern LuaFileOpener LuaDefaultFileOpener;

constexpr uint32_t LuaReservedWordCount = 23;
// The first collection comes after this many counted bytes; later ones at twice what the last left.
// Small, so the collector is paced from the start: garbage made before a first collection at
// several megabytes took fresh pages (a page fault each) and kept a short script's memory at
// several times its live data.
constexpr uint32_t LuaInitialCollectThreshold = 65536;
// The concatenation buffer keeps at most this capacity between concatenations.
constexpr size_t LuaConcatBufferKeptBytes = 1u << 20;

class LuaGlobalState {
public:
    explicit LuaGlobalState(LuaState* owner);
    ~LuaGlobalState(); // frees every object: nothing is marked at that point
    LuaGlobalState(const LuaGlobalState&) = delete;
    LuaGlobalState& operator=(const LuaGlobalState&) = delete;

    // Strings (string.cpp). Each returns the index of the interned string.
    uint32_t NewString(const char* text, size_t length);
    uint32_t NewStringFromText(const char* text);
    // The API's "%.5g" text of a number, interned.
    uint32_t NumberToString(float number);
    // The same in place: a number value becomes its interned "%.5g" string; returns the characters
    // of the value's string ("" for any other type).
    const char* NumberToString(LuaValue& value);
    LuaString* String(uint32_t index) const { return strings_[index]; }
    // Where a table lookup last found string `index` as a key (a node position, LuaTableHash):
    // objects of one kind hold their fields at the same positions, so the next lookup tries there
    // first. Kept beside the strings, not in them: a lookup reaches it from the key's index alone.
    uint16_t& StringNodeHint(uint32_t index) { return stringNodeHints_[index]; }
    uint32_t StringCount() const { return strings_.Count(); }
    uint32_t StringBucketCount() const { return static_cast<uint32_t>(stringBuckets_.size()); }
    // Reserved word n (1 .. 23), as a string index.
    uint32_t ReservedWord(uint32_t n) const { return reservedWords_[n - 1]; }
    void InitReservedWords();

    // Collectable objects (global_state.cpp).
    // A table made new (not a recycled one) gets room for a small array part and/or a small hash
    // part in its own block when asked: a constructor's table then reads its header and its
    // fields from neighbouring memory.
    // hashRoomBuckets: 0, or a power of two up to LuaTableHash::largestRoom.
    LuaTable& NewTable(bool arrayRoom = false, uint32_t hashRoomBuckets = 0);
    LuaTable* Table(uint32_t index) const { return tables_[index]; }
    LuaProto& NewProto();
    LuaProto* Proto(uint32_t index) const { return protos_[index]; }
    // A closure of `proto` with room for its upvalue and keep cells, all null.
    LuaClosure& NewClosure(LuaProto& proto);
    LuaClosure* Closure(uint32_t index) const { return closures_[index]; }
    // An open cell pointing at a stack slot.
    LuaUpValue& NewUpValue(LuaValue* slot);
    // A closed cell holding nil.
    LuaUpValue& NewKeepCell();
    uint32_t TableCount() const { return tables_.Count(); }
    uint32_t ProtoCount() const { return protos_.Count(); }
    uint32_t ClosureCount() const { return closures_.Count(); }
    uint32_t UpValueCount() const { return upvalues_.Count(); }

    // C functions are interned: the same function always gets the same index.
    uint32_t InternCFunction(LuaCFunction function);
    LuaCFunction CFunction(uint32_t index) const { return cFunctions_[index]; }

    // Handles and the collector (collector.cpp).
    CLuaObjectRef MakeRef(LuaValue value);
    uint32_t HandleCount() const { return static_cast<uint32_t>(handles_.size()); }
    void Collect();
    // Collects when the estimate reached the threshold, then raises the threshold to twice the
    // remaining estimate when that is higher. Runs between calls, and in a running frame only at the
    // instructions that allocate (LuaState::CollectInFrame).
    void CheckCollector();
    // The estimate: the documented bytes of each object, plus the array and hash storage of the
    // tables this state made.
    uint32_t AllocatedBytes() const { return allocatedBytes_; }
    uint32_t CollectThreshold() const { return collectThreshold_; }
    void SetCollectThreshold(uint32_t bytes) { collectThreshold_ = bytes; }

    void AddThread(LuaState* thread) { threads_.push_back(thread); }
    void RemoveThread(LuaState* thread);
    uint32_t ThreadCount() const { return static_cast<uint32_t>(threads_.size()); }
    const std::vector<LuaState*>& Threads() const { return threads_; }

    LuaUserTypeRegistry& UserTypes() { return userTypes_; }
    const LuaUserTypeRegistry& UserTypes() const { return userTypes_; }

    // A value made in another global state, as this state can hold it: strings and C functions are
    // interned here, tables and script functions (which cannot cross) become nil, the rest stays.
    LuaValue Import(const LuaGlobalState& from, LuaValue value);

    // Type name of a tag: the fixed names below 8, the registered class name from 8 on.
    const char* TypeName(uint32_t tag) const;

    LuaState* owner;
    LuaFileOpener fileOpener;
    std::string includeBaseDirectory; // quoted includes of the main chunk resolve against it
    std::string concatBuffer;         // where concatenation builds its text
    LuaEngineHandles engineHandles;
    // The longest string that concatenation and the string library may build ("string size
    // overflow" beyond); hosts that run untrusted text, such as the fuzzers, lower it.
    uint32_t maxStringLength = 2147483645;
    // A deadline over every compilation and run in this global state, for hosts that give a whole task
    // a time budget (a scenario load). While deadlineTimeLimit is not 0 and deadlineTimeLimit
    // milliseconds have passed since deadlineStartTime (LuaMillisecondClock), compiling fails with
    // "load time budget exceeded" and running stops as at a state's run-time limit.
    uint32_t deadlineStartTime = 0;
    uint32_t deadlineTimeLimit = 0;
    bool HasDeadline() const { return deadlineTimeLimit != 0; }
    bool DeadlinePassed() const;
    // Milliseconds until the deadline, at least 1 (a run-time limit of 0 would mean none).
    uint32_t TimeBeforeDeadline() const;

private:
    friend class LuaCollector;
    uint32_t CreateString(const char* text, size_t length, uint32_t key);
    void ResizeStrings(uint32_t bucketCount);
    void FreeString(LuaString* s);
    void* AllocateStringBlock(size_t length);
    void ReleaseStringBlock(LuaString* s);
    void FreeTable(LuaTable* table);
    // Gives a table's storage and the table itself back, without recycling.
    void DestroyTable(LuaTable* table);
    void FreeProto(LuaProto* proto);
    void FreeClosure(LuaClosure* closure);
    void FreeUpValue(LuaUpValue* cell);

    // Declared first: strings, hash parts and array parts live in them until the destructor's end.
    LuaBlockPool stringBlocks_;
    LuaBlockPool tableBlocks_; // tables and their small hash parts
    LuaArrayBlocks arrayBlocks_;
    std::vector<LuaString*> stringBuckets_;
    LuaObjectTable<LuaString> strings_;
    std::vector<uint16_t> stringNodeHints_; // by string index, at least as long as strings_
    LuaObjectTable<LuaProto> protos_;
    LuaObjectTable<LuaClosure> closures_;
    LuaObjectTable<LuaTable> tables_;
    LuaObjectTable<LuaUpValue> upvalues_;
    std::vector<std::shared_ptr<CLuaObject>> handles_;
    std::vector<LuaCFunction> cFunctions_{nullptr};
    std::unordered_map<LuaCFunction, uint32_t> cFunctionIndex_; // lookup only, never iterated
    LuaUserTypeRegistry userTypes_;
    std::array<uint32_t, LuaReservedWordCount> reservedWords_{};
    std::vector<LuaState*> threads_;
    std::vector<LuaTable*> recycledTables_; // freed tables kept for reuse, at most a fixed number
    // Freed cells and small closures kept for reuse: closures and their cells are made and dropped
    // at a high rate, and the general allocator is slow at that.
    std::vector<LuaUpValue*> recycledUpValues_;
    std::array<std::vector<void*>, 5> recycledClosures_; // by cell count
    uint32_t allocatedBytes_ = 0;
    uint32_t collectThreshold_ = LuaInitialCollectThreshold;
};
