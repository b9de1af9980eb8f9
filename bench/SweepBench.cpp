// Measuring: a recorded 5.5 s sweep at 48 kHz worked out into the file's
// text (target: 150 ms at most), the impulse-to-noise ratio of a noise-free
// digital loop (target: 100 dB at least) and the memory one measurement
// takes (target: 50 MB at most).
#include "measure/SweepMeasurement.h"
#include "tests/FakeRoom.h"

#include <benchmark/benchmark.h>

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
SweepRecording roomRecording (const SweepSettings& sweep)
{
    auto room = FakeRoom::typical();
    room.reflectionGain = 0.3;
    room.noiseRms = 1e-5;
    SweepRecording recording;
    recording.microphone = room.record (makeSweep (sweep));
    return recording;
}

// The peak resident memory in kB of a child process that runs `work`.
long childPeakKb (const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0)
    {
        work();
        _exit (0);
    }
    int status = 0;
    rusage usage {};
    wait4 (child, &status, 0, &usage);
    return usage.ru_maxrss;
}
} // namespace

static void BM_SweepIntoMeasurementFile (benchmark::State& state)
{
    const SweepSettings sweep;
    const auto recording = roomRecording (sweep);
    for (auto _ : state)
    {
        SweepMeasurement m;
        if (measureSweep (sweep, recording, {}, m).isNotEmpty())
            state.SkipWithError ("the measurement was refused");
        benchmark::DoNotOptimize (sweepMeasurementText (m));
    }
    state.counters["target_ms"] = 150;
}
BENCHMARK (BM_SweepIntoMeasurementFile)->Unit (benchmark::kMillisecond);

static void BM_DigitalLoopImpulseToNoise (benchmark::State& state)
{
    const SweepSettings sweep;
    SweepRecording loop;
    loop.microphone = makeSweep (sweep);
    SweepMeasurement m;
    for (auto _ : state)
        if (measureSweep (sweep, loop, {}, m).isNotEmpty())
            state.SkipWithError ("the measurement was refused");
    state.counters["impulse_to_noise_db"] = m.facts.impulseToNoiseDb;
    state.counters["target_db"] = 100;
}
BENCHMARK (BM_DigitalLoopImpulseToNoise)->Unit (benchmark::kMillisecond)->Iterations (1);

// The memory one measurement takes beyond the recording it starts from:
// the peak of a process that measures less that of one that does not.
static void BM_MemoryOfOneMeasurement (benchmark::State& state)
{
    const SweepSettings sweep;
    const auto recording = roomRecording (sweep);
    long idle = 0, measuring = 0;
    for (auto _ : state)
    {
        idle = childPeakKb ([] {});
        measuring = childPeakKb ([&] {
            SweepMeasurement m;
            measureSweep (sweep, recording, {}, m);
            benchmark::DoNotOptimize (sweepMeasurementText (m));
        });
    }
    state.counters["measurement_mb"] = (double) (measuring - idle) / 1024.0;
    state.counters["target_mb"] = 50;
}
BENCHMARK (BM_MemoryOfOneMeasurement)->Unit (benchmark::kMillisecond)->Iterations (1);
