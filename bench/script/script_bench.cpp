// Microbenchmarks of the script runtime's hottest paths: table reads and writes, string
// interning and a collection cycle. compare.sh sets them beside the same work in lua5.1/lua5.4.
#include "script/global_state.h"
#include "script/state.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int elementCount = 1024;

struct Fixture {
    LuaState state;
    Fixture() { state.Open(); }
    LuaGlobalState& g() { return *state.global; }
    std::vector<LuaValue> StringKeys(int count) {
        std::vector<LuaValue> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back(LuaValue::String(g().NewStringFromText(("key" + std::to_string(i)).c_str())));
        return keys;
    }
};

// Fills a fresh table t[1..n] each round: array growth included, as a script filling a list.
void BM_TableSetIntArray(benchmark::State& st) {
    Fixture f;
    for (auto _ : st) {
        LuaTable& t = f.g().NewTable();
        for (int i = 1; i <= elementCount; ++i)
            t.SetInt(i, LuaValue::Number(static_cast<float>(i)));
        benchmark::DoNotOptimize(t.array.data());
        f.g().Collect();
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableSetIntArray);

void BM_TableGetIntArray(benchmark::State& st) {
    Fixture f;
    LuaTable& t = f.g().NewTable();
    for (int i = 1; i <= elementCount; ++i)
        t.SetInt(i, LuaValue::Number(static_cast<float>(i)));
    for (auto _ : st) {
        uint32_t sum = 0; // combined by xor: no float-add latency chain in the measurement
        for (int i = 1; i <= elementCount; ++i)
            sum ^= t.GetInt(i).payload;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableGetIntArray);

// Small short-lived tables (two elements, two fields), made and collected: the garbage a script
// makes when it passes points and records around.
void BM_TableCreateSmall(benchmark::State& st) {
    Fixture f;
    std::vector<LuaValue> keys = f.StringKeys(2);
    for (LuaValue key : keys)
        f.state.Push(key);
    for (auto _ : st) {
        for (int i = 0; i < elementCount; ++i) {
            LuaTable& t = f.g().NewTable();
            t.SetInt(1, LuaValue::Number(1));
            t.SetInt(2, LuaValue::Number(2));
            t.Set(keys[0], LuaValue::Number(3));
            t.Set(keys[1], LuaValue::Number(4));
        }
        f.g().Collect();
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableCreateSmall);

// Number keys with a fraction always live in the hash part.
void BM_TableSetNumberHash(benchmark::State& st) {
    Fixture f;
    for (auto _ : st) {
        LuaTable& t = f.g().NewTable();
        for (int i = 0; i < elementCount; ++i)
            t.Set(LuaValue::Number(i + 0.5f), LuaValue::Number(1));
        benchmark::DoNotOptimize(t.hash.Size());
        f.g().Collect();
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableSetNumberHash);

void BM_TableGetNumberHash(benchmark::State& st) {
    Fixture f;
    LuaTable& t = f.g().NewTable();
    for (int i = 0; i < elementCount; ++i)
        t.Set(LuaValue::Number(i + 0.5f), LuaValue::Number(1));
    for (auto _ : st) {
        uint32_t sum = 0;
        for (int i = 0; i < elementCount; ++i)
            sum ^= t.Lookup(LuaValue::Number(i + 0.5f)).payload;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableGetNumberHash);

void BM_TableSetStringHash(benchmark::State& st) {
    Fixture f;
    std::vector<LuaValue> keys = f.StringKeys(elementCount);
    for (LuaValue key : keys)
        f.state.Push(key); // rooted, so collections keep them
    for (auto _ : st) {
        LuaTable& t = f.g().NewTable();
        for (LuaValue key : keys)
            t.Set(key, LuaValue::Number(1));
        benchmark::DoNotOptimize(t.hash.Size());
        f.g().Collect();
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableSetStringHash);

void BM_TableGetStringHash(benchmark::State& st) {
    Fixture f;
    std::vector<LuaValue> keys = f.StringKeys(elementCount);
    LuaTable& t = f.g().NewTable();
    for (LuaValue key : keys)
        t.Set(key, LuaValue::Number(1));
    for (auto _ : st) {
        uint32_t sum = 0;
        for (LuaValue key : keys)
            sum ^= t.Get(key).payload;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_TableGetStringHash);

// Interning a text that is already in the table (the common case: names in scripts).
void BM_StringInternExisting(benchmark::State& st) {
    Fixture f;
    std::vector<std::string> texts;
    for (int i = 0; i < elementCount; ++i) {
        texts.push_back("name" + std::to_string(i));
        f.state.Push(LuaValue::String(f.g().NewString(texts.back().data(), texts.back().size())));
    }
    for (auto _ : st)
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(f.g().NewString(text.data(), text.size()));
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_StringInternExisting);

// Interning new texts, then collecting them again.
void BM_StringInternNew(benchmark::State& st) {
    Fixture f;
    std::vector<std::string> texts;
    for (int i = 0; i < elementCount; ++i)
        texts.push_back("fresh text number " + std::to_string(i));
    for (auto _ : st) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(f.g().NewString(text.data(), text.size()));
        f.g().Collect();
    }
    st.SetItemsProcessed(st.iterations() * elementCount);
}
BENCHMARK(BM_StringInternNew);

// One full collection over a live heap of tables (each with a string field) plus as much garbage.
void BM_CollectCycle(benchmark::State& st) {
    const int live = static_cast<int>(st.range(0));
    Fixture f;
    LuaTable& root = f.g().NewTable();
    f.state.Push(LuaValue::Table(root.index));
    LuaValue field = LuaValue::String(f.g().NewStringFromText("field"));
    for (int i = 1; i <= live; ++i) {
        LuaTable& t = f.g().NewTable();
        t.Set(field, LuaValue::Number(static_cast<float>(i)));
        root.SetInt(i, LuaValue::Table(t.index));
    }
    for (auto _ : st) {
        st.PauseTiming();
        for (int i = 0; i < live; ++i)
            f.g().NewTable();
        st.ResumeTiming();
        f.g().Collect();
    }
    st.SetItemsProcessed(st.iterations() * live);
}
BENCHMARK(BM_CollectCycle)->Arg(10000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
