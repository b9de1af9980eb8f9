// Speed and size of tzvctl serve: GET /api/v1/amp on loopback, a node change
// from the amplifier's echo to an event-stream client, a group recall over
// four amplifiers (from the first "/preset/load" written to the last), and
// the whole process idle with one or four amplifiers online (CPU share and
// resident memory).
//   build/bench/tzv-serve-bench
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "service/AmpRoster.h"
#include "service/HttpApi.h"
#include "service/ServiceCore.h"
#include "tests/LoopbackPort.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
// Only the in-process service and its clients share this token. The spawned service of the idle
// benchmark has its own, read from its token file.
const std::string benchToken (64, 'b');

// Each amplifier's device notes when a "/preset/load" is written to it.
struct LoadTimes
{
    // Guards `written`, which the devices append to while the benchmark thread clears and reads
    // it.
    std::mutex lock;
    std::vector<Clock::time_point> written;
    void note()
    {
        // The time is read under the lock, so entries are stored in the order of their times.
        std::lock_guard<std::mutex> g (lock);
        written.push_back (Clock::now());
    }
};

// Forwards each call to the wrapped device and adds the note on a write. It keeps only a reference
// to the times, so they must outlive it.
struct NotingDevice : HidDevice
{
    NotingDevice (std::unique_ptr<HidDevice> d, LoadTimes& t) : inner (std::move (d)), times (t) {}
    bool getAttributes (uint16_t& v, uint16_t& p) override { return inner->getAttributes (v, p); }
    bool getIndexedString (int i, uint16_t* u, int n) override { return inner->getIndexedString (i, u, n); }
    int readReport (uint8_t* r, int ms) override { return inner->readReport (r, ms); }
    void interruptRead() override { inner->interruptRead(); }
    bool writesWhileReading() const override { return inner->writesWhileReading(); }
    bool writeReport (const uint8_t* r, int ms) override
    {
        // The OSC text starts at byte 2 of a report, so its address can be compared there; the
        // twelve characters match as a prefix. The note comes before the forwarded write, so what
        // is timed is when a write begins, not when it finishes.
        if (std::memcmp (r + 2, "/preset/load", 12) == 0)
            times.note();
        return inner->writeReport (r, ms);
    }
    std::unique_ptr<HidDevice> inner;
    LoadTimes& times;
};

// Wraps each device at open, so one that is opened again later notes into the same times.
struct NotingPlatform : HidPlatform
{
    NotingPlatform (std::unique_ptr<HidPlatform> p, LoadTimes& t) : inner (std::move (p)), times (t) {}
    std::vector<std::string> enumerate() override { return inner->enumerate(); }
    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        auto d = inner->open (path);
        // A failed open stays null for the caller instead of becoming a wrapper around nothing.
        return d != nullptr ? std::make_unique<NotingDevice> (std::move (d), times) : nullptr;
    }
    std::unique_ptr<HidPlatform> inner;
    LoadTimes& times;
};

// The service in this process, on a message thread of its own, as tzvctl
// serve runs it, with four virtual amplifiers in the group "all" (the
// first, `amp`, is the one the single-amplifier benchmarks use).
struct InProcessService
{
    // Returns once the amplifiers are online and named, or after ten seconds at the latest.
    // `ready` lives on this stack and the thread refers to it, so the wait below must not be
    // removed.
    InProcessService()
    {
        std::promise<void> ready;
        thread = std::thread ([this, &ready] {
            juce::ScopedJuceInitialiser_GUI juce;
            // Makes this thread, not the benchmark's main thread, the one that JUCE messages are
            // delivered on.
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            // Hub, roster and API are locals of the thread, so they live as long as the dispatch
            // loop runs and are destroyed in reverse order, the API first.
            service::EventHub events;
            service::AmpRoster roster (events);
            service::AmpGroup group { "all", {} };
            for (int i = 1; i <= 4; ++i)
            {
                auto a = std::make_shared<VirtualAmplifier> (1, "BENCH");
                auto platform = std::make_unique<NotingPlatform> (createVirtualPlatform (a), loads);
                auto& served = roster.add ("amp" + std::to_string (i), "virtual", std::move (platform));
                group.members.push_back (served.id());
                if (i == 1)
                {
                    amp = a;
                    stateSeen = &served.state;
                }
            }
            roster.setGroups ({ group });
            service::HttpApi api (roster, events, benchToken);
            std::string error;
            // Port 0 lets the system pick a free port, which is why the number is asked for after
            // the bind.
            api.bind ("127.0.0.1", 0, error);
            api.start();
            port = api.boundPort();
            // Set after `port` and `amp` are written, so the constructing thread can read both
            // without a lock once its wait returns.
            ready.set_value();
            juce::MessageManager::getInstance()->runDispatchLoop();
            api.stop();
        });
        ready.get_future().wait();
        httplib::Client client ("127.0.0.1", port);
        client.set_bearer_token_auth (benchToken.c_str());
        // Polls until no amplifier is offline, at least one is online and no name is empty. The
        // test for one online keeps an empty list from passing.
        const auto end = Clock::now() + std::chrono::seconds (10);
        while (Clock::now() < end)
        {
            auto r = client.Get ("/api/v1/amps");
            if (r && r->body.find ("\"online\":false") == std::string::npos
                && r->body.find ("\"online\":true") != std::string::npos && r->body.find ("\"name\":\"\"") == std::string::npos)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
    ~InProcessService()
    {
        // Lets the thread leave its loop, stop the API and destroy the roster. The join must come
        // before the members go, because the devices still refer to `loads`.
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
    }

    // Started in the constructor's body, when the members declared after it already exist.
    std::thread thread;
    LoadTimes loads;
    std::shared_ptr<VirtualAmplifier> amp;
    service::AmpState* stateSeen = nullptr;
    int port = 0;
};

// Built on first use and then shared, so the in-process benchmarks pay for the start-up once and a
// run of the idle benchmark alone never starts it.
InProcessService& service()
{
    static InProcessService s;
    return s;
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 1, 2, 3, 4 gives index 2, so 3.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void GetAmp (benchmark::State& state)
{
    httplib::Client client ("127.0.0.1", service().port);
    client.set_bearer_token_auth (benchToken.c_str());
    // One connection serves the whole run, so the times hold the request and not a new TCP
    // handshake. Without the no-delay option small packets could be held back and counted too.
    client.set_keep_alive (true);
    client.set_tcp_nodelay (true);
    std::vector<double> us;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        auto r = client.Get ("/api/v1/amps/amp1/amp");
        us.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
        if (! r || r->status != 200)
            state.SkipWithError ("GET failed");
    }
    state.counters["median_us"] = median (us);
}
BENCHMARK (GetAmp)->Iterations (2000)->Unit (benchmark::kMicrosecond);

// An event-stream client that notes when a node line arrives.
struct EventClient
{
    // Returns before the stream is connected; a caller has to wait for a first event before it
    // starts timing.
    EventClient()
    {
        thread = std::thread ([this] {
            httplib::Client client ("127.0.0.1", service().port);
            client.set_bearer_token_auth (benchToken.c_str());
            client.set_read_timeout (30, 0);
            client.Get ("/api/v1/events", [this] (const char* data, size_t n) {
                std::lock_guard<std::mutex> g (lock);
                // An event may arrive split over several chunks, so the chunks are joined and
                // searched as one text.
                buffer.append (data, n);
                ready.notify_all();
                return ! stopping;
            });
        });
    }
    ~EventClient()
    {
        stopping = true;
        thread.detach(); // its stream ends at the next event
    }
    // Waits until the text shows up after everything seen so far.
    bool waitFor (const std::string& text, size_t from, int ms)
    {
        // The buffer is tested before the first sleep, so text that came in between the trigger
        // and this call is still found. Returns false on a timeout.
        std::unique_lock<std::mutex> g (lock);
        return ready.wait_for (g, std::chrono::milliseconds (ms), [&] { return buffer.find (text, from) != std::string::npos; });
    }
    size_t size()
    {
        std::lock_guard<std::mutex> g (lock);
        return buffer.size();
    }

    std::thread thread;
    std::mutex lock;
    std::condition_variable ready;
    std::string buffer;
    std::atomic<bool> stopping { false };
};

void EchoToEvent (benchmark::State& state)
{
    auto& s = service();
    EventClient events;
    events.waitFor ("event: amp", 0, 5000);
    std::vector<double> us;
    // Picks the gain: 1 gives -9.9, 100 gives 0.0 and 200 wraps to -10.0. Neighbouring iterations
    // thus never send the same value, and each report is a real change.
    int i = 0;
    for (auto _ : state)
    {
        // The amplifier reports a new crossover gain of its own accord.
        const float gain = (float) ((++i % 200) - 100) / 10.0f;
        OscPacket p;
        p.stream << osc::BeginMessage ("/channel/1/xover/gain") << gain << osc::EndMessage;
        // Byte 1 carries the packet length and the packet follows from byte 2; the rest stays
        // zero.
        VirtualAmplifier::Report report {};
        report[1] = (uint8_t) p.size();
        std::memcpy (&report[2], p.data(), (size_t) p.size());
        char text[16];
        // Sign and one decimal padded to five characters, so -9.9 is searched for as two spaces
        // after the f, then -9.9 and the closing quote.
        std::snprintf (text, sizeof (text), "f %+5.1f\"", gain);
        // Taken before the report is injected. Gains repeat after 200 iterations, so a search from
        // the start would find the old line at once.
        const auto from = events.size();
        const auto t0 = Clock::now();
        s.amp->injectReport (report);
        if (! events.waitFor (text, from, 2000))
            state.SkipWithError ("no event");
        us.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
    }
    state.counters["median_us"] = median (us);
    state.counters["max_us"] = *std::max_element (us.begin(), us.end());
}
BENCHMARK (EchoToEvent)->Iterations (300)->Unit (benchmark::kMicrosecond);

void GroupRecallSpread (benchmark::State& state)
{
    auto& times = service().loads;
    httplib::Client client ("127.0.0.1", service().port);
    client.set_bearer_token_auth (benchToken.c_str());
    client.set_read_timeout (30, 0);
    std::vector<double> spreads;
    int preset = 1;
    for (auto _ : state)
    {
        {
            // The lock is released before the request. Held across it, it would block the devices
            // in note() and the recall could not finish.
            std::lock_guard<std::mutex> g (times.lock);
            times.written.clear();
        }
        // Runs 2, 3, up to 20 and then 1, so 20 iterations recall each preset once and never the
        // same one twice in a row.
        preset = preset % 20 + 1;
        auto r = client.Post ("/api/v1/groups/all/preset/" + std::to_string (preset) + "/recall");
        std::lock_guard<std::mutex> g (times.lock);
        // The spread means something only with exactly one load per member, all written by the
        // time the reply is here.
        if (! r || r->status != 200 || times.written.size() != 4)
        {
            state.SkipWithError ("the group recall failed");
            break;
        }
        const auto [first, last] = std::minmax_element (times.written.begin(), times.written.end());
        spreads.push_back (std::chrono::duration<double, std::milli> (*last - *first).count());
    }
    // Empty when the first recall failed, and then there is no largest element to read.
    if (! spreads.empty())
    {
        state.counters["spread_median_ms"] = median (spreads);
        state.counters["spread_max_ms"] = *std::max_element (spreads.begin(), spreads.end());
    }
}
// The work happens on the service's threads, so wall time is reported rather than this thread's
// CPU time.
BENCHMARK (GroupRecallSpread)->Iterations (20)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// The real tzvctl serve, with the simulator in another process.
pid_t spawn (const std::vector<std::string>& args, const std::string& home)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Changed in the child alone: it gets a home and configuration directory of its own, and
        // the parent's environment stays as it was.
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        unsetenv ("TZV_DEVICE");
        freopen ("/dev/null", "w", stdout);
        freopen ("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        execv (argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit (127);
    }
    return pid;
}

// User plus system time since the process started; callers take the difference of two readings.
double cpuSeconds (pid_t pid)
{
    std::ifstream f ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    std::getline (f, line);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts after the last one, at field 3.
    std::istringstream rest (line.substr (line.rfind (')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
    {
        if (i == 14)
            utime = std::stoull (field);
        if (i == 15)
            stime = std::stoull (field);
    }
    // The fields count clock ticks: 250 ticks at 100 per second are 2.5 s.
    return (double) (utime + stime) / (double) sysconf (_SC_CLK_TCK);
}

double residentMb (pid_t pid)
{
    std::ifstream f ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    // The value is in kB and stod stops at the unit, so 51200 kB gives 50.
    while (std::getline (f, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

// Starts one simulator per amplifier and one service that is given all their ports, waits until
// they are online, then measures the service from outside through /proc.
void IdleWithAmplifierOnline (benchmark::State& state)
{
    const bool withEventClient = state.range (0) != 0;
    const int amplifiers = (int) state.range (1);
    const auto home = juce::File::createTempFile ("serve-bench").getFullPathName().toStdString();
    juce::File (home).createDirectory();
    std::vector<pid_t> sims;
    std::vector<std::string> serveArgs { TZVCTL_PATH };
    for (int i = 0; i < amplifiers; ++i)
    {
        // Chosen here because both the simulator and the service must be told the same port.
        const int simPort = freeLoopbackPort (SOCK_DGRAM);
        sims.push_back (spawn ({ TZVCTL_PATH, "simulate", std::to_string (simPort) }, home));
        serveArgs.push_back ("--device");
        serveArgs.push_back ("udp:127.0.0.1:" + std::to_string (simPort));
    }
    const int httpPort = freeLoopbackPort (SOCK_STREAM);
    for (const char* a : { "serve", "--http" })
        serveArgs.push_back (a);
    serveArgs.push_back ("127.0.0.1:" + std::to_string (httpPort));
    const pid_t serve = spawn (serveArgs, home);
    std::this_thread::sleep_for (std::chrono::seconds (2));
    std::string token;
    // Read once, after the pause, so the service must have written the file by then.
    std::ifstream (home + "/config/tzv-controller/serve-token") >> token;
    httplib::Client client ("127.0.0.1", httpPort);
    client.set_bearer_token_auth (token.c_str());
    const auto deadline = Clock::now() + std::chrono::seconds (15);
    bool online = false;
    while (! online && Clock::now() < deadline)
    {
        auto r = client.Get ("/api/v1/amps");
        online = r && r->body.find ("\"online\":false") == std::string::npos
                 && r->body.find ("\"online\":true") != std::string::npos;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    std::atomic<bool> stop { false };
    std::atomic<int> meterEvents { 0 };
    std::thread reader;
    if (withEventClient)
        reader = std::thread ([&] {
            httplib::Client c ("127.0.0.1", httpPort);
            c.set_bearer_token_auth (token.c_str());
            // The view moves one character past each match, so two meter events in one chunk count
            // as two.
            c.Get ("/api/v1/events", [&] (const char* data, size_t n) {
                for (std::string_view v (data, n); v.find ("event: meter") != std::string_view::npos;
                     v.remove_prefix (v.find ("event: meter") + 1))
                    ++meterEvents;
                return ! stop;
            });
        });
    std::this_thread::sleep_for (std::chrono::seconds (2)); // settled
    for (auto _ : state)
    {
        // CPU time, wall time and event count are all differences over the same half minute: 0.6 s
        // of CPU in 30 s is 2 percent. Several busy threads can exceed 100.
        const double c0 = cpuSeconds (serve);
        const auto t0 = Clock::now();
        const int e0 = meterEvents;
        std::this_thread::sleep_for (std::chrono::seconds (30));
        const double wall = std::chrono::duration<double> (Clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds (serve) - c0) / wall;
        state.counters["meter_events_per_s"] = (meterEvents - e0) / wall;
    }
    // Has to be read while the service still runs, before the signal below.
    state.counters["rss_mb"] = residentMb (serve);
    if (! online)
        state.SkipWithError ("the service did not go online");
    // The service is ended before the join, because its closing connection releases a reader that
    // is waiting for data. The directory goes last, when no child uses it any more.
    stop = true;
    kill (serve, SIGTERM);
    waitpid (serve, nullptr, 0);
    for (const pid_t sim : sims)
    {
        kill (sim, SIGTERM);
        waitpid (sim, nullptr, 0);
    }
    if (reader.joinable())
        reader.join();
    juce::File (home).deleteRecursively();
}
// One iteration is enough, as it already averages over 30 seconds.
BENCHMARK (IdleWithAmplifierOnline)
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Args ({ 0, 4 })
    ->ArgNames ({ "events", "amplifiers" })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
