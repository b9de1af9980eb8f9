// What an amplifier says on an MQTT broker and what it takes there: its
// topics under PREFIX/ID/, the JSON of its state and meters, the Home
// Assistant discovery configs, and the reading of a command. Nothing here
// talks to a broker.
#pragma once

#include "service/AmpState.h"

#include <string>
#include <vector>

namespace service::mqtt
{
// Home Assistant's discovery prefix and its status topic.
inline constexpr const char* discoveryPrefix = "homeassistant";
inline constexpr const char* haStatusTopic = "homeassistant/status";

struct Topics
{
    std::string prefix; // "tzv" unless given
    std::string id;     // the amplifier's id (letters, digits, '.', '_', '-')

    std::string base() const { return prefix + "/" + id + "/"; }
    std::string availability() const { return base() + "availability"; }
    std::string state() const { return base() + "state"; }
    std::string meters() const { return base() + "meters"; }
    std::string error() const { return base() + "error"; }
    std::string presetRecall() const { return base() + "preset/recall/set"; }
    std::string mode() const { return base() + "mode/set"; }
    std::string gain (int channel) const { return base() + (channel == 2 ? "gain/B/set" : "gain/A/set"); }
    // A node's line: "/channel/1/peq/3" -> PREFIX/ID/node/channel/1/peq/3.
    std::string node (const std::string& address) const { return base() + "node" + address; }
    std::string nodeSet (const std::string& address) const { return node (address) + "/set"; }
    // The command topics, for nodes at these addresses.
    std::vector<std::string> commands (const std::vector<std::string>& nodeAddresses) const;
    // The connection's client id.
    std::string clientId() const { return "tzv-" + id; }
};

// Empty when the prefix may stand before the amplifiers' topics, else why not.
std::string prefixProblem (const std::string& prefix);

struct Message
{
    std::string topic, payload;
    bool retain = true;
};

// PREFIX/ID/state: name, model, online, mode, locked, the preset names, the
// preset last recalled and the crossover gains in dB.
std::string stateJson (const AmpFacts& facts, float gainA, float gainB);
// PREFIX/ID/meters: the four levels in dB as the meters show them, and the lamps.
std::string metersJson (const AmpFacts& facts);

// The retained discovery configs of one amplifier: selects for the preset
// and the mode, numbers for the two level trims, binary sensors for online,
// clip and limit, sensors for the levels (off until enabled). The preset
// select needs the preset names, so it is left out while none is known.
std::vector<Message> discoveryConfigs (const Topics& topics, const AmpFacts& facts, const std::string& version);
// Every topic discoveryConfigs can use, to be emptied when forgetting.
std::vector<std::string> discoveryTopics (const Topics& topics);

// A command as read from its topic and payload.
struct Command
{
    enum Kind
    {
        none,   // not one of the amplifier's command topics
        recall, // preset: number 1..20
        node    // values for the node at `path` ("ampmode", "channel/1/xover/gain" ...)
    };
    Kind kind = none;
    int preset = 0;
    std::string path, values;
    std::string error; // the command can't be carried out: why
};
Command readCommand (const Topics& topics, const std::string& topic, const std::string& payload, const AmpFacts& facts,
                     const std::vector<std::string>& nodeAddresses);

// PREFIX/ID/error: the command's topic, its payload and what is wrong.
std::string errorJson (const std::string& topic, const std::string& payload, const std::string& error);
} // namespace service::mqtt
