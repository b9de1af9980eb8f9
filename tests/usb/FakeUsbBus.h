// A fake USB bus for the real USB path: amplifiers emulated at the usbfs
// level with umockdev, so that hidapi's libusb back end and libusb itself
// run against them unchanged. The process must run under umockdev's preload
// library (umockdev-wrapper); other processes under the preload reach the
// same bus when UMOCKDEV_DIR names its root.
//
// Each amplifier is a full-speed device with one HID interface, 64-byte
// interrupt IN and OUT endpoints and string descriptors; behind it a
// virtual amplifier answers, or it stays silent, or it answers garbage.
#pragma once

#include "link/VirtualAmplifier.h"

#include <memory>
#include <string>
#include <vector>

struct FakeAmplifierPlan
{
    enum class Behaviour
    {
        answers, // a virtual amplifier behind the endpoints
        silent,  // takes every report and never sends one
        garbage  // answers every report with random bytes
    };

    std::string serial = "TZV-0001";
    std::string product = "TZV2000";
    std::string manufacturer = "TZV Audio";
    Behaviour behaviour = Behaviour::answers;
    // The device node can't be opened by this user (it is made without
    // any permission, as before a udev rule gives access).
    bool refuseOpen = false;
    // Without its OUT endpoint the host writes reports as SET_REPORT requests.
    bool outEndpoint = true;
    // The amplifier behind an answering device; made when empty.
    std::shared_ptr<VirtualAmplifier> amplifier;
};

class FakeUsbBus
{
public:
    // The one bus of this process (libusb keeps watching the first bus it saw).
    static FakeUsbBus& instance();
    // Whether the preload library is active; without it nothing can be emulated.
    static bool available();
    // Starts this program again under the preload library unless it runs
    // there already; returns only when it does (or exits with an error).
    static void restartUnderPreload (char** argv);

    // Plugs an amplifier into a free port; returns the port (1, 2, ...).
    int plug (FakeAmplifierPlan plan);
    // Pulls the cable: pending transfers end as on a real disconnect.
    void unplug (int port);
    void unplugAll();
    // Unplugs every amplifier and lets go of all that were ever unplugged,
    // once no client holds their nodes any more (the end of a test run).
    void removeAll();

    // The bus path of a port, as listed by the program ("1-2").
    static std::string busPath (int port);
    // The amplifier behind a port (null for silent and garbage devices).
    std::shared_ptr<VirtualAmplifier> amplifier (int port);
    // Reports the host wrote to a port so far.
    int reportsWritten (int port);
    // The testbed's root folder (UMOCKDEV_DIR).
    std::string root() const;
    // Lets every user reach the bus (for a test that runs a tool as another user).
    void openToEveryone();

    struct Impl;

private:
    FakeUsbBus();
    ~FakeUsbBus();
    std::unique_ptr<Impl> impl;
};
