// Speed and soundness of tzvctl serve --mqtt: the time from a level command
// to the retained node line that confirms it, a burst of 1000 commands over
// many nodes (nothing lost, no error, memory flat over several bursts), and
// how soon a fresh subscriber sees everything again after the broker
// restarts without persistence. A mosquitto of its own on a free loopback
// port, the service in this process on a message thread of its own with one
// virtual amplifier (amp1), and a client of its own for commands and
// observation.
//   build/bench/tzv-mqtt-bench
//   TZV_MQTT_BENCH_BROKER_NODELAY=0 build/bench/tzv-mqtt-bench   (broker without set_tcp_nodelay)
#include "bench/serve/MqttBenchRig.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
using namespace mqttbench;

// The value at the end of a node line ("/channel/1/xover/gain f  -4.5").
double lastNumber (const std::string& line)
{
    const auto blank = line.find_last_of (' ');
    return std::strtod (line.c_str() + (blank == std::string::npos ? 0 : blank + 1), nullptr);
}

// A crossover gain on the 0.1 dB grid, in tenths: its payload and the line
// the amplifier answers with ("/channel/1/xover/gain f  +3.5", "... f -12.0").
std::string gainPayload (int tenths)
{
    return printed ("%.1f", tenths / 10.0);
}

std::string gainLine (const std::string& address, int tenths)
{
    return address + " f " + printed ("%+5.1f", tenths / 10.0);
}

//==============================================================================
void BM_MqttCommandToConfirmation (benchmark::State& state)
{
    auto& b = bench();
    if (! b.problem.empty())
        return state.SkipWithError (b.problem.c_str());
    const std::string address = "/channel/1/xover/gain", lineTopic = base + "node" + address;
    int tenths = (int) std::lround (lastNumber (b.watch->heard()[lineTopic].payload) * 10.0);
    std::vector<double> ms, toAmpMs, fromAmpMs;
    for (auto _ : state)
    {
        // One step along the grid, from +12.0 round to -12.0: never the value it holds.
        tenths = tenths >= 120 ? -120 : tenths + 1;
        const auto expected = gainLine (address, tenths);
        const auto t0 = Clock::now();
        if (! b.watch->publish (base + "gain/A/set", gainPayload (tenths), 1))
        {
            state.SkipWithError ("the command could not be published");
            break;
        }
        Clock::time_point arrived;
        const bool came = b.watch->waitFor (
            [&] (const Observer::Board& board) {
                const auto it = board.find (lineTopic);
                if (it == board.end() || it->second.payload != expected)
                    return false;
                arrived = it->second.at;
                return true;
            },
            5000);
        if (! came)
        {
            state.SkipWithError (("no line \"" + expected + "\" within 5 s").c_str());
            break;
        }
        const double s = seconds (arrived - t0);
        state.SetIterationTime (s);
        ms.push_back (s * 1000.0);
        // Where the time went: to the amplifier, and from it to the subscriber.
        if (const auto [line, at] = b.service->taken(); line == expected)
        {
            toAmpMs.push_back (seconds (at - t0) * 1000.0);
            fromAmpMs.push_back (seconds (arrived - at) * 1000.0);
        }
    }
    state.counters["median_ms"] = percentile (ms, 0.5);
    state.counters["p99_ms"] = percentile (ms, 0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end());
    state.counters["to_amp_median_ms"] = percentile (toAmpMs, 0.5);
    state.counters["from_amp_median_ms"] = percentile (fromAmpMs, 0.5);
}
BENCHMARK (BM_MqttCommandToConfirmation)->Iterations (200)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
// A node the burst sets: the crossover gains through their own topics, the
// PEQ bands of both channels through their node topics.
struct Target
{
    std::string address, topic;
    bool gain;
};

std::vector<Target> burstTargets()
{
    std::vector<Target> targets { { "/channel/1/xover/gain", base + "gain/A/set", true },
                                  { "/channel/2/xover/gain", base + "gain/B/set", true } };
    for (int channel = 1; channel <= 2; ++channel)
        for (int band = 1; band <= 8; ++band)
        {
            const auto address = "/channel/" + std::to_string (channel) + "/peq/" + std::to_string (band);
            targets.push_back ({ address, base + "node" + address + "/set", false });
        }
    return targets;
}

struct Command
{
    size_t target;
    std::string payload, line; // as sent, and the line the amplifier then holds
};

// A random value on the node's grid: gains -12..+12 dB in 0.1 dB steps; PEQ
// gains -15..+15 dB in 0.5 dB steps at 1 kHz, with one of four Qs.
Command randomCommand (const std::vector<Target>& targets, size_t target, std::mt19937& random)
{
    const auto& t = targets[target];
    if (t.gain)
    {
        const int tenths = std::uniform_int_distribution<int> (-120, 120) (random);
        return { target, gainPayload (tenths), gainLine (t.address, tenths) };
    }
    static constexpr const char* qs[] = { "0.71", "1.00", "1.50", "2.50" };
    const double gain = std::uniform_int_distribution<int> (-30, 30) (random) / 2.0;
    const std::string q = qs[std::uniform_int_distribution<int> (0, 3) (random)];
    return { target, "PEQ 1k00 " + printed ("%+.1f", gain) + " " + q,
             t.address + " sfff PEQ 1k00 " + printed ("%+5.1f", gain) + " " + q };
}

void BM_MqttBurst1000 (benchmark::State& state)
{
    auto& b = bench();
    if (! b.problem.empty())
        return state.SkipWithError (b.problem.c_str());
    const auto targets = burstTargets();
    constexpr int burstSize = 1000;
    const long rssBefore = residentKb();
    long rssAfterFirst = 0;
    long lost = 0, ampDiffers = 0, errors = 0;
    std::vector<double> times;
    std::string firstError;
    unsigned burst = 0;
    for (auto _ : state)
    {
        std::mt19937 random (20240 + burst);
        const auto before = b.watch->heard();
        const long errorsBefore = before.count (errorTopic) > 0 ? before.at (errorTopic).count : 0;
        std::vector<Command> commands;
        for (int i = 0; i < burstSize; ++i)
            commands.push_back (randomCommand (targets, (size_t) random() % targets.size(), random));
        // Each node's last command sets a value other than the one it held,
        // so that a lost command shows.
        std::map<size_t, size_t> lastOf;
        for (size_t i = 0; i < commands.size(); ++i)
            lastOf[commands[i].target] = i;
        std::map<std::string, std::string> expected; // node topic -> line
        for (size_t t = 0; t < targets.size(); ++t)
        {
            const auto nodeTopic = base + "node" + targets[t].address;
            const auto held = before.count (nodeTopic) > 0 ? before.at (nodeTopic).payload : std::string();
            if (lastOf.count (t) == 0)
            {
                expected[nodeTopic] = held;
                continue;
            }
            auto& last = commands[lastOf[t]];
            while (last.line == held)
                last = randomCommand (targets, t, random);
            expected[nodeTopic] = last.line;
        }

        const auto t0 = Clock::now();
        for (const auto& c : commands)
            if (! b.watch->publish (targets[c.target].topic, c.payload, 1))
            {
                state.SkipWithError ("a command could not be published");
                break;
            }
        if (state.error_occurred())
            break;
        auto brokerShows = [&expected] (const Observer::Board& board) {
            for (const auto& [topic, line] : expected)
                if (board.count (topic) == 0 || board.at (topic).payload != line)
                    return false;
            return true;
        };
        auto ampHolds = [&] {
            const auto lines = b.service->ampLines();
            for (const auto& t : targets)
                if (lines.count (t.address) == 0 || lines.at (t.address) != expected.at (base + "node" + t.address))
                    return false;
            return true;
        };
        const auto deadline = t0 + std::chrono::seconds (30);
        bool done = false;
        while (! done && Clock::now() < deadline)
        {
            const int left = (int) std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            done = b.watch->waitFor (brokerShows, std::max (left, 1)) && ampHolds();
            if (! done)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        const double s = seconds (Clock::now() - t0);
        times.push_back (s);
        state.SetIterationTime (s);

        // An error for a command the amplifier did not confirm comes up to
        // the service's confirmation time after it: wait that long too.
        std::this_thread::sleep_for (std::chrono::milliseconds (service::MqttLink::nodeConfirmMs + 500));
        const auto after = b.watch->heard();
        const auto lines = b.service->ampLines();
        for (const auto& [topic, line] : expected)
        {
            lost += after.count (topic) == 0 || after.at (topic).payload != line ? 1 : 0;
            const auto address = topic.substr ((base + "node").size());
            ampDiffers += lines.count (address) == 0 || lines.at (address) != line ? 1 : 0;
        }
        if (after.count (errorTopic) > 0)
        {
            errors += after.at (errorTopic).count - errorsBefore;
            if (after.at (errorTopic).count > errorsBefore && firstError.empty())
                firstError = after.at (errorTopic).payload;
        }
        if (++burst == 1)
            rssAfterFirst = residentKb();
    }
    const long rssAfter = residentKb();
    state.counters["lost"] = (double) lost;
    state.counters["amp_differs"] = (double) ampDiffers;
    state.counters["errors"] = (double) errors;
    state.counters["seconds"] = times.empty() ? 0.0 : percentile (times, 0.5);
    state.counters["seconds_max"] = times.empty() ? 0.0 : *std::max_element (times.begin(), times.end());
    state.counters["rss_growth_kb"] = (double) (rssAfter - rssBefore);
    state.counters["rss_growth_after_first_kb"] = (double) (rssAfter - rssAfterFirst);
    if (! firstError.empty())
        state.SetLabel ("an error: " + firstError);
}
BENCHMARK (BM_MqttBurst1000)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
void BM_MqttBrokerRestart (benchmark::State& state)
{
    auto& b = bench();
    if (! b.problem.empty())
        return state.SkipWithError (b.problem.c_str());
    std::vector<double> times, nodeTimes, configTimes;
    int round = 0;
    for (auto _ : state)
    {
        b.broker.stop();
        std::string error;
        if (! b.broker.start (error))
        {
            state.SkipWithError (error.c_str());
            break;
        }
        const auto t0 = b.broker.acceptedAt;
        Observer fresh (b.broker.port, "tzv-mqtt-bench-fresh-" + std::to_string (++round), watched);
        if (! fresh.problem.empty())
        {
            state.SkipWithError (fresh.problem.c_str());
            break;
        }
        const auto lines = b.service->ampLines();
        Shown shown;
        if (! fresh.waitFor (
                [&] (const Observer::Board& board) {
                    shown = shownFully (board, lines);
                    return shown.all;
                },
                20000))
        {
            state.SkipWithError (("not all back within 20 s; missing: " + shownFully (fresh.heard(), lines).missing).c_str());
            break;
        }
        const double s = seconds (shown.last - t0);
        times.push_back (s);
        nodeTimes.push_back (seconds (shown.lastNode - t0));
        configTimes.push_back (seconds (shown.lastConfig - t0));
        state.SetIterationTime (s);
    }
    // Which came last: the node lines, or the discovery configs.
    state.counters["nodes_back_s"] = percentile (nodeTimes, 0.5);
    state.counters["configs_back_s"] = percentile (configTimes, 0.5);
    state.counters["seconds_to_all_back"] = percentile (times, 0.5);
    state.counters["seconds_to_all_back_max"] = times.empty() ? 0.0 : *std::max_element (times.begin(), times.end());
}
BENCHMARK (BM_MqttBrokerRestart)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
