// What the service says and reads on an MQTT broker, without a broker: how a
// command's topic and payload are read, the prefix check, the state and
// meter JSON, Home Assistant's configs, the range check behind refused
// commands, and the password file.
#include "model/Cnode.h"
#include "model/Nodes.h"
#include "service/MqttMessages.h"
#include "service/ServiceToken.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <sys/stat.h>

namespace
{
using service::mqtt::Command;

// The two-level prefix and the dot in the id are deliberate: topics must keep both as they are,
// while the discovery test expects the dot to be rewritten.
const service::mqtt::Topics topics { "home/tzv", "amp.1" };

// Lists the node addresses of a real parameter tree, so the tests follow the model rather than a
// copied list. The strings outlive the local tree.
std::vector<std::string> addresses()
{
    Croot tree;
    tree.buildAddresses();
    std::vector<std::string> list;
    tree.forEachParamNode ([&list] (Cnode* n) { list.push_back (n->getAddress()); });
    return list;
}

// A complete online amplifier that each test alters as it needs. Index i holds the name of preset
// i + 1, giving INIT_DATA, P2 and so on to P20.
service::AmpFacts onlineFacts()
{
    service::AmpFacts f;
    f.id = "amp.1";
    f.serial = "TZV-0007";
    f.name = "STAGE L";
    f.model = 2;
    f.online = true;
    f.mode = "DUAL";
    for (size_t i = 0; i < f.presetNames.size(); ++i)
        f.presetNames[i] = i == 0 ? "INIT_DATA" : "P" + std::to_string (i + 1);
    return f;
}
} // namespace

TEST (MqttCommands, ReadFromTopicAndPayload)
{
    auto facts = onlineFacts();
    // Index 5 is preset 6 and index 9 is preset 10, so recalling "PARTY" must give 6.
    facts.presetNames[5] = "PARTY";
    facts.presetNames[9] = "PARTY"; // the first of a name is the one
    const auto nodes = addresses();
    const std::string base = "home/tzv/amp.1/";
    struct Case
    {
        // The error column is a fragment to look for in the message, and empty means no error. A
        // refused command keeps its kind but leaves preset at 0 and path and values empty, while a
        // topic that is no command gives none without an error.
        std::string topic, payload;
        Command::Kind kind;
        int preset;
        std::string path, values, error;
    } cases[] = {
        { base + "preset/recall/set", "7", Command::recall, 7, "", "", "" },
        { base + "preset/recall/set", " 20\n", Command::recall, 20, "", "", "" },
        { base + "preset/recall/set", "PARTY", Command::recall, 6, "", "", "" },
        { base + "preset/recall/set", "21", Command::recall, 0, "", "", "numbered 1 to 20" },
        { base + "preset/recall/set", "0", Command::recall, 0, "", "", "numbered 1 to 20" },
        { base + "preset/recall/set", "99999999999999999999", Command::recall, 0, "", "", "numbered 1 to 20" },
        { base + "preset/recall/set", "party", Command::recall, 0, "", "", "no preset is named \"party\"" },
        { base + "preset/recall/set", "", Command::recall, 0, "", "", "give a preset number" },
        { base + "mode/set", "STEREO", Command::node, 0, "ampmode", "STEREO", "" },
        { base + "gain/A/set", "-3.5", Command::node, 0, "channel/1/xover/gain", "-3.5", "" },
        { base + "gain/B/set", " 2 ", Command::node, 0, "channel/2/xover/gain", "2", "" },
        { base + "gain/B/set", "", Command::node, 0, "", "", "the payload is empty" },
        { base + "node/channel/2/peq/8/set", "PEQ 1k00 +3.0 1.00", Command::node, 0, "channel/2/peq/8", "PEQ 1k00 +3.0 1.00", "" },
        { base + "node/ampmode/set", "BRIDGE", Command::node, 0, "ampmode", "BRIDGE", "" },
        // Not the amplifier's commands: other nodes, other amplifiers, states.
        { base + "node/channel/2/peq/9/set", "PEQ 1k00 +3.0 1.00", Command::none, 0, "", "", "" },
        { base + "node/channel/2/peq/set", "x", Command::none, 0, "", "", "" },
        { base + "node//set", "x", Command::none, 0, "", "", "" },
        { base + "node/channel/2/peq/8", "PEQ 1k00 +3.0 1.00", Command::none, 0, "", "", "" },
        { "home/tzv/amp.2/gain/A/set", "1", Command::none, 0, "", "", "" },
        { base + "state", "{}", Command::none, 0, "", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto read = service::mqtt::readCommand (topics, c.topic, c.payload, facts, nodes);
        EXPECT_EQ (read.kind, c.kind) << c.topic << " " << c.payload;
        EXPECT_EQ (read.preset, c.preset) << c.topic << " " << c.payload;
        EXPECT_EQ (read.path, c.path) << c.topic;
        EXPECT_EQ (read.values, c.values) << c.topic;
        // An empty fragment is found in any string, so the cases without an error need an exact
        // comparison.
        if (c.error.empty())
            EXPECT_EQ (read.error, "") << c.topic << " " << c.payload;
        else
            EXPECT_NE (read.error.find (c.error), std::string::npos) << c.topic << " " << c.payload << ": " << read.error;
    }

    // A name can't be looked up while the names are not known.
    facts.online = false;
    // The name table still holds PARTY at this point, so the refusal comes from the online flag
    // and not from a failed lookup.
    EXPECT_EQ (service::mqtt::readCommand (topics, base + "preset/recall/set", "PARTY", facts, nodes).error,
               "the amplifier is offline");

    // Every command topic subscribed to is one readCommand takes.
    for (const auto& t : topics.commands (nodes))
        EXPECT_NE (service::mqtt::readCommand (topics, t, "1", onlineFacts(), nodes).kind, Command::none) << t;
    // The four are preset recall, mode, gain A and gain B; the rest is one topic for each node.
    // The mode and gain nodes can therefore be reached by two topics.
    EXPECT_EQ (topics.commands (nodes).size(), 4 + nodes.size());
}

TEST (MqttTopics, PrefixesThatWouldMisleadAreRefused)
{
    // An empty result means the prefix is accepted; otherwise the text says what is wrong with it.
    for (const char* good : { "tzv", "home/amps", "a-b_c.d" })
        EXPECT_EQ (service::mqtt::prefixProblem (good), "") << good;
    // Leading, trailing and doubled slashes make empty topic levels, + and # are wildcards that
    // can't appear in a published topic, and homeassistant is the tree where the discovery configs
    // go.
    for (const char* bad : { "", "/tzv", "tzv/", "a//b", "a/+/b", "tzv#", "a\nb", "homeassistant", "homeassistant/x" })
        EXPECT_NE (service::mqtt::prefixProblem (bad), "") << bad;
}

TEST (MqttState, StateAndMetersAsJson)
{
    auto facts = onlineFacts();
    // A nonzero lock code must show up as locked being true.
    facts.lockCode = 1234;
    facts.preset = "P5";
    // 3.4999 is expected as 3.5 below, so gains are rounded to one decimal before they go into the
    // JSON.
    const auto state = nlohmann::json::parse (service::mqtt::stateJson (facts, 3.4999f, -12.0f));
    EXPECT_EQ (state["name"], "STAGE L");
    EXPECT_EQ (state["model"], "TZV3000");
    EXPECT_EQ (state["locked"], true);
    EXPECT_EQ (state["preset"], "P5");
    EXPECT_EQ (state["presets"].size(), 20u);
    EXPECT_EQ (state["presets"][19], "P20");
    EXPECT_DOUBLE_EQ (state["gain_a"].get<double>(), 3.5);
    EXPECT_DOUBLE_EQ (state["gain_b"].get<double>(), -12.0);

    // Levels as the meters show them: 20 log10(v) + 1.2 dB, truncated toward
    // zero, -60 when not above -60.
    struct Level
    {
        // For 0.5 the sum is -6.02 + 1.2 = -4.82, truncated to -4, where rounding would give -5.
        // For 0.0009 it is -59.7, giving -59, and for 0.0008 it is -60.7, held at -60. Zero has no
        // finite logarithm and must also end at -60.
        float value;
        int db;
    } levels[] = { { 1.0f, 1 }, { 0.5f, -4 }, { 0.001f, -58 }, { 0.0009f, -59 }, { 0.0008f, -60 }, { 0.0f, -60 } };
    for (const auto& l : levels)
    {
        // Only input A varies. The other meters stay at 1.0, which is 1.2 dB and reads 1, so a
        // mixed-up channel shows as soon as the levels differ.
        facts.meters = { l.value, 1.0f, 1.0f, 1.0f };
        // The lamps alternate so that swapping A and B would change the result.
        facts.lamps = { false, true, false, true };
        const auto meters = nlohmann::json::parse (service::mqtt::metersJson (facts));
        EXPECT_EQ (meters["in_a"], l.db) << l.value;
        EXPECT_EQ (meters["out_b"], 1);
        EXPECT_EQ (meters["clip_a"], false);
        EXPECT_EQ (meters["clip_b"], true);
        EXPECT_EQ (meters["limit_b"], true);
        // Four levels and four lamps, with nothing else in the message.
        EXPECT_EQ (meters.size(), 8u);
    }

    // Names that are not UTF-8 do not stop the message.
    facts.name = "\xff\xfe";
    // The bytes ff and fe never occur in UTF-8, and the JSON library throws by default when it
    // writes such a string. The state has to be written without that exception and still parse.
    EXPECT_NO_THROW (nlohmann::json::parse (service::mqtt::stateJson (facts, 0, 0)));
}

TEST (MqttDiscovery, ConfigsForHomeAssistant)
{
    auto facts = onlineFacts();
    // Index 3 is preset 4, which now shares its name with preset 2. Preset 5 is then left without
    // a name, so both should be missing from the choices.
    facts.presetNames[3] = "P2"; // a second preset of a name is offered once
    facts.presetNames[4] = "";
    const auto configs = service::mqtt::discoveryConfigs (topics, facts, "9.8.7");
    // The topic list is made without the amplifier's facts, yet must match the topics of the
    // configs built from them; the loop below looks up each one.
    const auto every = service::mqtt::discoveryTopics (topics);
    ASSERT_EQ (configs.size(), every.size());
    std::set<std::string> uniqueIds;
    for (const auto& m : configs)
    {
        // Retained, so a Home Assistant that starts later still receives the configs.
        EXPECT_TRUE (m.retain);
        EXPECT_NE (std::find (every.begin(), every.end(), m.topic), every.end()) << m.topic;
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // same idiom is used further down.
        EXPECT_EQ (m.topic.rfind ("homeassistant/", 0), 0u);
        EXPECT_NE (m.topic.find ("/tzv_amp_d1/"), std::string::npos) << m.topic; // '.' is not for a node id
        EXPECT_EQ (m.payload.find ('\n'), std::string::npos);
        const auto c = nlohmann::json::parse (m.payload);
        uniqueIds.insert (c["unique_id"].get<std::string>());
        EXPECT_EQ (c["device"]["identifiers"], nlohmann::json::array ({ "tzv-amp.1" })); // not served by its serial
        EXPECT_EQ (c["device"]["name"], "STAGE L");
        EXPECT_EQ (c["device"]["model"], "TZV3000");
        EXPECT_EQ (c["device"]["sw_version"], "9.8.7");
        // Each key ending in _topic must point below this amplifier's own topics, so an entity
        // can't listen to or command another one.
        for (const auto& [key, value] : c.items())
            if (key.size() > 6 && key.substr (key.size() - 6) == "_topic")
                EXPECT_EQ (value.get<std::string>().rfind ("home/tzv/amp.1/", 0), 0u) << key;
        // The online sensor itself reports whether the amplifier is there. With an availability
        // topic it would turn unavailable instead of showing that the amplifier is offline.
        const bool onlineSensor = m.topic.find ("/online/") != std::string::npos;
        EXPECT_EQ (c.contains ("availability_topic"), ! onlineSensor) << m.topic;
    }
    // The set drops duplicates, so equal sizes mean that no two configs share a unique id.
    EXPECT_EQ (uniqueIds.size(), configs.size());

    const auto preset = nlohmann::json::parse (configs.front().payload);
    ASSERT_EQ (configs.front().topic, "homeassistant/select/tzv_amp_d1/preset/config");
    // Presets 4 and 5 are left out, one as a repeated name and one as a blank, and the loop
    // continues from 6. That makes 18 options.
    std::vector<std::string> expected { "INIT_DATA", "P2", "P3" };
    for (int n = 6; n <= 20; ++n)
        expected.push_back ("P" + std::to_string (n));
    EXPECT_EQ (preset["options"], expected);
    // Home Assistant sends the number of the first preset of the name chosen.
    const auto command = preset["command_template"].get<std::string>();
    ASSERT_EQ (command.rfind ("{{ ", 0), 0u) << command;
    // The template opens with a map from name to number, followed by a .get( call. Cutting off the
    // three characters of "{{ " and everything from .get( on leaves the map, which is valid JSON
    // by itself.
    const auto numbers = nlohmann::json::parse (command.substr (3, command.find (".get(") - 3));
    EXPECT_EQ (numbers.size(), expected.size());
    EXPECT_EQ (numbers["INIT_DATA"], 1);
    // The name belongs to presets 2 and 4, and the lower number has to win, as it does when
    // readCommand looks up a name.
    EXPECT_EQ (numbers["P2"], 2);
    EXPECT_EQ (numbers["P20"], 20);

    // Ids that differ only in '.' and '_' keep apart in Home Assistant.
    const auto other = service::mqtt::discoveryTopics ({ "home/tzv", "amp_1" });
    for (const auto& t : other)
        EXPECT_EQ (std::find (every.begin(), every.end(), t), every.end()) << t;

    // Without preset names there is nothing to choose from: no preset select.
    facts.presetNames.fill ({});
    const auto without = service::mqtt::discoveryConfigs (topics, facts, "9.8.7");
    // Exactly one config disappears; the other entities don't depend on the preset names.
    EXPECT_EQ (without.size(), configs.size() - 1);

    // The device is its serial when served by it; two amplifiers with one
    // serial (the second served by its port) stay two devices.
    const struct { const char* id; const char* serial; const char* identifier; } devices[] = {
        { "TZV-0007", "TZV-0007", "TZV-0007" },
        { "TZV-0007-1-4", "TZV-0007", "tzv-TZV-0007-1-4" },
        { "virtual", "", "tzv-virtual" },
    };
    for (const auto& d : devices)
    {
        facts.serial = d.serial;
        const auto c = service::mqtt::discoveryConfigs ({ "tzv", d.id }, facts, "9.8.7");
        // The first config is enough here, since the loop above found the same device block in
        // each of them.
        EXPECT_EQ (nlohmann::json::parse (c.front().payload)["device"]["identifiers"], nlohmann::json::array ({ d.identifier }))
            << d.id;
    }
}

TEST (MqttCommands, OutOfRangeIsToldFromClamped)
{
    // The parameters cover the kinds of value a command can carry: a signed decimal, a frequency
    // written with k, a whole number and a keyword.
    Cparam gain ("gain", 3, -12.0f, 12.0f, 241, "%+5.1f");
    Cparam freq ("freq", 1, 20.0f, 20000.0f, -600, "%k1f");
    Cparam pol ("pol", 5, 180);
    Cparam mode ("mode", 9, 5, ampModeKeywords);
    struct Case
    {
        // A reference, so that the loop checks the index of the very parameter inRange was called
        // on.
        Cparam& param;
        const char* text;
        bool inRange;
    } cases[] = {
        { gain, "12", true },    { gain, "-12.0", true },  { gain, "+12.01", false }, { gain, "-12.5", false },
        { gain, "0", true },     { freq, "20", true },     { freq, "20k00", true },   { freq, "19.9", false },
        { freq, "20k01", false }, { freq, "1k", true },    { pol, "180", true },      { pol, "181", false },
        { pol, "-1", false },    { mode, "BRIDGE", true },
    };
    // The limits themselves are in range. "+12.01" is refused although it would print as +12.0, so
    // the check looks at the value before rounding. In frequencies the k stands for the decimal
    // point: 20k00 is 20000 and just fits, while 20k01 is 20010 and doesn't.
    for (const auto& c : cases)
    {
        // inRange has to be a pure question: asking about a value, accepted or refused, must not
        // move the parameter.
        const int before = c.param.index;
        EXPECT_EQ (c.param.inRange (c.text), c.inRange) << c.param.getName() << " " << c.text;
        EXPECT_EQ (c.param.index, before) << "inRange wrote the value";
    }
}

TEST (ServiceToken, PasswordIsTheFirstLineOfAPrivateFile)
{
    const juce::TemporaryFile file;
    const auto path = file.getFile().getFullPathName().toStdString();
    std::string error;
    // The Windows line ending tests that the carriage return is dropped along with the newline,
    // while the space inside the password is kept.
    ASSERT_TRUE (file.getFile().replaceWithText ("s3cret pass\r\nnot this\n"));
    chmod (path.c_str(), 0600);
    EXPECT_EQ (service::readSecretFile (path, error), "s3cret pass") << error;
    // The content is unchanged and only group read is added, so the mode alone causes the refusal.
    chmod (path.c_str(), 0640);
    EXPECT_EQ (service::readSecretFile (path, error), "");
    EXPECT_NE (error.find ("other users may read it"), std::string::npos) << error;
    ASSERT_TRUE (file.getFile().replaceWithText ("\nsecond\n"));
    // Replacing the text may put a new file with default permissions in place, so the mode is set
    // again. Otherwise the permission error could hide the one about the empty line.
    chmod (path.c_str(), 0600);
    EXPECT_EQ (service::readSecretFile (path, error), "");
    EXPECT_NE (error.find ("first line is empty"), std::string::npos) << error;
    // A failure returns an empty string and the reason goes to error. Each case looks for its own
    // wording, so text left from the case before can't pass for it.
    EXPECT_EQ (service::readSecretFile (path + ".missing", error), "");
    EXPECT_NE (error.find ("No such file"), std::string::npos) << error;
}
