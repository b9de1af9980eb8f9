// Test runner: JUCE's message manager runs on the test thread, so tests can
// pump asynchronous change notifications and posted messages.
#include "tests/JuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// Under a real X server (the *OnDisplay* tests), X errors are ignored as
// they are in the application: a fresh server without a window manager
// lacks atoms such as WM_STATE, and Xlib's default handler would end the process.
void ignoreXErrors()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Without DISPLAY, JUCE would attach to ":0", which may be an Xvfb that
    // another test started and ends at any moment; such a test run is
    // headless. The display named here exists nowhere.
    setenv ("DISPLAY", ":4093", 0);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    ignoreXErrors();
    FailOnJuceAssertions assertions;
    return RUN_ALL_TESTS();
}
