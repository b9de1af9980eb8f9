// The HID services the USB transport relies on: enumerate the present
// interfaces, open one, read its IDs and an indexed string, and exchange
// 64-byte reports with time-outs. Reports are seen in one layout everywhere:
// byte 0 the report ID (always 0), byte 1 the payload length, then the payload.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce { class String; }

constexpr int hidReportSize = 64;

class HidDevice
{
public:
    virtual ~HidDevice() = default;

    // Vendor and product ID; false when they can't be read.
    virtual bool getAttributes (uint16_t& vendorId, uint16_t& productId) = 0;
    // String descriptor `index` as UTF-16 code units, at most `maxUnits`.
    virtual bool getIndexedString (int index, uint16_t* units, int maxUnits) = 0;
    // Reads one report, waiting at most timeoutMs: 1 read, 0 nothing arrived, -1 failure.
    virtual int readReport (uint8_t* report, int timeoutMs) = 0;
    // Writes one report, waiting at most timeoutMs for it to go out.
    virtual bool writeReport (const uint8_t* report, int timeoutMs) = 0;
    // A peer at the other end of a network rather than a device on a cable:
    // it is always "there", so it is announced to until it answers, and when
    // it stops answering it counts as unplugged.
    virtual bool isPeer() const { return false; }
    // Called from another thread: a readReport that is waiting returns 0 at
    // once, where the device can do that (the virtual amplifier); elsewhere
    // the read ends at its time-out.
    virtual void interruptRead() {}
    // Reports may be written from another thread while a read waits, and a
    // write never blocks for long (a socket): the link then writes as soon as
    // a message is sent and lets reads wait long, so an idle link sleeps.
    // (A USB write can stall for a second per attempt: it stays on the
    // link's own thread.)
    virtual bool writesWhileReading() const { return false; }
};

// Why an interface that is present could not be opened.
enum class OpenRefusal
{
    none,
    noPermission, // this user may not open the device (no udev rule yet)
    other         // in use, or not answering
};

class HidPlatform
{
public:
    virtual ~HidPlatform() = default;

    // The paths of the HID interfaces present now.
    virtual std::vector<std::string> enumerate() = 0;
    // Opens one for reading and writing; nullptr when it can't be opened.
    virtual std::unique_ptr<HidDevice> open (const std::string& path) = 0;
    // Why the last open() that returned nullptr failed.
    virtual OpenRefusal lastRefusal() const { return OpenRefusal::other; }
};

// An amplifier found on USB.
struct UsbAmplifier
{
    std::string path;    // the HID interface, as open() takes it
    std::string busPath; // the port it is plugged into, "1-2" or "3-1.4"
    std::string serial, product, manufacturer;
    bool mayOpen = true; // false: present, but this user may not open it
};

// Every amplifier on USB now (vendor 0x1220, product 0x4701), by port.
std::vector<UsbAmplifier> listUsbAmplifiers();
// "TZV2000 (serial TZV-0001, USB path 1-2)".
std::string describeUsbAmplifier (const UsbAmplifier& amplifier);

// USB through hidapi's libusb back end: every amplifier, or only the one
// with this serial number, or only the one plugged into this bus path.
std::unique_ptr<HidPlatform> createHidapiPlatform (const std::string& serial = {}, const std::string& busPath = {});

// One peer at host:port, one 64-byte report per datagram; datagrams from
// any other address are ignored.
std::unique_ptr<HidPlatform> createUdpPlatform (const std::string& host, int port);

// Which device the program talks to, as chosen by TZV_DEVICE:
// "usb" (default), "usb:SERIAL", "usb:path=BUSPATH", "virtual",
// "virtual:TZV1000|TZV2000|TZV3000", "udp:HOST:PORT".
struct DeviceChoice
{
    enum Kind { usb, virtualAmp, udp } kind = usb;
    int model = 1;  // virtual amplifier model number, 0..2
    std::string host;
    int port = 0;
    std::string serial, busPath; // one amplifier on USB; both empty: any
};

// With several amplifiers on USB and none chosen, `ask` gets their
// descriptions and a function to call with the index of the one picked;
// `settled` then gets the choice pinned to that one. Otherwise `settled`
// gets the choice as it is, at once.
void settleUsbChoice (const DeviceChoice& choice,
                      const std::function<void (const std::vector<std::string>&, std::function<void (int)>)>& ask,
                      std::function<void (const DeviceChoice&)> settled);

// The USB serial of the one amplifier a choice names, when it can be told
// now (its serial; the amplifier on its port; the only one on USB); empty
// otherwise, and for a choice off USB.
std::string usbSerialOf (const DeviceChoice& choice);

// Parses a device choice; false with an error text when it can't be used.
bool parseDeviceChoice (const std::string& text, DeviceChoice& choice, std::string& error);

// The platform for a choice (the virtual amplifier is made here too).
std::unique_ptr<HidPlatform> createPlatform (const DeviceChoice& choice);

// The choice of the TZV_DEVICE environment variable.
bool deviceChoiceFromEnvironment (DeviceChoice& choice, std::string& error);

// What to tell a user whose amplifier is present but may not be opened.
std::string usbPermissionAdvice();
