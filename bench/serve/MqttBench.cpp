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
#include "bench/serve/LoopbackPort.h"
#include "link/VirtualAmplifier.h"
#include "service/AmpRoster.h"
#include "service/MqttLink.h"
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

const std::string ampId = "amp1";
const std::string base = "tzv/" + ampId + "/";
const std::string errorTopic = base + "error";
const std::vector<std::string> watched { base + "#", "homeassistant/+/tzv_" + ampId + "/+/config" };
constexpr int discoveryConfigCount = 13; // per amplifier: 2 selects, 2 numbers, 5 binary sensors, 4 sensors

double seconds (Clock::duration d)
{
    return std::chrono::duration<double> (d).count();
}

std::string printed (const char* format, double value)
{
    char text[48];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

// The nearest-rank percentile: the smallest sample with at least p of all at or below it.
double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const auto rank = (size_t) std::ceil (p * (double) v.size());
    return v[std::clamp<size_t> (rank, 1, v.size()) - 1];
}

long residentKb()
{
    std::ifstream f ("/proc/self/status");
    std::string line;
    while (std::getline (f, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}

bool accepting (int port)
{
    const int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    a.sin_port = htons ((uint16_t) port);
    const bool ok = connect (fd, (sockaddr*) &a, sizeof (a)) == 0;
    close (fd);
    return ok;
}

//==============================================================================
// mosquitto as a child process, on a free loopback port, without persistence.
class Broker
{
public:
    Broker()
    {
        char pattern[] = "/tmp/tzv-mqtt-bench-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
        {
            problem = "can't make a folder for the broker";
            return;
        }
        dir = pattern;
        port = freeLoopbackPort();
        std::ofstream conf (dir + "/mosquitto.conf");
        // Started as root, mosquitto would become the user "mosquitto" otherwise.
        if (geteuid() == 0)
            if (const auto* pw = getpwuid (getuid()); pw != nullptr)
                conf << "user " << pw->pw_name << "\n";
        conf << "listener " << port << " 127.0.0.1\npersistence false\nallow_anonymous true\n";
        // mosquitto's default leaves Nagle's algorithm on; with this set, as
        // the README's example has it, the broker sends each message at once.
        if (const char* v = std::getenv ("TZV_MQTT_BENCH_BROKER_NODELAY"); v == nullptr || std::string (v) != "0")
            conf << "set_tcp_nodelay true\n";
        conf.close();
        start (problem);
    }

    ~Broker()
    {
        stop();
        if (! dir.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (dir, ignored);
        }
    }

    // Starts mosquitto and waits until it takes connections (then noted in
    // acceptedAt); false with the reason when it does not within 10 s.
    bool start (std::string& error)
    {
        std::string program = "/usr/sbin/mosquitto", option = "-c", conf = dir + "/mosquitto.conf";
        const auto log = dir + "/broker.log";
        char* const argv[] = { program.data(), option.data(), conf.data(), nullptr };
        const int logFd = open (log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int nullFd = open ("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0)
        {
            // The broker ends with this process, also when it is killed.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit (1);
            dup2 (nullFd, 0);
            dup2 (nullFd, 1);
            dup2 (logFd, 2);
            execv (argv[0], argv);
            _exit (127);
        }
        close (logFd);
        close (nullFd);
        if (pid < 0)
        {
            error = "can't start mosquitto";
            return false;
        }
        const auto end = Clock::now() + std::chrono::seconds (10);
        while (Clock::now() < end)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                break;
            }
            if (accepting (port))
            {
                acceptedAt = Clock::now();
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        std::ifstream in (log);
        std::stringstream said;
        said << in.rdbuf();
        error = "mosquitto did not take connections on port " + std::to_string (port) + ": " + said.str();
        stop();
        return false;
    }

    // SIGTERM, then waits for it (SIGKILL after 5 s).
    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds (5);
        while (waitpid (pid, nullptr, WNOHANG) == 0)
        {
            if (Clock::now() > end)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        pid = -1;
    }

    int port = 0;
    Clock::time_point acceptedAt;
    std::string problem; // empty when it started

private:
    std::string dir;
    pid_t pid = -1;
};

//==============================================================================
// A libmosquitto client on a thread of its own (loop_start) that keeps the
// last payload of each topic it hears, when it came and how many came. It
// subscribes again after each reconnection.
class Observer
{
public:
    struct Seen
    {
        std::string payload;
        Clock::time_point at;
        long count = 0;
    };
    using Board = std::map<std::string, Seen>;

    Observer (int port, const std::string& clientId, std::vector<std::string> topics) : subscriptions (std::move (topics))
    {
        client = mosquitto_new (clientId.c_str(), true, this);
        if (client == nullptr)
        {
            problem = "can't make an MQTT client";
            return;
        }
        mosquitto_int_option (client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option (client, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_reconnect_delay_set (client, 1, 1, false);
        mosquitto_connect_callback_set (client, &Observer::connected);
        mosquitto_subscribe_callback_set (client, &Observer::subscribed);
        mosquitto_message_callback_set (client, &Observer::received);
        int result = mosquitto_connect (client, "127.0.0.1", port, 30);
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_loop_start (client);
        if (result != MOSQ_ERR_SUCCESS)
        {
            problem = std::string ("the observer can't reach the broker: ") + mosquitto_strerror (result);
            mosquitto_destroy (client);
            client = nullptr;
            return;
        }
        std::unique_lock<std::mutex> guard (lock);
        if (! changed.wait_for (guard, std::chrono::seconds (5), [this] { return subscriptionsTaken; }))
            problem = "the broker did not take the observer's subscriptions";
    }

    ~Observer()
    {
        if (client == nullptr)
            return;
        mosquitto_disconnect (client);
        mosquitto_loop_stop (client, false);
        mosquitto_destroy (client);
    }

    bool publish (const std::string& topic, const std::string& payload, int qos)
    {
        return mosquitto_publish (client, nullptr, topic.c_str(), (int) payload.size(), payload.data(), qos, false)
               == MOSQ_ERR_SUCCESS;
    }

    // Waits until `holds` is true of what was heard; false after `ms`.
    bool waitFor (const std::function<bool (const Board&)>& holds, int ms)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (ms), [&] { return holds (board); });
    }

    Board heard()
    {
        std::lock_guard<std::mutex> guard (lock);
        return board;
    }

    std::string problem; // empty once connected and subscribed

private:
    static void connected (mosquitto* client, void* user, int result)
    {
        auto& self = *static_cast<Observer*> (user);
        if (result != 0)
            return;
        std::vector<char*> list;
        for (auto& t : self.subscriptions)
            list.push_back (t.data());
        mosquitto_subscribe_multiple (client, nullptr, (int) list.size(), list.data(), 1, 0, nullptr);
    }

    static void subscribed (mosquitto*, void* user, int, int, const int*)
    {
        auto& self = *static_cast<Observer*> (user);
        std::lock_guard<std::mutex> guard (self.lock);
        self.subscriptionsTaken = true;
        self.changed.notify_all();
    }

    static void received (mosquitto*, void* user, const mosquitto_message* m)
    {
        const auto now = Clock::now();
        auto& self = *static_cast<Observer*> (user);
        std::lock_guard<std::mutex> guard (self.lock);
        auto& seen = self.board[m->topic != nullptr ? m->topic : ""];
        seen.payload.assign (static_cast<const char*> (m->payload), m->payload != nullptr ? (size_t) m->payloadlen : 0);
        seen.at = now;
        ++seen.count;
        self.changed.notify_all();
    }

    mosquitto* client = nullptr;
    std::vector<std::string> subscriptions;
    std::mutex lock;
    std::condition_variable changed;
    Board board;
    bool subscriptionsTaken = false;
};

//==============================================================================
// The service in this process, on a message thread of its own, as tzvctl
// serve --mqtt runs it, with one virtual amplifier as amp1.
class InProcessService
{
public:
    explicit InProcessService (int brokerPort)
    {
        std::promise<void> ready;
        thread = std::thread ([this, brokerPort, &ready] {
            juce::ScopedJuceInitialiser_GUI juce;
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            service::EventHub events;
            service::AmpRoster roster (events);
            amp = std::make_shared<VirtualAmplifier> (1, "BENCH");
            amp->setSettingListener ([this] (const juce::String& line) {
                std::lock_guard<std::mutex> guard (takenLock);
                lastTaken = { line.toStdString(), Clock::now() };
            });
            roster.add (ampId, "virtual", createVirtualPlatform (amp));
            service::MqttSettings settings;
            settings.host = "127.0.0.1";
            settings.port = brokerPort;
            auto hub = std::make_unique<service::MqttHub> (roster, settings, "bench");
            ready.set_value();
            juce::MessageManager::getInstance()->runDispatchLoop();
            hub.reset(); // says "offline" while the broker is still there
        });
        ready.get_future().wait();
    }

    ~InProcessService()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
    }

    // The amplifier's own settings: node address -> its line.
    std::map<std::string, std::string> ampLines()
    {
        std::map<std::string, std::string> lines;
        std::istringstream in (amp->stateLines().toStdString());
        std::string line;
        while (std::getline (in, line))
        {
            if (! line.empty() && line.back() == '\r')
                line.pop_back();
            if (! line.empty() && line.front() == '/')
                lines[line.substr (0, line.find (' '))] = line;
        }
        return lines;
    }

    // The setting the amplifier took last, as its line, and when.
    std::pair<std::string, Clock::time_point> taken()
    {
        std::lock_guard<std::mutex> guard (takenLock);
        return lastTaken;
    }

private:
    std::thread thread;
    std::shared_ptr<VirtualAmplifier> amp;
    std::mutex takenLock;
    std::pair<std::string, Clock::time_point> lastTaken;
};

// Whether a subscriber has heard all of amp1: availability online, the
// state, every discovery config and each node line as the amplifier holds
// it; when the last of these came, or what is missing.
struct Shown
{
    bool all = true;
    Clock::time_point last, lastNode, lastConfig;
    std::string missing;
};

Shown shownFully (const Observer::Board& board, const std::map<std::string, std::string>& ampLines)
{
    Shown s;
    auto lacks = [&s] (const std::string& what) {
        s.all = false;
        if (s.missing.size() < 300)
            s.missing += (s.missing.empty() ? "" : ", ") + what;
    };
    auto need = [&] (const std::string& topic, const std::function<bool (const std::string&)>& good) {
        const auto it = board.find (topic);
        if (it == board.end() || ! good (it->second.payload))
            return lacks (topic);
        s.last = std::max (s.last, it->second.at);
    };
    need (base + "availability", [] (const std::string& p) { return p == "online"; });
    need (base + "state", [] (const std::string& p) { return p.find ("\"online\":true") != std::string::npos; });
    int configs = 0;
    const std::string configMark = "/tzv_" + ampId + "/";
    for (const auto& [topic, seen] : board)
        if (topic.rfind ("homeassistant/", 0) == 0 && topic.find (configMark) != std::string::npos && ! seen.payload.empty())
        {
            ++configs;
            s.last = std::max (s.last, seen.at);
            s.lastConfig = std::max (s.lastConfig, seen.at);
        }
    if (configs != discoveryConfigCount)
        lacks (std::to_string (configs) + " of " + std::to_string (discoveryConfigCount) + " discovery configs");
    for (const auto& [address, line] : ampLines)
    {
        const auto topic = base + "node" + address;
        need (topic, [&line] (const std::string& p) { return p == line; });
        if (const auto it = board.find (topic); it != board.end())
            s.lastNode = std::max (s.lastNode, it->second.at);
    }
    return s;
}

//==============================================================================
// Everything the benchmarks share: the broker, the service and the observer.
struct Bench
{
    Bench()
    {
        std::signal (SIGPIPE, SIG_IGN);
        problem = broker.problem;
        if (! problem.empty())
            return;
        service = std::make_unique<InProcessService> (broker.port);
        watch = std::make_unique<Observer> (broker.port, "tzv-mqtt-bench-" + std::to_string (getpid()), watched);
        problem = watch->problem;
        if (! problem.empty())
            return;
        const auto lines = service->ampLines();
        if (! watch->waitFor ([&lines] (const Observer::Board& b) { return shownFully (b, lines).all; }, 20000))
            problem = "amp1 was not all on the broker within 20 s; missing: "
                      + shownFully (watch->heard(), service->ampLines()).missing;
    }

    ~Bench()
    {
        watch.reset();
        service.reset();
    }

    service::MqttLibrary library;
    Broker broker;
    std::unique_ptr<InProcessService> service;
    std::unique_ptr<Observer> watch;
    std::string problem;
};

Bench& bench()
{
    static Bench b;
    return b;
}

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
