// USB HID through hidapi (libusb back end). hidapi takes the report ID in
// front of a written buffer and leaves it out of a read one; the reports
// above keep the ID at byte 0 either way.
#include "link/HidPlatform.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <unistd.h>

namespace
{
// Both IDs go to hid_enumerate as its filter, so other HID devices never enter a listing.
constexpr unsigned short amplifierVendorId = 0x1220;
constexpr unsigned short amplifierProductId = 0x4701;

void initialiseOnce()
{
    // Either a platform's constructor or a bare listing may come first; call_once runs hid_init
    // for the first and makes a simultaneous second caller wait until it has finished.
    static std::once_flag once;
    std::call_once (once, [] { hid_init(); });
}

// hidapi's libusb paths are "BUSPATH:CONFIG.INTERFACE", "1-2:1.0".
std::string busPathOf (const std::string& path)
{
    // "3-1.4:1.0" gives "3-1.4", which is also the name of the device's sysfs folder. Without a
    // colon, find returns npos and the whole path comes back.
    return path.substr (0, path.find (':'));
}

// One line of the device's sysfs folder, without its line end; readable
// by every user, also where the device itself is not.
std::string sysfsText (const std::string& busPath, const char* attribute)
{
    // A file that is missing or can't be read leaves the line empty, and callers take empty as
    // "not known".
    std::ifstream in ("/sys/bus/usb/devices/" + busPath + "/" + attribute);
    std::string line;
    std::getline (in, line);
    return line;
}

// Strings come from the device: anything but printable ASCII becomes "?",
// so that a listing can't carry control characters to a terminal.
std::string printable (const std::string& text)
{
    std::string s;
    for (unsigned char c : text)
        s += c >= 0x20 && c < 0x7f ? (char) c : '?';
    return s;
}

std::string narrow (const wchar_t* text)
{
    // The same rule for hidapi's wide strings; a null pointer gives an empty string.
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s += *text >= 0x20 && *text < 0x7f ? (char) *text : '?';
    return s;
}

// Whether this user may open the device's node (what a udev rule grants).
bool mayOpen (const std::string& busPath)
{
    // atoi turns an empty text into 0, so a missing sysfs entry ends in the check below.
    const int bus = std::atoi (sysfsText (busPath, "busnum").c_str());
    const int address = std::atoi (sysfsText (busPath, "devnum").c_str());
    if (bus <= 0 || address <= 0)
        return true; // nothing to check against: the open itself tells
    // Node names are padded to three digits: bus 1, address 12 is /dev/bus/usb/001/012.
    char node[64];
    std::snprintf (node, sizeof (node), "/dev/bus/usb/%03d/%03d", bus, address);
    // Only EACCES counts as a refusal. A node that vanished meanwhile (ENOENT) gives true, so an
    // unplugged device is not reported as a permission problem.
    return access (node, R_OK | W_OK) == 0 || errno != EACCES;
}

// Owns the open handle and closes it when destroyed. HidapiPlatform::open fills in the two IDs
// after construction.
class HidapiDevice : public HidDevice
{
public:
    explicit HidapiDevice (hid_device* d) : device (d) {}
    ~HidapiDevice() override { hid_close (device); }

    bool getAttributes (uint16_t& vendorId, uint16_t& productId) override
    {
        vendorId = vendor;
        productId = product;
        // Both still 0 means hidapi gave no device information at opening.
        return vendor != 0 || product != 0;
    }

    bool getIndexedString (int index, uint16_t* units, int maxUnits) override
    {
        // One unit is kept back for the terminating zero: maxUnits 100 is cut to 63. The buffer
        // starts zeroed and all n units are copied, so the rest of the caller's array up to n is
        // filled with zeros.
        wchar_t text[64] {};
        const int n = std::min (maxUnits, 63);
        if (hid_get_indexed_string (device, index, text, (size_t) n) != 0)
            return false;
        for (int i = 0; i < n; ++i)
            units[i] = (uint16_t) text[i];
        return true;
    }

    int readReport (uint8_t* report, int timeoutMs) override
    {
        // At most 63 bytes are read, so that they still fit behind the ID byte. After a read of n
        // bytes, the caller's report is untouched from byte n + 1 on.
        uint8_t buffer[hidReportSize] {};
        const int n = hid_read_timeout (device, buffer, hidReportSize - 1, timeoutMs);
        if (n <= 0)
            return n < 0 ? -1 : 0;
        report[0] = 0;
        std::memcpy (report + 1, buffer, (size_t) n);
        return 1;
    }

    bool writeReport (const uint8_t* report, int) override
    {
        // hid_write takes no time-out, so the argument goes unused here. It returns the bytes
        // written, or -1 on failure.
        return hid_write (device, report, hidReportSize) >= 0;
    }

    uint16_t vendor = 0, product = 0;

private:
    hid_device* device;
};

class HidapiPlatform : public HidPlatform
{
public:
    HidapiPlatform (std::string wantedSerial, std::string wantedBusPath)
        : serial (std::move (wantedSerial)), busPath (std::move (wantedBusPath))
    {
        initialiseOnce();
    }

    std::vector<std::string> enumerate() override
    {
        std::vector<std::string> paths;
        // Lists afresh at each call, so a newly plugged amplifier turns up. An empty filter
        // matches any, and two set filters must both match. Amplifiers this user may not open stay
        // in, so that open() can tell why.
        for (const auto& a : listUsbAmplifiers())
            if ((serial.empty() || a.serial == serial) && (busPath.empty() || a.busPath == busPath))
                paths.push_back (a.path);
        return paths;
    }

    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        hid_device* d = hid_open_path (path.c_str());
        if (d == nullptr)
        {
            // The permission is looked up only after a failed open, while the path still tells the
            // port.
            refusal = mayOpen (busPathOf (path)) ? OpenRefusal::other : OpenRefusal::noPermission;
            return nullptr;
        }
        refusal = OpenRefusal::none;
        auto device = std::make_unique<HidapiDevice> (d);
        // The device owns the handle from here on. Without information the IDs stay 0 and
        // getAttributes returns false.
        if (const hid_device_info* info = hid_get_device_info (d))
        {
            device->vendor = info->vendor_id;
            device->product = info->product_id;
        }
        return device;
    }

    OpenRefusal lastRefusal() const override { return refusal; }

private:
    const std::string serial, busPath;
    OpenRefusal refusal = OpenRefusal::none;
};
} // namespace

std::vector<UsbAmplifier> listUsbAmplifiers()
{
    initialiseOnce();
    std::vector<UsbAmplifier> found;
    // The list is null when nothing is found, which the loop and hid_free_enumeration both accept.
    // Everything kept is copied into strings before the list is freed.
    hid_device_info* list = hid_enumerate (amplifierVendorId, amplifierProductId);
    for (auto* d = list; d != nullptr; d = d->next)
    {
        UsbAmplifier a;
        a.path = d->path;
        a.busPath = busPathOf (a.path);
        // hidapi reads the strings from the device, which needs access to
        // it; sysfs has them for everyone.
        const auto text = [&] (const char* attribute, const wchar_t* fromDevice) {
            const auto s = sysfsText (a.busPath, attribute);
            return s.empty() ? narrow (fromDevice) : printable (s);
        };
        a.serial = text ("serial", d->serial_number);
        a.product = text ("product", d->product_string);
        a.manufacturer = text ("manufacturer", d->manufacturer_string);
        a.mayOpen = mayOpen (a.busPath);
        found.push_back (a);
    }
    hid_free_enumeration (list);
    // Plain text order, so "1-10" comes before "1-2"; it keeps the order the same from call to
    // call.
    std::sort (found.begin(), found.end(), [] (const UsbAmplifier& a, const UsbAmplifier& b) { return a.path < b.path; });
    return found;
}

std::string describeUsbAmplifier (const UsbAmplifier& a)
{
    return (a.product.empty() ? std::string ("amplifier") : a.product) + " (serial "
           + (a.serial.empty() ? std::string ("unknown") : a.serial) + ", USB path " + a.busPath + ")";
}

void settleUsbChoice (const DeviceChoice& choice,
                      const std::function<void (const std::vector<std::string>&, std::function<void (int)>)>& ask,
                      std::function<void (const DeviceChoice&)> settled)
{
    if (choice.kind != DeviceChoice::usb || ! choice.serial.empty() || ! choice.busPath.empty())
    {
        settled (choice);
        return;
    }
    auto found = listUsbAmplifiers();
    // With none on USB the choice also stays open, so whichever amplifier is plugged in later
    // still fits.
    if (found.size() < 2)
    {
        settled (choice);
        return;
    }
    std::vector<std::string> descriptions;
    for (const auto& a : found)
        descriptions.push_back (describeUsbAmplifier (a));
    // The answer may come after this function has returned, so the lambda holds its own copies. An
    // index out of range is clamped: with three found, -1 picks the first and 7 the last.
    ask (descriptions, [choice, found = std::move (found), settled = std::move (settled)] (int picked) {
        auto pinned = choice;
        pinned.busPath = found[(size_t) std::clamp (picked, 0, (int) found.size() - 1)].busPath;
        settled (pinned);
    });
}

std::string usbSerialOf (const DeviceChoice& choice)
{
    if (choice.kind != DeviceChoice::usb)
        return {};
    if (! choice.serial.empty())
        return choice.serial;
    // Two amplifiers with no port chosen make two candidates, so the answer is empty rather than a
    // guess.
    std::vector<UsbAmplifier> meant;
    for (const auto& a : listUsbAmplifiers())
        if (choice.busPath.empty() || a.busPath == choice.busPath)
            meant.push_back (a);
    return meant.size() == 1 ? meant[0].serial : std::string();
}

std::unique_ptr<HidPlatform> createHidapiPlatform (const std::string& serial, const std::string& busPath)
{
    return std::make_unique<HidapiPlatform> (serial, busPath);
}

std::string usbPermissionAdvice()
{
    return "Install the tzv-controller package (its udev rule gives the user at the seat access), or give "
           "access once with:\n"
           "  sudo cp link/70-tzv-amplifier.rules /etc/udev/rules.d/ && sudo udevadm control --reload "
           "&& sudo udevadm trigger";
}
