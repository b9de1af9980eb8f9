// What the service knows of the amplifier, as the HTTP threads read it: a
// copy that the message thread keeps current from the session and the tree.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace service
{
struct AmpFacts
{
    std::string id;     // the amplifier's id in the service's routes
    std::string device; // the device it was given or found as
    std::string serial; // its USB serial, when known
    std::string name;
    int model = -1; // 0..2 for TZV1000..TZV3000
    bool online = false;
    int lockCode = 0;
    std::string mode;
    std::array<std::string, 20> presetNames;
    std::string preset; // the name of the preset last recalled, while online
    std::array<float, 4> meters {};   // input A, input B, output A, output B
    std::array<bool, 4> lamps {};     // clip A, clip B, limit A, limit B
};

class AmpState
{
public:
    AmpFacts facts();
    // Applies a change under the lock.
    template <typename Change>
    void update (Change&& change)
    {
        std::lock_guard<std::mutex> guard (lock);
        change (current);
    }

    // The JSON of GET /api/v1/amp.
    std::string ampJson();
    static std::string ampJson (const AmpFacts& f);
    static std::string metersJson (const AmpFacts& f);

    // Node lines by address ("/channel/1/peq/3" -> its preset-file line).
    // False when the line is the one already kept.
    bool setLine (const std::string& address, const std::string& line);
    bool line (const std::string& address, std::string& text);

private:
    std::mutex lock;
    AmpFacts current;
    std::map<std::string, std::string> lines;
};
} // namespace service
