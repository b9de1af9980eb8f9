// Undo of a whole-file step in the program, and what the history of such
// steps costs in memory.
//   build/bench/tzv-bench --benchmark_filter=Undo
#include "app/RemoteControl.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/ProgramHarness.h"
#include "tests/TestSupport.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
// A preset text in which every node differs from the built-in settings,
// the amplifier mode included.
juce::String everythingChanged()
{
    Croot t;
    t.buildAddresses();
    readPresetText (builtinSettingsText, t);
    t.forEachParamNode ([] (Cnode* n) {
        for (Cnode* c = n->firstChildOrNull(); c != nullptr; c = n->childAfter (c))
        {
            auto* p = static_cast<Cparam*> (c);
            p->index = p->index > 0 ? p->index - 1 : juce::jmin (1, p->maxIndex);
        }
    });
    t.ampmode->mode->setStep (3); // BIAMP2: the pages change their layout too
    return presetFileText ("All", t);
}

// The whole program, offline, with a session that takes every message as
// if online and keeps it queued (no amplifier answers).
struct Program
{
    Program()
    {
        amp->present = false;
        pumpMessages (50);
        oscSession->setActive (true);
        oscSession->setOnlineState (0);
    }
    EditHistory& history() { return program.surface->editControls->history(); }
    ScriptedDialogs dialogs; // answers the mode question "Yes"
    std::shared_ptr<VirtualAmplifier> amp = std::make_shared<VirtualAmplifier> (1, "BENCH");
    ProgramHarness program { amp };
};
} // namespace

// One undo (and one redo) of a step that changed every node: the values
// go back into the tree, the pages follow the mode, and every node is sent.
// The time is that of the whole call, so the first message went out before it ended.
static void BM_UndoWholeFileStep (benchmark::State& state)
{
    Program p;
    {
        const EditHistory::Scope step (&p.history(), "Open all.tzv");
        readPresetText (everythingChanged(), *rootNode);
    }
    pumpMessages (50);
    bool undo = true;
    int sent = 0;
    for (auto _ : state)
    {
        const int queuedBefore = oscSession->queuedCount();
        if (undo ? ! p.history().undo() : ! p.history().redo())
            state.SkipWithError ("nothing to undo or redo");
        state.PauseTiming();
        sent += oscSession->queuedCount() - queuedBefore;
        undo = ! undo;
        p.dialogs.questions.clear();
        pumpMessages (5); // the pages show the values
        p.program.surface->session->goOffline();
        oscSession->setActive (true);
        state.ResumeTiming();
    }
    state.counters["messages_queued"] = benchmark::Counter ((double) sent / (double) state.iterations());
}
BENCHMARK (BM_UndoWholeFileStep)->Unit (benchmark::kMillisecond)->Iterations (40)->UseRealTime();

// The heap the history of 200 whole-file steps takes, measured by the
// allocator (not by the history's own estimate).
static void BM_UndoHistoryOf200WholeFileSteps (benchmark::State& state)
{
    Program p;
    const auto changed = everythingChanged();
    const auto builtin = juce::String ("Init\n") + builtinSettingsText;
    double bytes = 0.0;
    for (auto _ : state)
    {
        p.history().clear();
        const auto before = mallinfo2().uordblks;
        for (int i = 0; i < 200; ++i)
        {
            const EditHistory::Scope step (&p.history(), "Open file " + juce::String (i));
            readPresetText (i % 2 == 0 ? changed : builtin, *rootNode);
        }
        bytes = (double) (mallinfo2().uordblks - before);
        if (p.history().stepsToUndo() < 200)
            state.SkipWithError ("fewer than 200 steps kept");
        state.PauseTiming();
        pumpMessages (5);
        state.ResumeTiming();
    }
    state.counters["history_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["steps"] = p.history().stepsToUndo();
}
BENCHMARK (BM_UndoHistoryOf200WholeFileSteps)->Unit (benchmark::kMillisecond)->Iterations (3);
