// JSON as the service sends it: one line of text. Names come from the
// amplifier; bytes in them that are not UTF-8 are replaced instead of
// stopping the reply or message.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace service
{
inline std::string jsonText (const nlohmann::json& j)
{
    return j.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace service
