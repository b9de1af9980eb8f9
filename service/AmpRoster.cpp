/*
 * Keeps the amplifiers being served and looks them up by id or device text, and parses the groups
 * that name them. The mutex guards the list only while it is searched, copied or extended. Entries
 * are heap objects that stay until the destructor, so the pointers handed out outlive the lock.
 */
#include "service/AmpRoster.h"

#include <cctype>

namespace service
{
std::string idFromText (const std::string& text)
{
    std::string id = text;
    // The cast matters because isalnum is undefined for negative char values. Bytes above 0x7e are
    // replaced whatever the locale says, so a two-byte UTF-8 letter becomes two dashes.
    for (auto& c : id)
        if (! (std::isalnum ((unsigned char) c) || c == '.' || c == '_' || c == '-') || (unsigned char) c > 0x7e)
            c = '-';
    return id;
}

bool AmpGroup::parse (const std::string& text, AmpGroup& group, std::string& error)
{
    const auto equals = text.find ('=');
    group = {};
    if (equals != std::string::npos)
    {
        group.name = text.substr (0, equals);
        std::string rest = text.substr (equals + 1);
        size_t start = 0;
        while (start <= rest.size())
        {
            const auto comma = rest.find (',', start);
            const auto member = rest.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
            if (member.empty())
                break;
            group.members.push_back (member);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    // The name test comes first, so text.back() is not reached with an empty text. The loop stops
    // at an empty member, so "G=a,,b" would pass as just "a" without the comma tests.
    if (group.name.empty() || group.name != idFromText (group.name) || group.members.empty()
        || text.back() == ',' || text.find (",,") != std::string::npos)
    {
        error = "--group takes NAME=AMP,AMP,... (NAME of letters, digits, '.', '_' and '-'; each AMP an "
                "amplifier's id or device)";
        return false;
    }
    return true;
}

AmpRoster::~AmpRoster()
{
    // Each core ends its session before its state goes.
    for (auto& a : amps)
        a->core.reset();
}

ServedAmp& AmpRoster::add (std::string id, const std::string& device, std::unique_ptr<HidPlatform> platform,
                           const std::string& serial)
{
    auto amp = std::make_unique<ServedAmp>();
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto taken = [this] (const std::string& wanted) {
            for (auto& a : amps)
                if (a->state.facts().id == wanted)
                    return true;
            return false;
        };
        // Suffixes are added to the original id: with "amp" and "amp-2" taken, the result is
        // "amp-3", not "amp-2-3".
        const auto base = id;
        for (int n = 2; taken (id); ++n)
            id = base + "-" + std::to_string (n);
    }
    // The facts are filled in before the core receives the state and before other threads can find
    // the entry.
    amp->state.update ([&] (AmpFacts& f) {
        f.id = id;
        f.device = device;
        f.serial = serial;
    });
    amp->core = std::make_unique<ServiceCore> (std::move (platform), amp->state, events);
    auto& servedNow = *amp;
    {
        std::lock_guard<std::mutex> guard (lock);
        amps.push_back (std::move (amp));
    }
    // Called after the lock is released, because the mutex is not recursive and a hook that calls
    // find() would otherwise deadlock.
    if (added)
        added (servedNow);
    return servedNow;
}

ServedAmp* AmpRoster::find (const std::string& id)
{
    std::lock_guard<std::mutex> guard (lock);
    for (auto& a : amps)
        if (a->state.facts().id == id)
            return a.get();
    return nullptr;
}

ServedAmp* AmpRoster::member (const std::string& text)
{
    if (auto* amp = find (text))
        return amp;
    // Locked only now, since find() takes the same mutex itself.
    std::lock_guard<std::mutex> guard (lock);
    for (auto& a : amps)
        if (a->state.facts().device == text)
            return a.get();
    return nullptr;
}

std::vector<ServedAmp*> AmpRoster::all()
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<ServedAmp*> list;
    for (auto& a : amps)
        list.push_back (a.get());
    return list;
}

std::vector<std::string> AmpRoster::ids()
{
    std::vector<std::string> list;
    for (auto* a : all())
        list.push_back (a->id());
    return list;
}

const AmpGroup* AmpRoster::group (const std::string& name) const
{
    for (const auto& g : groupList)
        if (g.name == name)
            return &g;
    return nullptr;
}
} // namespace service
