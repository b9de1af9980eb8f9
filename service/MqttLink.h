// One amplifier on an MQTT broker: a connection of its own (client id
// tzv-ID, its last will "offline" on PREFIX/ID/availability) that publishes
// what the amplifier says and carries out the commands of its own topics
// through the core, like the HTTP routes. The connection runs on a thread of
// its own and is retried with backoff; everything that touches the core runs
// on the message thread.
#pragma once

#include "service/AmpRoster.h"
#include "service/MqttClient.h"
#include "service/MqttMessages.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace service
{
// Sets libmosquitto up for the process while it exists.
class MqttLibrary
{
public:
    MqttLibrary();
    ~MqttLibrary();
};

class MqttLink : private CoreWatcher, private juce::Timer
{
public:
    // Message thread. Starts connecting at once.
    MqttLink (const MqttSettings& settings, ServedAmp& amp, std::string version);
    // Message thread: says "offline" on the way out (the last will is for a
    // service that dies) and disconnects.
    ~MqttLink() override;
    // Message thread: says "offline" now, so that several links say it at
    // once; the destructor then waits for the broker to take it.
    void sayOffline();

    static constexpr int metersMs = 500;        // meters at most twice a second
    static constexpr int discoveryMs = 300;     // the configs follow the facts after this
    static constexpr int nodeConfirmMs = 2000;  // as the HTTP routes wait
    static constexpr int recallConfirmMs = 10000;
    static constexpr int firstRetryMs = 250;    // a broker away: tried again after this,
    static constexpr int longestRetryMs = 3000; // doubling up to this
    static constexpr size_t longestPayload = 1024;

private:
    enum class Broker
    {
        connecting,
        connected,
        refused,
        unreachable,
        lost,
        flapping // lost again and again soon after each login
    };
    using Clock = std::chrono::steady_clock;
    // A connection that lasts this long counts as up: the waits start short again.
    static constexpr std::chrono::seconds steadyAfter { 5 };

    // The connection's thread.
    void run();
    void note (Broker state, const std::string& detail);
    bool pause (int ms); // false once stopping
    bool steadyAfterFlapping();
    static void connected (mosquitto*, void* self, int result);
    static void received (mosquitto*, void* self, const mosquitto_message* message);
    static void published (mosquitto*, void* self, int mid);
    static void subscribed (mosquitto*, void* self, int mid, int count, const int* granted);

    // Message thread.
    void post (std::function<void (MqttLink&)> call);
    void brokerConnected();
    void command (const std::string& topic, const std::string& payload, bool retained);
    void answerError (const std::string& topic, const std::string& payload, const std::string& error);
    void publish (const std::string& topic, const std::string& payload, bool retain, int qos = 1);
    // A retained topic, when its payload differs from what the broker holds from us.
    void publishRetained (const std::string& topic, const std::string& payload);
    void publishFacts();
    void publishMeters();
    void publishDiscovery();
    void nodeArrived (const std::string& address, const std::string& line) override;
    void factsChanged() override { publishFacts(); }
    void metersChanged() override;
    void timerCallback() override;

    const MqttSettings settings;
    ServedAmp& amp;
    ServiceCore& core;
    const mqtt::Topics topics;
    const std::string version;
    const std::vector<std::string> addresses;
    mosquitto* client = nullptr;
    std::shared_ptr<MqttLink*> self; // posted calls find the link through it while it lives

    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    Broker shown = Broker::connecting; // the state last logged
    std::atomic<bool> online { false };
    std::atomic<bool> subscriptionRefused { false };
    Clock::time_point connectedAt;
    bool refusedThisTry = false;
    int goodbyeMid = -1;
    bool goodbyeAcked = false;

    // Message thread only.
    std::map<std::string, std::string> lines;    // node lines as the amplifier said them
    std::set<std::string> toldSinceOnline;       // nodes it confirmed since it came online
    static constexpr const char* gainAddresses[] = { "/channel/1/xover/gain", "/channel/2/xover/gain" };
    std::map<std::string, std::string> retained; // what the broker holds from us
    juce::uint32 lastMeters = 0, discoveryAt = 0;
    bool metersDue = false, discoveryDue = false;
    struct Awaited
    {
        std::shared_ptr<Confirmation> confirmation;
        std::string topic, payload;
        juce::uint32 deadline;
    };
    std::vector<Awaited> awaited;
};

// The links of every amplifier a service holds, also of those found later.
class MqttHub
{
public:
    MqttHub (AmpRoster& amps, MqttSettings settings, std::string version);
    ~MqttHub();

private:
    void serve (ServedAmp& amp);
    AmpRoster& amps;
    const MqttSettings settings;
    const std::string version;
    std::vector<std::unique_ptr<MqttLink>> links;
};
} // namespace service
