// What each of the service's MQTT clients shares: where the broker is and
// how to log in, and a libmosquitto client made from that.
#pragma once

#include <string>

struct mosquitto;

namespace service
{
struct MqttSettings
{
    std::string host;
    int port = 0; // 0: 1883, or 8883 with TLS
    std::string user, password;
    std::string caFile; // TLS when given: the broker's certificate is checked against it
    std::string prefix = "tzv";
    int keepAliveSeconds = 30;

    int brokerPort() const noexcept { return port != 0 ? port : (caFile.empty() ? 1883 : 8883); }
};

namespace mqtt
{
// "host:port", with brackets around an IPv6 address.
std::string brokerText (const MqttSettings& settings);
// What a libmosquitto result means, with the system's error for MOSQ_ERR_ERRNO.
std::string resultText (int result, int savedErrno);
// A client with the settings' login, TLS and MQTT 3.1.1; nullptr with an error text.
mosquitto* newClient (const MqttSettings& settings, const std::string& clientId, void* user, std::string& error);
} // namespace mqtt
} // namespace service
