/*
 * Turns the broker settings into a libmosquitto client that is ready to connect, and supplies the
 * address and error texts for messages about it. newClient only configures: the caller sets the
 * callbacks, connects, and in the end destroys the client. A failure comes back as nullptr with
 * the reason in the error text.
 */
#include "service/MqttClient.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace service::mqtt
{
std::string brokerText (const MqttSettings& s)
{
    const bool v6 = s.host.find (':') != std::string::npos;
    return (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string (s.brokerPort());
}

std::string resultText (int result, int savedErrno)
{
    // libmosquitto leaves the reason for this result in errno, which later calls may overwrite.
    // Callers therefore save errno right after the failing call and pass it in.
    if (result == MOSQ_ERR_ERRNO)
        return std::strerror (savedErrno);
    return mosquitto_strerror (result);
}

mosquitto* newClient (const MqttSettings& s, const std::string& clientId, void* user, std::string& error)
{
    mosquitto* client = mosquitto_new (clientId.c_str(), true, user);
    if (client == nullptr)
    {
        error = "can't make an MQTT client: " + std::string (std::strerror (errno));
        return nullptr;
    }
    mosquitto_int_option (client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Small messages go at once, not after the broker's delayed ACK (40 ms).
    mosquitto_int_option (client, MOSQ_OPT_TCP_NODELAY, 1);
    int result = MOSQ_ERR_SUCCESS;
    if (! s.user.empty())
        result = mosquitto_username_pw_set (client, s.user.c_str(), s.password.empty() ? nullptr : s.password.c_str());
    if (result == MOSQ_ERR_SUCCESS && ! s.caFile.empty())
        result = mosquitto_tls_set (client, s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS)
    {
        error = "MQTT settings: " + std::string (mosquitto_strerror (result));
        mosquitto_destroy (client);
        return nullptr;
    }
    return client;
}
} // namespace service::mqtt
