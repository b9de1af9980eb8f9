// Speed figures of the device link and the preset text.
//   build/bench/tzv-bench
#include "link/HeadlessSetup.h"
#include "link/LinkTrace.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/LinkSoak.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <sys/resource.h>

namespace
{
using Tree = BuiltinTree;

double processCpuSeconds()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec + ((double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_usec) / 1e6;
}

// A device that is present and silent; counts what is written.
struct QuietDevice : HidDevice
{
    explicit QuietDevice (std::atomic<int>& w) : writes (w) {}
    bool getAttributes (uint16_t& v, uint16_t& p) override { v = 0x1220; p = 0x4701; return true; }
    bool getIndexedString (int, uint16_t* u, int n) override { for (int i = 0; i < n; ++i) u[i] = (uint16_t) (i == 0 ? 'A' : i == 1 ? 'P' : 0); return true; }
    int readReport (uint8_t*, int timeoutMs) override { juce::Thread::sleep (timeoutMs); return 0; }
    bool writeReport (const uint8_t*, int) override { ++writes; return true; }
    std::atomic<int>& writes;
};

struct QuietPlatform : HidPlatform
{
    bool present = true;
    std::atomic<int> writes { 0 };
    std::vector<std::string> enumerate() override { return present ? std::vector<std::string> { "q" } : std::vector<std::string> {}; }
    std::unique_ptr<HidDevice> open (const std::string&) override { return std::make_unique<QuietDevice> (writes); }
};
} // namespace

// The whole initial pull (39 node queries, 20 preset names, the meter
// request) from the virtual amplifier. Its physical limit is two 1 ms
// reports per message: 120 ms. The counters give the mean time of each
// hop of one message in milliseconds.
static void BM_InitialPullFromVirtualAmplifier (benchmark::State& state)
{
    Tree tree;
    LinkTrace trace; // the session has no prompts: nobody is asked to connect, the pull starts below
    for (auto _ : state)
    {
        state.PauseTiming();
        auto amp = std::make_shared<VirtualAmplifier> (1);
        amp->setTrace (&trace);
        auto session = std::make_unique<osc::OscCom> (tree, createVirtualPlatform (amp));
        session->setTrace (&trace);
        HeadlessSetup setup (*session);
        pumpUntil ([&] { return setup.infoCount > 0; });
        state.ResumeTiming();

        session->setOnlineState (1);
        setup.session.enterOnline();
        if (! pumpUntil ([&] { return session->queuedCount() == 0; }))
            state.SkipWithError ("pull did not finish");

        state.PauseTiming();
        setup.session.enterOffline();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = 60;
    state.counters["physical_limit_ms"] = 120;
    for (int hop = 0; hop < LinkTrace::hopCount; ++hop)
        state.counters[LinkTrace::name ((LinkTrace::Hop) hop)] = trace.meanMs ((LinkTrace::Hop) hop);
}
BENCHMARK (BM_InitialPullFromVirtualAmplifier)->Unit (benchmark::kMillisecond)->Iterations (10)->UseRealTime();

// From a node's sendToDevice to the report being written by the transport.
static void BM_SendToDeviceToReportWritten (benchmark::State& state)
{
    Tree tree;
    auto platform = std::make_unique<QuietPlatform>();
    auto* quiet = platform.get();
    osc::OscCom session (tree, std::move (platform));
    pumpUntil ([&] { return session.linkState() > 0; });
    session.setActive (true);
    session.setOnlineState (1);
    auto* band = tree.channels[0]->peq->bands[0];
    for (auto _ : state)
    {
        const int before = quiet->writes;
        band->sendToDevice (band->getAddress());
        while (quiet->writes == before)
            std::this_thread::yield();
        state.PauseTiming();
        session.acknowledge (band->getAddress());
        state.ResumeTiming();
    }
    session.setActive (false);
}
BENCHMARK (BM_SendToDeviceToReportWritten)->Unit (benchmark::kMicrosecond)->Iterations (200)->UseRealTime();

// CPU time the session and transport threads use per second of wall time.
static void BM_ThreadCpuPerSecond (benchmark::State& state)
{
    Tree tree;
    const bool online = state.range (0) == 1;
    auto platform = std::make_unique<QuietPlatform>();
    platform->present = online;
    osc::OscCom session (tree, std::move (platform));
    if (online)
    {
        pumpUntil ([&] { return session.linkState() > 0; });
        session.setActive (true);
        session.setOnlineState (1);
    }
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = processCpuSeconds();
        juce::Thread::sleep (1000);
        cpu = processCpuSeconds() - start;
        state.SetIterationTime (1.0);
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0;
    session.setActive (false);
}
BENCHMARK (BM_ThreadCpuPerSecond)->Arg (0)->Arg (1)->ArgNames ({ "online" })->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

// Thousands of edits over a lossy link (drop, delay up to 700 ms, double and
// swap 2 % of the reports each way); `identical` is 1 when the amplifier
// holds every last edit and the program shows the amplifier's state.
static void BM_LossyLinkSoak (benchmark::State& state)
{
    Tree tree;
    SoakResult r;
    for (auto _ : state)
    {
        LinkSoak soak (tree, state.range (0));
        LinkFaults faults;
        faults.dropShare = faults.delayShare = faults.duplicateShare = faults.swapShare = 0.02;
        faults.maxDelayMs = 700;
        r = soak.run (faults, 10000);
    }
    state.counters["edits"] = r.edits;
    state.counters["messages"] = r.confirmations;
    state.counters["faults"] = r.faultsInjected();
    state.counters["dropped"] = r.toAmplifier.dropped + r.toHost.dropped;
    state.counters["delayed"] = r.toAmplifier.delayed + r.toHost.delayed;
    state.counters["doubled"] = r.toAmplifier.duplicated + r.toHost.duplicated;
    state.counters["swapped"] = r.toAmplifier.swapped + r.toHost.swapped;
    state.counters["retries"] = r.retries();
    state.counters["lost_link"] = r.lostReported;
    state.counters["identical"] = r.drained && r.amplifierLines == r.editedLines && r.programLines == r.amplifierLines;
}
BENCHMARK (BM_LossyLinkSoak)->Arg (1)->Arg (2)->Arg (3)->ArgNames ({ "seed" })->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

// Writing and reading the whole tree as preset text.
static void BM_PresetTextRoundTrip (benchmark::State& state)
{
    Tree tree;
    for (auto _ : state)
    {
        const auto text = presetFileText ("bench", tree);
        benchmark::DoNotOptimize (readPresetText (text, tree));
    }
}
BENCHMARK (BM_PresetTextRoundTrip)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
