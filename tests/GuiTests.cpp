// Drawing of the look, the meters and the main surface, rendered without a display.
#include "ui/LookAndFeel.h"
#include "app/RemoteControl.h"
#include "link/MeterLevel.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "tests/TestSupport.h"
#include "widgets/Meters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Paints the component and its children into an image at scale 1, so a pixel's coordinates are the
// component's own. The component need not be on screen, which lets most of these tests run without
// a display.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Renders a drawing function into a transparent image.
juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    // The last argument clears the image to transparent, so any pixel with alpha above zero was
    // put there by draw. isEmpty depends on this.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Compares channel by channel, alpha included, and a difference equal to the tolerance still
// passes. Rounding and antialiasing shift rendered values slightly, so exact equality is kept for
// flat, opaque colours.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Only alpha counts: an opaque black pixel makes the image non-empty. The search stops at the
// first painted pixel.
bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

struct LookFixture : ::testing::Test
{
    LookFixture() { applyColourScheme (laf); }
    // Built anew for each test and destroyed after the test body's locals. Anything that outlives
    // the body, such as JUCE's global default look, must let go of it before then.
    DefaultLookAndFeel laf;
};
} // namespace

//==============================================================================
TEST_F (LookFixture, SchemeColoursAndConstants)
{
    EXPECT_EQ (laf.findColour (juce::Slider::thumbColourId).getARGB(), 0xfff3f3f3u);
    EXPECT_EQ (laf.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff007dc3u);
    EXPECT_EQ (laf.findColour (juce::TabbedButtonBar::tabTextColourId).getARGB(), 0xffeaefe3u);
    EXPECT_EQ (laf.findColour (juce::AlertWindow::outlineColourId).getARGB(), 0xff007dc3u);
    EXPECT_EQ (laf.getAlertBoxWindowFlags(), 257);
    EXPECT_EQ (laf.getAlertWindowButtonHeight(), 28);
    EXPECT_FLOAT_EQ (laf.getAlertWindowMessageFont().getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (laf.getAlertWindowFont().getHeight(), 12.0f);

    juce::TextButton button ("b");
    // The expected heights fit nine tenths of the button's height with a ceiling of 14: height 30
    // would give 27 and is held at 14, 10 gives 9, and 1 gives 0.9.
    for (auto [height, fontHeight] : { std::pair { 30, 14.0f }, { 10, 9.0f }, { 1, 0.9f } })
    {
        const auto font = laf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), fontHeight) << height;
        EXPECT_EQ (font.getTypefaceName(), "Arial");
        EXPECT_TRUE (font.isBold());
    }
}

TEST (LookHelpers, ButtonBaseColour)
{
    const juce::Colour c (0xff336699);
    // The first flag picks the saturation factor, 1.3 when set and 0.9 when not. The other two
    // leave that factor alone and add contrast on top: 0.1 for the second flag by itself, 0.2 when
    // both are set.
    EXPECT_EQ (buttonBaseColour (c, true, false, false), c.withMultipliedSaturation (1.3f));
    EXPECT_EQ (buttonBaseColour (c, false, false, false), c.withMultipliedSaturation (0.9f));
    EXPECT_EQ (buttonBaseColour (c, false, true, false), c.withMultipliedSaturation (0.9f).contrasting (0.1f));
    EXPECT_EQ (buttonBaseColour (c, false, true, true), c.withMultipliedSaturation (0.9f).contrasting (0.2f));
}

TEST (LookHelpers, TooSmallShapesAreNotDrawn)
{
    const juce::Colour blue (0xff2dc8ff);
    // One lozenge is too narrow (2 wide), the next too flat (1 high), and the sphere is 1 across.
    // Each has to leave every pixel untouched.
    EXPECT_TRUE (isEmpty (render (20, 20, [&] (auto& g) { fillGlassLozenge (g, 2, 2, 2, 15, blue, 2.0f, 2, false, false, false, false); })));
    EXPECT_TRUE (isEmpty (render (20, 20, [&] (auto& g) { fillGlassLozenge (g, 2, 2, 15, 1, blue, 1.0f, 2, false, false, false, false); })));
    EXPECT_TRUE (isEmpty (render (20, 20, [&] (auto& g) { fillGlassSphere (g, 2, 2, 1.0f, blue, 1.0f); })));
    // Counterparts at a usable size with the same colour and flags. They show that the empty
    // images above come from the size and not from arguments that never draw anything.
    EXPECT_FALSE (isEmpty (render (20, 20, [&] (auto& g) { fillGlassLozenge (g, 2, 2, 15, 15, blue, 1.0f, 2, false, false, false, false); })));
    EXPECT_FALSE (isEmpty (render (20, 20, [&] (auto& g) { fillGlassSphere (g, 2, 2, 10.0f, blue, 1.0f); })));
}

TEST (LookHelpers, RoundedPathCorners)
{
    juce::Path all, none;
    roundedPath (all, 0, 0, 40, 20, 8, true, true, true, true);
    roundedPath (none, 0, 0, 40, 20, 8, false, false, false, false);
    // With a radius of 8 the corner arc is centred on (8, 8). The point (0.5, 0.5) is about 10.6
    // away from it, so it lies outside the rounded shape but inside the square one.
    EXPECT_FALSE (all.contains (0.5f, 0.5f));
    EXPECT_TRUE (none.contains (0.5f, 0.5f));
    EXPECT_TRUE (all.contains (20, 10));
    // Rounding the corners must not shrink or widen the outline: the straight edges still touch
    // all four sides of the rectangle.
    EXPECT_EQ (all.getBounds(), juce::Rectangle<float> (0, 0, 40, 20));
}

//==============================================================================
namespace
{
// A rotary slider of fixed size wearing the look under test, with a helper that reads its ring.
// The look passed in must outlive the knob.
struct Knob
{
    explicit Knob (DefaultLookAndFeel& laf)
    {
        slider.setLookAndFeel (&laf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Without a text box the dial gets the whole 100 by 100 area, so its centre is (50, 50),
        // as ringAt assumes.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The range is symmetric, so value 0 sits exactly halfway round the dial. The arc cases
        // rely on that.
        slider.setRange (-10.0, 10.0);
        slider.setBounds (0, 0, 100, 100);
    }
    // Runs before the slider member is destroyed, so the slider no longer refers to the look when
    // it goes.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    // The colour of the ring at an angle (clockwise from twelve o'clock).
    juce::Colour ringAt (const juce::Image& image, float angle) const
    {
        // The probe circle has a radius of 43.2. Angle 0 reads pixel (50, 7) at the top and a
        // quarter turn reads (93, 50) on the right. The cosine is subtracted because image rows
        // count downwards.
        const float r = 48.0f, rr = r * 0.9f;
        return image.getPixelAt ((int) std::lround (50.0f + rr * std::sin (angle)), (int) std::lround (50.0f - rr * std::cos (angle)));
    }

    juce::Slider slider;
};
} // namespace

TEST_F (LookFixture, KnobArcOrigins)
{
    // A temporary knob serves only to read the angles. They are copied out before it is destroyed
    // at the end of the statement.
    const auto params = Knob (laf).slider.getRotaryParameters();
    const float start = params.startAngleRadians, end = params.endAngleRadians, mid = (start + end) * 0.5f;
    const juce::Colour blue (0xff2dc8ff), grey (0xff5c5c5c);
    // The slider's thumb colour selects where the value arc begins: 0 means the middle, 1 means
    // the end, and any other colour the start. Probes stay 0.3 radians from the arc's possible
    // ends, about 13 pixels along the ring, so they never land on a blended edge. The pair at mid
    // - 0.3 and mid + 0.3 shows that the arc stops at the middle.
    const struct { juce::uint32 thumb; double value; float probe; juce::Colour expected; } cases[] = {
        { 0x00000000, 0.0, start + 0.3f, grey },   // middle origin, value in the middle: no arc
        { 0x00000000, 0.0, end - 0.3f, grey },
        { 0x00000000, -10.0, start + 0.3f, blue }, // at the start: arc from the start to the middle
        { 0x00000000, -10.0, mid - 0.3f, blue },
        { 0x00000000, -10.0, mid + 0.3f, grey },
        { 0x00000001, 10.0, start + 0.3f, grey },  // end origin at the top: no arc
        { 0x00000001, 10.0, end - 0.3f, grey },
        { 0x00000001, -10.0, start + 0.3f, blue }, // at the bottom: the full arc
        { 0x00000001, -10.0, end - 0.3f, blue },
        { 0xff9f2f2f, 0.0, start + 0.3f, blue },   // any other colour: from the start
        { 0xff9f2f2f, 0.0, end - 0.3f, grey },
    };
    for (const auto& c : cases)
    {
        // A new knob for each row keeps one row's colour and value from reaching the next.
        Knob knob (laf);
        knob.slider.setColour (juce::Slider::thumbColourId, juce::Colour (c.thumb));
        knob.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = snapshot (knob.slider);
        EXPECT_TRUE (near (knob.ringAt (image, c.probe), c.expected))
            << std::hex << c.thumb << " value " << c.value << " got " << knob.ringAt (image, c.probe).toString();
    }
}

TEST_F (LookFixture, DisabledKnob)
{
    Knob knob (laf);
    // The thumb colour is not set here, so the scheme's 0xfff3f3f3 applies and the arc runs from
    // the start to the middle. That leaves the ring bare near the end and covered near the start.
    knob.slider.setValue (0.0, juce::dontSendNotification);
    knob.slider.setEnabled (false);
    const auto image = snapshot (knob.slider);
    const auto start = knob.slider.getRotaryParameters().startAngleRadians;
    const auto end = knob.slider.getRotaryParameters().endAngleRadians;
    // The ring alone, and the value arc over it, both in 0x80808080.
    EXPECT_TRUE (near (knob.ringAt (image, end - 0.3f), juce::Colour (0x80808080), 8)) << knob.ringAt (image, end - 0.3f).toString();
    // Two layers of alpha 0x80 add up: 128 + 128 x 127 / 255 is about 192, or 0xc0. The grey
    // itself stays the same apart from rounding.
    EXPECT_TRUE (near (knob.ringAt (image, start + 0.3f), juce::Colour (0xc07f7f7f), 8)) << knob.ringAt (image, start + 0.3f).toString();
    // The cap keeps its full alpha.
    EXPECT_EQ (image.getPixelAt (50, 58).getAlpha(), 255);
}

// Alert windows lay themselves out on a screen: this one runs under Xvfb
// (its own CTest entry) and is skipped without a display.
TEST_F (LookFixture, AlertBoxesOnDisplay)
{
    // The skip leaves the test body before the global default look is touched.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    // The default look is global to the process, so components created without a look of their own
    // use it too, not only those made directly through laf.
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    // No icon and the info icon share a border colour, so those two cases are told apart only by
    // the icon pixels counted below.
    for (auto [icon, border] : { std::pair { juce::MessageBoxIconType::NoIcon, 0xff2dc8ffu },
                                 { juce::MessageBoxIconType::WarningIcon, 0xffef464eu },
                                 { juce::MessageBoxIconType::QuestionIcon, 0xff007dc3u },
                                 { juce::MessageBoxIconType::InfoIcon, 0xff2dc8ffu } })
    {
        // The caller owns the returned window. The unique_ptr deletes it at the end of each pass,
        // while the look is still alive.
        std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow ("Title", "Some message text", "Ok", {}, {}, icon, 1, nullptr));
        EXPECT_EQ (alert->findColour (juce::AlertWindow::textColourId).getARGB(), 0xffeaefe3u);
        // Every pixel position below assumes this 400 by 150 size.
        alert->setSize (400, 150);
        const auto image = snapshot (*alert);
        // The border is whole on all four sides.
        for (int x = 0; x < 400; ++x)
            ASSERT_TRUE (image.getPixelAt (x, 0).getARGB() == border && image.getPixelAt (x, 149).getARGB() == border) << x;
        for (int y = 0; y < 150; ++y)
            ASSERT_TRUE (image.getPixelAt (0, y).getARGB() == border && image.getPixelAt (399, y).getARGB() == border) << y;
        EXPECT_EQ (image.getPixelAt (390, 20).getARGB(), 0xff333333u);

        // The icon stays inside the border, in the column left of the text
        // (which starts 80 pixels into the text area, at x = 90), and above
        // the button (its top at 0.95 x 150 - 28 = 114): it never covers the
        // title. Its pixels are the only ones in the border's colour there.
        int iconPixels = 0, stray = 0;
        // The scan leaves out the outermost pixel on each side. The border there has the colour
        // being counted and would otherwise show up as stray pixels.
        for (int y = 1; y < 149; ++y)
            for (int x = 1; x < 399; ++x)
                if (image.getPixelAt (x, y).getARGB() == border)
                {
                    const bool inColumn = x >= 10 && x < 90 && y >= 10 && y < 114;
                    (inColumn ? iconPixels : stray) += 1;
                }
        EXPECT_EQ (stray, 0) << (int) icon;
        if (icon == juce::MessageBoxIconType::NoIcon)
            EXPECT_EQ (iconPixels, 0);
        else
            EXPECT_GT (iconPixels, 1000) << (int) icon; // a shape of 64 pixels, its glyph cut out
    }
    // Puts JUCE's own default back before the fixture destroys laf, so that later tests do not
    // pick up a look that is gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Drop-down menus (the combo boxes' lists) are drawn dark like the rest:
// grey background, off-white text, the highlighted item in dark blue.
TEST_F (LookFixture, PopupMenusAreDark)
{
    // Calls the drawing method directly. No menu is opened, so this needs no display.
    const auto background = render (120, 60, [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 120, 60); });
    EXPECT_EQ (background.getPixelAt (60, 30).getARGB(), 0xff333333u);
    EXPECT_EQ (background.getPixelAt (5, 40).getARGB(), 0xff333333u);

    const auto items = render (120, 40, [&] (juce::Graphics& g) {
        // The flags after the area are separator, active, highlighted, ticked and has-submenu.
        // Both items are active, and the highlight is the only flag that differs. The rows are
        // stacked, the first at y 0 to 19 and the second at 20 to 39.
        laf.drawPopupMenuItem (g, { 0, 0, 120, 20 }, false, true, false, false, false, "4 Ohm", {}, nullptr, nullptr);
        laf.drawPopupMenuItem (g, { 0, 20, 120, 20 }, false, true, true, false, false, "8 Ohm", {}, nullptr, nullptr);
    });
    // The point is near the right edge, past the end of the short text, so it reads the item's
    // background.
    EXPECT_EQ (items.getPixelAt (115, 30).getARGB(), 0xff007dc3u); // highlighted: dark blue
    // Counts over the first row only, so the highlighted item cannot contribute. The off-white
    // 0xffeaefe3 has a brightness of about 0.94, and untouched transparent pixels have 0.
    int lightText = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            lightText += items.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (lightText, 10); // the item's text in off-white
    EXPECT_EQ (laf.findColour (juce::PopupMenu::textColourId).getARGB(), 0xffeaefe3u);
}

// A text button or toggle with the keyboard focus wears an accent-blue ring;
// without the focus it has none. Focus needs a window: runs under Xvfb.
TEST_F (LookFixture, KeyboardFocusShowsOnButtonsOnDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    // Declared before its children, so they are destroyed first and take themselves out of a
    // parent that still exists.
    juce::Component window;
    // The button and the toggle get no look of their own: they find this one through their parent.
    window.setLookAndFeel (&laf);
    juce::TextButton button ("Store");
    juce::ToggleButton toggle ("5");
    button.setBounds (10, 10, 56, 24);
    toggle.setBounds (10, 50, 144, 20);
    window.addAndMakeVisible (button);
    window.addAndMakeVisible (toggle);
    window.setBounds (100, 100, 200, 100);
    // Creates the native window. Keyboard focus can only go to a component that is showing inside
    // one.
    window.addToDesktop (0);
    window.setVisible (true);
    pumpMessages (50);

    // Counts pixels near the accent blue anywhere in the component, not just along its edge. The
    // wide tolerance lets antialiased parts of the ring count as well.
    const auto ringPixels = [&] (juce::Component& c) {
        const auto image = snapshot (c);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += near (image.getPixelAt (x, y), juce::Colour (0xff2dc8ff), 30) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (ringPixels (button), 0);
    // The toggle may hold accent-blue pixels without any focus, so its count is taken first and
    // the later check asks only for the increase.
    const int toggleWithout = ringPixels (toggle);
    button.grabKeyboardFocus();
    pumpMessages (20);
    // If the focus was not granted, the counts below would say nothing about the ring, so the test
    // stops here.
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    // The outline is 2 x (56 + 24) - 4 = 156 pixels long, and the limit of 80 is just over half of
    // that. The toggle's limit of 144 + 20 is built the same way.
    EXPECT_GT (ringPixels (button), 56 + 24); // more than half its outline
    toggle.grabKeyboardFocus();
    pumpMessages (20);
    ASSERT_TRUE (toggle.hasKeyboardFocus (false));
    // Moving the focus on must also take the ring off the button that had it.
    EXPECT_EQ (ringPixels (button), 0);
    EXPECT_GT (ringPixels (toggle), toggleWithout + 144 + 20);
    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ToggleTextStartsAfterTheSphere)
{
    juce::ToggleButton toggle ("MMMM");
    toggle.setLookAndFeel (&laf);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle.setBounds (0, 0, 144, 20);
    const auto image = snapshot (toggle);
    // The image is already finished, so the look can be cleared now, while both it and the toggle
    // still exist.
    toggle.setLookAndFeel (nullptr);

    const int fs = 15; // min (15, 0.75 * 20)
    // Stays -1 when no text is found, which then fails the lower bound below.
    int firstTextColumn = -1;
    // Goes column by column from the left, so the first hit is the leftmost one. The inner loop
    // may run on after a hit, but it only stores the same x again. Dim or half-transparent edge
    // pixels do not count as text.
    for (int x = 12; x < 144 && firstTextColumn < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f && image.getPixelAt (x, y).getAlpha() > 128)
                firstTextColumn = x;
    // With fs at 15 the first bright column must lie between 20 and 22. The upper bound leaves two
    // pixels for the blank margin inside the first letter.
    EXPECT_GE (firstTextColumn, fs + 5);
    EXPECT_LE (firstTextColumn, fs + 7);
}

//==============================================================================
namespace
{
// Which of a meter's segments are lit, top first.
std::vector<bool> litSegments (led_meter& meter)
{
    const auto image = snapshot (meter);
    std::vector<bool> lit;
    // The row height in whole pixels, for example 147 / 21 = 7. Each segment is read one row below
    // its top, in the middle of an 18 pixel wide meter.
    const int h = meter.getHeight() / meter.segmentCount();
    for (int i = 0; i < meter.segmentCount(); ++i)
    {
        const auto c = image.getPixelAt (9, i * h + 1);
        // Lit segments are opaque yellow or opaque green, and both have full green. Unlit ones are
        // translucent grey and fail both conditions.
        lit.push_back (c.getAlpha() == 255 && (c.getGreen() == 255));
    }
    return lit;
}

int countLit (const std::vector<bool>& lit)
{
    return (int) std::count (lit.begin(), lit.end(), true);
}
} // namespace

TEST (Meters, SegmentsLightAboveTheirLevel)
{
    led_meter meter ("m");
    meter.setBounds (0, 0, 18, 147);
    meter.setRange (-60.0f, 0.0f);
    EXPECT_EQ (meter.segmentCount(), 21);
    EXPECT_EQ (countLit (litSegments (meter)), 0); // starts dark

    // 21 segments over 60 dB are 3 dB apart, and each lights only when the level is strictly above
    // its own mark. At -9 the marks from -60 to -12 are passed, which makes 17; -8.9 also passes
    // -9 and makes 18. The top segment has its mark at 0, so 0 lights 20 and 0.1 lights all 21.
    // Higher levels add nothing.
    const struct { float level; int lit; } cases[] = { { -60.0f, 0 }, { -59.9f, 1 }, { -9.0f, 17 }, { -8.9f, 18 },
                                                       { -3.0f, 19 }, { 0.0f, 20 }, { 0.1f, 21 }, { 50.0f, 21 } };
    for (const auto& c : cases)
    {
        meter.setLevel (c.level);
        const auto lit = litSegments (meter);
        EXPECT_EQ (countLit (lit), c.lit) << c.level;
        if (c.lit > 0)
            EXPECT_TRUE (lit.back()) << c.level; // lit from the bottom up
    }

    // Colours: the top three yellow, the rest green; gaps stay dark.
    meter.setLevel (1.0f);
    const auto image = snapshot (meter);
    EXPECT_EQ (image.getPixelAt (9, 1).getARGB(), 0xffffff00u);
    // The fourth segment from the top, the first one below the yellow group.
    EXPECT_EQ (image.getPixelAt (9, 3 * 7 + 1).getARGB(), 0xff00ff00u);
    // Row 6 is the last of the top segment's seven rows and belongs to the gap, which stays
    // transparent even when everything is lit.
    EXPECT_EQ (image.getPixelAt (9, 6).getAlpha(), 0);
    // A level below the range is accepted and leaves the top segment in its unlit colour.
    meter.setLevel (-100.0f);
    EXPECT_EQ (snapshot (meter).getPixelAt (9, 1).getARGB(), juce::Colour (0x665c5c5c).getARGB());
}

TEST (Meters, WithoutRangeTenSegments)
{
    led_meter meter ("m");
    meter.setBounds (0, 0, 18, 147);
    EXPECT_EQ (meter.segmentCount(), 10);
    meter.setLevel (-59.0f); // step 6.67 dB: only the bottom segment (above -60)
    EXPECT_EQ (countLit (litSegments (meter)), 1);
    // Ten segments leave nine steps over 60 dB, so the second mark is at -60 + 6.67 = -53.33. The
    // levels -53.4 and -53.3 lie on either side of it.
    meter.setLevel (-53.4f);
    EXPECT_EQ (countLit (litSegments (meter)), 1);
    meter.setLevel (-53.3f);
    EXPECT_EQ (countLit (litSegments (meter)), 2);
}

TEST (Meters, LampColours)
{
    led_clip lamp ("l");
    lamp.setBounds (0, 0, 18, 4);
    // The unlit lamp is a translucent red. At alpha 0x40 one stored colour step is worth about 4
    // when read back, hence the small tolerance.
    EXPECT_TRUE (near (snapshot (lamp).getPixelAt (5, 2), juce::Colour (0x40fd0107), 2));
    lamp.setState (true);
    // The last pixel of the 18 by 4 lamp, and further down the first one: the fill has to reach
    // the corners.
    EXPECT_EQ (snapshot (lamp).getPixelAt (17, 3).getARGB(), 0xffff0000u);
    lamp.setState (false);
    EXPECT_TRUE (near (snapshot (lamp).getPixelAt (0, 0), juce::Colour (0x40fd0107), 2));
}

TEST (Meters, ScaleTicks)
{
    Cscale scale (arialFont (14.0f, true));
    scale.setBounds (0, 0, 34, 150);
    EXPECT_FLOAT_EQ (scale.markSpacing(), 28.0f);
    const auto image = snapshot (scale);
    std::vector<int> tickRows;
    // A tick's row is opaque at both edges and at x = 4, and the transparent pixel above it keeps
    // only the tick's first row. For y = 0 that pixel would lie outside the image, where JUCE
    // returns transparent.
    for (int y = 0; y < 150; ++y)
        if (image.getPixelAt (0, y).getAlpha() == 255 && image.getPixelAt (33, y).getAlpha() == 255
            && image.getPixelAt (4, y).getAlpha() == 255 && image.getPixelAt (4, y - 1).getAlpha() == 0)
            tickRows.push_back (y);
    // The rows are one mark spacing apart: 33 + 28 = 61, and so on to 145.
    EXPECT_EQ (tickRows, (std::vector<int> { 33, 61, 89, 117, 145 }));
    EXPECT_EQ (image.getPixelAt (0, 33).getARGB(), 0xffb8b8b8u);
}

//==============================================================================
namespace
{
// A platform that finds no devices and opens none, so the surface can be built without hardware
// and starts out unconnected.
struct NoDevice : HidPlatform
{
    std::vector<std::string> enumerate() override { return {}; }
    std::unique_ptr<HidDevice> open (const std::string&) override { return nullptr; }
};

struct SurfaceFixture : ::testing::Test
{
    SurfaceFixture()
    {
        // Runs before the surface is built on the tree.
        tree.buildAddresses();
        // The final false keeps the window off the desktop, so this fixture needs no display.
        window = std::make_unique<juce::DocumentWindow> ("w", juce::Colours::black, 0, false);
        // The surface receives a plain pointer to the window, which stays owned by the fixture,
        // but takes over the platform object.
        surface = std::make_unique<RemoteControl> (window.get(), tree, std::make_unique<NoDevice>());
    }
    ~SurfaceFixture() override
    {
        // The surface goes first because it was given a pointer to the window. The tree, declared
        // first, is destroyed last.
        surface.reset();
        window.reset();
    }
    Croot tree;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<RemoteControl> surface;
};
} // namespace

TEST_F (SurfaceFixture, MeterLevelsInDb)
{
    // The results are whole numbers that sit slightly above the plain 20 log10: 0.1 is -20 dB and
    // gives -18, 0.5 is about -6 dB and gives -4. Anything too small, zero, negative or not a
    // number ends at the floor of -60.
    const struct { float value; int db; } cases[] = {
        { 1.0f, 1 }, { 0.1f, -18 }, { 0.0005f, -60 }, { 0.0f, -60 }, { -1.0f, -60 },
        { 0.5f, -4 }, { 2.0f, 7 }, { std::numeric_limits<float>::quiet_NaN(), -60 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (meterLevelDb (c.value), c.db) << c.value;

    // The four values go to the meters in index order and pass through the same conversion as in
    // the table.
    surface->setMeters (1.0f, 0.1f, 0.0005f, 0.0f);
    EXPECT_DOUBLE_EQ (surface->meters[0]->levelDb(), 1.0);
    EXPECT_DOUBLE_EQ (surface->meters[1]->levelDb(), -18.0);
    EXPECT_DOUBLE_EQ (surface->meters[2]->levelDb(), -60.0);
    EXPECT_DOUBLE_EQ (surface->meters[3]->levelDb(), -60.0);
    surface->setLeds (true, false, false, true);
    EXPECT_TRUE (surface->leds[0]->isOn());
    EXPECT_FALSE (surface->leds[1]->isOn());
    EXPECT_TRUE (surface->leds[3]->isOn());
}

TEST_F (SurfaceFixture, DeviceTitlesAndBadge)
{
    EXPECT_EQ (window->getName(), " TZV Controller [not connected!]");
    EXPECT_EQ (surface->pageTabs->getCurrentTabIndex(), 0);
    EXPECT_EQ (surface->pageTabs->getTabNames(),
               (juce::StringArray { "  Setup  ", "  Configuration  ", "  Filter/Crossover  ", "  Parametric EQ  ", "  Dynamic EQ  " }));
    EXPECT_EQ (surface->getWidth(), 912);
    EXPECT_EQ (surface->getHeight(), 516);

    // Takes a new snapshot on each call, so it shows the surface's current state. The limit of 0.3
    // leaves out black and also the panel grey 0xff333333, whose brightness is 0.2.
    const auto badgeArea = [&] {
        const auto image = snapshot (*surface);
        int nonBlack = 0;
        for (int y = 11; y < 32; ++y)
            for (int x = 770; x < 880; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f)
                    ++nonBlack;
        return nonBlack;
    };
    EXPECT_EQ (badgeArea(), 0);
    // The position in this list is the device index passed to setDevice.
    const char* const titles[] = { "[Device: TZV1000]", "[Device: TZV2000]", "[Device: TZV3000]" };
    for (int i = 0; i < 3; ++i)
    {
        surface->setDevice (i);
        EXPECT_EQ (window->getName(), juce::String (" TZV Controller ") + titles[i]);
        EXPECT_EQ (configPage->shownModel(), i);
    }
    // Checked after the loop, so it is the badge of device 2 that is visible here.
    EXPECT_GT (badgeArea(), 100);
    // An index past the three models brings back the unconnected title and clears the badge.
    surface->setDevice (3);
    EXPECT_EQ (window->getName(), " TZV Controller [not connected!]");
    EXPECT_EQ (badgeArea(), 0);
}

TEST_F (SurfaceFixture, PaintsTheStatusStrip)
{
    const auto image = snapshot (*surface);
    // These points lie in flat, opaque areas, so the colours can be compared exactly.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff000000u);        // outside everything
    EXPECT_EQ (image.getPixelAt (737, 300).getARGB(), 0xff333333u);    // strip frame
    EXPECT_EQ (image.getPixelAt (745, 300).getARGB(), 0xff000000u);    // strip inside
    EXPECT_EQ (image.getPixelAt (5, 300).getARGB(), 0xff333333u);      // tab frame outline
    EXPECT_EQ (image.getPixelAt (800, 150).getARGB(), 0xff000000u);    // behind the meters
    EXPECT_EQ (image.getPixelAt (800, 95).getARGB(), 0xff333333u);     // meter panel
    // The height of 147 divides evenly into 21 segments of 7 rows, the size the meter tests use.
    // The lamp and scale sizes below also match those in their own tests, so pixel rows found
    // there hold here too.
    EXPECT_EQ (surface->meters[0]->getBounds(), juce::Rectangle<int> (761, 100, 18, 147));
    EXPECT_EQ (surface->leds[3]->getBounds(), juce::Rectangle<int> (863, 87, 18, 4));
    EXPECT_EQ (surface->meterScale->getBounds(), juce::Rectangle<int> (805, 96, 34, 150));
}
