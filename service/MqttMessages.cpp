/*
 * Turns an amplifier's facts into the JSON payloads and topics published for it, and reads an
 * incoming topic and payload back into a Command. The functions keep no state between calls, so a
 * result depends only on the arguments and the fixed tables here. The lamps and levels tables feed
 * the meters JSON, the discovery configs and the list of config topics alike, which keeps the JSON
 * keys and the templates that read them in agreement. Commands chosen in Home Assistant come back
 * through the command topics that the configs name, and readCommand sorts them into a preset
 * recall, a node write or nothing.
 */
#include "service/MqttMessages.h"
#include "service/JsonText.h"
#include "service/AmpRoster.h"
#include "link/DeviceTasks.h"
#include "link/MeterLevel.h"
#include "model/Nodes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace service::mqtt
{
namespace
{
using nlohmann::json;

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r\n");
    // All whitespace ends here: substr would throw if it were given npos as its start. Past this
    // point a last non-blank character exists too, so the length below can't wrap.
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r\n") - first + 1);
}

// Home Assistant's node ids take letters, digits, '_' and '-'; an id's '.'
// becomes "_d" and its '_' "_u", so that two ids never meet ("amp.1" and "amp_1").
std::string haSafe (const std::string& id)
{
    // "amp.1" gives "amp_d1" and "amp_1" gives "amp_u1". Escaping '_' itself is what keeps an id
    // "amp_d1" apart from "amp.1", as it becomes "amp_ud1".
    std::string safe;
    for (char c : id)
        safe += c == '.' ? std::string ("_d") : c == '_' ? std::string ("_u") : std::string (1, c);
    return safe;
}

// Rounds in double so that the JSON shows a short number: -3.3f widened as it stands would read
// -3.2999999523. Halves go away from zero, so 0.25 gives 0.3.
double tenths (float value)
{
    return std::round ((double) value * 10.0) / 10.0;
}

// The object is both the key in the meters JSON and part of the config topic and unique id; the
// name is the label shown. The levels use the same type, but their config objects get "level_" in
// front while their JSON keys don't.
struct Lamp
{
    const char* object;
    const char* name;
};
// The order is fixed by metersJson, which pairs entry i of each table with f.lamps[i] and
// f.meters[i]; swapping rows would mislabel the values.
constexpr Lamp lamps[] = { { "clip_a", "Clip A" }, { "clip_b", "Clip B" }, { "limit_a", "Limit A" }, { "limit_b", "Limit B" } };
constexpr Lamp levels[] = { { "in_a", "Input level A" }, { "in_b", "Input level B" }, { "out_a", "Output level A" },
                            { "out_b", "Output level B" } };

// For the id "amp.1", a select and "preset" this gives
// homeassistant/select/tzv_amp_d1/preset/config.
std::string configTopic (const Topics& t, const char* component, const std::string& object)
{
    return std::string (discoveryPrefix) + "/" + component + "/tzv_" + haSafe (t.id) + "/" + object + "/config";
}

// Every entity's config topic with its component, in the order they are published.
std::vector<std::pair<const char*, std::string>> entities()
{
    // Kept in step with discoveryConfigs by hand: an entity added there but not here would keep
    // its retained config on the broker when the amplifier is forgotten.
    std::vector<std::pair<const char*, std::string>> list { { "select", "preset" }, { "select", "mode" },
                                                            { "number", "gain_a" }, { "number", "gain_b" },
                                                            { "binary_sensor", "online" } };
    for (const auto& l : lamps)
        list.emplace_back ("binary_sensor", l.object);
    for (const auto& l : levels)
        list.emplace_back ("sensor", std::string ("level_") + l.object);
    return list;
}
} // namespace

std::vector<std::string> Topics::commands (const std::vector<std::string>& nodeAddresses) const
{
    std::vector<std::string> list { presetRecall(), mode(), gain (1), gain (2) };
    for (const auto& a : nodeAddresses)
        list.push_back (nodeSet (a));
    return list;
}

std::string prefixProblem (const std::string& prefix)
{
    // The empty test must come first, as front() and back() are undefined on an empty string. The
    // others keep out empty topic levels, as in "/tzv", "tzv/" or "home//amps".
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' || prefix.find ("//") != std::string::npos)
        return "--mqtt-prefix takes one or more topic levels, such as tzv or home/amps";
    // '+' and '#' are MQTT wildcards and can't stand in a topic that is published to. Without the
    // cast, UTF-8 bytes would be negative where char is signed and count as control characters.
    for (char c : prefix)
        if (c == '+' || c == '#' || (unsigned char) c < 0x20 || c == 0x7f)
            return "--mqtt-prefix may not hold '+', '#' or control characters";
    // The added slash limits the match to whole levels: "homeassistant/x" is refused,
    // "homeassistant2" passes.
    if (prefix == discoveryPrefix || prefix.rfind (std::string (discoveryPrefix) + "/", 0) == 0)
        return "--mqtt-prefix may not lie under homeassistant/";
    return {};
}

std::string stateJson (const AmpFacts& f, float gainA, float gainB)
{
    // A model without a known name goes out as null rather than as an empty string. The keys mode,
    // preset, gain_a and gain_b are read by the templates in discoveryConfigs, so renaming one
    // means changing both.
    const auto model = amplifierModelName (f.model);
    return jsonText ({ { "name", f.name },
                   { "model", model.isNotEmpty() ? json (model.toStdString()) : json() },
                   { "online", f.online },
                   { "mode", f.mode },
                   { "locked", f.lockCode != 0 },
                   { "preset", f.preset },
                   { "presets", f.presetNames },
                   { "gain_a", tenths (gainA) },
                   { "gain_b", tenths (gainB) } });
}

std::string metersJson (const AmpFacts& f)
{
    json j = json::object();
    // The bound is the length of both tables; each turn writes one level and one lamp.
    for (size_t i = 0; i < 4; ++i)
    {
        j[levels[i].object] = meterLevelDb (f.meters[i]);
        j[lamps[i].object] = f.lamps[i];
    }
    return jsonText (j);
}

std::vector<Message> discoveryConfigs (const Topics& t, const AmpFacts& f, const std::string& version)
{
    const auto model = amplifierModelName (f.model).toStdString();
    // The USB serial names the device, unless another amplifier on that bus
    // has it too: then its id (the serial and its port) tells the two apart.
    const bool bySerial = ! f.serial.empty() && t.id == idFromText (f.serial);
    const json device { { "identifiers", { bySerial ? f.serial : t.clientId() } },
                        { "name", f.name.empty() ? t.id : f.name },
                        { "model", model },
                        { "manufacturer", "TZV Controller" },
                        { "sw_version", version } };
    const json available { { "availability_topic", t.availability() },
                           { "payload_available", "online" },
                           { "payload_not_available", "offline" } };

    std::vector<Message> out;
    // Takes the config by value and completes it with what the entities share. Home Assistant
    // knows an entity by its unique_id, such as "tzv_amp_d1_gain_a", so changing how it is built
    // would make new entities of the old ones.
    auto add = [&] (const char* component, const std::string& object, json config, bool withAvailability = true) {
        config["unique_id"] = "tzv_" + haSafe (t.id) + "_" + object;
        config["device"] = device;
        if (withAvailability)
            config.update (available);
        out.push_back ({ configTopic (t, component, object), jsonText (config), true });
    };

    // The preset names as options, each once; Home Assistant sends the number
    // of the first preset of the name chosen, so that a name of digits ("7")
    // recalls its own preset.
    std::vector<std::string> names;
    // Names "Rock", "", "Rock", "7" give the options Rock and 7, with Rock mapped to 1 and 7 to 4:
    // the blank and the repeat are skipped but still count as positions.
    json numbers = json::object();
    for (size_t i = 0; i < f.presetNames.size(); ++i)
        if (const auto& name = f.presetNames[i]; ! name.empty() && ! numbers.contains (name))
        {
            names.push_back (name);
            numbers[name] = (int) i + 1;
        }
    // The JSON object serves as a dictionary literal in the template. A value it doesn't hold is
    // sent unchanged, and readCommand then looks it up as a name.
    if (! names.empty())
        add ("select", "preset", { { "name", "Preset" }, { "command_topic", t.presetRecall() },
                                   { "command_template", "{{ " + jsonText (numbers) + ".get(value, value) }}" },
                                   { "state_topic", t.state() }, { "value_template", "{{ value_json.preset }}" },
                                   { "options", names } });
    add ("select", "mode", { { "name", "Mode" }, { "command_topic", t.mode() }, { "state_topic", t.state() },
                             { "value_template", "{{ value_json.mode }}" },
                             { "options", std::vector<std::string> (std::begin (ampModeKeywords), std::end (ampModeKeywords)) } });
    for (int channel = 1; channel <= 2; ++channel)
    {
        const std::string letter = channel == 1 ? "a" : "b";
        add ("number", "gain_" + letter,
             { { "name", channel == 1 ? "Level A" : "Level B" }, { "command_topic", t.gain (channel) },
               { "state_topic", t.state() }, { "value_template", "{{ value_json.gain_" + letter + " }}" },
               { "min", -12 }, { "max", 12 }, { "step", 0.5 }, { "mode", "slider" }, { "unit_of_measurement", "dB" } });
    }
    // Online shows off, not unavailable, while the amplifier is away.
    add ("binary_sensor", "online", { { "name", "Online" }, { "state_topic", t.availability() },
                                      { "payload_on", "online" }, { "payload_off", "offline" },
                                      { "device_class", "connectivity" }, { "entity_category", "diagnostic" } },
         false);
    // The template turns the JSON value into ON or OFF, the payloads a binary sensor expects by
    // default.
    for (const auto& l : lamps)
        add ("binary_sensor", l.object, { { "name", l.name }, { "state_topic", t.meters() },
                                          { "value_template", std::string ("{{ 'ON' if value_json.") + l.object + " else 'OFF' }}" },
                                          { "device_class", "problem" } });
    // Levels change many times a second: off until someone turns them on.
    for (const auto& l : levels)
        add ("sensor", std::string ("level_") + l.object,
             { { "name", l.name }, { "state_topic", t.meters() },
               { "value_template", std::string ("{{ value_json.") + l.object + " }}" }, { "unit_of_measurement", "dB" },
               { "state_class", "measurement" }, { "enabled_by_default", false } });
    return out;
}

// Lists the preset select even while no name is known, since a config published earlier may still
// be retained.
std::vector<std::string> discoveryTopics (const Topics& t)
{
    std::vector<std::string> list;
    for (const auto& [component, object] : entities())
        list.push_back (configTopic (t, component, object));
    return list;
}

Command readCommand (const Topics& t, const std::string& topic, const std::string& payload, const AmpFacts& facts,
                     const std::vector<std::string>& nodeAddresses)
{
    Command c;
    const auto value = trimmed (payload);
    // The kind stays set along with the error, so that a refused command differs from a topic that
    // isn't a command at all, which returns kind none and no error.
    auto refuse = [&c] (Command::Kind kind, std::string error) {
        c.kind = kind;
        c.error = std::move (error);
        return c;
    };

    if (topic == t.presetRecall())
    {
        if (value.empty())
            return refuse (Command::recall, "give a preset number from 1 to 20 or a preset's name");
        // Digits alone are always a number, even if a preset bears that name: "7" recalls preset
        // 7.
        if (value.find_first_not_of ("0123456789") == std::string::npos)
        {
            // The length test keeps stoi from throwing on a long run of digits. "07" reads as 7,
            // while "100" becomes 0 and is refused below.
            const int n = value.size() <= 2 ? std::stoi (value) : 0;
            if (n < 1 || n > 20)
                return refuse (Command::recall, "presets are numbered 1 to 20");
            c.kind = Command::recall;
            c.preset = n;
            return c;
        }
        // Only a recall by name needs the amplifier online here; a number has already returned.
        if (! facts.online)
            return refuse (Command::recall, "the amplifier is offline");
        // The match is exact, and the first of several equal names wins, as in the numbers
        // discoveryConfigs sends.
        for (size_t i = 0; i < facts.presetNames.size(); ++i)
            if (facts.presetNames[i] == value)
            {
                c.kind = Command::recall;
                c.preset = (int) i + 1;
                return c;
            }
        return refuse (Command::recall, "no preset is named \"" + value + "\"");
    }

    std::string path;
    if (topic == t.mode())
        path = "ampmode";
    else if (topic == t.gain (1) || topic == t.gain (2))
        path = topic == t.gain (1) ? "channel/1/xover/gain" : "channel/2/xover/gain";
    else
    {
        const auto head = t.base() + "node/";
        const std::string tail = "/set";
        // The size test comes first so that head and tail can't overlap and the subtraction can't
        // wrap; it also rules out an empty path. With the base "tzv/amp.1/", the topic
        // tzv/amp.1/node/channel/1/peq/3/set leaves channel/1/peq/3.
        if (topic.size() <= head.size() + tail.size() || topic.compare (0, head.size(), head) != 0
            || topic.compare (topic.size() - tail.size(), tail.size(), tail) != 0)
            return c;
        path = topic.substr (head.size(), topic.size() - head.size() - tail.size());
        // Addresses in the list start with '/', the path doesn't. One that isn't listed counts as
        // no command and gets no error.
        if (std::find (nodeAddresses.begin(), nodeAddresses.end(), "/" + path) == nodeAddresses.end())
            return c;
    }
    // Tested only once the topic is known to be a command, so a blank payload on another topic
    // stays kind none.
    if (value.empty())
        return refuse (Command::node, "the payload is empty");
    c.kind = Command::node;
    c.path = path;
    c.values = value;
    return c;
}

std::string errorJson (const std::string& topic, const std::string& payload, const std::string& error)
{
    return jsonText ({ { "topic", topic }, { "payload", payload }, { "error", error } });
}
} // namespace service::mqtt
