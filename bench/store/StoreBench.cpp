// Key/value store costs: a durable set (one committed, synced transaction), an unchanged set, reads from
// memory, and opening a profile. Files live in a fresh directory under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/store/KeyValueStore.h"

namespace {

namespace fs = std::filesystem;

// Each benchmark declares its ScratchDir first and its store last. Destruction runs in reverse, so
// the store is gone before its directory is deleted, and the log it was opened with outlives it
// too. Keep that order in new benchmarks.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "skirmish-bench-XXXXXX").string();
        // mkdtemp writes the unique suffix over the X's in place, so it needs the string's own
        // writable buffer, not a const pointer.
        path = mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, which inside a
        // destructor would end the program.
        fs::remove_all(path, ec);
    }
};

void BM_SetIntDurable(benchmark::State& state) {
    ScratchDir dir;
    sk::Log log;
    auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
    int32_t v = 0;
    for (auto _ : state) {
        // A new value every time, so every call commits and syncs.
        if (!store->setInt("Kills", ++v).ok()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SetIntDurable)->Unit(benchmark::kMicrosecond);

void BM_SetStringDurable(benchmark::State& state) {
    ScratchDir dir;
    sk::Log log;
    auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
    std::string value(64, 'x');
    size_t i = 0;
    for (auto _ : state) {
        // Bumps one character per call, walking round the 64 positions, so the value always
        // differs from the last one while its length stays the same. Call 0 turns the first 'x'
        // into 'y'; call 64 returns to it and makes it 'z'.
        value[i++ % value.size()]++;
        if (!store->setString("RoomName", value).ok()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SetStringDurable)->Unit(benchmark::kMicrosecond);

void BM_SetIntUnchanged(benchmark::State& state) {
    ScratchDir dir;
    sk::Log log;
    auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
    (void)store->setInt("quality", 3);
    // The untimed set above already stored 3, so even the first timed call writes an equal value.
    for (auto _ : state)
        benchmark::DoNotOptimize(store->setInt("quality", 3).ok());
}
BENCHMARK(BM_SetIntUnchanged);

void BM_GetInt(benchmark::State& state) {
    ScratchDir dir;
    sk::Log log;
    auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
    for (int i = 0; i < 200; ++i)
        (void)store->setInt("loadoutslot_" + std::to_string(i), i);
    // Built outside the loop so that string construction is not timed. Slot 117 lies within the
    // 0..199 just written, so the read finds a stored value.
    const std::string key = "loadoutslot_117";
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getInt(key));
}
BENCHMARK(BM_GetInt);

void BM_GetString(benchmark::State& state) {
    ScratchDir dir;
    sk::Log log;
    auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
    for (int i = 0; i < 200; ++i)
        (void)store->setString("key" + std::to_string(i), std::string(32, 'v'));
    const std::string key = "key117";
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getString(key));
}
BENCHMARK(BM_GetString);

void BM_OpenProfileWith200Keys(benchmark::State& state) {
    ScratchDir dir;
    sk::Log log;
    {
        auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
        for (int i = 0; i < 200; ++i)
            (void)store->setInt("loadoutslot_" + std::to_string(i), i);
    }
    for (auto _ : state) {
        // The filling store closed with its block above, so one handle is open at a time. An
        // iteration covers opening, one read and the store's destruction at the end of the body.
        auto store = sk::KeyValueStore::open(dir.path / "store.db", log);
        benchmark::DoNotOptimize(store->getInt("loadoutslot_5"));
    }
}
BENCHMARK(BM_OpenProfileWith200Keys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
