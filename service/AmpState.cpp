/*
 * Keeps one amplifier's facts and its node lines under a single mutex and renders them as JSON.
 * Readers take a whole copy through facts() and build the text after the lock is released, so
 * formatting never holds up a writer. The meters message and the full description share
 * metersObject, so their meters and lamps have the same shape.
 */
#include "service/AmpState.h"
#include "service/JsonText.h"
#include "link/DeviceTasks.h"

#include <nlohmann/json.hpp>

namespace service
{
namespace
{
nlohmann::json metersObject (const AmpFacts& f)
{
    return { { "meters", { { "inA", f.meters[0] }, { "inB", f.meters[1] }, { "outA", f.meters[2] }, { "outB", f.meters[3] } } },
             { "lamps", { { "clipA", f.lamps[0] }, { "clipB", f.lamps[1] }, { "limitA", f.lamps[2] }, { "limitB", f.lamps[3] } } } };
}
} // namespace

AmpFacts AmpState::facts()
{
    std::lock_guard<std::mutex> guard (lock);
    return current;
}

std::string AmpState::ampJson()
{
    return ampJson (facts());
}

std::string AmpState::ampJson (const AmpFacts& f)
{
    auto j = metersObject (f);
    j["id"] = f.id;
    j["device"] = f.device;
    j["name"] = f.name;
    const auto model = amplifierModelName (f.model);
    // A model without a name goes out as null, not as an empty string.
    j["model"] = model.isNotEmpty() ? nlohmann::json (model.toStdString()) : nlohmann::json();
    j["online"] = f.online;
    j["locked"] = f.lockCode != 0;
    j["mode"] = f.mode;
    auto presets = nlohmann::json::array();
    for (size_t i = 0; i < f.presetNames.size(); ++i)
        presets.push_back ({ { "n", (int) i + 1 }, { "name", f.presetNames[i] } });
    j["presets"] = presets;
    return jsonText (j);
}

std::string AmpState::metersJson (const AmpFacts& f)
{
    auto j = metersObject (f);
    j["amp"] = f.id;
    return jsonText (j);
}

bool AmpState::setLine (const std::string& address, const std::string& text)
{
    std::lock_guard<std::mutex> guard (lock);
    // The lookup creates an empty entry for a new address, so a first line that is itself empty is
    // kept yet reported as unchanged.
    auto& kept = lines[address];
    if (kept == text)
        return false;
    kept = text;
    return true;
}

bool AmpState::line (const std::string& address, std::string& text)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto it = lines.find (address);
    if (it == lines.end())
        return false;
    text = it->second;
    return true;
}
} // namespace service
