/*
 * Keeps one broker connection per served amplifier: node lines, state, meters and Home Assistant
 * configs go out, commands come in and are handed to the amplifier's core. Each link has a thread
 * that connects and runs the libmosquitto loop; callbacks on it post the real work to the JUCE
 * message thread, where the timer runs too. The mutex guards what crosses between the threads,
 * such as stopping, shown and the goodbye's message id. Pending commands, held-back meters and
 * delayed configs share one 50 ms timer, which stops itself when none is left.
 */
#include "service/MqttLink.h"
#include "service/MqttClient.h"

#include <mosquitto.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace service
{
namespace
{
constexpr int commandQos = 1;
using mqtt::brokerText;
using mqtt::newClient;
using mqtt::resultText;

// The "error" text of a route's JSON reply.
std::string replyError (const ApiReply& reply)
{
    // With exceptions off, a body that is not JSON gives a discarded value; it is no object, so
    // the text falls back to the status, as in "refused (409)".
    const auto j = nlohmann::json::parse (reply.body, nullptr, false);
    if (j.is_object() && j.contains ("error") && j["error"].is_string())
        return j["error"].get<std::string>();
    return "refused (" + std::to_string (reply.status) + ")";
}

// The value at the end of a node line ("/channel/1/xover/gain f  -4.5").
float lastNumber (const std::string& line)
{
    // In the example above the last blank stands before "-4.5", so strtof reads -4.5. A line
    // without a blank is read from its start, and text that is no number gives 0.
    const auto blank = line.find_last_of (' ');
    return std::strtof (line.c_str() + (blank == std::string::npos ? 0 : blank + 1), nullptr);
}
} // namespace

// The library must be set up before the first client is made and cleaned up after the last is
// destroyed, so this object has to outlive every link.
MqttLibrary::MqttLibrary()
{
    mosquitto_lib_init();
}

MqttLibrary::~MqttLibrary()
{
    mosquitto_lib_cleanup();
}

//==============================================================================
MqttLink::MqttLink (const MqttSettings& s, ServedAmp& a, std::string v)
    : settings (s),
      amp (a),
      core (*a.core),
      topics { s.prefix, a.id() },
      version (std::move (v)),
      addresses (a.core->nodeAddresses()),
      self (std::make_shared<MqttLink*> (this))
{
    std::string error;
    client = newClient (settings, topics.clientId(), this, error);
    if (client == nullptr)
    {
        std::cerr << "tzvctl serve: " << topics.id << ": " << error << std::endl;
        // The link stays idle: no watcher and no thread. The destructor and sayOffline() check for
        // the null client.
        return;
    }
    const std::string offline = "offline";
    // The will has to be set before connecting, as it travels with the login. The broker publishes
    // it when the connection ends without a proper disconnect; retained, it also reaches those who
    // subscribe later.
    if (const int willSet = mosquitto_will_set (client, topics.availability().c_str(), (int) offline.size(), offline.data(), 1, true);
        willSet != MOSQ_ERR_SUCCESS)
        std::cerr << "tzvctl serve: " << topics.id << ": no last will on the MQTT broker (" << mosquitto_strerror (willSet)
                  << "): a service that dies would stay online there" << std::endl;
    // Tells libmosquitto that the client is used from several threads: run() loops on one while
    // the message thread publishes.
    mosquitto_threaded_set (client, true);
    mosquitto_connect_callback_set (client, &MqttLink::connected);
    mosquitto_message_callback_set (client, &MqttLink::received);
    mosquitto_publish_callback_set (client, &MqttLink::published);
    mosquitto_subscribe_callback_set (client, &MqttLink::subscribed);
    core.addWatcher (*this);
    // Started last, because the thread connects at once and the callbacks must be in place by
    // then.
    thread = std::thread ([this] { run(); });
}

// Each step relies on the one before. Resetting self turns posted calls that have not run yet into
// no-ops. The goodbye goes out while run() still loops, since that loop brings in its
// acknowledgement. Only then is stopping set and the thread joined, and the client is destroyed
// when nothing uses it any more.
MqttLink::~MqttLink()
{
    stopTimer();
    {
        std::lock_guard<std::mutex> guard (lock);
        self.reset();
    }
    if (client == nullptr)
        return;
    core.removeWatcher (*this);
    sayOffline();
    {
        std::unique_lock<std::mutex> guard (lock);
        // Ends at once when no goodbye was sent or the connection is gone; otherwise it gives the
        // broker two seconds to acknowledge.
        wake.wait_for (guard, std::chrono::seconds (2), [this] { return goodbyeMid < 0 || goodbyeAcked || ! online; });
        stopping = true;
    }
    wake.notify_all();
    mosquitto_disconnect (client);
    thread.join();
    mosquitto_destroy (client);
}

void MqttLink::sayOffline()
{
    if (client == nullptr || ! online)
        return;
    std::lock_guard<std::mutex> guard (lock);
    // The hub says goodbye on every link first, and the link's destructor then calls this again; a
    // goodbye that already has its mid is not sent twice.
    if (goodbyeMid >= 0)
        return;
    int mid = -1;
    const std::string offline = "offline";
    // The lock is held so that the acknowledgement can't come before the mid is known.
    if (mosquitto_publish (client, &mid, topics.availability().c_str(), (int) offline.size(), offline.data(), 1, true)
        == MOSQ_ERR_SUCCESS)
        goodbyeMid = mid;
}

//==============================================================================
// The connection's thread: connect, serve until the connection ends, wait,
// try again, the waits doubling up to longestRetryMs while the broker stays
// away or keeps dropping the connection soon after the login.
void MqttLink::run()
{
    const auto host = settings.host;
    int waitMs = firstRetryMs;
    int quickDrops = 0; // connections lost in a row soon after the login
    bool first = true;
    while (true)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            if (stopping)
                return;
            refusedThisTry = false;
        }
        // Host and port are given once; the reconnect uses those the client remembers.
        int result = first ? mosquitto_connect_async (client, host.c_str(), settings.brokerPort(), settings.keepAliveSeconds)
                           : mosquitto_reconnect_async (client);
        int savedErrno = errno;
        first = false;
        if (result == MOSQ_ERR_SUCCESS)
        {
            do
            {
                {
                    std::lock_guard<std::mutex> guard (lock);
                    if (stopping)
                        return;
                }
                // The 100 ms limit bounds how long a quiet connection keeps this thread from
                // seeing stopping. The callbacks for connecting and for incoming messages run
                // inside this call.
                result = mosquitto_loop (client, 100, 1);
                savedErrno = errno;
                // connected() keeps quiet while the link counts as flapping; the news is given
                // here once the connection has lasted for steadyAfter.
                if (online && steadyAfterFlapping())
                    note (Broker::connected, {});
            } while (result == MOSQ_ERR_SUCCESS);
        }
        // From here on publishing is skipped. The old value tells a connection that was lost from
        // one that never got through the login.
        const bool wasOnline = online.exchange (false);
        bool refused = false;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (stopping)
                return;
            refused = refusedThisTry;
        }
        // The destructor may be waiting for a goodbye's acknowledgement that can't come any more;
        // it checks online again now.
        wake.notify_all();
        // Only a connection that lasted for steadyAfter resets the wait and the count of quick
        // drops. Failed tries between two short connections leave the count as it is, so the
        // second short one still reads as flapping.
        if (wasOnline && Clock::now() - connectedAt >= steadyAfter)
        {
            note (Broker::lost, resultText (result, savedErrno));
            waitMs = firstRetryMs;
            quickDrops = 0;
        }
        else if (wasOnline)
            // One short connection may be a broker that restarted; two in a row are not.
            note (++quickDrops >= 2 ? Broker::flapping : Broker::lost, resultText (result, savedErrno));
        else if (! refused)
            note (Broker::unreachable, resultText (result, savedErrno));
        if (! pause (waitMs))
            return;
        waitMs = std::min (waitMs * 2, longestRetryMs);
    }
}

bool MqttLink::steadyAfterFlapping()
{
    std::lock_guard<std::mutex> guard (lock);
    return shown == Broker::flapping && Clock::now() - connectedAt >= steadyAfter;
}

// Prints a state only when it differs from the last one shown, so a broker that stays away for
// hours costs one line, not one per try. It takes the lock itself, so callers must not hold it.
void MqttLink::note (Broker state, const std::string& detail)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (state == shown)
            return;
        shown = state;
    }
    const auto where = brokerText (settings);
    std::string text;
    switch (state)
    {
        case Broker::connected: text = "connected to the MQTT broker at " + where; break;
        case Broker::refused: text = "the MQTT broker at " + where + " refused the login (" + detail + "); trying again"; break;
        case Broker::unreachable: text = "can't reach the MQTT broker at " + where + " (" + detail + "); trying again"; break;
        case Broker::lost: text = "lost the MQTT broker at " + where + " (" + detail + "); trying again"; break;
        case Broker::flapping:
            text = "the MQTT broker at " + where + " keeps dropping the connection soon after the login (" + detail
                   + "); is another client using " + topics.clientId() + ", or does its ACL refuse something? trying again";
            break;
        case Broker::connecting: break;
    }
    std::cerr << "tzvctl serve: " << topics.id << ": " << text << std::endl;
}

// Returns false when the link is stopping. Other notifications of wake don't cut the wait short,
// because the predicate looks at stopping alone.
bool MqttLink::pause (int ms)
{
    std::unique_lock<std::mutex> guard (lock);
    return ! wake.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopping; });
}

void MqttLink::connected (mosquitto* client, void* user, int result)
{
    auto& link = *static_cast<MqttLink*> (user);
    if (result != 0)
    {
        {
            std::lock_guard<std::mutex> guard (link.lock);
            // Keeps run() from reporting the same try as unreachable, which would hide the
            // broker's own reason.
            link.refusedThisTry = true;
        }
        link.note (Broker::refused, mosquitto_connack_string (result));
        return;
    }
    // Nothing but the amplifier's own command topics and Home Assistant's status.
    auto subscriptions = link.topics.commands (link.addresses);
    subscriptions.push_back (mqtt::haStatusTopic);
    // libmosquitto wants plain char pointers. They point into the strings of subscriptions, which
    // must stay unchanged until the call below returns.
    std::vector<char*> list;
    for (auto& t : subscriptions)
        list.push_back (t.data());
    // Needed after every login: newClient asks for a clean session, so the broker keeps no
    // subscriptions from the last connection.
    const int subscribing = mosquitto_subscribe_multiple (client, nullptr, (int) list.size(), list.data(), commandQos, 0, nullptr);
    if (subscribing != MOSQ_ERR_SUCCESS && ! link.subscriptionRefused.exchange (true))
        std::cerr << "tzvctl serve: " << link.topics.id << ": can't subscribe to the commands at the MQTT broker at "
                  << brokerText (link.settings) << " (" << mosquitto_strerror (subscribing) << ")" << std::endl;
    bool flapping = false;
    {
        std::lock_guard<std::mutex> guard (link.lock);
        link.connectedAt = Clock::now();
        flapping = link.shown == Broker::flapping;
    }
    // Set before the post below, because publishRetained() drops everything while the link is not
    // online.
    link.online = true;
    if (! flapping) // said again once the connection lasts
        link.note (Broker::connected, {});
    link.post ([] (MqttLink& l) { l.brokerConnected(); });
}

void MqttLink::subscribed (mosquitto*, void* user, int, int count, const int* granted)
{
    // A broker whose ACL refuses a command topic answers 0x80 for it: no command would come.
    auto& link = *static_cast<MqttLink*> (user);
    const bool refused = std::any_of (granted, granted + count, [] (int qos) { return qos == 0x80; });
    if (refused && ! link.subscriptionRefused.exchange (true))
        std::cerr << "tzvctl serve: " << link.topics.id << ": the MQTT broker at " << brokerText (link.settings)
                  << " refused to pass on the commands (topics under " << link.topics.base()
                  << "); its ACL must let this user read them" << std::endl;
}

void MqttLink::received (mosquitto*, void* user, const mosquitto_message* m)
{
    auto& link = *static_cast<MqttLink*> (user);
    // Topic and payload are copied because libmosquitto frees the message after the callback,
    // while the posted call runs later.
    std::string topic = m->topic != nullptr ? m->topic : "";
    std::string payload (static_cast<const char*> (m->payload), m->payload != nullptr ? (size_t) m->payloadlen : 0);
    const bool retained = m->retain;
    link.post ([topic = std::move (topic), payload = std::move (payload), retained] (MqttLink& l) {
        l.command (topic, payload, retained);
    });
}

void MqttLink::published (mosquitto*, void* user, int mid)
{
    auto& link = *static_cast<MqttLink*> (user);
    {
        std::lock_guard<std::mutex> guard (link.lock);
        // This comes for other messages too, so only the goodbye's mid counts, and once seen it
        // stays seen. Before a goodbye is sent its mid is negative and matches nothing.
        link.goodbyeAcked = link.goodbyeAcked || mid == link.goodbyeMid;
    }
    link.wake.notify_all();
}

//==============================================================================
void MqttLink::post (std::function<void (MqttLink&)> call)
{
    // The queued call holds only a weak reference, so it does nothing if the link has gone by the
    // time it runs. The lock is for self, which the destructor resets while the link's thread may
    // be copying it here.
    std::weak_ptr<MqttLink*> alive;
    {
        std::lock_guard<std::mutex> guard (lock);
        alive = self;
    }
    juce::MessageManager::callAsync ([alive, call = std::move (call)] {
        if (auto link = alive.lock())
            call (**link);
    });
}

void MqttLink::brokerConnected()
{
    // A broker that restarted may have lost what it held: all of it again.
    retained.clear();
    publishFacts();
    for (const auto& [address, line] : lines)
        publishRetained (topics.node (address), line);
}

void MqttLink::publish (const std::string& topic, const std::string& payload, bool retain, int qos)
{
    mosquitto_publish (client, nullptr, topic.c_str(), (int) payload.size(), payload.data(), qos, retain);
}

// Sends only what differs from the last payload handed over for the topic, so callers may repeat
// themselves freely. The payload is remembered only when libmosquitto accepted it; after a failure
// the next call tries again.
void MqttLink::publishRetained (const std::string& topic, const std::string& payload)
{
    if (! online)
        return;
    auto& held = retained[topic];
    if (held == payload)
        return;
    if (mosquitto_publish (client, nullptr, topic.c_str(), (int) payload.size(), payload.data(), 1, true) == MOSQ_ERR_SUCCESS)
        held = payload;
}

void MqttLink::publishFacts()
{
    const auto facts = amp.state.facts();
    publishRetained (topics.availability(), facts.online ? "online" : "offline");
    if (facts.model < 0)
        return; // the amplifier has not answered yet: nothing true to say
    // The state holds what the amplifier confirmed: once it came online, only
    // after it told its gains again.
    if (! facts.online)
        toldSinceOnline.clear();
    const auto gainA = lines.find (gainAddresses[0]), gainB = lines.find (gainAddresses[1]), mode = lines.find ("/ampmode");
    // Online, the state waits until nodeArrived() has seen both gains since the amplifier was last
    // offline; one gain alone is not enough. Offline, the last known gains go out without that
    // wait. Either way both lines must exist.
    if (! facts.online || (toldSinceOnline.count (gainAddresses[0]) > 0 && toldSinceOnline.count (gainAddresses[1]) > 0))
        if (gainA != lines.end() && gainB != lines.end())
        {
            auto confirmed = facts;
            // The last word of the line replaces the mode in the facts. Without a blank, npos + 1
            // is 0 and the whole line is taken.
            if (mode != lines.end())
                confirmed.mode = mode->second.substr (mode->second.find_last_of (' ') + 1);
            publishRetained (topics.state(), mqtt::stateJson (confirmed, lastNumber (gainA->second), lastNumber (gainB->second)));
        }
    // The configs wait until the facts settle (the preset names come one by one).
    discoveryDue = true;
    // Every call moves the time back by discoveryMs, so a burst of changes ends in one round of
    // configs after the last of them.
    discoveryAt = juce::Time::getMillisecondCounter() + (juce::uint32) discoveryMs;
    if (! isTimerRunning())
        startTimer (50);
}

void MqttLink::publishDiscovery()
{
    discoveryDue = false;
    for (const auto& m : mqtt::discoveryConfigs (topics, amp.state.facts(), version))
        publishRetained (m.topic, m.payload);
}

// The line is kept even while the broker is away, so that brokerConnected() can send it later.
// lines and toldSinceOnline must be updated before publishFacts(), which reads both.
void MqttLink::nodeArrived (const std::string& address, const std::string& line)
{
    lines[address] = line;
    toldSinceOnline.insert (address);
    publishRetained (topics.node (address), line);
    if (address == gainAddresses[0] || address == gainAddresses[1] || address == "/ampmode")
        publishFacts();
}

void MqttLink::metersChanged()
{
    if (! online)
        return;
    // Unsigned subtraction stays right when the counter wraps. Changes that come too soon only set
    // metersDue; the timer then sends one message with the facts of that moment, so the latest
    // values are not lost.
    if (juce::Time::getMillisecondCounter() - lastMeters >= (juce::uint32) metersMs)
        publishMeters();
    else if (! metersDue)
    {
        metersDue = true;
        if (! isTimerRunning())
            startTimer (50);
    }
}

void MqttLink::publishMeters()
{
    metersDue = false;
    lastMeters = juce::Time::getMillisecondCounter();
    publish (topics.meters(), mqtt::metersJson (amp.state.facts()), false, 0);
}

//==============================================================================
void MqttLink::command (const std::string& topic, const std::string& payload, bool retainedCommand)
{
    if (topic == mqtt::haStatusTopic)
    {
        // Home Assistant started again: it wants the configs once more.
        if (payload == "online")
        {
            // Without this publishRetained() would take the configs as already held and send
            // nothing. publishFacts() then schedules them.
            for (const auto& t : mqtt::discoveryTopics (topics))
                retained.erase (t);
            publishFacts();
        }
        return;
    }
    // The broker hands out a retained message again at each new subscription, so an old command
    // would be repeated after every reconnect.
    if (retainedCommand)
        return answerError (topic, payload, "a retained command is not carried out; publish commands without retain");
    if (payload.size() > longestPayload)
        return answerError (topic, payload.substr (0, 64) + "...", "the payload is longer than "
                                                                       + std::to_string (longestPayload) + " bytes");
    const auto c = mqtt::readCommand (topics, topic, payload, amp.state.facts(), addresses);
    if (c.kind == mqtt::Command::none)
        return;
    if (! c.error.empty())
        return answerError (topic, payload, c.error);
    const auto started = c.kind == mqtt::Command::recall ? core.recallPreset (c.preset) : core.putNode (c.path, c.values, true);
    // Without a confirmation there is nothing to wait for: the core's reply holds the reason and
    // goes out as the error.
    if (started.confirmation == nullptr)
        return answerError (topic, payload, replyError (started.reply));
    const int waitMs = c.kind == mqtt::Command::recall ? recallConfirmMs : nodeConfirmMs;
    // Waiting here would block the message thread, so timerCallback() looks for the confirmation
    // until the deadline.
    awaited.push_back ({ started.confirmation, topic, payload, juce::Time::getMillisecondCounter() + (juce::uint32) waitMs });
    if (! isTimerRunning())
        startTimer (50);
}

void MqttLink::answerError (const std::string& topic, const std::string& payload, const std::string& error)
{
    if (online)
        publish (topics.error(), mqtt::errorJson (topic, payload, error), false);
}

void MqttLink::timerCallback()
{
    // The counter wraps after 2^32 ms, so deadlines are compared by signed difference: with a
    // deadline of 0x10 and now at 0xFFFFFFF0 it is -32, not due yet, and at 0x10 it is 0, due.
    const auto now = juce::Time::getMillisecondCounter();
    for (auto it = awaited.begin(); it != awaited.end();)
    {
        // wait (0) only asks and does not block. A confirmed command is dropped without a message;
        // only a missed deadline is answered.
        if (it->confirmation->wait (0))
            it = awaited.erase (it);
        else if ((juce::int32) (now - it->deadline) >= 0)
        {
            answerError (it->topic, it->payload, "the amplifier did not confirm it");
            it = awaited.erase (it);
        }
        else
            ++it;
    }
    if (metersDue && now - lastMeters >= (juce::uint32) metersMs)
        publishMeters();
    if (discoveryDue && (juce::int32) (now - discoveryAt) >= 0)
        publishDiscovery();
    // Whoever adds work checks isTimerRunning() and starts the timer again.
    if (awaited.empty() && ! metersDue && ! discoveryDue)
        stopTimer();
}

//==============================================================================
MqttHub::MqttHub (AmpRoster& a, MqttSettings s, std::string v) : amps (a), settings (std::move (s)), version (std::move (v))
{
    // Amplifiers already on the roster get their links here, later ones through the callback.
    for (auto* amp : amps.all())
        serve (*amp);
    amps.onAdded ([this] (ServedAmp& amp) { serve (amp); });
}

MqttHub::~MqttHub()
{
    // Taken off first, so that no link is added while the others close.
    amps.onAdded (nullptr);
    // All goodbyes go out before the first link is destroyed. Each destructor may wait up to two
    // seconds for its acknowledgement, and this way those waits overlap instead of adding up.
    for (auto& link : links)
        link->sayOffline();
    links.clear();
}

void MqttHub::serve (ServedAmp& amp)
{
    links.push_back (std::make_unique<MqttLink> (settings, amp, version));
}
} // namespace service
