// The execution loop of the virtual machine: every instruction, the handler calls of registered
// classes, comparisons, concatenation, loops and closures.
#include "script/clock.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/library.h"
#include "script/state.h"

#include "stx/det_math.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t clockCheckInterval = 16;
constexpr uint64_t maxStringLength = 2147483645;

bool IsFunction(LuaValue v) {
    return v.tag == LuaTagFunction || v.tag == LuaTagCFunction;
}
} // namespace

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

// Joins R(first) .. R(last) as pairwise joins from the right would, in one buffer.
static void Concat(LuaState& state, LuaValue* first, LuaValue* last) {
    LuaGlobalState& g = *state.global;
    if (first == last && !LuaValueToText(g, *last)) state.TypeError(*last, "concatenate");
    // Conversion order decides which value an error names: the last pair's left value first.
    for (LuaValue* v = last - 1; v >= first; --v) {
        if (!LuaValueToText(g, *v)) state.TypeError(*v, "concatenate");
        if (v == last - 1 && !LuaValueToText(g, *last)) state.TypeError(*last, "concatenate");
    }
    uint64_t length = 0;
    for (LuaValue* v = first; v <= last; ++v)
        length += g.String(v->payload)->length;
    if (length > maxStringLength) state.RaiseError("string size overflow");
    std::string& buffer = g.concatBuffer;
    buffer.clear();
    buffer.reserve(length);
    for (LuaValue* v = first; v <= last; ++v) {
        const LuaString& s = *g.String(v->payload);
        buffer.append(s.Text(), s.length);
    }
    *first = LuaValue::String(g.NewString(buffer.data(), buffer.size()));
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

LuaValue* LuaState::Execute() {
    const bool limited = executionTimeLimit != 0;
    const uint32_t startTime = limited ? LuaMillisecondClock() : 0;
    LuaTable& globalsTable = Globals();
    const LuaInstruction* pc;
frameStart:
    LuaCallInfo* frame = ci;
    LuaClosure* closure = global->Closure(base[-1].payload);
    const LuaValue* k = closure->proto->constants.data();
    pc = frame->savedPc;
    frame->livePc = &pc;
    frame->state |= LuaCallLivePc | LuaCallSavedPc;
    LuaValue* b = base;
    uint32_t counter = 0;
#define RK(x) ((x) < LuaFirstConstantOperand ? b[x] : k[(x)-LuaFirstConstantOperand])
    for (;;) {
        const LuaInstruction i = *pc++;
        // Checked once the instruction is fetched, so the traceback names its line.
        if (limited && counter++ % clockCheckInterval == 0 &&
            LuaMillisecondClock() - startTime > executionTimeLimit)
            RaiseError("Run time limit reached");
        LuaValue* ra = b + LuaGetA(i);
        switch (LuaGetOp(i)) {
        case OP_MOVE:
            *ra = b[LuaGetB(i)];
            break;
        case OP_LOADK:
            *ra = k[LuaGetBx(i)];
            break;
        case OP_LOADBOOL:
            *ra = LuaValue::Boolean(LuaGetB(i) != 0);
            if (LuaGetC(i)) ++pc;
            break;
        case OP_LOADNIL:
            std::fill(ra, b + LuaGetB(i) + 1, LuaValue{});
            break;
        case OP_GETUPVAL:
            *ra = *closure->UpValues()[LuaGetB(i)]->v;
            break;
        case OP_GETKEEP:
            *ra = *closure->KeepCells()[LuaGetB(i)]->v;
            break;
        case OP_GETGLOBAL:
            *ra = globalsTable.Get(k[LuaGetBx(i)]);
            break;
        case OP_GETTABLE: {
            LuaValue object = b[LuaGetB(i)];
            LuaValue key = RK(LuaGetC(i));
            if (object.tag == LuaTagTable) {
                const LuaTable& table = *global->Table(object.payload);
                int32_t n;
                const LuaValue& value = key.tag == LuaTagNumber && LuaNumberToIndex(key.AsNumber(), n)
                                            ? table.GetInt(n)
                                            : table.Get(key);
                if (value.IsNil() && table.strict)
                    RaiseError("Attempt to access non-existant member in table with strick members");
                *ra = value;
                break;
            }
            const LuaUserType* type = global->UserTypes().Find(object.tag);
            if (!type) TypeError(object, "index");
            LuaValue value = CallGetHandler(*type, object, key);
            b = base;
            b[LuaGetA(i)] = value;
            break;
        }
        case OP_SETGLOBAL: {
            if (ra->tag == LuaTagFunction && ra->payload == closure->index)
                RaiseError("function can not assign self to something else");
            LuaValue* slot = globalsTable.hash.Find(k[LuaGetBx(i)]);
            if (!slot) RaiseError("Attempt to set non-existant global variable");
            *slot = *ra;
            break;
        }
        case OP_SETUPVAL:
        case OP_SETKEEP: {
            if (ra->tag == LuaTagFunction && ra->payload == closure->index)
                RaiseError("function can not assign self to something else");
            LuaUpValue* cell = LuaGetOp(i) == OP_SETUPVAL ? closure->UpValues()[LuaGetB(i)]
                                                          : closure->KeepCells()[LuaGetB(i)];
            *cell->v = *ra;
            break;
        }
        case OP_SETTABLE: {
            LuaValue object = *ra;
            LuaValue key = RK(LuaGetB(i));
            LuaValue value = RK(LuaGetC(i));
            if (object.tag == LuaTagTable) {
                LuaTable& table = *global->Table(object.payload);
                if (table.readOnly) TypeError(object, "index read-only");
                table.Set(key, value);
                break;
            }
            const LuaUserType* type = global->UserTypes().Find(object.tag);
            if (!type) TypeError(object, "index");
            CallSetHandler(*type, object, key, value);
            b = base;
            break;
        }
        case OP_NEWTABLE:
            *ra = LuaValue::Table(global->NewTable().index);
            break;
        case OP_SELF: {
            LuaValue object = b[LuaGetB(i)];
            LuaValue key = RK(LuaGetC(i));
            ra[1] = object;
            if (object.tag == LuaTagTable) {
                *ra = global->Table(object.payload)->Get(key);
                break;
            }
            const LuaUserType* type = global->UserTypes().Find(object.tag);
            if (!type) TypeError(object, "index");
            LuaValue value = CallGetHandler(*type, object, key);
            b = base;
            b[LuaGetA(i)] = value;
            break;
        }
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_POW: {
            LuaValue x = RK(LuaGetB(i));
            LuaValue y = RK(LuaGetC(i));
            if (x.tag != LuaTagNumber || y.tag != LuaTagNumber) ArithError(x, y);
            float p = x.AsNumber(), q = y.AsNumber();
            switch (LuaGetOp(i)) {
            case OP_ADD:
                *ra = LuaValue::Number(p + q);
                break;
            case OP_SUB:
                *ra = LuaValue::Number(p - q);
                break;
            case OP_MUL:
                *ra = LuaValue::Number(p * q);
                break;
            case OP_DIV:
                // Division by zero gives nil, never an infinity or NaN.
                *ra = q == 0.0f ? LuaValue{} : LuaValue::Number(p / q);
                break;
            default:
                *ra = LuaValue::Number(stx::det::Pow(p, q));
                break;
            }
            break;
        }
        case OP_UNM: {
            LuaValue x = b[LuaGetB(i)];
            if (x.tag != LuaTagNumber) ArithError(x, x);
            *ra = LuaValue::Number(-x.AsNumber());
            break;
        }
        case OP_NOT:
            *ra = LuaValue::Boolean(!b[LuaGetB(i)].IsTrue());
            break;
        case OP_CONCAT: {
            Concat(*this, b + LuaGetB(i), b + LuaGetC(i));
            b[LuaGetA(i)] = b[LuaGetB(i)];
            break;
        }
        case OP_JMP:
            pc += LuaGetSBx(i);
            break;
        case OP_EQ:
        case OP_LT:
        case OP_LE: {
            LuaValue x = RK(LuaGetB(i));
            LuaValue y = RK(LuaGetC(i));
            bool result;
            if (LuaGetOp(i) == OP_EQ)
                result = x.tag < LuaTagFirstClass && y.tag < LuaTagFirstClass ? LuaRawEqual(x, y)
                                                                              : ValuesEqual(*this, x, y);
            else
                result = ValuesOrdered(*this, LuaGetOp(i) == OP_LT ? Comparison::Less : Comparison::LessEqual,
                                       x, y);
            b = base;
            // The next instruction is the jump taken when the test holds.
            if (result != (LuaGetA(i) != 0))
                ++pc;
            else
                pc += LuaGetSBx(*pc) + 1;
            break;
        }
        case OP_TEST: {
            LuaValue x = b[LuaGetB(i)];
            if (!x.IsTrue() == (LuaGetC(i) != 0)) {
                ++pc;
            } else {
                *ra = x;
                pc += LuaGetSBx(*pc) + 1;
            }
            break;
        }
        case OP_CALL:
        case OP_TAILCALL: {
            uint32_t argumentsPlusOne = LuaGetB(i);
            if (argumentsPlusOne != 0) top = ra + argumentsPlusOne;
            const bool tail = LuaGetOp(i) == OP_TAILCALL;
            const int wanted = tail ? -1 : static_cast<int>(LuaGetC(i)) - 1;
            frame->savedPc = pc;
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
                break;
            }
            if (ra->tag != LuaTagFunction) TypeError(*ra, "call");
            if (tail) {
                // Reuse this frame's record: the callee replaces the function that called it.
                CloseUpValues(b);
                int32_t tailCalls = frame->tailCalls + 1;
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
                // The caller's position now lives in savedPc: this loop's pc moves to the callee.
                frame->state = (frame->state & ~LuaCallLivePc) | LuaCallCalling;
                PreCallScript(nullptr, ra);
            }
            goto frameStart;
        }
        case OP_RETURN: {
            CloseUpValues(b);
            if (LuaGetB(i) != 0) top = ra + LuaGetB(i) - 1;
            frame->state &= ~LuaCallLivePc;
            LuaCallInfo& caller = ci[-1];
            if (!(caller.state & LuaCallCalling)) return ra;
            caller.state &= ~LuaCallCalling;
            int wanted = static_cast<int>(LuaGetC(caller.savedPc[-1])) - 1;
            PostCall(wanted, ra);
            if (wanted >= 0) top = ci->top;
            goto frameStart;
        }
        case OP_FORLOOP: {
            if (ra[0].tag != LuaTagNumber) RaiseError("`for' initial value must be a number");
            if (ra[1].tag != LuaTagNumber) RaiseError("`for' limit must be a number");
            if (ra[2].tag != LuaTagNumber) RaiseError("`for' step must be a number");
            float step = ra[2].AsNumber();
            if (step == 0.0f) RaiseError("`for' step must be not be zero");
            float next = ra[0].AsNumber() + step;
            float limit = ra[1].AsNumber();
            if (step > 0 ? next <= limit : next >= limit) {
                pc += LuaGetSBx(i);
                *ra = LuaValue::Number(next);
            }
            break;
        }
        case OP_TFORPREP: {
            if (ra->tag == LuaTagTable) {
                global->Table(ra->payload)->cursor = LuaValue{};
                ra[1] = *ra;
                *ra = LuaValue::CFunction(global->InternCFunction(LuaTableAdvance));
            } else if (!IsFunction(*ra)) {
                TypeError(*ra, "for-in loop");
            }
            pc += LuaGetSBx(i);
            break;
        }
        case OP_TFORLOOP: {
            const int variables = static_cast<int>(LuaGetC(i)) + 1;
            const ptrdiff_t aOffset = ra - stack;
            LuaValue* call = ra + variables + 2;
            call[0] = ra[0];
            call[1] = ra[1];
            call[2] = ra[2];
            top = call + 3;
            frame->savedPc = pc;
            CallValue(nullptr, call, variables);
            frame = ci;
            top = frame->top;
            b = base;
            ra = stack + aOffset;
            std::copy(ra + variables + 2, ra + 2 * variables + 2, ra + 2);
            if (ra[2].IsNil())
                ++pc;
            else
                pc += LuaGetSBx(*pc) + 1;
            break;
        }
        case OP_SETLIST:
        case OP_SETLISTO: {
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
            break;
        }
        case OP_CLOSE:
            CloseUpValues(ra);
            break;
        case OP_CLOSURE: {
            LuaProto& proto = *closure->proto->protos[LuaGetBx(i)];
            LuaClosure& made = global->NewClosure(proto);
            LuaUpValue** cells = made.Cells();
            for (uint32_t u = 0; u < proto.upvalueCount; ++u) {
                LuaInstruction pseudo = *pc++;
                uint32_t from = LuaGetB(pseudo);
                switch (LuaGetOp(pseudo)) {
                case OP_GETUPVAL:
                    cells[u] = closure->UpValues()[from];
                    break;
                case OP_GETKEEP:
                    cells[u] = closure->KeepCells()[from];
                    break;
                default:
                    cells[u] = FindUpValue(*this, b + from);
                    break;
                }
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
            break;
        }
        default:
            LuaInternalError("unknown instruction");
        }
    }
#undef RK
}
