/*
 * Lists the amplifiers on USB and narrows a device choice to one of them before a command opens
 * it. pickAmplifierOnUsb lets other commands and other kinds of device pass. pickUsbAmplifier then
 * compares the choice with the devices found, and either prints why it can't go on or writes the
 * bus path into the choice. Both return -1 to go on.
 */
#include "tools/tzvctl_usb.h"

#include <iostream>

namespace
{
std::string foundLines (const std::vector<UsbAmplifier>& found)
{
    std::string lines;
    for (const auto& a : found)
        lines += "  " + describeUsbAmplifier (a) + "\n";
    return lines;
}

const char* const noneFound = "no amplifier found on USB: is it plugged in and switched on?";

// args[0] is read without a test, so the caller must rule out an empty list first. info with an
// extra word, or pull without a name, gives false, and the command itself gets to see the wrong
// call.
bool talksToAmplifier (const juce::StringArray& args, bool deviceGiven)
{
    const auto& command = args[0];
    const int count = args.size() - 1;
    return (command == "info" && count == 0) || ((command == "pull" || command == "push") && count == 1)
           || (command == "eq" && count >= 1 && args[1] == "import" && deviceGiven)
           || (command == "align" && deviceGiven) || command == "serve" || command == "backup"
           || command == "restore";
}
} // namespace

int listAmplifiersOnUsb()
{
    const auto found = listUsbAmplifiers();
    if (found.empty())
    {
        std::cerr << "tzvctl: " << noneFound << "\n";
        return 1;
    }
    // These start at the lengths of the headings SERIAL, PRODUCT and PATH, so a column is never
    // narrower than its title.
    size_t serialWidth = 6, productWidth = 7, pathWidth = 4;
    for (const auto& a : found)
    {
        serialWidth = std::max (serialWidth, a.serial.size());
        productWidth = std::max (productWidth, a.product.size());
        pathWidth = std::max (pathWidth, a.busPath.size());
    }
    // width must be at least the length of the text, or the unsigned subtraction wraps. SERIAL in
    // a column of width 6 gets two spaces.
    const auto column = [] (const std::string& text, size_t width) { return text + std::string (width + 2 - text.size(), ' '); };
    std::cout << column ("SERIAL", serialWidth) << column ("PRODUCT", productWidth) << column ("PATH", pathWidth)
              << "OPEN\n";
    bool refused = false;
    for (const auto& a : found)
    {
        std::cout << column (a.serial, serialWidth) << column (a.product, productWidth) << column (a.busPath, pathWidth)
                  << (a.mayOpen ? "yes" : "no: this user may not open it") << "\n";
        refused = refused || ! a.mayOpen;
    }
    if (refused)
        std::cout << "\n" << usbPermissionAdvice() << "\n";
    return 0;
}

int pickAmplifierOnUsb (const juce::StringArray& args, bool deviceGiven, DeviceChoice& choice)
{
    if (choice.kind != DeviceChoice::usb || args.isEmpty() || ! talksToAmplifier (args, deviceGiven))
        return -1;
    // The service runs for long: it waits for an amplifier that is not there
    // yet, and follows the one it serves to another port.
    return pickUsbAmplifier (choice, args[0] == "serve");
}

int pickUsbAmplifier (DeviceChoice& choice, bool waits)
{
    if (choice.kind != DeviceChoice::usb)
        return -1;
    const auto found = listUsbAmplifiers();
    if (found.empty() && waits)
        return -1;
    if (found.empty())
    {
        std::cerr << "tzvctl: " << noneFound << "\n";
        return 1;
    }
    std::vector<UsbAmplifier> meant;
    // An empty serial or path in the choice matches any amplifier; when both are set, both must
    // match.
    for (const auto& a : found)
        if ((choice.serial.empty() || a.serial == choice.serial) && (choice.busPath.empty() || a.busPath == choice.busPath))
            meant.push_back (a);
    if (meant.empty() && waits)
        return -1;
    if (meant.empty())
    {
        // With neither set, everything found would have matched, so at least one of the two is set
        // here.
        std::cerr << "tzvctl: no amplifier on USB has "
                  << (choice.serial.empty() ? "the path " + choice.busPath : "the serial number " + choice.serial)
                  << "; found:\n"
                  << foundLines (found);
        return 1;
    }
    if (meant.size() > 1)
    {
        bool sameSerials = false;
        // A serial shared with the first amplifier can't tell the two apart, so the hint then asks
        // for the bus path.
        for (size_t i = 1; i < meant.size(); ++i)
            sameSerials = sameSerials || meant[i].serial == meant[0].serial;
        std::cerr << "tzvctl: " << meant.size() << " amplifiers found on USB; choose one with --device "
                  << (sameSerials ? "usb:path=PATH" : "usb:SERIAL") << ":\n"
                  << foundLines (meant);
        return 2;
    }
    // This holds for a caller that waits too: an amplifier that is present but closed to this user
    // ends the call.
    if (! meant[0].mayOpen)
    {
        std::cerr << "tzvctl: the " << describeUsbAmplifier (meant[0]) << " was found, but this user may not open it.\n"
                  << usbPermissionAdvice() << "\n";
        return 1;
    }
    // The one meant, and no other that is plugged in meanwhile.
    if (! waits)
        choice.busPath = meant[0].busPath;
    return -1;
}
