// Takes an amplifier off an MQTT broker: empties every retained topic the
// service published for it (the Home Assistant configs, availability, state
// and node lines).
#pragma once

#include "service/MqttClient.h"

#include <string>
#include <vector>

namespace service::mqtt
{
// Waits for the broker to take it all. Refuses while a service still serves
// the amplifier there (it would publish everything again). Empty when done,
// else what went wrong.
std::string forgetOnBroker (const MqttSettings& settings, const std::string& id,
                            const std::vector<std::string>& nodeAddresses);
} // namespace service::mqtt
