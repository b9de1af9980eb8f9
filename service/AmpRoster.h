// The amplifiers a service holds, each with its own tree, session and
// state, and the groups that recall presets on several at once. Amplifiers
// are added on the message thread and stay until the service ends (one that
// is unplugged is listed offline), so the HTTP threads may keep what they found.
#pragma once

#include "service/AmpState.h"
#include "service/EventHub.h"
#include "service/ServiceCore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service
{
struct ServedAmp
{
    AmpState state;
    std::unique_ptr<ServiceCore> core; // message thread only
    std::string id() { return state.facts().id; }
};

// A group as given: --group NAME=AMP,AMP (each an id or a device text).
struct AmpGroup
{
    std::string name;
    std::vector<std::string> members;

    // False with an error text when the text is not NAME=AMP[,AMP...].
    static bool parse (const std::string& text, AmpGroup& group, std::string& error);
};

// An amplifier's id, safe in a URL path: letters, digits, '.', '_' and '-'
// stay, every other character becomes '-'.
std::string idFromText (const std::string& text);

class AmpRoster
{
public:
    explicit AmpRoster (EventHub& events) : events (events) {}
    ~AmpRoster(); // the cores go on the message thread's side first

    // Message thread: serves one more amplifier. An id already taken gets
    // "-2", "-3" ... appended.
    ServedAmp& add (std::string id, const std::string& device, std::unique_ptr<HidPlatform> platform,
                    const std::string& serial = {});

    // Any thread.
    ServedAmp* find (const std::string& id);
    // The one amplifier given as a group member: by id, else by device text.
    ServedAmp* member (const std::string& text);
    std::vector<ServedAmp*> all();
    std::vector<std::string> ids();
    bool has (const std::string& id) { return find (id) != nullptr; }

    // Message thread: told of each amplifier added from now on.
    void onAdded (std::function<void (ServedAmp&)> hook) { added = std::move (hook); }

    void setGroups (std::vector<AmpGroup> g) { groupList = std::move (g); }
    const std::vector<AmpGroup>& groups() const noexcept { return groupList; }
    const AmpGroup* group (const std::string& name) const;

private:
    EventHub& events;
    std::mutex lock;
    std::vector<std::unique_ptr<ServedAmp>> amps;
    std::vector<AmpGroup> groupList; // set before serving, read only after
    std::function<void (ServedAmp&)> added;
};
} // namespace service
