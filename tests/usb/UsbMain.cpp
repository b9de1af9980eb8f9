// Runner of the fake-bus tests: they need umockdev's preload library, so a
// run without it starts itself again under it. The bus exists before libusb
// starts, so that libusb follows its devices coming and going.
#include "tests/TestSupport.h"
#include "tests/usb/FakeUsbBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (! FakeUsbBus::available())
    {
        const char* previous = std::getenv ("LD_PRELOAD");
        const std::string preload = std::string ("libumockdev-preload.so.0") + (previous != nullptr ? ":" : "")
                                    + (previous != nullptr ? previous : "");
        setenv ("LD_PRELOAD", preload.c_str(), 1);
        execv ("/proc/self/exe", argv);
        perror ("tzv-usb-tests: can't start again under umockdev's preload library");
        return 1;
    }
    setenv ("DISPLAY", ":4093", 0);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    FakeUsbBus::instance();
    return RUN_ALL_TESTS();
}
