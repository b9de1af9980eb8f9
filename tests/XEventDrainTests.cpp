// Window-system events that Xlib reads ahead of JUCE: a click that reached
// Xlib's queue while the program waited for an answer from the X server
// waits there until the server sends something else, unless the drain hands
// it on. This is what kept the window unpainted and deaf to clicks right
// after a question box closed, with the meters repainting.
#include "app/XEventDrain.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
// After the test framework, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xlib.h>

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
    int presses = 0;
};

// Another client of the X server (as xdotool is) sends a click of the left
// button to the window; then the window's own connection asks the server
// where the pointer is. The server has queued the press for the program
// before it answers, so Xlib reads the click into its queue on the way to
// the answer, and JUCE's socket shows nothing more to read.
void pressReadAhead (juce::Component& window, ::Display* other)
{
    XEvent event {};
    auto& press = event.xbutton;
    press.type = ButtonPress;
    press.display = other;
    press.window = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    press.root = DefaultRootWindow (other);
    press.x = press.y = 20;
    press.x_root = window.getScreenX() + 20;
    press.y_root = window.getScreenY() + 20;
    press.button = Button1;
    press.same_screen = True;
    press.time = CurrentTime;
    XSendEvent (other, press.window, False, ButtonPressMask, &event);
    press.type = ButtonRelease;
    press.state = Button1Mask;
    XSendEvent (other, press.window, False, ButtonReleaseMask, &event);
    XSync (other, False);
    juce::Desktop::getInstance().getMousePosition();
}

struct ReadAheadFixture : ::testing::Test
{
    void SetUp() override
    {
        other = XOpenDisplay (nullptr);
        if (other == nullptr)
            GTEST_SKIP() << "needs a display";
        window.setBounds (100, 100, 200, 150);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return window.getPeer() != nullptr && window.isShowing(); }));
        // Its first paints and their answers are through.
        pumpMessages (300);
    }
    void TearDown() override
    {
        window.removeFromDesktop();
        if (other != nullptr)
            XCloseDisplay (other);
    }

    ::Display* other = nullptr;
    ClickCounter window;
};
} // namespace

TEST_F (ReadAheadFixture, AClickXlibReadAheadWaitsWithoutTheDrainAndIsTakenWithItOnDisplay)
{
    // JUCE alone: the press stays in Xlib's queue while nothing else comes.
    pressReadAhead (window, other);
    pumpMessages (700);
    EXPECT_EQ (window.presses, 0) << "JUCE took a press Xlib had read ahead: the drain may no longer be needed";

    // The drain hands it on, and the next one read ahead as it comes.
    XEventDrain drain;
    ASSERT_TRUE (drain.watching());
    EXPECT_TRUE (pumpUntil ([this] { return window.presses == 1; }, 2000));
    pressReadAhead (window, other);
    EXPECT_TRUE (pumpUntil ([this] { return window.presses == 2; }, 2000));
}
