/*
 * Turns a device text, given directly or through TZV_DEVICE, into a DeviceChoice, and a
 * DeviceChoice into the platform that reaches the amplifier. Parsing tries the forms in turn and
 * opens nothing, so a bad text is reported before any device is touched; createPlatform() then
 * acts on the kind alone.
 */
#include "link/HidPlatform.h"
#include "link/VirtualAmplifier.h"

#include <algorithm>
#include <cstdlib>

bool parseDeviceChoice (const std::string& text, DeviceChoice& choice, std::string& error)
{
    // Reset first, so nothing from an earlier parse survives; an empty text or "usb" succeeds with
    // these defaults. `error` is written only on failure.
    choice = {};
    if (text.empty() || text == "usb")
        return true;
    if (text.rfind ("usb:", 0) == 0)
    {
        const std::string rest = text.substr (4);
        const bool byPath = rest.rfind ("path=", 0) == 0;
        const std::string value = byPath ? rest.substr (5) : rest;
        // Spaces, control characters and anything beyond ASCII are refused, whether char is signed
        // or not.
        const bool printable = std::all_of (value.begin(), value.end(), [] (char c) { return c > ' ' && c < 127; });
        // "usb:path=1-2.3" passes, while "usb:path=12" is refused for want of a dash. Without
        // "path=" the value is taken as a serial and this test isn't applied.
        const bool pathLike = value.find_first_not_of ("0123456789-.") == std::string::npos
                              && value.find ('-') != std::string::npos;
        if (value.empty() || ! printable || (byPath && ! pathLike))
        {
            error = "bad device \"" + text + "\": expected usb:SERIAL or usb:path=BUSPATH (as tzvctl list shows them)";
            return false;
        }
        (byPath ? choice.busPath : choice.serial) = value;
        return true;
    }
    if (text == "virtual")
    {
        choice.kind = DeviceChoice::virtualAmp;
        return true;
    }
    const char* const models[] = { "TZV1000", "TZV2000", "TZV3000" };
    for (int i = 0; i < 3; ++i)
        if (text == std::string ("virtual:") + models[i])
        {
            choice.kind = DeviceChoice::virtualAmp;
            // The position in the list is the model number handed to VirtualAmplifier, so the
            // order matters.
            choice.model = i;
            return true;
        }
    if (text.rfind ("udp:", 0) == 0)
    {
        // The last colon splits host from port: "udp:amp:9000" gives "amp" and 9000. In "udp:9000"
        // the last colon is the one at index 3, so the host is empty and the text is refused.
        const auto colon = text.rfind (':');
        const std::string host = colon > 4 ? text.substr (4, colon - 4) : std::string();
        const std::string portText = text.substr (colon + 1);
        // At most five digits keeps atoi within range; a value such as 70000 gets this far and
        // fails the port check.
        const bool digits = ! portText.empty() && portText.size() <= 5
                            && portText.find_first_not_of ("0123456789") == std::string::npos;
        const int port = digits ? std::atoi (portText.c_str()) : 0;
        if (host.empty() || port < 1 || port > 65535)
        {
            error = "bad device \"" + text + "\": expected udp:HOST:PORT with a port from 1 to 65535";
            return false;
        }
        choice.kind = DeviceChoice::udp;
        choice.host = host;
        choice.port = port;
        return true;
    }
    error = "unknown device \"" + text
            + "\": use usb, usb:SERIAL, usb:path=BUSPATH, virtual, virtual:TZV1000, virtual:TZV2000, virtual:TZV3000"
              " or udp:HOST:PORT";
    return false;
}

std::unique_ptr<HidPlatform> createPlatform (const DeviceChoice& choice)
{
    switch (choice.kind)
    {
        case DeviceChoice::virtualAmp:
            return createVirtualPlatform (std::make_shared<VirtualAmplifier> (choice.model));
        case DeviceChoice::udp:
            return createUdpPlatform (choice.host, choice.port);
        case DeviceChoice::usb:
        default:
            return createHidapiPlatform (choice.serial, choice.busPath);
    }
}

bool deviceChoiceFromEnvironment (DeviceChoice& choice, std::string& error)
{
    const char* value = std::getenv ("TZV_DEVICE");
    // An unset variable acts like an empty one, and the test is needed because a std::string can't
    // be built from null.
    return parseDeviceChoice (value != nullptr ? value : "", choice, error);
}
