// The execution loop of the virtual machine: every instruction, the handler calls of registered
// classes, comparisons, concatenation, loops and closures.
#include "script/clock.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/library.h"
#include "script/slot_access.h"
#include "script/state.h"

#include "stx/det_math.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
constexpr uint32_t clockCheckInterval = 16;

inline void Store(LuaValue* slot, uint32_t tag, uint32_t payload) {
    LuaStoreSlot(slot, tag, payload);
}
// Number results of arithmetic are written as tag and float separately: chained arithmetic reads
// exactly those two halves back, so each read is forwarded from its own store and the float never
// passes through an integer register.
inline void StoreNumber(LuaValue* slot, float number) {
    slot->tag = LuaTagNumber;
    std::memcpy(reinterpret_cast<char*>(slot) + offsetof(LuaValue, payload), &number, sizeof number);
}
// The loop index is written as one 64-bit store (built in a vector register): it is mostly read
// whole, as a table key or a copied value, which two half stores could not forward.
inline void StoreIndex(LuaValue* slot, float number) {
#if defined(__SSE2__)
    __m128 packed = _mm_unpacklo_ps(_mm_castsi128_ps(_mm_cvtsi32_si128(LuaTagNumber)), _mm_set_ss(number));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(slot), _mm_castps_si128(packed));
#else
    Store(slot, LuaTagNumber, std::bit_cast<uint32_t>(number));
#endif
}
// Registers are read as their two halves: arithmetic writes its results by halves.
inline LuaValue Read(const LuaValue* slot) {
    return LuaReadSlot(slot);
}

// A number's float read straight from the slot's payload half (one load, no repacking).
inline float NumberAt(const LuaValue* slot) {
    float f;
    std::memcpy(&f, reinterpret_cast<const char*>(slot) + offsetof(LuaValue, payload), sizeof f);
    return f;
}
// The array position (0-based) a number key names when it is an integral value inside the table's
// array part; false sends the key down the general path, which answers every key. Worked out from
// the float's bits in integer registers: a float-to-integer conversion and back (the test that the
// key is integral) cost more latency than the table access itself. Keys 1 .. 2^24 - 1 are exactly
// the floats with a clear sign and a biased exponent of 127 .. 150, and such a key is integral when
// the bits its exponent shifts out of the mantissa are zero.
inline bool ArrayPosition(const LuaTable& table, LuaValue key, uint32_t& position) {
    uint32_t shift = 150u - (key.payload >> 23); // sign, small, large and NaN keys wrap above 23
    uint32_t mantissa = (key.payload & 0x7fffffu) | 0x800000u;
    uint32_t bounded = shift & 31u;
    uint32_t n = mantissa >> bounded;
    position = n - 1u;
    return (shift <= 23u) & ((n << bounded) == mantissa) & (position < table.array.size());
}

// The value an RK operand names: register x below LuaFirstConstantOperand, else a constant. The base
// is picked and x added to it, one select instead of a branch per operand; constantsBelow is the
// constants' address less LuaFirstConstantOperand slots.
inline const LuaValue* Operand(const LuaValue* registers, uintptr_t constantsBelow, uint32_t x) {
    uintptr_t from = x < LuaFirstConstantOperand ? reinterpret_cast<uintptr_t>(registers) : constantsBelow;
    return reinterpret_cast<const LuaValue*>(from + x * sizeof(LuaValue));
}
inline uintptr_t ConstantsBelow(const LuaValue* constants) {
    return reinterpret_cast<uintptr_t>(constants) - LuaFirstConstantOperand * sizeof(LuaValue);
}

// Where a lookup by the string key in operand x tries first: the prototype's hint for a constant,
// the string's own for a key held in a register.
inline uint16_t& KeyHint(LuaGlobalState& g, LuaClosure* closure, uint32_t x, LuaValue key) {
    if (x >= LuaFirstConstantOperand) return closure->proto->constantHints[x % LuaConstantHintCount];
    return g.StringNodeHint(key.payload);
}

inline void StoreBoolean(LuaValue* slot, bool b) {
    Store(slot, LuaTagBoolean, b ? 1u : 0u);
}

bool IsFunction(LuaValue v) {
    return v.tag == LuaTagFunction || v.tag == LuaTagCFunction;
}
} // namespace

// Defined beside the machine, its only caller, so each call site gets it with its count known.
int LuaState::CallHandler(LuaCFunction handler, const LuaValue* arguments, int count, LuaValue& result) {
    // The handler's frame goes above everything the running frame may hold.
    ptrdiff_t savedTop = top - stack;
    if (ci->top > top) top = ci->top;
    // The machine calls handlers on every member access: with room for the call and its C frame and
    // a free record, neither the stack nor the records can grow, so their checks are skipped.
    const bool roomy =
        stackLimit - top > count + 1 + static_cast<ptrdiff_t>(LuaMinimumCFrameSlots) && ci + 1 != endCi;
    if (!roomy) CheckStack(static_cast<uint32_t>(count) + 1);
    LuaValue* function = top;
    *function = LuaValue{};
    // A plain loop: the count is 2 or 3, far below what a library copy pays off for. The callers
    // build the arguments by halves, and the handler reads them whole.
    for (int n = 0; n < count; ++n)
        LuaStoreSlot(function + 1 + n, LuaReadSlot(arguments + n));
    top = function + 1 + count;
    int results;
    if (roomy) {
        NextCallInfo();
        results = RunInCallInfo(nullptr, function, handler, LuaCallHandler);
    } else {
        results = RunCFunction(nullptr, function, handler, LuaCallHandler);
    }
    // Handlers push their results by halves (a number's tag and float apart).
    result = results > 0 ? LuaReadSlot(top - results) : LuaValue{};
    --ci;
    --callDepth;
    base = ci->base;
    top = stack + savedTop;
    return results;
}

LuaValue LuaState::CallGetHandler(const LuaUserType& type, LuaValue object, LuaValue key) {
    if (!type.get) TypeError(object, "index");
    const LuaValue arguments[2] = {LuaValue::Handle(object.payload), key};
    LuaValue result;
    if (CallHandler(type.get, arguments, 2, result) != 1) TypeError(object, "!Internal Error!");
    return result;
}

void LuaState::CallSetHandler(const LuaUserType& type, LuaValue object, LuaValue key, LuaValue value) {
    if (!type.set) TypeError(object, "index");
    const LuaValue arguments[3] = {LuaValue::Handle(object.payload), key, value};
    LuaValue ignored;
    if (CallHandler(type.set, arguments, 3, ignored) != 0) TypeError(object, "!Internal Error!");
}

namespace {

enum class Comparison { Equal, Less, LessEqual };

LuaCFunction HandlerOf(const LuaUserType* type, Comparison which) {
    if (!type) return nullptr;
    switch (which) {
    case Comparison::Equal:
        return type->equal;
    case Comparison::Less:
        return type->less;
    default:
        return type->lessEqual;
    }
}

} // namespace

// The comparison handlers of registered classes: the left operand's class first, then the right
// one's with the operands swapped. Returns false when neither class has the handler.
static bool CompareByHandler(LuaState& state, Comparison which, LuaValue a, LuaValue b, bool& result) {
    const LuaUserTypeRegistry& types = state.global->UserTypes();
    LuaValue first = a, second = b;
    LuaCFunction handler = a.tag >= LuaTagFirstClass ? HandlerOf(types.Find(a.tag), which) : nullptr;
    if (!handler && b.tag >= LuaTagFirstClass) {
        handler = HandlerOf(types.Find(b.tag), which);
        std::swap(first, second);
    }
    if (!handler) return false;
    const LuaValue arguments[2] = {LuaValue::Handle(first.payload), second};
    LuaValue answer;
    if (state.CallHandler(handler, arguments, 2, answer) != 1) state.TypeError(first, "!Internal Error!");
    result = answer.tag == LuaTagBoolean && answer.payload == 1;
    return true;
}

static bool ValuesEqual(LuaState& state, LuaValue a, LuaValue b) {
    if ((a.tag >= LuaTagFirstClass || b.tag >= LuaTagFirstClass)) {
        bool result;
        if (CompareByHandler(state, Comparison::Equal, a, b, result)) return result;
    }
    return LuaRawEqual(a, b);
}

static bool ValuesOrdered(LuaState& state, Comparison which, LuaValue a, LuaValue b) {
    if (a.tag == LuaTagNumber && b.tag == LuaTagNumber)
        return which == Comparison::Less ? a.AsNumber() < b.AsNumber() : a.AsNumber() <= b.AsNumber();
    if (a.tag >= LuaTagFirstClass || b.tag >= LuaTagFirstClass) {
        bool result;
        if (CompareByHandler(state, which, a, b, result)) return result;
    }
    if (a.tag != b.tag || a.tag != LuaTagString) state.CompareError(a, b);
    int order = LuaStringCompare(*state.global->String(a.payload), *state.global->String(b.payload));
    return which == Comparison::Less ? order < 0 : order <= 0;
}

// Whether concatenation can turn the value into text: strings, numbers and booleans.
static bool Joinable(LuaValue v) {
    return v.tag == LuaTagString || v.tag == LuaTagNumber || v.tag == LuaTagBoolean;
}

// Joins R(first) .. R(last) as pairwise joins from the right would, in one buffer. Numbers and
// booleans are written into the buffer as text directly: their own texts are never needed as
// strings (the operands are temporaries), and interning each one cost a string-table lookup.
static void Concat(LuaState& state, LuaValue* first, LuaValue* last) {
    LuaGlobalState& g = *state.global;
    // Conversion order decides which value an error names: the last pair's left value first.
    if (first == last && !Joinable(*last)) state.TypeError(*last, "concatenate");
    for (LuaValue* v = last - 1; v >= first; --v) {
        if (!Joinable(*v)) state.TypeError(*v, "concatenate");
        if (v == last - 1 && !Joinable(*last)) state.TypeError(*last, "concatenate");
    }
    // A bound of the length: a number's text fits its buffer, a boolean's five bytes.
    uint64_t length = 0;
    for (const LuaValue* v = first; v <= last; ++v)
        length += v->tag == LuaTagString   ? g.String(v->payload)->length
                  : v->tag == LuaTagNumber ? LuaConcatNumberBufferSize
                                           : 5;
    if (length > g.maxStringLength) {
        // Near the limit only the exact length decides: convert, then measure again.
        length = 0;
        for (LuaValue* v = first; v <= last; ++v) {
            LuaValueToText(g, *v);
            length += g.String(v->payload)->length;
        }
        if (length > g.maxStringLength) state.RaiseError("string size overflow");
    }
    std::string& buffer = g.concatBuffer;
    // Grown only, never cut: resizing down and up again would fill the bytes with zeros each time.
    if (buffer.size() < length) buffer.resize(length);
    char* out = buffer.data();
    for (const LuaValue* v = first; v <= last; ++v) {
        if (v->tag == LuaTagString) {
            const LuaString& s = *g.String(v->payload);
            std::memcpy(out, s.Text(), s.length);
            out += s.length;
        } else if (v->tag == LuaTagNumber) {
            // The bound above kept a whole number buffer's room for it.
            out += LuaFormatNumberForConcat(v->AsNumber(), out);
        } else {
            const char* word = v->payload ? "true" : "false";
            size_t n = v->payload ? 4 : 5;
            std::memcpy(out, word, n);
            out += n;
        }
    }
    *first = LuaValue::String(g.NewString(buffer.data(), static_cast<size_t>(out - buffer.data())));
    // After an unusually long result the buffer goes back: it would otherwise hold that size for
    // the life of the state, long after the string itself was collected.
    if (buffer.capacity() > LuaConcatBufferKeptBytes) std::string().swap(buffer);
}

// The open upvalue cell of a stack slot, made and linked in slot order when none exists.
static LuaUpValue* FindUpValue(LuaState& state, LuaValue* slot) {
    LuaUpValue** link = &state.openUpValues;
    while (*link && (*link)->v > slot)
        link = &(*link)->next;
    if (*link && (*link)->v == slot) return *link;
    LuaUpValue& cell = state.global->NewUpValue(slot);
    cell.next = *link;
    *link = &cell;
    return &cell;
}

// The generator a generic for uses for a table: advances the table's own cursor and gives
// (value, key), or nil at the end.
int LuaTableAdvance(LuaState* state) {
    LuaTable* table = state->ToTable(1);
    LuaValue key = table ? table->cursor : LuaValue{}, value;
    if (!table || !table->Next(key, value)) {
        state->PushNil();
        return 1;
    }
    table->cursor = key;
    state->Push(value);
    state->Push(key);
    return 2;
}

// Collects while a script frame runs, at the instructions that allocate, once the estimate passed
// the threshold: a loop that allocates without making calls would otherwise grow memory until the
// chunk ends. The whole running frame is a root, so the top is raised to its end meanwhile.
void LuaState::CollectInFrame() {
    LuaValue* savedTop = top;
    if (ci->top > top) top = ci->top;
    global->CheckCollector();
    top = savedTop;
}

uint32_t LuaState::RunTimeLimit() const {
    // A thread without a limit of its own obeys its main state's, whatever that is at the time.
    const LuaState* main = global->owner;
    const uint32_t limit =
        executionTimeLimit != 0 || !main || main == this ? executionTimeLimit : main->executionTimeLimit;
    if (!global->HasDeadline()) return limit;
    const uint32_t left = global->TimeBeforeDeadline();
    return limit != 0 ? std::min(limit, left) : left;
}

LuaValue* LuaState::Execute() {
    const uint32_t timeLimit = RunTimeLimit();
    return timeLimit != 0 ? ExecuteLoop<true>(timeLimit) : ExecuteLoop<false>(0);
}

template <bool Limited> LuaValue* LuaState::ExecuteLoop([[maybe_unused]] uint32_t timeLimit) {
    // Threaded dispatch: every instruction ends in its own indirect jump to the next one, which
    // branch predictors follow far better than one shared jump of a switch.
    static void* const labels[64] = {
        &&op_move,      &&op_loadk,    &&op_loadbool,  &&op_loadnil,  &&op_getupval, &&op_getkeep,
        &&op_getglobal, &&op_gettable, &&op_setglobal, &&op_setupval, &&op_setkeep,  &&op_settable,
        &&op_newtable,  &&op_self,     &&op_add,       &&op_sub,      &&op_mul,      &&op_div,
        &&op_pow,       &&op_unm,      &&op_not,       &&op_concat,   &&op_jmp,      &&op_eq,
        &&op_lt,        &&op_le,       &&op_test,      &&op_call,     &&op_tailcall, &&op_return,
        &&op_forloop,   &&op_tforloop, &&op_tforprep,  &&op_setlist,  &&op_setlisto, &&op_close,
        &&op_closure,   &&op_unknown,  &&op_unknown,   &&op_unknown,  &&op_unknown,  &&op_unknown,
        &&op_unknown,   &&op_unknown,  &&op_unknown,   &&op_unknown,  &&op_unknown,  &&op_unknown,
        &&op_unknown,   &&op_unknown,  &&op_unknown,   &&op_unknown,  &&op_unknown,  &&op_unknown,
        &&op_unknown,   &&op_unknown,  &&op_unknown,   &&op_unknown,  &&op_unknown,  &&op_unknown,
        &&op_unknown,   &&op_unknown,  &&op_unknown,   &&op_unknown};
    static_assert(LuaOpCodeCount == 37, "every operation needs its label");

    const uint32_t startTime = Limited ? LuaMillisecondClock() : 0;
    LuaTable& globalsTable = Globals();
    const LuaInstruction* pc;
    LuaCallInfo* frame;
    LuaClosure* closure;
    const LuaValue* k;
    uintptr_t kBelow;
    LuaValue* b;
    LuaValue* ra;
    LuaInstruction i;
    [[maybe_unused]] uint32_t counter;

// Publishes the running instruction's position for tracebacks and for the caller's record. Every
// instruction that can raise an error, allocate or call out does this first; the few that never can
// (moves, loads, jumps, tests) skip it, and the number paths of arithmetic, comparisons and the
// numeric for do it only on their way to an error.
#define SAVE_PC (frame->savedPc = pc)
// Fetches the next instruction, checks the time limit on it so a traceback names its line, and
// jumps to it.
#define NEXT                                                                                                 \
    do {                                                                                                     \
        i = *pc++;                                                                                           \
        if (Limited && counter++ % clockCheckInterval == 0 &&                                                \
            LuaMillisecondClock() - startTime > timeLimit) {                                                 \
            SAVE_PC;                                                                                         \
            RaiseError("Run time limit reached");                                                            \
        }                                                                                                    \
        ra = b + LuaGetA(i);                                                                                 \
        goto* labels[LuaGetOp(i)];                                                                           \
    } while (0)
#define RK(x) Operand(b, kBelow, x)
#define ARITHMETIC(expression)                                                                               \
    do {                                                                                                     \
        const LuaValue* x = RK(LuaGetB(i));                                                                  \
        const LuaValue* y = RK(LuaGetC(i));                                                                  \
        if (x->tag != LuaTagNumber || y->tag != LuaTagNumber) {                                              \
            SAVE_PC;                                                                                         \
            ArithError(*x, *y);                                                                              \
        }                                                                                                    \
        float p = NumberAt(x), q = NumberAt(y);                                                              \
        StoreNumber(ra, expression);                                                                         \
        NEXT;                                                                                                \
    } while (0)

// LT and LE, each with its own copy: the number case runs straight through without testing which
// of the two it is.
#define COMPARE_ORDER(isLess)                                                                                \
    do {                                                                                                     \
        const LuaValue* x = RK(LuaGetB(i));                                                                  \
        const LuaValue* y = RK(LuaGetC(i));                                                                  \
        bool result;                                                                                         \
        if (x->tag == LuaTagNumber && y->tag == LuaTagNumber) [[likely]] {                                   \
            float p = NumberAt(x), q = NumberAt(y);                                                          \
            result = (isLess) ? p < q : p <= q;                                                              \
        } else {                                                                                             \
            SAVE_PC;                                                                                         \
            result = ValuesOrdered(*this, (isLess) ? Comparison::Less : Comparison::LessEqual, *x, *y);      \
            frame = ci;                                                                                      \
            b = base;                                                                                        \
        }                                                                                                    \
        /* The next instruction is the jump taken when the test holds. */                                    \
        if (result != (LuaGetA(i) != 0))                                                                     \
            ++pc;                                                                                            \
        else                                                                                                 \
            pc += LuaGetSBx(*pc) + 1;                                                                        \
        NEXT;                                                                                                \
    } while (0)

frameStart:
    frame = ci;
    closure = global->Closure(base[-1].payload);
    frame->closure = closure;
    k = closure->constants;
    kBelow = ConstantsBelow(k);
    pc = frame->savedPc;
    frame->state = (frame->state & ~LuaCallLivePc) | LuaCallSavedPc;
    b = base;
frameEntered:
    counter = 0;
    NEXT;

op_move:
    *ra = Read(b + LuaGetB(i));
    NEXT;
op_loadk:
    *ra = k[LuaGetBx(i)];
    NEXT;
op_loadbool:
    StoreBoolean(ra, LuaGetB(i) != 0);
    if (LuaGetC(i)) ++pc;
    NEXT;
op_loadnil:
    std::fill(ra, b + LuaGetB(i) + 1, LuaValue{});
    NEXT;
op_getupval:
    *ra = *closure->UpValues()[LuaGetB(i)]->v;
    NEXT;
op_getkeep:
    *ra = *closure->KeepCells()[LuaGetB(i)]->v;
    NEXT;
op_getglobal : {
    SAVE_PC;
    const LuaValue key = k[LuaGetBx(i)]; // a name: always a string
    const LuaValue* found =
        globalsTable.hash.FindString(key, closure->proto->constantHints[LuaGetBx(i) % LuaConstantHintCount]);
    *ra = found ? *found : globalsTable.Get(key);
    NEXT;
}
op_gettable : {
    SAVE_PC;
    LuaValue object = Read(b + LuaGetB(i));
    LuaValue key = Read(RK(LuaGetC(i)));
    if (object.tag == LuaTagTable) {
        LuaTable& table = *global->Table(object.payload);
        uint32_t position;
        // Number keys inside the array part first: the loop over an array.
        if (key.tag == LuaTagNumber && ArrayPosition(table, key, position)) {
            const LuaValue element = table.array[position];
            if (!element.IsNil() || !table.strict) {
                *ra = element;
                NEXT;
            }
        }
        int32_t n;
        // String keys (fields) look in the hash part first; the fallback chain only on a miss.
        const LuaValue* found = key.tag == LuaTagString
                                    ? table.hash.FindString(key, KeyHint(*global, closure, LuaGetC(i), key))
                                    : nullptr;
        const LuaValue& value = found ? *found
                                : key.tag == LuaTagNumber && LuaNumberToIndex(key.AsNumber(), n)
                                    ? table.GetInt(n)
                                    : table.Get(key);
        if (value.IsNil() && table.strict)
            RaiseError("Attempt to access non-existant member in table with strick members");
        *ra = value;
        NEXT;
    }
    const LuaUserType* type = global->UserTypes().Find(object.tag);
    if (!type) TypeError(object, "index");
    LuaValue value = CallGetHandler(*type, object, key);
    frame = ci;
    b = base;
    b[LuaGetA(i)] = value;
    NEXT;
}
op_setglobal : {
    SAVE_PC;
    if (ra->tag == LuaTagFunction && ra->payload == closure->index)
        RaiseError("function can not assign self to something else");
    LuaValue* slot = globalsTable.hash.Find(k[LuaGetBx(i)]);
    if (!slot) RaiseError("Attempt to set non-existant global variable");
    *slot = Read(ra);
    NEXT;
}
op_setupval:
op_setkeep : {
    SAVE_PC;
    if (ra->tag == LuaTagFunction && ra->payload == closure->index)
        RaiseError("function can not assign self to something else");
    LuaUpValue* cell =
        LuaGetOp(i) == OP_SETUPVAL ? closure->UpValues()[LuaGetB(i)] : closure->KeepCells()[LuaGetB(i)];
    *cell->v = Read(ra);
    NEXT;
}
op_settable : {
    SAVE_PC;
    LuaValue object = Read(ra);
    LuaValue key = Read(RK(LuaGetB(i)));
    LuaValue value = Read(RK(LuaGetC(i)));
    if (object.tag == LuaTagTable) {
        LuaTable& table = *global->Table(object.payload);
        uint32_t position;
        if (key.tag == LuaTagNumber && !table.readOnly && ArrayPosition(table, key, position)) {
            table.array[position] = value;
            NEXT;
        }
        if (table.readOnly) TypeError(object, "index read-only");
        int32_t n;
        if (key.tag == LuaTagString && !value.IsNil()) {
            // An existing string field is overwritten in place: the common object update.
            if (LuaValue* slot = table.hash.FindString(key, KeyHint(*global, closure, LuaGetB(i), key))) {
                *slot = value;
                NEXT;
            }
        }
        // A store that may grow the table allocates too: a loop filling big arrays makes no other
        // allocating instruction. The table, key and value are in the frame, so stay rooted.
        if (global->AllocatedBytes() >= global->CollectThreshold()) CollectInFrame();
        if (key.tag == LuaTagNumber && LuaNumberToIndex(key.AsNumber(), n))
            table.SetInt(n, value);
        else
            table.Set(key, value);
        NEXT;
    }
    const LuaUserType* type = global->UserTypes().Find(object.tag);
    if (!type) TypeError(object, "index");
    CallSetHandler(*type, object, key, value);
    frame = ci;
    b = base;
    NEXT;
}
op_newtable:
    SAVE_PC;
    if (global->AllocatedBytes() >= global->CollectThreshold()) CollectInFrame();
    {
        // B and C are the constructor's item and field counts (floating bytes: the count itself
        // below 8): small ones get room in the table's own block (2 buckets for one or two fields,
        // 4 for three or four).
        const uint32_t fields = LuaGetC(i);
        *ra = LuaValue::Table(
            global->NewTable(LuaGetB(i) - 1u < LuaArrayPart::roomValues, fields - 1u < 2 ? 2 : fields - 1u < 4 ? 4 : 0)
                .index);
    }
    NEXT;
op_self : {
    SAVE_PC;
    LuaValue object = Read(b + LuaGetB(i));
    LuaValue key = Read(RK(LuaGetC(i)));
    ra[1] = object;
    if (object.tag == LuaTagTable) {
        LuaTable& table = *global->Table(object.payload);
        // The key is a method name: a string.
        const LuaValue* found = table.hash.FindString(key, KeyHint(*global, closure, LuaGetC(i), key));
        *ra = found ? *found : table.Get(key);
        NEXT;
    }
    const LuaUserType* type = global->UserTypes().Find(object.tag);
    if (!type) TypeError(object, "index");
    LuaValue value = CallGetHandler(*type, object, key);
    frame = ci;
    b = base;
    b[LuaGetA(i)] = value;
    NEXT;
}
op_add:
    ARITHMETIC(p + q);
op_sub:
    ARITHMETIC(p - q);
op_mul:
    ARITHMETIC(p * q);
op_div : {
    const LuaValue* x = RK(LuaGetB(i));
    const LuaValue* y = RK(LuaGetC(i));
    if (x->tag != LuaTagNumber || y->tag != LuaTagNumber) {
        SAVE_PC;
        ArithError(*x, *y);
    }
    float q = NumberAt(y);
    // Division by zero gives nil, never an infinity or NaN.
    if (q == 0.0f)
        Store(ra, LuaTagNil, 0);
    else
        StoreNumber(ra, NumberAt(x) / q);
    NEXT;
}
op_pow:
    ARITHMETIC(stx::det::Pow(p, q));
op_unm : {
    const LuaValue* x = b + LuaGetB(i);
    if (x->tag != LuaTagNumber) {
        SAVE_PC;
        ArithError(*x, *x);
    }
    StoreNumber(ra, -NumberAt(x));
    NEXT;
}
op_not:
    StoreBoolean(ra, !b[LuaGetB(i)].IsTrue());
    NEXT;
op_concat:
    SAVE_PC;
    if (global->AllocatedBytes() >= global->CollectThreshold()) CollectInFrame();
    Concat(*this, b + LuaGetB(i), b + LuaGetC(i));
    b[LuaGetA(i)] = b[LuaGetB(i)];
    NEXT;
op_jmp:
    pc += LuaGetSBx(i);
    NEXT;
op_eq : {
    const LuaValue* x = RK(LuaGetB(i));
    const LuaValue* y = RK(LuaGetC(i));
    bool result;
    if (x->tag < LuaTagFirstClass && y->tag < LuaTagFirstClass) {
        result = LuaRawEqual(*x, *y);
    } else {
        SAVE_PC;
        result = ValuesEqual(*this, *x, *y);
        frame = ci;
        b = base;
    }
    // The next instruction is the jump taken when the test holds.
    if (result != (LuaGetA(i) != 0))
        ++pc;
    else
        pc += LuaGetSBx(*pc) + 1;
    NEXT;
}
op_lt:
    COMPARE_ORDER(true);
op_le:
    COMPARE_ORDER(false);
op_test : {
    LuaValue x = b[LuaGetB(i)];
    if (!x.IsTrue() == (LuaGetC(i) != 0)) {
        ++pc;
    } else {
        *ra = x;
        pc += LuaGetSBx(*pc) + 1;
    }
    NEXT;
}
op_call : {
    SAVE_PC;
    // A script function with a free record and room on the stack runs in this loop at once; every
    // other call (C functions, class handlers, vararg functions, growth, errors) goes the general way.
    if (ra->tag == LuaTagFunction) {
        LuaClosure* callee = global->Closure(ra->payload);
        LuaValue* calleeBase = ra + 1;
        if (!callee->isVararg && ci + 1 != endCi && stackLimit - calleeBase > callee->maxStackSize) {
            LuaValue* argumentsEnd = LuaGetB(i) != 0 ? ra + LuaGetB(i) : top;
            // The caller's position stays in savedPc.
            frame->state |= LuaCallCalling;
            ++ci;
            ++callDepth;
            LuaValue* calleeTop = calleeBase + callee->maxStackSize;
            ci->base = calleeBase;
            ci->top = calleeTop;
            ci->state = LuaCallSavedPc;
            ci->savedPc = callee->code;
            ci->livePc = nullptr;
            ci->tailCalls = 0;
            ci->name = nullptr;
            ci->closure = callee;
            base = calleeBase;
            for (LuaValue* slot = argumentsEnd; slot < calleeTop; ++slot)
                *slot = LuaValue{};
            top = calleeTop;
            // The new frame's machine registers come straight from the callee.
            frame = ci;
            closure = callee;
            k = callee->constants;
            kBelow = ConstantsBelow(k);
            pc = callee->code;
            b = calleeBase;
            goto frameEntered;
        }
    }
    goto callGeneral;
}
op_tailcall:
    SAVE_PC;
callGeneral : {
    uint32_t argumentsPlusOne = LuaGetB(i);
    if (argumentsPlusOne != 0) top = ra + argumentsPlusOne;
    const bool tail = LuaGetOp(i) == OP_TAILCALL;
    const int wanted = tail ? -1 : static_cast<int>(LuaGetC(i)) - 1;
    if (ra->tag >= LuaTagFirstClass) {
        const LuaUserType* type = global->UserTypes().Find(ra->tag);
        if (!type || !type->call) TypeError(*ra, "call");
        *ra = LuaValue::CFunction(global->InternCFunction(type->call));
    }
    if (ra->tag == LuaTagCFunction) {
        int results = RunCFunction(nullptr, ra);
        if (results < 0) {
            // Yielded: the C record stays, suspended; this loop's position dies with it.
            ci[-1].state &= ~LuaCallLivePc;
            return nullptr;
        }
        PostCall(wanted, top - results);
        frame = ci; // the records may have moved while the function ran
        if (wanted >= 0) top = frame->top;
        b = base;
        NEXT;
    }
    if (ra->tag != LuaTagFunction) TypeError(*ra, "call");
    if (tail) {
        // Reuse this frame's record: the callee replaces the function that called it.
        CloseUpValues(b);
        // Saturates: a loop of tail calls may run for ever, and the count only tells that any happened.
        const int32_t tailCalls = frame->tailCalls + (frame->tailCalls < INT32_MAX ? 1 : 0);
        const char* name = frame->name;
        LuaValue* destination = b - 1;
        ptrdiff_t count = top - ra;
        std::copy(ra, top, destination);
        top = destination + count;
        --ci;
        --callDepth;
        PreCallScript(name, destination);
        ci->tailCalls = tailCalls;
    } else {
        // The caller's position stays in savedPc.
        frame->state |= LuaCallCalling;
        PreCallScript(nullptr, ra);
    }
    goto frameStart;
}
op_return : {
    SAVE_PC;
    if (openUpValues) CloseUpValues(b);
    if (LuaGetB(i) != 0) top = ra + LuaGetB(i) - 1;
    LuaCallInfo* caller = frame - 1;
    if (!(caller->state & LuaCallCalling)) return ra;
    caller->state &= ~LuaCallCalling;
    int wanted = static_cast<int>(LuaGetC(caller->savedPc[-1])) - 1;
    if (wanted < 0) {
        PostCall(wanted, ra);
    } else {
        // The results land in the caller's registers, which its frame already holds.
        LuaValue* destination = b - 1;
        ptrdiff_t available = top - ra;
        for (int n = 0; n < wanted; ++n)
            destination[n] = n < available ? Read(ra + n) : LuaValue{};
        ci = caller;
        --callDepth;
        base = b = caller->base;
        top = caller->top;
        // The caller runs in this loop already: its records are as its entry left them.
        frame = caller;
        closure = caller->closure;
        k = closure->constants;
        kBelow = ConstantsBelow(k);
        pc = caller->savedPc;
        goto frameEntered;
    }
    goto frameStart;
}
op_forloop : {
    // One test for the common case; the errors name the first value that is not a number.
    if (((ra[0].tag ^ LuaTagNumber) | (ra[1].tag ^ LuaTagNumber) | (ra[2].tag ^ LuaTagNumber)) != 0) {
        SAVE_PC;
        if (ra[0].tag != LuaTagNumber) RaiseError("`for' initial value must be a number");
        if (ra[1].tag != LuaTagNumber) RaiseError("`for' limit must be a number");
        RaiseError("`for' step must be a number");
    }
    float step = NumberAt(ra + 2);
    float next = NumberAt(ra) + step;
    float limit = NumberAt(ra + 1);
    // The sign tests come first: a zero step is the rare case left over (a NaN step ends the loop).
    bool more;
    if (step > 0.0f)
        more = next <= limit;
    else if (step < 0.0f)
        more = next >= limit;
    else if (step == 0.0f) {
        SAVE_PC;
        RaiseError("`for' step must be not be zero");
    } else
        more = false;
    if (more) {
        pc += LuaGetSBx(i);
        StoreIndex(ra, next);
    }
    NEXT;
}
op_tforprep:
    SAVE_PC;
    if (ra->tag == LuaTagTable) {
        global->Table(ra->payload)->cursor = LuaValue{};
        ra[1] = *ra;
        *ra = LuaValue::CFunction(global->InternCFunction(LuaTableAdvance));
    } else if (!IsFunction(*ra)) {
        TypeError(*ra, "for-in loop");
    }
    pc += LuaGetSBx(i);
    NEXT;
op_tforloop : {
    SAVE_PC;
    const int variables = static_cast<int>(LuaGetC(i)) + 1;
    const ptrdiff_t aOffset = ra - stack;
    LuaValue* call = ra + variables + 2;
    call[0] = ra[0];
    call[1] = ra[1];
    call[2] = ra[2];
    top = call + 3;
    CallGenerator(call, variables);
    frame = ci;
    top = frame->top;
    b = base;
    ra = stack + aOffset;
    std::copy(ra + variables + 2, ra + 2 * variables + 2, ra + 2);
    if (ra[2].IsNil())
        ++pc;
    else
        pc += LuaGetSBx(*pc) + 1;
    NEXT;
}
op_setlist:
op_setlisto : {
    SAVE_PC;
    uint32_t bx = LuaGetBx(i);
    int32_t count;
    if (LuaGetOp(i) == OP_SETLIST) {
        count = static_cast<int32_t>(bx % 32) + 1;
    } else {
        count = static_cast<int32_t>(top - ra) - 1;
        top = frame->top;
    }
    LuaTable& table = *global->Table(ra->payload);
    int32_t first = static_cast<int32_t>(bx - bx % 32);
    for (int32_t n = count; n > 0; --n)
        table.SetInt(first + n, ra[n]);
    NEXT;
}
op_close:
    SAVE_PC;
    CloseUpValues(ra);
    NEXT;
op_closure : {
    SAVE_PC;
    if (global->AllocatedBytes() >= global->CollectThreshold()) CollectInFrame();
    LuaProto& proto = *closure->proto->protos[LuaGetBx(i)];
    LuaClosure& made = global->NewClosure(proto);
    LuaUpValue** cells = made.Cells();
    for (uint32_t u = 0; u < proto.upvalueCount; ++u) {
        LuaInstruction pseudo = *pc++;
        uint32_t from = LuaGetB(pseudo);
        if (LuaGetOp(pseudo) == OP_GETUPVAL)
            cells[u] = closure->UpValues()[from];
        else if (LuaGetOp(pseudo) == OP_GETKEEP)
            cells[u] = closure->KeepCells()[from];
        else
            cells[u] = FindUpValue(*this, b + from);
    }
    for (uint32_t n = 0; n < proto.KeepCount(); ++n) {
        LuaUpValue& cell = global->NewKeepCell();
        LuaInstruction pseudo = *pc++;
        if (LuaGetOp(pseudo) == OP_LOADK)
            cell.value = k[LuaGetBx(pseudo)];
        else if (LuaGetOp(pseudo) == OP_LOADBOOL)
            cell.value = LuaValue::Boolean(LuaGetB(pseudo) != 0);
        made.KeepCells()[n] = &cell;
    }
    *ra = LuaValue::Function(made.index);
    NEXT;
}
op_unknown:
    LuaInternalError("unknown instruction");
#undef ARITHMETIC
#undef COMPARE_ORDER
#undef RK
#undef NEXT
#undef SAVE_PC
}
