// The recursive-descent parser: statements and expressions of one chunk, driving the code generator.
#pragma once

#include "script/codegen.h"
#include "script/lexer.h"

#include <cstdint>
#include <vector>

class LuaParser final : public LuaSourceListener {
public:
    static constexpr int maxSyntaxLevels = 200;
    static constexpr int maxParameters = 100;
    static constexpr int64_t maxRecordFields = 2147483645;

    explicit LuaParser(LuaLexer& lexer) : lex_(lexer) {}
    LuaProto& MainChunk();
    void SourceFileChanged(uint32_t name) override;
    // Steps taken along jump lists by the functions compiled so far (LuaFuncState).
    uint64_t JumpLinksFollowed() const { return jumpLinksFollowed_; }

private:
    struct AssignTarget {
        AssignTarget* previous;
        LuaExpDesc v;
    };
    struct ConstructorState {
        LuaExpDesc v;  // last list item read
        LuaExpDesc* t; // the table
        int64_t records = 0;
        int items = 0;
        int pending = 0; // list items not yet stored by SETLIST
    };

    int Token() const { return lex_.current.token; }
    void Next() { lex_.Next(); }
    bool TestNext(int token);
    void CheckNext(int token);
    [[noreturn]] void ErrorExpected(int token);
    void CheckMatch(int what, int who, int line, uint32_t file);
    uint32_t CheckName();
    void EnterLevel();
    void LeaveLevel() { --lex_.nestLevel; }
    static bool BlockFollow(int token);

    // Variables and scopes.
    void NewLocalVar(uint32_t name, int n);
    void NewLocalVarText(const char* name, int n);
    void AdjustLocalVars(int n);
    void RemoveVars(int toLevel);
    LuaLocalVariable& LocalRecord(int i);
    void EnterBlock(LuaBlockScope& block, bool breakable);
    void LeaveBlock(LuaBlockScope& block);
    static int SearchVar(LuaFuncState& fs, uint32_t name);
    static int SearchKeep(LuaFuncState& fs, uint32_t name);
    static void MarkUpValue(LuaFuncState& fs, int level);
    int IndexUpValue(LuaFuncState& fs, uint32_t name, const LuaExpDesc& v);
    void SingleVarAux(LuaFuncState* fs, uint32_t name, LuaExpDesc& var, bool base);
    void SingleVar(LuaExpDesc& var, bool base);
    void CloseFunction();
    void PushClosure(LuaFuncState& child, LuaExpDesc& e);

    // Expressions.
    void Expr(LuaExpDesc& v);
    LuaBinaryOperator SubExpr(LuaExpDesc& v, int limit);
    void SimpleExp(LuaExpDesc& v);
    void PrimaryExp(LuaExpDesc& v);
    void PrefixExp(LuaExpDesc& v);
    void Field(LuaExpDesc& v);
    void Index(LuaExpDesc& v);
    void FuncArgs(LuaExpDesc& f);
    void Constructor(LuaExpDesc& t);
    void RecordField(ConstructorState& cc);
    void ListField(ConstructorState& cc);
    void CloseListField(ConstructorState& cc);
    void LastListField(ConstructorState& cc);
    void Body(LuaExpDesc& e, bool needSelf, int line, uint32_t file);
    void ParameterList();
    int ExpList1(LuaExpDesc& v);
    void AdjustAssign(int nvars, int nexps, LuaExpDesc& e);
    LuaExpKind Exp1();

    // Statements.
    void Chunk();
    void Block();
    bool Statement();
    void Cond(LuaExpDesc& v);
    void IfStat(int line, uint32_t file);
    void WhileStat(int line, uint32_t file);
    void RepeatStat(int line, uint32_t file);
    void ForStat(int line, uint32_t file);
    void ForNum(uint32_t varName, int line);
    void ForList(uint32_t indexName, int line);
    void ForBody(int base, int line, int nvars, bool numeric);
    void FuncStat(int line, uint32_t file);
    void LocalFunc(int line, uint32_t file);
    void LocalStat();
    void KeepStat();
    void ReturnStat();
    void BreakStat();
    void ExprStat();
    void Assignment(AssignTarget& target, int nvars);
    void CheckConflict(AssignTarget* target, const LuaExpDesc& v);
    void CompoundAssignment(const LuaExpDesc& var);
    bool AtCompoundOperator();

    // Code and line buffers of functions already closed, kept for the next functions: a function's
    // code is built in a buffer that has room from the start and copied out at its exact size,
    // instead of growing by reallocation instruction by instruction.
    struct CodeBuffers {
        std::vector<LuaInstruction> code;
        LuaLineInfo lineInfo;
        std::vector<LuaValue> constants;
        LuaConstantIndex constantIndex;
    };
    void TakeBuffers(LuaFuncState& fs);
    void GiveBuffers(LuaFuncState& fs);

    LuaLexer& lex_;
    LuaFuncState* fs_ = nullptr;
    std::vector<CodeBuffers> spareBuffers_;
    uint64_t jumpLinksFollowed_ = 0;
};
