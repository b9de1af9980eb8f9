// A click into a text field keeps asking for the keyboard focus a moment,
// but a click on another control right after it keeps the focus there.
#include "app/ClickFocus.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A control that takes the focus when pressed, as a graph handle does.
struct Handle : juce::Component
{
    Handle() { setWantsKeyboardFocus (true); }
    void mouseDown (const juce::MouseEvent&) override { grabKeyboardFocus(); }
};

struct ClickFocusFixture : ::testing::Test
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display";
        area.setBounds (100, 100, 300, 200);
        field.setBounds (10, 10, 120, 24);
        handle.setBounds (10, 60, 40, 40);
        area.addAndMakeVisible (field);
        area.addAndMakeVisible (handle);
        area.addToDesktop (0);
        area.setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return area.getPeer() != nullptr && area.isShowing(); }));
        area.getPeer()->grabFocus();
        area.toFront (true);
        if (! pumpUntil ([this] { return area.getPeer()->isFocused(); }, 2000))
            GTEST_SKIP() << "the window does not get the focus on this display";
        watcher = std::make_unique<ClickFocus> (area);
    }
    void TearDown() override
    {
        watcher.reset();
        area.removeFromDesktop();
    }
    // A press and release of the left button at a point of the area, as the
    // window system delivers them.
    void click (juce::Point<float> at)
    {
        auto* peer = area.getPeer();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::noModifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time + 20);
    }

    juce::Component area;
    juce::TextEditor field;
    Handle handle;
    std::unique_ptr<ClickFocus> watcher;
};
} // namespace

TEST_F (ClickFocusFixture, AClickOnAnotherControlRightAfterAFieldKeepsTheFocusThereOnDisplay)
{
    click (field.getBounds().getCentre().toFloat());
    ASSERT_TRUE (pumpUntil ([this] { return field.hasKeyboardFocus (false); }, 2000));

    click (handle.getBounds().getCentre().toFloat());
    EXPECT_TRUE (handle.hasKeyboardFocus (false));
    // Longer than the field would keep asking.
    pumpMessages (ClickFocus::askingMs + 300);
    EXPECT_TRUE (handle.hasKeyboardFocus (false));
    EXPECT_FALSE (field.hasKeyboardFocus (false));
}
