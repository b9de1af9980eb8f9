// Runner of the fake-bus tests: they need umockdev's preload library, so a
// run without it starts itself again under it. The bus exists before libusb
// starts, so that libusb follows its devices coming and going.
#include "tests/TestSupport.h"
#include "tests/usb/FakeUsbBus.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    FakeUsbBus::restartUnderPreload (argv);
    setenv ("DISPLAY", ":4093", 0);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    FakeUsbBus::instance();
    return RUN_ALL_TESTS();
}
