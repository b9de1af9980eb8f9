// A whole backup (the live state, 20 presets recalled and read, the live
// state put back) from virtual amplifiers in this process: one, and four at
// once. x_floor compares with 21 whole pulls of 60 messages at two 1 ms
// reports each; message_floor_ms is what the backup's own messages take.
//   build/bench/tzv-bench --benchmark_filter=Backup
#include "link/AmpBackup.h"
#include "link/DeviceTasks.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double pullFloorMs = 120.0;

struct Done : AmpTransfer::Listener
{
    void transferFinished (const juce::String& e, bool) override
    {
        error = e;
        finished = true;
    }
    juce::String error;
    bool finished = false;
};

// One amplifier, connected and pulled, with its own tree and session.
struct Connected
{
    Connected() : link (tree, createVirtualPlatform (amp))
    {
        loadBuiltinSettings (tree);
    }
    Croot tree;
    std::shared_ptr<VirtualAmplifier> amp = std::make_shared<VirtualAmplifier> (1, "BENCH");
    DeviceLink link;
    Done done;
};
} // namespace

static void BM_BackupOfAmplifiers (benchmark::State& state)
{
    const int count = (int) state.range (0);
    std::vector<std::unique_ptr<Connected>> amps;
    for (int i = 0; i < count; ++i)
    {
        amps.push_back (std::make_unique<Connected>());
        if (const auto error = amps.back()->link.connect(); error.isNotEmpty())
            return state.SkipWithError (error.toRawUTF8());
    }
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<AmpTransfer>> transfers;
        const auto start = std::chrono::steady_clock::now();
        for (auto& a : amps)
        {
            a->done = {};
            transfers.push_back (std::make_unique<AmpTransfer> (a->link.osc(), a->tree, a->done));
            transfers.back()->startBackup ("BENCH");
        }
        const bool allDone = pumpUntil ([&amps] {
            for (auto& a : amps)
                if (! a->done.finished)
                    return false;
            return true;
        }, 60000);
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (ms / 1000.0);
        state.counters["x_floor"] = ms / (21.0 * pullFloorMs);
        if (! allDone || amps[0]->done.error.isNotEmpty())
            state.SkipWithError ("the backup did not finish");
    }
    state.counters["floor_ms"] = 21.0 * pullFloorMs;
    // What the messages themselves take: each recall and its 39 queries,
    // then the 39 settings put back, at two 1 ms reports each.
    state.counters["message_floor_ms"] = (20.0 * 40.0 + 39.0) * 2.0;
}
BENCHMARK (BM_BackupOfAmplifiers)->Arg (1)->Arg (4)->ArgNames ({ "amplifiers" })->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
