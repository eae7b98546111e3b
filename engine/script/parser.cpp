// The parser: statements, expressions, scopes and name resolution of the script language, and the
// compiler's entry point.
#include "script/parser.h"

#include "script/compile.h"
#include "script/error.h"
#include "script/global_state.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Counts instructions, not characters. WhileStat copies the compiled condition aside and emits it
// again behind the body; a condition of 100 instructions still passes, 101 is rejected.
constexpr int maxWhileCondition = 100;
// Sits between the multiplicative operators (7) and power (left 10). So `-x^2` negates the power,
// since 10 > 8 lets the operand take `^`, while `-a*b` multiplies the negated `a`, since 7 > 8
// fails.
constexpr int unaryPriority = 8;

// SubExpr accepts an operator when its left priority is above the current limit, then parses the
// right operand with the right priority as the new limit. Equal values group to the left: in
// `a-b-c` the second minus fails 6 > 6. A lower right value groups to the right: in `2^3^2` the
// second power passes 10 > 9.
struct Priority {
    int left;
    int right;
};
// Left and right priority of each binary operator, in LuaBinaryOperator order; power and
// concatenation are right associative.
constexpr Priority priorities[] = {{6, 6}, {6, 6}, {7, 7}, {7, 7}, {10, 9}, {5, 4}, {3, 3},
                                   {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3},  {2, 2}, {1, 1}};

LuaUnaryOperator UnaryOperator(int token) {
    switch (token) {
    case LuaTokenNot:
        return OprNot;
    case '-':
        return OprMinus;
    default:
        return OprNoUnary;
    }
}

// OprNone is the answer for a token that cannot continue an expression, and it ends the loop in
// SubExpr. CompoundAssignment uses the same mapping for the operator in front of its '='.
LuaBinaryOperator BinaryOperator(int token) {
    switch (token) {
    case '+':
        return OprAdd;
    case '-':
        return OprSub;
    case '*':
        return OprMul;
    case '/':
        return OprDiv;
    case '^':
        return OprPow;
    case LuaTokenConcat:
        return OprConcat;
    case LuaTokenNe:
        return OprNe;
    case LuaTokenEq:
        return OprEq;
    case '<':
        return OprLt;
    case LuaTokenLe:
        return OprLe;
    case '>':
        return OprGt;
    case LuaTokenGe:
        return OprGe;
    case LuaTokenAnd:
        return OprAnd;
    case LuaTokenOr:
        return OprOr;
    default:
        return OprNone;
    }
}

// A range test over the enumerators, so their order matters: a kind placed between LuaExpLocal and
// LuaExpIndexed becomes assignable at once.
bool IsAssignable(LuaExpKind kind) {
    return kind >= LuaExpLocal && kind <= LuaExpIndexed;
}
} // namespace

// ---- Helpers ------------------------------------------------------------------------------------

void LuaParser::SourceFileChanged(uint32_t name) {
    // Called through the listener that MainChunk installs. The name goes to the function being
    // compiled at that moment; CloseFunction brings the enclosing one up to date later.
    if (fs_) fs_->SetCurrentFile(name);
}

bool LuaParser::TestNext(int token) {
    if (Token() != token) return false;
    Next();
    return true;
}

void LuaParser::ErrorExpected(int token) {
    lex_.SyntaxError("'" + lex_.TokenText(token) + "' expected");
}

void LuaParser::CheckNext(int token) {
    if (!TestNext(token)) ErrorExpected(token);
}

// Names the opening token and its line only when the closing one is missing on another line or in
// another file; on the same line the short message is enough. Callers must save `line` and `file`
// before they consume the opening token.
void LuaParser::CheckMatch(int what, int who, int line, uint32_t file) {
    if (TestNext(what)) return;
    if (line == lex_.Line() && file == lex_.FileName()) ErrorExpected(what);
    std::string message = "'" + lex_.TokenText(what) + "' expected (to close '" + lex_.TokenText(who) +
                          "' at line " + std::to_string(line);
    if (file != lex_.FileName()) message += std::string(" in file ") + lex_.global.String(file)->Text();
    lex_.SyntaxError(message + ")");
}

uint32_t LuaParser::CheckName() {
    if (Token() != LuaTokenName) lex_.SyntaxError("<name> expected");
    // Read the string before Next, which replaces the current token.
    uint32_t name = lex_.current.string;
    Next();
    return name;
}

// The counter lives in the lexer, so it covers expressions, blocks and nested functions together
// and bounds the parser's own recursion. Each successful return needs a matching LeaveLevel.
void LuaParser::EnterLevel() {
    if (++lex_.nestLevel > maxSyntaxLevels) lex_.SyntaxError("too many syntax levels");
}

// Tokens that end a block without belonging to it. Chunk stops in front of them and leaves it to
// its caller to check that the right one is there. ReturnStat also uses this to recognize a
// `return` without values.
bool LuaParser::BlockFollow(int token) {
    switch (token) {
    case LuaTokenElse:
    case LuaTokenElseIf:
    case LuaTokenEnd:
    case LuaTokenUntil:
    case LuaTokenEos:
        return true;
    default:
        return false;
    }
}

// ---- Variables and scopes -----------------------------------------------------------------------

LuaLocalVariable& LuaParser::LocalRecord(int i) {
    // Goes from an active local's register number to its debug record; the records of locals that
    // went out of scope stay in the proto.
    return fs_->proto.localVariables[static_cast<size_t>(fs_->localRecords[i])];
}

// Declares the n-th variable of a statement without making it visible. It sits above activeLocals,
// where SearchVar does not look, until AdjustLocalVars counts it in. That is why `local x = x`
// reads the outer `x`.
void LuaParser::NewLocalVar(uint32_t name, int n) {
    if (fs_->activeLocals + n + 1 > LuaFuncState::maxLocals)
        lex_.ErrorLimit(LuaFuncState::maxLocals, "local variables");
    std::vector<LuaLocalVariable>& records = fs_->proto.localVariables;
    LuaCheckArrayLimit(records.size(), LuaFuncState::maxArrayCount, "");
    records.push_back({name, 0, 0});
    fs_->localRecords[fs_->activeLocals + n] = static_cast<int>(records.size() - 1);
    fs_->localNames[fs_->activeLocals + n] = name;
}

// Used for locals the script did not declare. Names such as "(for limit)" contain characters no
// identifier can have, so a script cannot refer to them, whereas "self" and "arg" are meant to be
// found.
void LuaParser::NewLocalVarText(const char* name, int n) {
    NewLocalVar(lex_.global.NewStringFromText(name), n);
}

// Makes the last n declared variables visible and starts their debug range at the next
// instruction. Call it after the code for their initial values, except where the value must see
// the name, as in LocalFunc.
void LuaParser::AdjustLocalVars(int n) {
    fs_->activeLocals += n;
    for (int i = fs_->activeLocals - n; i < fs_->activeLocals; ++i)
        LocalRecord(i).firstInstruction = fs_->Pc();
}

void LuaParser::RemoveVars(int toLevel) {
    while (fs_->activeLocals > toLevel)
        LocalRecord(--fs_->activeLocals).endInstruction = fs_->Pc();
}

// The scope record is a local of the calling method and is linked into the function's chain, so
// LeaveBlock must unlink it before that method returns normally.
void LuaParser::EnterBlock(LuaBlockScope& block, bool breakable) {
    block.breakList = LuaNoJump;
    block.breakable = breakable;
    block.activeLocals = fs_->activeLocals;
    block.upvalue = false;
    block.previous = fs_->block;
    fs_->block = &block;
}

void LuaParser::LeaveBlock(LuaBlockScope& block) {
    fs_->block = block.previous;
    RemoveVars(block.activeLocals);
    // Needed only when an inner function captured a local of this block. The operand is the first
    // register that belonged to the block. Breaks are patched to land after this instruction, so
    // BreakStat emits its own close.
    if (block.upvalue) fs_->CodeABC(OP_CLOSE, block.activeLocals, 0, 0);
    // Locals occupy the lowest registers, so the first free one equals the number still active.
    fs_->freeReg = fs_->activeLocals;
    fs_->PatchToHere(block.breakList);
}

// Searches from the newest local down, so an inner declaration hides an outer one of the same
// name. The result is also the variable's register.
int LuaParser::SearchVar(LuaFuncState& fs, uint32_t name) {
    for (int i = fs.activeLocals - 1; i >= 0; --i)
        if (fs.localNames[i] == name) return i;
    return -1;
}

// Keep variables belong to the whole function, not to a block: once declared, a name stays visible
// until the function ends. The result is the index of its cell.
int LuaParser::SearchKeep(LuaFuncState& fs, uint32_t name) {
    const std::vector<uint32_t>& names = fs.proto.keepNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// Finds the innermost block that started at or below the captured register. With blocks entered at
// 0, 2 and 5 active locals, register 3 skips the block at 5 and marks the one at 2. If the chain
// runs out, nothing is marked.
void LuaParser::MarkUpValue(LuaFuncState& fs, int level) {
    LuaBlockScope* block = fs.block;
    while (block && block->activeLocals > level)
        block = block->previous;
    if (block) block->upvalue = true;
}

// Upvalues are shared by origin, not by name: the same kind and index in the enclosing function
// give the same slot. The name only goes into the proto's name list, which stays parallel to the
// slots.
int LuaParser::IndexUpValue(LuaFuncState& fs, uint32_t name, const LuaExpDesc& v) {
    for (int i = 0; i < fs.upvalueCount; ++i)
        if (fs.upvalues[i].kind == v.kind && fs.upvalues[i].index == v.info) return i;
    if (fs.upvalueCount + 1 > LuaFuncState::maxUpValues)
        lex_.ErrorLimit(LuaFuncState::maxUpValues, "upvalues");
    LuaCheckArrayLimit(fs.proto.upvalueNames.size(), LuaFuncState::maxArrayCount, "");
    fs.proto.upvalueNames.push_back(name);
    fs.upvalues[fs.upvalueCount] = {v.kind, v.info};
    return fs.upvalueCount++;
}

// Resolves a name from the using function outward: locals, then keep variables, then the enclosing
// function. If `f` inside `m` inside `g` uses a local of `g`, the local is found and marked in
// `g`, `m` records an upvalue taken from a local, and `f` records one taken from an upvalue of
// `m`. `base` is true only for the function that contains the use.
void LuaParser::SingleVarAux(LuaFuncState* fs, uint32_t name, LuaExpDesc& var, bool base) {
    if (!fs) {
        var = LuaExpDesc::Make(LuaExpGlobal, LuaNoRegister);
        return;
    }
    int local = SearchVar(*fs, name);
    if (local >= 0) {
        var = LuaExpDesc::Make(LuaExpLocal, local);
        if (!base) MarkUpValue(*fs, local); // captured: its block must close it
        return;
    }
    int keep = SearchKeep(*fs, name);
    if (keep >= 0) {
        var = LuaExpDesc::Make(LuaExpKeep, keep);
        return;
    }
    SingleVarAux(fs->enclosing, name, var, false);
    if (var.kind == LuaExpGlobal) {
        // Only the using function needs the name among its constants; the enclosing functions are
        // merely searched and must not gain an entry.
        if (base) var.info = fs->StringConstant(name);
    } else {
        // IndexUpValue reads the kind and index as seen by the enclosing function, so both must be
        // overwritten only after it has run, the kind last.
        var.info = IndexUpValue(*fs, name, var);
        var.kind = LuaExpUpValue;
    }
}

void LuaParser::SingleVar(LuaExpDesc& var, bool base) {
    SingleVarAux(fs_, CheckName(), var, base);
}

// Finishes the current function and makes the enclosing one current again. Everything that emits
// into the function must come before GiveBuffers, which trims its arrays to their final size.
void LuaParser::CloseFunction() {
    RemoveVars(0);
    // A final return without values is added even after an explicit `return`, so control cannot
    // run off the end of the code. B is the value count plus one, here 1.
    fs_->CodeABC(OP_RETURN, 0, 1, 0);
    LuaProto& proto = fs_->proto;
    proto.upvalueCount = static_cast<uint8_t>(fs_->upvalueCount);
    GiveBuffers(*fs_);
    proto.localVariables.shrink_to_fit();
    jumpLinksFollowed_ += fs_->jumpLinksFollowed;
    fs_ = fs_->enclosing;
    // The body may have moved the lexer to another file, and SourceFileChanged told only the inner
    // function.
    if (fs_) fs_->SetCurrentFile(lex_.FileName());
}

namespace {
constexpr size_t firstBufferRoom = 1024; // instructions, line entries and constants

// Gives `vector` a copy of itself at its exact size and leaves the old storage, emptied, in `spare`.
template <class T> void ExactCopy(std::vector<T>& vector, std::vector<T>& spare) {
    std::vector<T> exact(vector.begin(), vector.end());
    exact.swap(vector);
    // Clearing destroys the elements but keeps the capacity, and that capacity is what the next
    // function reuses.
    exact.clear();
    spare.swap(exact);
}
} // namespace

// Gives a new function the large arrays of a finished one. A fresh set is reserved only when no
// spare is left, so the number of sets follows the deepest nesting rather than the number of
// functions.
void LuaParser::TakeBuffers(LuaFuncState& fs) {
    LuaProto& proto = fs.proto;
    if (spareBuffers_.empty()) {
        proto.code.reserve(firstBufferRoom);
        proto.lineInfo.reserve(firstBufferRoom);
        proto.constants.reserve(firstBufferRoom);
        return;
    }
    CodeBuffers& spare = spareBuffers_.back();
    proto.code.swap(spare.code);
    proto.lineInfo.swap(spare.lineInfo);
    proto.constants.swap(spare.constants);
    std::swap(fs.constantIndex, spare.constantIndex);
    // The index still describes the constants of the function that used it before; without the
    // reset a lookup could return a position that is not filled in this proto.
    fs.constantIndex.Reset();
    spareBuffers_.pop_back();
}

void LuaParser::GiveBuffers(LuaFuncState& fs) {
    LuaProto& proto = fs.proto;
    CodeBuffers spare;
    ExactCopy(proto.code, spare.code);
    proto.lineInfo.MoveToExactSize(spare.lineInfo);
    ExactCopy(proto.constants, spare.constants);
    std::swap(spare.constantIndex, fs.constantIndex);
    spareBuffers_.push_back(std::move(spare));
}

// Emits the closure instruction into the enclosing function, so it must run after CloseFunction
// has made that function current, and while `child` still exists, because its upvalue and keep
// lists are read here.
void LuaParser::PushClosure(LuaFuncState& child, LuaExpDesc& e) {
    LuaProto& proto = fs_->proto;
    LuaCheckArrayLimit(proto.protos.size(), LuaMaxBx, "");
    proto.protos.push_back(&child.proto);
    // Register A is left at 0 and the result marked relocatable, so whoever uses the expression
    // picks the destination.
    e = LuaExpDesc::Make(LuaExpRelocatable,
                         fs_->CodeABx(OP_CLOSURE, 0, static_cast<unsigned>(proto.protos.size() - 1)));
    // Where each upvalue of the new closure comes from.
    for (int i = 0; i < child.upvalueCount; ++i) {
        // One instruction per upvalue follows OP_CLOSURE, in slot order. Its opcode tells the
        // source in the enclosing function: a register, a keep cell or one of that function's own
        // upvalues.
        const LuaUpValueDesc& up = child.upvalues[i];
        LuaOpCode op = up.kind == LuaExpLocal ? OP_MOVE : up.kind == LuaExpKeep ? OP_GETKEEP : OP_GETUPVAL;
        fs_->CodeABC(op, 0, up.index, 0);
    }
    // The initial value of each keep cell of the new closure.
    for (size_t i = 0; i < child.keepInitial.size(); ++i) {
        // Here A carries the number of the keep cell, not a register. For `keep a, b = 5` this
        // gives a LOADK for cell 0 and a LOADNIL for cell 1. Numbers and strings are added to the
        // enclosing function's constants, since its code holds these instructions.
        LuaValue value = child.keepInitial[i];
        int keep = static_cast<int>(i);
        if (value.IsNumber() || value.IsString())
            fs_->CodeABx(OP_LOADK, keep, static_cast<unsigned>(fs_->AddConstant(value)));
        else if (value.tag == LuaTagBoolean)
            fs_->CodeABC(OP_LOADBOOL, keep, static_cast<int>(value.payload), 0);
        else
            fs_->CodeABC(OP_LOADNIL, keep, keep, 0);
    }
    // A later LOADNIL must not merge into a keep pseudo-instruction.
    if (!child.keepInitial.empty()) fs_->GetLabel();
}

// ---- Expressions --------------------------------------------------------------------------------

void LuaParser::Expr(LuaExpDesc& v) {
    // The limit is below the smallest left priority, 1, so operators of each level are accepted.
    SubExpr(v, -1);
}

// Parses one operand and then the operators that bind tighter than `limit`, and returns the first
// operator it did not take. For `1 + 2 * 3` the inner call has limit 6 and takes `*` (7 > 6). For
// `2 * 3 + 1` it has limit 7, refuses `+` and hands it back as the next operator of the outer
// loop.
LuaBinaryOperator LuaParser::SubExpr(LuaExpDesc& v, int limit) {
    EnterLevel();
    LuaUnaryOperator uop = UnaryOperator(Token());
    if (uop != OprNoUnary) {
        Next();
        SubExpr(v, unaryPriority);
        fs_->Prefix(uop, v);
    } else {
        SimpleExp(v);
    }
    LuaBinaryOperator op = BinaryOperator(Token());
    while (op != OprNone && priorities[op].left > limit) {
        Next();
        // Must run before the right operand is parsed, because the left one has to be in its final
        // form before further code is emitted.
        fs_->Infix(op, v);
        LuaExpDesc v2;
        LuaBinaryOperator nextOp = SubExpr(v2, priorities[op].right);
        fs_->Posfix(op, v, v2);
        op = nextOp;
    }
    LeaveLevel();
    return op;
}

void LuaParser::SimpleExp(LuaExpDesc& v) {
    switch (Token()) {
    case LuaTokenNumber:
        v = LuaExpDesc::Make(LuaExpConstant, fs_->NumberConstant(lex_.current.number));
        Next();
        break;
    case LuaTokenString:
        v = LuaExpDesc::Make(LuaExpConstant, fs_->StringConstant(lex_.current.string));
        Next();
        break;
    case LuaTokenNil:
        v = LuaExpDesc::Make(LuaExpNil, 0);
        Next();
        break;
    case LuaTokenTrue:
        v = LuaExpDesc::Make(LuaExpTrue, 0);
        Next();
        break;
    case LuaTokenFalse:
        v = LuaExpDesc::Make(LuaExpFalse, 0);
        Next();
        break;
    case '{':
        Constructor(v);
        break;
    case LuaTokenFunction: {
        // Saved before the keyword is consumed: they become the function's line and the position
        // named when its 'end' is missing.
        int line = lex_.Line();
        uint32_t file = lex_.FileName();
        Next();
        Body(v, false, line, file);
        break;
    }
    default:
        PrimaryExp(v);
        break;
    }
}

// The only two ways to begin a chain of suffixes. A literal is handled by SimpleExp without
// looking for suffixes, so a string needs parentheses before a method call, as in `("x"):len()`.
void LuaParser::PrefixExp(LuaExpDesc& v) {
    switch (Token()) {
    case '(': {
        int line = lex_.Line();
        uint32_t file = lex_.FileName();
        Next();
        Expr(v);
        CheckMatch(')', '(', line, file);
        fs_->DischargeVars(v);
        return;
    }
    case LuaTokenName:
        SingleVar(v, true);
        return;
    default:
        lex_.SyntaxError("unexpected symbol");
    }
}

// Applies suffixes from left to right, each one turning `v` into the object of the next. The first
// token that is no suffix ends the loop and stays current.
void LuaParser::PrimaryExp(LuaExpDesc& v) {
    PrefixExp(v);
    for (;;) {
        switch (Token()) {
        case '.':
            Field(v);
            break;
        case '[': {
            fs_->Exp2AnyReg(v);
            LuaExpDesc key;
            Index(key);
            fs_->Indexed(v, key);
            break;
        }
        case ':': {
            Next();
            LuaExpDesc key = LuaExpDesc::Make(LuaExpConstant, fs_->StringConstant(CheckName()));
            fs_->Self(v, key);
            FuncArgs(v);
            break;
        }
        case '(':
        case LuaTokenString:
        case '{':
            // The function goes into the next free register because FuncArgs counts its arguments
            // as the registers directly above it.
            fs_->Exp2NextReg(v);
            FuncArgs(v);
            break;
        default:
            return;
        }
    }
}

void LuaParser::Field(LuaExpDesc& v) {
    fs_->Exp2AnyReg(v);
    Next(); // the '.' or ':'
    LuaExpDesc key = LuaExpDesc::Make(LuaExpConstant, fs_->StringConstant(CheckName()));
    fs_->Indexed(v, key);
}

void LuaParser::Index(LuaExpDesc& v) {
    Next(); // the '['
    Expr(v);
    fs_->Exp2Val(v);
    CheckNext(']');
}

// Expects the function in the register `f.info`. The arguments follow it, and the call replaces
// `f` with a result that callers can still widen or drop through SetCallReturns.
void LuaParser::FuncArgs(LuaExpDesc& f) {
    LuaExpDesc args;
    int line = lex_.Line();
    uint32_t file = lex_.FileName();
    switch (Token()) {
    case '(':
        // A parenthesis on a new line could also start another statement, so it is refused instead
        // of guessed at. A string or table argument may start on a new line.
        if (line != lex_.lastLine) lex_.SyntaxError("ambiguous syntax (function call x new statement)");
        Next();
        if (Token() == ')') {
            args.kind = LuaExpVoid;
        } else {
            ExpList1(args);
            fs_->SetCallReturns(args, LuaMultipleReturns);
        }
        CheckMatch(')', '(', line, file);
        break;
    case '{':
        Constructor(args);
        break;
    case LuaTokenString:
        args = LuaExpDesc::Make(LuaExpConstant, fs_->StringConstant(lex_.current.string));
        Next();
        break;
    default:
        lex_.SyntaxError("function arguments expected");
    }
    int base = f.info;
    int parameters;
    // A call as last argument passes on all its results, so the count is known only at run time.
    // Otherwise it follows from the registers: with the function in 4 and arguments in 5 and 6,
    // freeReg is 7, so there are 7 - 5 = 2 parameters and B is 3.
    if (args.kind == LuaExpCall) {
        parameters = LuaMultipleReturns;
    } else {
        if (args.kind != LuaExpVoid) fs_->Exp2NextReg(args);
        parameters = fs_->freeReg - (base + 1);
    }
    f = LuaExpDesc::Make(LuaExpCall, fs_->CodeABC(OP_CALL, base, parameters + 1, 2));
    // The argument list may span several lines; the call keeps the line on which it started.
    fs_->FixLine(line);
    fs_->freeReg = base + 1; // the call leaves one result in place of the function
}

// The table is created first, in a register that stays fixed while the fields are evaluated. List
// items gather in the registers above it and are stored in batches; record fields are stored one
// by one.
void LuaParser::Constructor(LuaExpDesc& t) {
    int line = lex_.Line();
    uint32_t file = lex_.FileName();
    int pc = fs_->CodeABC(OP_NEWTABLE, 0, 0, 0);
    ConstructorState cc;
    cc.t = &t;
    t = LuaExpDesc::Make(LuaExpRelocatable, pc);
    cc.v = LuaExpDesc::Make(LuaExpVoid, 0);
    fs_->Exp2NextReg(t);
    CheckNext('{');
    do {
        TestNext(';');
        // Leave before CloseListField: after a trailing comma, as in `{f(),}`, the last call is
        // then still open and contributes all its results.
        if (Token() == '}') break;
        CloseListField(cc);
        switch (Token()) {
        case LuaTokenName:
            // A name may start either `x = 1` or an expression, and only the following token
            // decides. An end-of-stream token in `lookahead` means that nothing has been read
            // ahead yet.
            if (lex_.lookahead.token == LuaTokenEos) lex_.Lookahead();
            if (lex_.lookahead.token != '=')
                ListField(cc);
            else
                RecordField(cc);
            break;
        case '[':
            RecordField(cc);
            break;
        default:
            ListField(cc);
            break;
        }
    } while (TestNext(',') || TestNext(';'));
    CheckMatch('}', '{', line, file);
    LastListField(cc);
    // The field counts are known only now, so the size operands of the NEWTABLE emitted at the
    // start are filled in afterwards.
    fs_->SetOperandsBC(pc, LuaIntToFloatingByte(static_cast<unsigned>(cc.items)),
                       LuaIntToFloatingByte(static_cast<unsigned>(cc.records)));
}

void LuaParser::RecordField(ConstructorState& cc) {
    int reg = fs_->freeReg;
    LuaExpDesc key;
    if (Token() == LuaTokenName) {
        // Only fields with a name key are counted; keys in brackets do not add to the size given
        // to NEWTABLE.
        if (cc.records > maxRecordFields) lex_.ErrorLimit(maxRecordFields, "items in a constructor");
        ++cc.records;
        key = LuaExpDesc::Make(LuaExpConstant, fs_->StringConstant(CheckName()));
    } else {
        Index(key);
    }
    CheckNext('=');
    int rkKey = fs_->Exp2RK(key);
    LuaExpDesc value;
    Expr(value);
    int rkValue = fs_->Exp2RK(value);
    fs_->CodeABC(OP_SETTABLE, cc.t->info, rkKey, rkValue);
    // The store is done, so the registers used for key and value are free again, and list items
    // still waiting below them stay untouched.
    fs_->freeReg = reg;
}

// The item stays in `cc.v` instead of going to a register, because only the next field or the
// closing brace shows whether it is the last one.
void LuaParser::ListField(ConstructorState& cc) {
    Expr(cc.v);
    if (cc.items > static_cast<int>(LuaMaxBx)) lex_.ErrorLimit(LuaMaxBx, "items in a constructor");
    ++cc.items;
    ++cc.pending;
}

// Called when another field follows, so the pending item is not the last and a call in it yields a
// single value. A full batch is stored at once and its registers reused; the operand is the
// zero-based position of the batch's last item.
void LuaParser::CloseListField(ConstructorState& cc) {
    if (cc.v.kind == LuaExpVoid) return;
    fs_->Exp2NextReg(cc.v);
    cc.v.kind = LuaExpVoid;
    if (cc.pending == LuaFieldsPerFlush) {
        fs_->CodeABx(OP_SETLIST, cc.t->info, static_cast<unsigned>(cc.items - 1));
        cc.pending = 0;
        fs_->freeReg = cc.t->info + 1;
    }
}

// With nothing pending, either there were no list items or the last batch has been stored already.
// A call as final item is opened to all its results and needs OP_SETLISTO, since the number of
// values is not known here.
void LuaParser::LastListField(ConstructorState& cc) {
    if (cc.pending == 0) return;
    if (cc.v.kind == LuaExpCall) {
        fs_->SetCallReturns(cc.v, LuaMultipleReturns);
        fs_->CodeABx(OP_SETLISTO, cc.t->info, static_cast<unsigned>(cc.items - 1));
    } else {
        if (cc.v.kind != LuaExpVoid) fs_->Exp2NextReg(cc.v);
        fs_->CodeABx(OP_SETLIST, cc.t->info, static_cast<unsigned>(cc.items - 1));
    }
    fs_->freeReg = cc.t->info + 1;
}

// The child's state lives in this frame and is the current function until CloseFunction.
// PushClosure comes after that, because the closure instruction belongs to the enclosing function.
void LuaParser::Body(LuaExpDesc& e, bool needSelf, int line, uint32_t file) {
    LuaFuncState child(lex_, fs_);
    TakeBuffers(child);
    fs_ = &child;
    child.proto.lineDefined = line;
    CheckNext('(');
    if (needSelf) {
        NewLocalVarText("self", 0);
        AdjustLocalVars(1);
    }
    ParameterList();
    CheckNext(')');
    Chunk();
    CheckMatch(LuaTokenEnd, LuaTokenFunction, line, file);
    CloseFunction();
    PushClosure(child, e);
}

void LuaParser::ParameterList() {
    int parameters = 0;
    bool dots = false;
    if (Token() != ')') {
        do {
            switch (Token()) {
            case LuaTokenDots:
                dots = true;
                Next();
                break;
            case LuaTokenName:
                NewLocalVar(CheckName(), parameters++);
                break;
            default:
                lex_.SyntaxError("<name> or `...' expected");
            }
        } while (!dots && TestNext(','));
    }
    // All parameters become active together. With an implicit self already active, `function
    // o:m(a, b)` ends up with three, and the limit is checked on that total before it is narrowed
    // to 8 bits.
    AdjustLocalVars(parameters);
    if (fs_->activeLocals > maxParameters) lex_.ErrorLimit(maxParameters, "parameters");
    fs_->proto.parameterCount = static_cast<uint8_t>(fs_->activeLocals);
    fs_->proto.isVararg = dots;
    if (dots) {
        // Declared after parameterCount is stored, so the extra local takes a register but is not
        // counted as a parameter.
        NewLocalVarText("arg", 0);
        AdjustLocalVars(1);
    }
    fs_->ReserveRegisters(fs_->activeLocals);
}

// Puts all expressions but the last into consecutive registers. The last stays open in `v`, so the
// caller can decide how many results a call there should give.
int LuaParser::ExpList1(LuaExpDesc& v) {
    int n = 1;
    Expr(v);
    while (TestNext(',')) {
        fs_->Exp2NextReg(v);
        Expr(v);
        ++n;
    }
    return n;
}

// Matches the values to the variables. In `local a, b, c = 1, f()` one value is missing, so the
// call is asked for 2 results and one more register is reserved, the first being covered by the
// call itself. In `local a, b, c = 1` the other two registers are set to nil.
void LuaParser::AdjustAssign(int nvars, int nexps, LuaExpDesc& e) {
    int extra = nvars - nexps;
    if (e.kind == LuaExpCall) {
        ++extra; // the call itself
        if (extra <= 0)
            extra = 0;
        else
            fs_->ReserveRegisters(extra - 1);
        fs_->SetCallReturns(e, extra);
    } else {
        if (e.kind != LuaExpVoid) fs_->Exp2NextReg(e);
        if (extra > 0) {
            int reg = fs_->freeReg;
            fs_->ReserveRegisters(extra);
            fs_->Nil(reg, extra);
        }
    }
}

LuaExpKind LuaParser::Exp1() {
    LuaExpDesc e;
    Expr(e);
    LuaExpKind kind = e.kind;
    fs_->Exp2NextReg(e);
    return kind;
}

// ---- Statements ---------------------------------------------------------------------------------

void LuaParser::Chunk() {
    EnterLevel();
    bool last = false;
    while (!last && !BlockFollow(Token())) {
        last = Statement();
        TestNext(';');
        // Temporaries do not outlive a statement; without this the registers would run out in a
        // long block.
        fs_->freeReg = fs_->activeLocals;
    }
    LeaveLevel();
}

void LuaParser::Block() {
    LuaBlockScope block;
    EnterBlock(block, false);
    Chunk();
    LeaveBlock(block);
}

// Returns true after `return` and `break`, which must end their block: Chunk then stops, and a
// further statement makes the caller's check for the closing token fail.
bool LuaParser::Statement() {
    int line = lex_.Line();
    uint32_t file = lex_.FileName();
    switch (Token()) {
    case LuaTokenIf:
        IfStat(line, file);
        return false;
    case LuaTokenWhile:
        WhileStat(line, file);
        return false;
    case LuaTokenDo:
        Next();
        Block();
        CheckMatch(LuaTokenEnd, LuaTokenDo, line, file);
        return false;
    case LuaTokenFor:
        ForStat(line, file);
        return false;
    case LuaTokenRepeat:
        RepeatStat(line, file);
        return false;
    case LuaTokenFunction:
        FuncStat(line, file);
        return false;
    case LuaTokenLocal:
    case LuaTokenVar: {
        Next();
        int functionLine = lex_.Line();
        uint32_t functionFile = lex_.FileName();
        if (TestNext(LuaTokenFunction))
            LocalFunc(functionLine, functionFile);
        else
            LocalStat();
        return false;
    }
    case LuaTokenKeep:
        KeepStat();
        return false;
    case LuaTokenReturn:
        ReturnStat();
        return true;
    case LuaTokenBreak:
        BreakStat();
        return true;
    default:
        ExprStat();
        return false;
    }
}

// Leaves the jumps taken on a false condition in `v.f` for the caller to patch. Those for a true
// condition lead directly to the code that follows.
void LuaParser::Cond(LuaExpDesc& v) {
    Expr(v);
    if (v.kind == LuaExpNil) v.kind = LuaExpFalse;
    fs_->GoIfTrue(v);
    fs_->PatchToHere(v.t);
}

void LuaParser::IfStat(int line, uint32_t file) {
    LuaExpDesc v;
    // Collects the jumps from the end of each finished branch to the end of the whole statement.
    int escapeList = LuaNoJump;
    auto testThenBlock = [&] {
        Next(); // 'if' or 'elseif'
        Cond(v);
        CheckNext(LuaTokenThen);
        Block();
    };
    testThenBlock();
    while (Token() == LuaTokenElseIf) {
        // The jump must be emitted before the false list is patched, so that a failed condition
        // lands behind it, on the next test.
        fs_->Concat(escapeList, fs_->Jump());
        fs_->PatchToHere(v.f);
        testThenBlock();
    }
    if (Token() == LuaTokenElse) {
        fs_->Concat(escapeList, fs_->Jump());
        fs_->PatchToHere(v.f);
        Next(); // after the patch, so the jump gets the line before 'else'
        Block();
    } else {
        fs_->Concat(escapeList, v.f);
    }
    fs_->PatchToHere(escapeList);
    CheckMatch(LuaTokenEnd, LuaTokenIf, line, file);
}

void LuaParser::WhileStat(int line, uint32_t file) {
    // The condition is compiled before the body, then moved behind it, so that each iteration runs
    // one conditional jump.
    LuaFuncState& fs = *fs_;
    Next();
    int whileInit = fs.Jump();
    int expInit = fs.GetLabel();
    LuaExpDesc v;
    Expr(v);
    if (v.kind == LuaExpConstant) v.kind = LuaExpTrue;
    int lineExp = lex_.Line();
    fs.GoIfFalse(v);
    // Jumps waiting for the next instruction would otherwise attach to the loop body. They belong
    // to the condition's false exit and must move along with it.
    fs.Concat(v.f, fs.jpc);
    fs.jpc = LuaNoJump;
    int sizeExp = fs.Pc() - expInit;
    if (sizeExp > maxWhileCondition) lex_.SyntaxError("`while' condition too complex");
    std::vector<LuaInstruction> condition(fs.proto.code.begin() + expInit, fs.proto.code.end());
    fs.TruncateCode(expInit);
    LuaBlockScope block;
    EnterBlock(block, true);
    CheckNext(LuaTokenDo);
    int blockInit = fs.GetLabel();
    Block();
    fs.PatchToHere(whileInit);
    // Only the heads of the two jump lists are shifted. If the condition began at 10 and is
    // emitted again at 40, `moved` is 30, and a list starting at instruction 12 now starts at 42.
    int moved = fs.Pc() - expInit;
    if (v.t != LuaNoJump) v.t += moved;
    if (v.f != LuaNoJump) v.f += moved;
    for (LuaInstruction instruction : condition)
        fs.Code(instruction, lineExp);
    CheckMatch(LuaTokenEnd, LuaTokenWhile, line, file);
    LeaveBlock(block);
    fs.PatchList(v.t, blockInit);
    fs.PatchToHere(v.f);
}

void LuaParser::RepeatStat(int line, uint32_t file) {
    int repeatInit = fs_->GetLabel();
    LuaBlockScope block;
    EnterBlock(block, true);
    Next();
    // The body's own scope ends here, before the condition is parsed, so the condition cannot see
    // locals declared in the body.
    Block();
    CheckMatch(LuaTokenUntil, LuaTokenRepeat, line, file);
    LuaExpDesc v;
    Cond(v);
    fs_->PatchList(v.f, repeatInit);
    LeaveBlock(block);
}

void LuaParser::ForStat(int line, uint32_t file) {
    LuaBlockScope block; // the scope of the loop's control variables
    EnterBlock(block, false);
    Next();
    uint32_t varName = CheckName();
    switch (Token()) {
    case '=':
        ForNum(varName, line);
        break;
    case ',':
    case LuaTokenIn:
        ForList(varName, line);
        break;
    default:
        lex_.SyntaxError("`=' or `in' expected");
    }
    CheckMatch(LuaTokenEnd, LuaTokenFor, line, file);
    LeaveBlock(block);
}

// The counter, limit and step take three consecutive registers from `base`. They are declared
// before the expressions are parsed but activated only in ForBody, so in `for i = i, 10` the start
// value reads the outer `i`.
void LuaParser::ForNum(uint32_t varName, int line) {
    int base = fs_->freeReg;
    NewLocalVar(varName, 0);
    NewLocalVarText("(for limit)", 1);
    NewLocalVarText("(for step)", 2);
    CheckNext('=');
    Exp1();
    CheckNext(',');
    Exp1();
    if (TestNext(',')) {
        Exp1();
    } else {
        fs_->CodeABx(OP_LOADK, fs_->freeReg, static_cast<unsigned>(fs_->NumberConstant(1.0f)));
        fs_->ReserveRegisters(1);
    }
    // FORLOOP adds the step before its test, so the loop starts one step early.
    fs_->CodeABC(OP_SUB, fs_->freeReg - 3, fs_->freeReg - 3, fs_->freeReg - 1);
    // Must be the last instruction before ForBody, which finds it at the position just before the
    // body and patches it to the loop test.
    fs_->Jump();
    ForBody(base, line, 3, true);
}

void LuaParser::ForList(uint32_t indexName, int line) {
    int base = fs_->freeReg;
    int nvars = 0;
    NewLocalVarText("(for generator)", nvars++);
    NewLocalVarText("(for state)", nvars++);
    NewLocalVar(indexName, nvars++);
    while (TestNext(','))
        NewLocalVar(CheckName(), nvars++);
    CheckNext(LuaTokenIn);
    LuaExpDesc e;
    // The expressions must fill the generator, the state and all named variables, so missing
    // values become nil.
    AdjustAssign(nvars, ExpList1(e), e);
    fs_->CheckStack(3); // room to call the generator
    fs_->CodeAsBx(OP_TFORPREP, base, LuaNoJump);
    ForBody(base, line, nvars, false);
}

void LuaParser::ForBody(int base, int line, int nvars, bool numeric) {
    AdjustLocalVars(nvars);
    CheckNext(LuaTokenDo);
    LuaBlockScope block;
    EnterBlock(block, true);
    int prep = fs_->GetLabel();
    Block();
    // The instruction just before the body is the entry jump of a numeric loop or the OP_TFORPREP
    // of a generic one; both must lead to the test at the end.
    fs_->PatchToHere(prep - 1);
    int endFor =
        numeric ? fs_->CodeAsBx(OP_FORLOOP, base, LuaNoJump) : fs_->CodeABC(OP_TFORLOOP, base, 0, nvars - 3);
    fs_->FixLine(line);
    // OP_FORLOOP holds its own backward jump, while OP_TFORLOOP is followed by a separate one. The
    // latter's C operand counts the names after the first: `for k, v` declares 4 variables, so C
    // is 1.
    fs_->PatchList(numeric ? endFor : fs_->Jump(), prep);
    LeaveBlock(block);
}

void LuaParser::FuncStat(int line, uint32_t file) {
    Next();
    LuaExpDesc v;
    SingleVar(v, true);
    bool needSelf = false;
    while (Token() == '.')
        Field(v);
    if (Token() == ':') {
        needSelf = true;
        Field(v);
    }
    LuaExpDesc b;
    Body(b, needSelf, line, file);
    fs_->StoreVar(v, b);
    fs_->FixLine(line);
}

// Unlike LocalStat, the name is active before the body is compiled, so the function can call
// itself.
void LuaParser::LocalFunc(int line, uint32_t file) {
    NewLocalVar(CheckName(), 0);
    LuaExpDesc v = LuaExpDesc::Make(LuaExpLocal, fs_->freeReg);
    fs_->ReserveRegisters(1);
    AdjustLocalVars(1);
    LuaExpDesc b;
    Body(b, false, line, file);
    fs_->StoreVar(v, b);
    // Until the store above has run, the register does not hold the function, so the debug range
    // is moved to start after it.
    LocalRecord(fs_->activeLocals - 1).firstInstruction = fs_->Pc();
}

void LuaParser::LocalStat() {
    int nvars = 0;
    do {
        NewLocalVar(CheckName(), nvars++);
    } while (TestNext(','));
    LuaExpDesc e;
    int nexps = 0;
    if (TestNext('='))
        nexps = ExpList1(e);
    else
        e.kind = LuaExpVoid;
    AdjustAssign(nvars, nexps, e);
    // Only now do the names become visible, after their values have been compiled.
    AdjustLocalVars(nvars);
}

// Initial values are single literal tokens, recorded at compile time in keepInitial; PushClosure
// later emits them next to the closure. A computed value is therefore refused.
void LuaParser::KeepStat() {
    // A main chunk's closure is made without keep cells, so its keep variables would have no storage.
    if (!fs_->enclosing) lex_.SyntaxError("'keep' variables are only allowed inside functions");
    Next();
    std::vector<size_t> declared;
    do {
        if (Token() != LuaTokenName) lex_.SyntaxError("<name> expected");
        uint32_t name = lex_.current.string;
        if (SearchKeep(*fs_, name) >= 0) lex_.SyntaxError("'keep' variable of this name already exists");
        if (fs_->proto.keepNames.size() >= LuaFuncState::maxKeeps)
            lex_.ErrorLimit(LuaFuncState::maxKeeps, "keep variables");
        Next();
        declared.push_back(fs_->proto.keepNames.size());
        fs_->proto.keepNames.push_back(name);
        // Keeps the list parallel to keepNames and gives nil to variables without an initial
        // value.
        fs_->keepInitial.push_back(LuaValue::Nil());
    } while (TestNext(','));
    if (!TestNext('=')) return;
    size_t i = 0;
    do {
        LuaValue value;
        switch (Token()) {
        case LuaTokenNumber:
            value = LuaValue::Number(lex_.current.number);
            break;
        case LuaTokenString:
            value = LuaValue::String(lex_.current.string);
            break;
        case LuaTokenTrue:
            value = LuaValue::Boolean(true);
            break;
        case LuaTokenFalse:
            value = LuaValue::Boolean(false);
            break;
        case LuaTokenNil:
            value = LuaValue::Nil();
            break;
        default:
            lex_.SyntaxError("'keep' variables can only be initialized to constant values");
        }
        if (i >= declared.size()) lex_.SyntaxError("more intializers then 'keep' variables");
        fs_->keepInitial[declared[i++]] = value;
        Next();
    } while (TestNext(','));
}

void LuaParser::ReturnStat() {
    Next();
    int first = 0;
    int count = 0;
    if (!BlockFollow(Token()) && Token() != ';') {
        LuaExpDesc e;
        count = ExpList1(e);
        if (e.kind == LuaExpCall) {
            fs_->SetCallReturns(e, LuaMultipleReturns);
            // Only a lone call can reuse the frame; in `return a, f()` the values before it must
            // still be returned.
            if (count == 1) fs_->SetOpCode(e.info, OP_TAILCALL);
            first = fs_->activeLocals;
            count = LuaMultipleReturns;
        } else if (count == 1) {
            // One value can be returned from any register, so a plain local needs no copy.
            first = fs_->Exp2AnyReg(e);
        } else {
            fs_->Exp2NextReg(e); // the values must be consecutive
            first = fs_->activeLocals;
        }
    }
    fs_->CodeABC(OP_RETURN, first, count + 1, 0);
}

void LuaParser::BreakStat() {
    Next();
    LuaBlockScope* block = fs_->block;
    bool upvalue = false;
    while (block && !block->breakable) {
        upvalue |= block->upvalue;
        block = block->previous;
    }
    if (!block) lex_.SyntaxError("no loop to break");
    // The jump skips the closes at the end of the blocks being left, so one close here covers
    // their captured locals, from the first register above those active when the loop block was
    // entered.
    if (upvalue) fs_->CodeABC(OP_CLOSE, block->activeLocals, 0, 0);
    fs_->Concat(block->breakList, fs_->Jump());
}

bool LuaParser::AtCompoundOperator() {
    int token = Token();
    if (token != '+' && token != '-' && token != '*' && token != '/') return false;
    if (lex_.lookahead.token == LuaTokenEos) lex_.Lookahead();
    return lex_.lookahead.token == '=';
}

void LuaParser::ExprStat() {
    AssignTarget target{nullptr, {}};
    PrimaryExp(target.v);
    if (target.v.kind == LuaExpCall) {
        fs_->SetCallReturns(target.v, 0); // a call statement uses no results
    } else if (AtCompoundOperator()) {
        CompoundAssignment(target.v);
    } else {
        Assignment(target, 1);
    }
}

// In `t[i], i = x, y` with `i` in register 1 and register 2 free, the earlier target's key becomes
// register 2 and a MOVE from 1 to 2 is emitted. One copy serves all earlier targets that use the
// local.
void LuaParser::CheckConflict(AssignTarget* target, const LuaExpDesc& v) {
    // A local assigned in a multiple assignment may be the table or key of an earlier target:
    // those targets read a copy taken before the assignment.
    int extra = fs_->freeReg;
    bool conflict = false;
    for (; target; target = target->previous) {
        if (target->v.kind != LuaExpIndexed) continue;
        if (target->v.info == v.info) {
            conflict = true;
            target->v.info = extra;
        }
        if (target->v.aux == v.info) {
            conflict = true;
            target->v.aux = extra;
        }
    }
    if (conflict) {
        fs_->CodeABC(OP_MOVE, fs_->freeReg, v.info, 0);
        fs_->ReserveRegisters(1);
    }
}

// Recurses once per target, keeping each in its own frame, linked for CheckConflict. The innermost
// call parses the values, and the stores happen on the way back, last target first. Each outer
// level takes its value from the top register, which relies on the previous store having released
// its own.
void LuaParser::Assignment(AssignTarget& target, int nvars) {
    if (!IsAssignable(target.v.kind)) lex_.SyntaxError("syntax error");
    if (TestNext(',')) {
        // Every target takes a register for its value, so this many can never fit.
        if (nvars >= LuaMaxRegisters) lex_.SyntaxError("function or expression too complex");
        AssignTarget next{&target, {}};
        PrimaryExp(next.v);
        if (next.v.kind == LuaExpLocal) CheckConflict(&target, next.v);
        Assignment(next, nvars + 1);
    } else {
        if (AtCompoundOperator()) lex_.SyntaxError("syntax error"); // only one target may be compound
        CheckNext('=');
        LuaExpDesc e;
        int nexps = ExpList1(e);
        if (nexps != nvars) {
            AdjustAssign(nvars, nexps, e);
            if (nexps > nvars) fs_->freeReg -= nexps - nvars; // drop the extra values
        } else {
            // With equal counts the last value need not go through a register first; it is stored
            // directly.
            fs_->SetCallReturns(e, 1);
            fs_->StoreVar(target.v, e);
            return;
        }
    }
    LuaExpDesc value = LuaExpDesc::Make(LuaExpNonRelocatable, fs_->freeReg - 1);
    fs_->StoreVar(target.v, value);
}

// `var` is kept unchanged as the place to store to, while a copy serves as the left operand, so
// table and key are evaluated once. The whole right side is one operand: `a *= 2 + 3` multiplies
// by 5.
void LuaParser::CompoundAssignment(const LuaExpDesc& var) {
    LuaBinaryOperator op = BinaryOperator(Token());
    Next(); // the operator
    Next(); // the '='
    LuaExpDesc current = var;
    if (var.kind == LuaExpIndexed) {
        // Read the element without giving up the table and key registers: the store needs them.
        int reg = fs_->freeReg;
        fs_->ReserveRegisters(1);
        fs_->CodeABC(OP_GETTABLE, reg, var.info, var.aux);
        current = LuaExpDesc::Make(LuaExpNonRelocatable, reg);
    }
    fs_->Infix(op, current);
    LuaExpDesc operand;
    Expr(operand);
    if (Token() == ',') lex_.SyntaxError("syntax error");
    fs_->Posfix(op, current, operand);
    fs_->StoreVar(var, current);
}

LuaProto& LuaParser::MainChunk() {
    LuaFuncState main(lex_, nullptr);
    TakeBuffers(main);
    fs_ = &main;
    main.proto.lineDefined = -1;
    // Set after `fs_`, so a file name reported from Start on reaches the main function.
    lex_.listener = this;
    lex_.Start();
    Next();
    Chunk();
    // Chunk also stops at a stray 'end' or 'else', which must not pass for the end of the text.
    if (Token() != LuaTokenEos) lex_.SyntaxError("<eof> expected");
    CloseFunction();
    return main.proto;
}

// The parser refers to the lexer, so the lexer must be created first and outlive it. Compile
// errors leave as exceptions, which LuaState::LoadBuffer turns into a status.
LuaProto& LuaCompile(LuaGlobalState& global, const char* buffer, size_t size, const char* chunkName) {
    LuaLexer lexer(global, buffer, size, chunkName);
    LuaParser parser(lexer);
    return parser.MainChunk();
}
