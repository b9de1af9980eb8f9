// The scale the whole window draws at: 100, 125, 150, 175 or 200 %. It
// follows the desktop's own setting (the X resource Xft.dpi, GDK_SCALE and
// JUCE's display scale) unless the user chose one in the View menu, which
// the settings remember, or the command line gave one for this run
// (--scale 1.5). JUCE's global scale factor carries it to every window of
// the program: the main window, its dialogs, menus and tooltips, all drawn
// at the scale rather than stretched.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <optional>

namespace windowScale
{
// The scales offered, as factors.
inline constexpr std::array<double, 5> steps { 1.0, 1.25, 1.5, 1.75, 2.0 };
// The settings key the user's choice is kept under ("auto": the desktop's).
inline constexpr const char* settingsKey = "windowScale";

// The offered scale nearest to a factor (below 1: 1; above 2: 2).
double nearestStep (double factor);
// A factor as the command line or the settings give it: one of the offered
// ones ("1.5"); nothing for any other text.
std::optional<double> readFactor (const juce::String& text);
// The desktop's scale: the largest of Xft.dpi / 96, GDK_SCALE and JUCE's
// display scale, as the nearest offered one. A text that is not a positive
// number counts as nothing.
double desktopFactor (const juce::String& xftDpi, const juce::String& gdkScale, double displayScale);
// The value of Xft.dpi in a text of X resources ("Xft.dpi:\t144\n..."),
// empty when it holds none.
juce::String xftDpiIn (const juce::String& resources);
// "150 %".
juce::String percentText (double factor);
} // namespace windowScale

// The scale in effect and the user's choice of it.
class WindowScale
{
public:
    // fromCommandLine: the factor --scale gave (it wins for this run);
    // settings (may be null) keep the user's choice; desktop: the desktop's
    // own scale.
    WindowScale (std::optional<double> fromCommandLine, juce::PropertiesFile* settings, double desktop);

    // The factor the window draws at now.
    double factor() const;
    // What the user chose in the menu (nothing: the desktop's scale).
    std::optional<double> chosen() const { return choice; }
    double desktop() const { return desktopScale; }
    // A choice from the menu: it is kept in the settings and takes effect at
    // once (over the command line's too).
    void choose (std::optional<double> newChoice);

    // Runs after the scale in effect changed.
    std::function<void()> changed;

private:
    std::optional<double> commandLine;
    std::optional<double> choice;
    double desktopScale;
    juce::PropertiesFile* settings;
};

// Makes JUCE draw every window at a factor (of the desktop's logical pixels),
// whatever scale JUCE found for the display itself.
void applyWindowScale (double factor);
// JUCE's own scale for the main display (1 without one).
double juceDisplayScale();
