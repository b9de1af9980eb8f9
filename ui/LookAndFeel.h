// The program's dark look: grey surfaces, accent blue, glass lozenges and spheres.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tzvColours
{
constexpr juce::uint32 surfaceGrey = 0xff333333;
constexpr juce::uint32 accentBlue = 0xff2dc8ff;
constexpr juce::uint32 darkBlue = 0xff007dc3;
constexpr juce::uint32 offWhite = 0xffeaefe3;
constexpr juce::uint32 greyText = 0xffb8b8b8;
constexpr juce::uint32 outlineGrey = 0xff5c5c5c;
constexpr juce::uint32 warningRed = 0xffef464e;
constexpr juce::uint32 knobThumbRed = 0xff9f2f2f;
} // namespace tzvColours

// "Arial" at the given height; Linux systems without Arial draw it in the
// metric-compatible Liberation Sans.
juce::Font arialFont (float height, bool bold);

class DefaultLookAndFeel : public juce::LookAndFeel_V3
{
public:
    DefaultLookAndFeel();

    // A question or message box: the icon's column left of the text, and the
    // icon's largest size in it.
    static constexpr int alertIconColumn = 80;
    static constexpr int alertIconSize = 64;
    // Buttons with the keyboard focus wear a ring of this thickness in the accent blue.
    static constexpr float focusRingThickness = 1.5f;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    // Where Arial is missing, the fonts that ask for it get Liberation Sans.
    const bool arialInstalled = juce::Font::findAllTypefaceNames().contains ("Arial");
    static void drawFocusRing (juce::Graphics&, juce::Component&);
};

// Sets the program's 24 scheme colours on a look-and-feel.
void applyColourScheme (juce::LookAndFeel& laf);

// Drawing helpers of the look, also used by tests.
juce::Colour buttonBaseColour (juce::Colour colour, bool hasFocus, bool isMouseOver, bool isButtonDown);
void roundedPath (juce::Path& path, float x, float y, float w, float h, float cs,
                  bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
void fillGlassLozenge (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour,
                       float outlineThickness, float cornerSize, bool flatOnLeft, bool flatOnRight,
                       bool flatOnTop, bool flatOnBottom);
void fillGlassSphere (juce::Graphics& g, float x, float y, float diameter, juce::Colour colour,
                      float outlineThickness);
