// USB HID through hidapi (libusb back end). hidapi takes the report ID in
// front of a written buffer and leaves it out of a read one; the reports
// above keep the ID at byte 0 either way.
#include "link/HidPlatform.h"

#include <hidapi/hidapi.h>

#include <cstring>
#include <mutex>

namespace
{
constexpr unsigned short amplifierVendorId = 0x1220;
constexpr unsigned short amplifierProductId = 0x4701;

class HidapiDevice : public HidDevice
{
public:
    explicit HidapiDevice (hid_device* d) : device (d) {}
    ~HidapiDevice() override { hid_close (device); }

    bool getAttributes (uint16_t& vendorId, uint16_t& productId) override
    {
        vendorId = vendor;
        productId = product;
        return vendor != 0 || product != 0;
    }

    bool getIndexedString (int index, uint16_t* units, int maxUnits) override
    {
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
        return hid_write (device, report, hidReportSize) >= 0;
    }

    uint16_t vendor = 0, product = 0;

private:
    hid_device* device;
};

class HidapiPlatform : public HidPlatform
{
public:
    HidapiPlatform()
    {
        static std::once_flag once;
        std::call_once (once, [] { hid_init(); });
    }

    std::vector<std::string> enumerate() override
    {
        std::vector<std::string> paths;
        hid_device_info* list = hid_enumerate (amplifierVendorId, amplifierProductId);
        for (auto* d = list; d != nullptr; d = d->next)
        {
            paths.emplace_back (d->path);
        }
        hid_free_enumeration (list);
        return paths;
    }

    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        hid_device* d = hid_open_path (path.c_str());
        if (d == nullptr)
            return nullptr;
        auto device = std::make_unique<HidapiDevice> (d);
        // hidapi reports the IDs through the enumeration.
        hid_device_info* list = hid_enumerate (0, 0);
        for (auto* i = list; i != nullptr; i = i->next)
            if (path == i->path)
            {
                device->vendor = i->vendor_id;
                device->product = i->product_id;
                break;
            }
        hid_free_enumeration (list);
        return device;
    }
};
} // namespace

std::unique_ptr<HidPlatform> createHidapiPlatform()
{
    return std::make_unique<HidapiPlatform>();
}
