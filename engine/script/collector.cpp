// Stop-the-world mark and sweep over one global state, run only between calls.
#include "script/collector.h"

#include "script/global_state.h"
#include "script/state.h"

#include <algorithm>
#include <limits>
#include <vector>

// Marking works through an explicit list of objects still to scan, so deep or long chains of
// tables and closures never recurse on the C stack.
class LuaCollector {
public:
    explicit LuaCollector(LuaGlobalState& global) : g_(global) {}

    void Run() {
        try {
            MarkHandles();
            for (uint32_t n = 1; n <= LuaReservedWordCount; ++n)
                g_.strings_[g_.ReservedWord(n)]->mark |= 1;
            for (LuaState* thread : g_.threads_)
                MarkThread(*thread);
            Propagate();
            Sweep();
        } catch (...) {
            // Marking needs memory for its work lists. A mark left behind would make the next
            // collection take an unscanned object for scanned and free what it leads to.
            ClearMarks();
            throw;
        }
    }

private:
    void ClearMarks() {
        auto clear = [](const auto& list) {
            for (uint32_t i = 1; i < list.End(); ++i)
                if (auto* object = list[i]) object->mark &= ~1u;
        };
        clear(g_.tables_);
        clear(g_.closures_);
        clear(g_.upvalues_);
        clear(g_.protos_);
        clear(g_.strings_);
    }

    void MarkHandles() {
        auto& handles = g_.handles_;
        // Entries whose only owner is the list are released; the order of the rest is kept.
        std::erase_if(handles, [](const std::shared_ptr<CLuaObject>& h) { return h.use_count() == 1; });
        for (const auto& handle : handles)
            MarkValue(handle->value);
    }

    void MarkThread(LuaState& thread) {
        for (LuaUpValue* cell = thread.openUpValues; cell; cell = cell->next)
            MarkCell(cell);
        for (LuaValue* slot = thread.stack; slot < thread.top; ++slot)
            MarkValue(*slot);
        MarkValue(thread.globals);
    }

    // Stack slots of a running frame may still hold values of objects that an earlier collection
    // freed (dead temporaries above the top it saw). Such an index names an empty slot, skipped, or
    // a reused one, kept one collection longer; never freed memory.
    template <class T> static T* Live(const LuaObjectTable<T>& objects, uint32_t index) {
        return index < objects.End() ? objects[index] : nullptr;
    }

    void MarkValue(LuaValue value) {
        switch (value.tag) {
        case LuaTagString:
            if (LuaString* s = Live(g_.strings_, value.payload)) s->mark |= 1;
            break;
        case LuaTagTable:
            if (LuaTable* t = Live(g_.tables_, value.payload)) MarkTable(t);
            break;
        case LuaTagFunction:
            if (LuaClosure* c = Live(g_.closures_, value.payload)) MarkClosure(c);
            break;
        default:
            break;
        }
    }

    void MarkTable(LuaTable* table) {
        if (table->mark & 1) return;
        table->mark |= 1;
        tables_.push_back(table);
    }

    void MarkClosure(LuaClosure* closure) {
        if (closure->mark & 1) return;
        closure->mark |= 1;
        closures_.push_back(closure);
    }

    void MarkCell(LuaUpValue* cell) {
        if (cell->mark & 1) return;
        cell->mark |= 1;
        MarkValue(cell->value);
        MarkValue(*cell->v);
    }

    void MarkProto(LuaProto* proto) {
        if (proto->mark & 1) return;
        proto->mark |= 1;
        protos_.push_back(proto);
    }

    void MarkStringIndex(uint32_t index) {
        if (index != 0) g_.strings_[index]->mark |= 1;
    }

    void ScanTable(LuaTable* table) {
        // The fallback chain is followed here, stopping at the first table already marked.
        for (; table; table = table->fallback) {
            MarkValue(table->cursor);
            for (LuaValue value : table->array)
                MarkValue(value);
            for (uint32_t i = 0; i < table->hash.NodeEnd(); ++i) {
                const LuaTableHash::Node& node = table->hash.NodeAt(i);
                MarkValue(node.key);
                MarkValue(node.value);
            }
            if (table->fallback && (table->fallback->mark & 1)) break;
            if (table->fallback) table->fallback->mark |= 1;
        }
    }

    void ScanClosure(LuaClosure* closure) {
        for (uint32_t i = 0; i < closure->cellCount; ++i)
            if (LuaUpValue* cell = closure->Cells()[i]) MarkCell(cell);
        MarkProto(closure->proto);
    }

    void ScanProto(LuaProto* proto) {
        for (LuaValue constant : proto->constants)
            MarkValue(constant);
        for (LuaProto* nested : proto->protos)
            MarkProto(nested);
        for (const LuaLocalVariable& local : proto->localVariables)
            MarkStringIndex(local.name);
        for (uint32_t name : proto->upvalueNames)
            MarkStringIndex(name);
        for (uint32_t name : proto->keepNames)
            MarkStringIndex(name);
        for (uint32_t name : proto->sourceFiles)
            MarkStringIndex(name);
    }

    void Propagate() {
        while (!tables_.empty() || !closures_.empty() || !protos_.empty()) {
            while (!tables_.empty()) {
                LuaTable* table = tables_.back();
                tables_.pop_back();
                ScanTable(table);
            }
            while (!closures_.empty()) {
                LuaClosure* closure = closures_.back();
                closures_.pop_back();
                ScanClosure(closure);
            }
            while (!protos_.empty()) {
                LuaProto* proto = protos_.back();
                protos_.pop_back();
                ScanProto(proto);
            }
        }
    }

    template <class T, class Free> void SweepList(LuaObjectTable<T>& list, Free free) {
        for (uint32_t i = 1; i < list.End(); ++i) {
            T* object = list[i];
            if (!object) continue;
            if (object->mark & 1)
                object->mark &= ~1u;
            else
                (g_.*free)(object);
        }
    }

    void Sweep() {
        SweepList(g_.tables_, &LuaGlobalState::FreeTable);
        SweepList(g_.closures_, &LuaGlobalState::FreeClosure);
        SweepList(g_.upvalues_, &LuaGlobalState::FreeUpValue);
        SweepList(g_.protos_, &LuaGlobalState::FreeProto);
        // Strings bucket by bucket, unlinking the dead from their chains.
        for (LuaString*& head : g_.stringBuckets_) {
            LuaString** link = &head;
            while (*link) {
                LuaString* s = *link;
                if (s->mark & 1) {
                    s->mark &= ~1u;
                    link = &s->next;
                } else {
                    *link = s->next;
                    g_.FreeString(s);
                }
            }
        }
    }

    LuaGlobalState& g_;
    std::vector<LuaTable*> tables_;
    std::vector<LuaClosure*> closures_;
    std::vector<LuaProto*> protos_;
};

CLuaObjectRef LuaGlobalState::MakeRef(LuaValue value) {
    if (value.IsNil()) return {};
    auto object = std::make_shared<CLuaObject>(CLuaObject{value});
    handles_.push_back(object);
    return CLuaObjectRef(std::move(object), this);
}

void LuaGlobalState::Collect() {
    // Blocks kept since the last collection and not taken since go back; this sweep keeps new ones.
    arrayBlocks_.ReleaseUnused();
    LuaCollector(*this).Run();
    stringBlocks_.ReleaseEmptyChunks();
    tableBlocks_.ReleaseEmptyChunks();
}

void LuaGlobalState::CheckCollector() {
    if (allocatedBytes_ < collectThreshold_) return;
    Collect();
    // Raised only after a collection: raising it at every check would keep it ahead of a growing
    // estimate forever, and the collector would never run again. Twice the estimate may not fit
    // 32 bits; the threshold then stays at the largest value.
    uint64_t doubled = 2ull * allocatedBytes_;
    if (doubled >= collectThreshold_)
        collectThreshold_ =
            static_cast<uint32_t>(std::min<uint64_t>(doubled, std::numeric_limits<uint32_t>::max()));
}
