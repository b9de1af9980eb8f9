// Runner of the fake-bus tests: they need umockdev's preload library, so a
// run without it starts itself again under it. The bus exists before libusb
// starts, so that libusb follows its devices coming and going.
#include "tests/JuceAssertions.h"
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
    FailOnJuceAssertions assertions;
    const int result = RUN_ALL_TESTS();
    // The amplifiers on the bus end before the process does, so that JUCE's
    // leak detector (in a Debug build) counts only what a test really left.
    FakeUsbBus::instance().removeAll();
    return result;
}
