// A switch between settings memories A and B: the message thread's work
// from the click until every differing node is queued for the amplifier
// (the first message can go out as soon as the first is queued). Target:
// at most 5 ms.
//   build/bench/tzv-bench --benchmark_filter=MemorySwitch
#include "model/Cnode.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "presets/SettingsMemories.h"
#include "tests/TestSupport.h"

#include <benchmark/benchmark.h>

// Arg: how many nodes differ between A and B (1: one band; 39: every node).
static void BM_MemorySwitch (benchmark::State& state)
{
    ScopedRootTree tree;
    HeldSession held; // active, keeps what is sent in its queue
    SettingsMemories memories (*rootNode);
    memories.switchTo (SettingsMemories::B);
    int n = 0;
    rootNode->forEachParamNode ([&] (Cnode* node) {
        if (n++ >= state.range (0))
            return;
        for (Cnode* c = node->firstChildOrNull(); c != nullptr; c = node->childAfter (c))
        {
            auto* p = static_cast<Cparam*> (c);
            p->index = p->index < p->maxIndex ? p->index + 1 : p->index - 1;
        }
        // A mode without the channel link (not STEREO, where channel B's
        // mirror is not sent): every differing node goes out.
        if (node == rootNode->ampmode)
            rootNode->ampmode->mode->setStep (4);
    });

    auto next = SettingsMemories::A;
    size_t sent = 0;
    for (auto _ : state)
    {
        sent = memories.switchTo (next).size();
        state.PauseTiming();
        if ((int) sent != held.session->queuedCount())
        {
            state.SkipWithError ("not every differing node was queued");
            break;
        }
        held.clear();
        pumpMessages (0); // the notifications, outside the measured time
        next = next == SettingsMemories::A ? SettingsMemories::B : SettingsMemories::A;
        state.ResumeTiming();
    }
    state.counters["nodes"] = (double) sent;
}
BENCHMARK (BM_MemorySwitch)->Arg (1)->Arg (39)->ArgName ("differing")->Unit (benchmark::kMicrosecond)->Iterations (2000);
