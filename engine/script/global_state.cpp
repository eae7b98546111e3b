// Building and closing a global state, and making its collectable objects.
#include "script/global_state.h"

#include "script/clock.h"
#include "script/collector.h"
#include "script/error.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

// Objects are made here, entered in a list per kind that gives each its index, and charged to one
// running byte estimate. The collector passes unmarked objects to the matching free step, which
// takes the charge off, empties the list slot and may keep the memory for the next object of that
// kind. Closing the state goes round those steps and releases both listed and recycled memory
// directly. The remaining code interns C functions, carries values between global states, names
// types and measures the deadline.
LuaFileOpener LuaDefaultFileOpener = nullptr;

namespace {
constexpr uint32_t initialStringBuckets = 32;
// Freed tables kept for reuse: scripts make and drop small tables at a high rate.
constexpr size_t maxRecycledTables = 1024;
constexpr size_t maxRecycledClosures = 131072; // per cell count: a few megabytes each
constexpr size_t maxRecycledUpValues = 262144; // about 10 megabytes

// The 21 reserved words of the classic language plus var and keep, in token order.
constexpr const char* reservedWordTexts[LuaReservedWordCount] = {
    "and", "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "if",    "in",   "local",
    "var", "keep",  "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};

constexpr const char* fixedTypeNames[LuaTagFirstClass] = {"Nil",    "Boolean", "Handle",   "Number",
                                                          "String", "Table",   "Function", "Function"};
} // namespace

LuaGlobalState::LuaGlobalState(LuaState* owner)
    : owner(owner), fileOpener(LuaDefaultFileOpener), stringBuckets_(initialStringBuckets, nullptr) {
    // Array and hash storage is allocated inside the tables, so both pools get the estimate's
    // address and count it there.
    tableBlocks_.counted = &allocatedBytes_;
    arrayBlocks_.counted = &allocatedBytes_;
    if (LuaDefaultErrorHook) LuaErrorHook = LuaDefaultErrorHook;
}

LuaGlobalState::~LuaGlobalState() {
    // Holders may outlive the state: their values would name objects freed here.
    for (const auto& handle : handles_)
        handle->value = LuaValue{};
    handles_.clear();
    // Storage freed from here on is not counted: the recycled tables' storage no longer is.
    tableBlocks_.counted = arrayBlocks_.counted = nullptr;
    // Objects are freed directly, not through the Free* steps: those recycle and keep free lists,
    // which may allocate, and closing a state must work when memory has run out.
    for (uint32_t i = 1; i < tables_.End(); ++i)
        if (LuaTable* t = tables_[i]) DestroyTable(t);
    for (uint32_t i = 1; i < closures_.End(); ++i)
        if (LuaClosure* c = closures_[i]) {
            c->~LuaClosure();
            std::free(c);
        }
    for (uint32_t i = 1; i < upvalues_.End(); ++i)
        delete upvalues_[i];
    for (uint32_t i = 1; i < protos_.End(); ++i)
        delete protos_[i];
    for (uint32_t i = 1; i < strings_.End(); ++i)
        if (LuaString* s = strings_[i]) ReleaseStringBlock(s);
    // Recycled tables left the object list when they were freed, so the loop above missed them.
    // They are still constructed objects and need their destructor.
    for (LuaTable* table : recycledTables_)
        DestroyTable(table);
    for (LuaUpValue* cell : recycledUpValues_)
        delete cell;
    // These blocks are raw memory: FreeClosure ran the destructor before keeping them.
    for (auto& list : recycledClosures_)
        for (void* memory : list)
            std::free(memory);
}

// Words count from 1 and the arrays from 0, so "and" is word 1 and "while" word 23. Each
// collection marks the strings through these indices, so this must run before the first one.
void LuaGlobalState::InitReservedWords() {
    for (uint32_t n = 1; n <= LuaReservedWordCount; ++n) {
        uint32_t index = NewStringFromText(reservedWordTexts[n - 1]);
        strings_[index]->reserved = static_cast<uint16_t>(n);
        reservedWords_[n - 1] = index;
    }
}

constexpr size_t arrayRoomBytes = LuaArrayPart::roomValues * sizeof(LuaValue);
// A table with both rooms at their largest must still fit one pool block.
static_assert(sizeof(LuaTable) + arrayRoomBytes + LuaTableHash::BlockBytes(LuaTableHash::largestRoom) <=
              LuaBlockPool::largestBlock);
// The rooms follow the table without padding, so both sizes must be multiples of the node
// alignment for the hash room to start aligned.
static_assert(sizeof(LuaTable) % alignof(LuaTableHash::Node) == 0 && arrayRoomBytes % alignof(LuaTableHash::Node) == 0);
// The parts keep their rooms as short distances from themselves.
static_assert(sizeof(LuaTable) - offsetof(LuaTable, array) <= LuaArrayPart::roomReach);

LuaTable& LuaGlobalState::NewTable(bool arrayRoom, uint32_t hashRoomBuckets) {
    LuaTable* table;
    if (!recycledTables_.empty()) {
        table = recycledTables_.back();
        recycledTables_.pop_back();
        // FreeTable took this kept storage off the estimate. A recycled table keeps the storage it
        // has, so both room arguments are ignored here.
        allocatedBytes_ += table->array.StorageBytes() + table->hash.StorageBytes();
    } else {
        const size_t bytes =
            sizeof(LuaTable) + (arrayRoom ? arrayRoomBytes : 0) + LuaTableHash::BlockBytes(hashRoomBuckets);
        char* block = static_cast<char*>(tableBlocks_.Allocate(bytes));
        table = new (block) LuaTable();
        table->array.UseBlocks(&arrayBlocks_);
        table->hash.UseBlocks(&tableBlocks_);
        // The array room comes first and the hash room after it; a hash room alone starts right
        // behind the table.
        char* room = block + sizeof(LuaTable);
        if (arrayRoom) {
            table->array.UseRoom(reinterpret_cast<LuaValue*>(room));
            room += arrayRoomBytes;
        }
        if (hashRoomBuckets != 0) table->hash.UseRoom(room, hashRoomBuckets);
    }
    // Growing the list can throw, and until the table is listed nothing else would release it.
    try {
        table->index = tables_.Add(table);
    } catch (...) {
        DestroyTable(table);
        throw;
    }
    allocatedBytes_ += LuaTableCountedBytes;
    return *table;
}

LuaProto& LuaGlobalState::NewProto() {
    LuaProto* proto = new LuaProto();
    proto->index = protos_.Add(proto);
    // The charge is a fixed 148 bytes however much code and constants are added later, so
    // FreeProto can take off the same amount.
    allocatedBytes_ += LuaProtoCountedBytes;
    return *proto;
}

LuaClosure& LuaGlobalState::NewClosure(LuaProto& proto) {
    uint32_t cellCount = proto.upvalueCount + proto.KeepCount();
    void* memory;
    // Two upvalues and one keep variable make 3 cells, taken from list 3 and counted as 8 + 4 * 3
    // = 20 bytes. Only counts 0 to 4 have a list; larger closures use malloc each time.
    if (cellCount < recycledClosures_.size() && !recycledClosures_[cellCount].empty()) {
        memory = recycledClosures_[cellCount].back();
        recycledClosures_[cellCount].pop_back();
    } else {
        memory = std::malloc(sizeof(LuaClosure) + cellCount * sizeof(LuaUpValue*));
        if (!memory) throw std::bad_alloc();
    }
    LuaClosure* closure = new (memory) LuaClosure();
    closure->proto = &proto;
    closure->cellCount = cellCount;
    closure->maxStackSize = proto.maxStackSize;
    closure->isVararg = proto.isVararg;
    // These pointers lead into the prototype's vectors, so adding code or constants after this
    // point could leave them dangling. The collector marks the prototype of each closure it scans,
    // which keeps the vectors alive.
    closure->code = proto.code.data();
    closure->constants = proto.constants.data();
    // Reused memory still holds the previous closure's cell pointers. The collector skips null
    // cells but follows others, so the array must be cleared before the closure is listed.
    std::fill_n(closure->Cells(), cellCount, nullptr);
    closure->index = closures_.Add(closure);
    allocatedBytes_ += LuaClosureCountedBytes(cellCount);
    return *closure;
}

LuaUpValue& LuaGlobalState::NewUpValue(LuaValue* slot) {
    LuaUpValue* cell;
    if (!recycledUpValues_.empty()) {
        // FreeUpValue keeps cells as they were, so the old link, target and value are overwritten
        // before reuse.
        cell = recycledUpValues_.back();
        recycledUpValues_.pop_back();
        *cell = LuaUpValue();
    } else {
        cell = new LuaUpValue();
    }
    cell->v = slot;
    cell->index = upvalues_.Add(cell);
    allocatedBytes_ += LuaUpValueCountedBytes;
    return *cell;
}

LuaUpValue& LuaGlobalState::NewKeepCell() {
    LuaUpValue& cell = NewUpValue(nullptr);
    // Pointing at its own value is what makes a cell closed. A copy would still point into the
    // original, so cells stay at one address.
    cell.v = &cell.value;
    return cell;
}

void LuaGlobalState::FreeTable(LuaTable* table) {
    allocatedBytes_ -= LuaTableCountedBytes;
    tables_.Remove(table->index);
    if (recycledTables_.size() < maxRecycledTables) {
        // Storage is measured after the reset, so the amount subtracted is the amount NewTable
        // adds back when it takes the table again.
        table->Reset();
        // The storage a recycled table keeps is not counted until the table is taken again: the
        // estimate after a collection is what scripts hold.
        allocatedBytes_ -= table->array.StorageBytes() + table->hash.StorageBytes();
        recycledTables_.push_back(table);
    } else {
        DestroyTable(table);
    }
}

void LuaGlobalState::DestroyTable(LuaTable* table) {
    // The destructor runs while the block is still allocated, because the array and hash parts may
    // have their rooms inside it.
    table->~LuaTable();
    tableBlocks_.Free(table);
}

void LuaGlobalState::FreeProto(LuaProto* proto) {
    allocatedBytes_ -= LuaProtoCountedBytes;
    protos_.Remove(proto->index);
    delete proto;
}

void LuaGlobalState::FreeClosure(LuaClosure* closure) {
    allocatedBytes_ -= LuaClosureCountedBytes(closure->cellCount);
    closures_.Remove(closure->index);
    // The count selects the recycling list below and must be read before the destructor ends the
    // closure's lifetime.
    uint32_t cellCount = closure->cellCount;
    closure->~LuaClosure();
    if (cellCount < recycledClosures_.size() && recycledClosures_[cellCount].size() < maxRecycledClosures)
        recycledClosures_[cellCount].push_back(closure);
    else
        std::free(closure);
}

void LuaGlobalState::FreeUpValue(LuaUpValue* cell) {
    allocatedBytes_ -= LuaUpValueCountedBytes;
    upvalues_.Remove(cell->index);
    if (recycledUpValues_.size() < maxRecycledUpValues)
        recycledUpValues_.push_back(cell);
    else
        delete cell;
}

uint32_t LuaGlobalState::InternCFunction(LuaCFunction function) {
    // The current size is the index a new function would get, and is dropped if the function is
    // already known. Entry 0 is a null placeholder, so the first function gets index 1.
    auto [entry, isNew] = cFunctionIndex_.emplace(function, static_cast<uint32_t>(cFunctions_.size()));
    if (isNew) cFunctions_.push_back(function);
    return entry->second;
}

void LuaGlobalState::RemoveThread(LuaState* thread) {
    auto found = std::find(threads_.begin(), threads_.end(), thread);
    if (found != threads_.end()) threads_.erase(found);
}

LuaValue LuaGlobalState::Import(const LuaGlobalState& from, LuaValue value) {
    // Within one state the indices already fit, so even tables and script functions pass
    // unchanged.
    if (&from == this) return value;
    switch (value.tag) {
    case LuaTagString: {
        // The payload is an index into the other state's strings, so the text is read there and
        // interned here under a new index.
        const LuaString& s = *from.String(value.payload);
        return LuaValue::String(NewString(s.Text(), s.length));
    }
    case LuaTagCFunction:
        return LuaValue::CFunction(InternCFunction(from.CFunction(value.payload)));
    case LuaTagTable:
    case LuaTagFunction:
        return LuaValue::Nil();
    default:
        return value;
    }
}

const char* LuaGlobalState::TypeName(uint32_t tag) const {
    // Two tags share the name "Function". A tag from the class range that has no registration
    // reads as "Unknown".
    if (tag < LuaTagFirstClass) return fixedTypeNames[tag];
    const LuaUserType* type = userTypes_.Find(tag);
    return type ? type->name : "Unknown";
}

bool LuaGlobalState::DeadlinePassed() const {
    // The limit itself still counts as in time: with a limit of 1000, 1000 elapsed milliseconds
    // pass and 1001 do not.
    return HasDeadline() && LuaMillisecondClock() - deadlineStartTime > deadlineTimeLimit;
}

uint32_t LuaGlobalState::TimeBeforeDeadline() const {
    // Unsigned 32-bit subtraction stays right when the clock wraps: a start of 4294967290 and a
    // clock of 10 give 16.
    const uint32_t elapsed = LuaMillisecondClock() - deadlineStartTime;
    // With a limit of 1000, 400 elapsed leaves 600, and 1000 or more gives 1. A limit of 0 also
    // gives 1, so the result means something only while HasDeadline is true.
    return elapsed < deadlineTimeLimit ? deadlineTimeLimit - elapsed : 1;
}
