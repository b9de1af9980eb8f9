/*
 * Connects to the broker as a separate, short-lived client, reads the amplifier's availability
 * there, and then publishes an empty retained message to each topic on a list, which makes the
 * broker drop what it held. libmosquitto runs the network on its own thread; the callbacks write
 * into a Progress on the caller's stack, and the caller waits on its condition variable after each
 * step. The first failure fills the error text and later steps are skipped, but the client is
 * still taken down.
 */
#include "service/MqttForget.h"
#include "service/MqttMessages.h"

#include <mosquitto.h>

#include <condition_variable>
#include <mutex>

namespace service::mqtt
{
std::string forgetOnBroker (const MqttSettings& settings, const std::string& id, const std::vector<std::string>& nodeAddresses)
{
    const mqtt::Topics t { settings.prefix, id };
    struct Progress
    {
        std::mutex lock;
        std::condition_variable changed;
        int connack = -1;
        bool subscribed = false;
        std::string availability; // as the broker holds it
        int acked = 0;
    } progress;

    // A client id of its own: the service's would push a running service off,
    // and it would put everything back.
    std::string error;
    mosquitto* client = newClient (settings, t.clientId() + "-forget", &progress, error);
    if (client == nullptr)
        return error;
    mosquitto_connect_callback_set (client, [] (mosquitto*, void* user, int result) {
        auto& p = *static_cast<Progress*> (user);
        std::lock_guard<std::mutex> guard (p.lock);
        p.connack = result;
        p.changed.notify_all();
    });
    mosquitto_subscribe_callback_set (client, [] (mosquitto*, void* user, int, int, const int*) {
        auto& p = *static_cast<Progress*> (user);
        std::lock_guard<std::mutex> guard (p.lock);
        p.subscribed = true;
        p.changed.notify_all();
    });
    mosquitto_message_callback_set (client, [] (mosquitto*, void* user, const mosquitto_message* m) {
        auto& p = *static_cast<Progress*> (user);
        std::lock_guard<std::mutex> guard (p.lock);
        p.availability.assign (static_cast<const char*> (m->payload), m->payload != nullptr ? (size_t) m->payloadlen : 0);
        p.changed.notify_all();
    });
    mosquitto_publish_callback_set (client, [] (mosquitto*, void* user, int) {
        auto& p = *static_cast<Progress*> (user);
        std::lock_guard<std::mutex> guard (p.lock);
        // At QoS 1 this callback comes with the broker's acknowledgement, so the count is of
        // messages the broker took, not of messages sent.
        ++p.acked;
        p.changed.notify_all();
    });

    // The size of this list is also the number of acknowledgements awaited below: with three node
    // addresses, the discovery topics plus five.
    auto emptied = mqtt::discoveryTopics (t);
    for (const auto& topic : { t.availability(), t.state() })
        emptied.push_back (topic);
    for (const auto& a : nodeAddresses)
        emptied.push_back (t.node (a));

    int result = mosquitto_connect (client, settings.host.c_str(), settings.brokerPort(), settings.keepAliveSeconds);
    const int savedErrno = errno;
    if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_loop_start (client);
    if (result != MOSQ_ERR_SUCCESS)
    {
        mosquitto_destroy (client);
        return "can't reach the MQTT broker at " + brokerText (settings) + " (" + resultText (result, savedErrno) + ")";
    }
    const auto where = "the MQTT broker at " + brokerText (settings);
    {
        std::unique_lock<std::mutex> guard (progress.lock);
        // connack starts at -1, so an acceptance (0) or a refusal code (above 0) ends the wait;
        // still -1 after ten seconds means no answer.
        progress.changed.wait_for (guard, std::chrono::seconds (10), [&progress] { return progress.connack >= 0; });
        if (progress.connack != 0)
            error = progress.connack < 0 ? where + " did not answer"
                                         : where + " refused the login (" + mosquitto_connack_string (progress.connack) + ")";
    }
    if (error.empty())
    {
        // A service that still serves the amplifier would publish it all again.
        mosquitto_subscribe (client, nullptr, t.availability().c_str(), 1);
        std::unique_lock<std::mutex> guard (progress.lock);
        progress.changed.wait_for (guard, std::chrono::seconds (5), [&progress] { return progress.subscribed; });
        // The broker sends nothing when the topic holds nothing, so this wait is kept short. An
        // availability still empty after it, or "offline", lets the work go on.
        progress.changed.wait_for (guard, std::chrono::milliseconds (300), [&progress] { return ! progress.availability.empty(); });
        if (progress.availability == "online")
            error = "a service serves it on " + where + " now; stop that service first";
    }
    if (error.empty())
    {
        mosquitto_unsubscribe (client, nullptr, t.availability().c_str());
        for (const auto& topic : emptied)
            mosquitto_publish (client, nullptr, topic.c_str(), 0, nullptr, 1, true);
        std::unique_lock<std::mutex> guard (progress.lock);
        if (! progress.changed.wait_for (guard, std::chrono::seconds (10),
                                         [&] { return progress.acked >= (int) emptied.size(); }))
            error = where + " did not confirm every topic";
    }
    mosquitto_disconnect (client);
    // Without force this waits for the network thread to end, which the disconnect brings about.
    // Only then may progress go away, because the callbacks write to it.
    mosquitto_loop_stop (client, false);
    mosquitto_destroy (client);
    return error;
}
} // namespace service::mqtt
