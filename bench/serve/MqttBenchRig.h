// What the MQTT benchmarks run on: a mosquitto of their own on a free
// loopback port, the service in this process with one virtual amplifier
// (amp1) on a message thread of its own, and a client that watches amp1's
// topics.
#pragma once

#include "link/VirtualAmplifier.h"
#include "service/AmpRoster.h"
#include "service/MqttLink.h"
#include "tests/LoopbackPort.h"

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

namespace mqttbench
{
using Clock = std::chrono::steady_clock;

inline const std::string ampId = "amp1";
inline const std::string base = "tzv/" + ampId + "/";
inline const std::string errorTopic = base + "error";
inline const std::vector<std::string> watched { base + "#", "homeassistant/+/tzv_" + ampId + "/+/config" };
constexpr int discoveryConfigCount = 13; // per amplifier: 2 selects, 2 numbers, 5 binary sensors, 4 sensors

inline double seconds (Clock::duration d)
{
    return std::chrono::duration<double> (d).count();
}

inline std::string printed (const char* format, double value)
{
    char text[48];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

// The nearest-rank percentile: the smallest sample with at least p of all at or below it.
inline double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const auto rank = (size_t) std::ceil (p * (double) v.size());
    return v[std::clamp<size_t> (rank, 1, v.size()) - 1];
}

inline long residentKb()
{
    std::ifstream f ("/proc/self/status");
    std::string line;
    while (std::getline (f, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}

inline bool accepting (int port)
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

inline Shown shownFully (const Observer::Board& board, const std::map<std::string, std::string>& ampLines)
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

inline Bench& bench()
{
    static Bench b;
    return b;
}
} // namespace mqttbench
