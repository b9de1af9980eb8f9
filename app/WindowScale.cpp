/*
 * Works out the window's scale and hands it to JUCE. The desktop's scale is estimated from several
 * hints and rounded to an offered step. WindowScale puts a command-line factor before the kept
 * choice, and that before the desktop's; applyWindowScale() then sets a factor on the whole JUCE
 * desktop.
 */
#include "app/WindowScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace windowScale
{
double nearestStep (double factor)
{
    // On a tie the earlier step stays, as only a strictly smaller distance replaces it.
    double best = steps.front();
    for (double s : steps)
        if (std::abs (s - factor) < std::abs (best - factor))
            best = s;
    return best;
}

namespace
{
// The whole text as a number, or nothing.
std::optional<double> numberIn (const juce::String& text)
{
    // Checked first because getDoubleValue() would read a number from the start of a text such as
    // "1.5x"; signs, exponents and a second point are refused too.
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.')
        || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;
    return t.getDoubleValue();
}
} // namespace

std::optional<double> readFactor (const juce::String& text)
{
    const auto number = numberIn (text);
    if (! number.has_value())
        return std::nullopt;
    for (double s : steps)
        if (std::abs (s - *number) < 1e-9)
            return s;
    return std::nullopt;
}

double desktopFactor (const juce::String& xftDpi, const juce::String& gdkScale, double displayScale)
{
    double factor = std::isfinite (displayScale) && displayScale > 0.0 ? displayScale : 1.0;
    if (const auto dpi = numberIn (xftDpi); dpi.has_value() && *dpi > 0.0)
        factor = std::max (factor, *dpi / 96.0);
    if (const auto gdk = numberIn (gdkScale); gdk.has_value() && *gdk > 0.0)
        factor = std::max (factor, *gdk);
    return nearestStep (factor);
}

juce::String xftDpiIn (const juce::String& resources)
{
    for (const auto& line : juce::StringArray::fromLines (resources))
        if (line.trimStart().startsWith ("Xft.dpi:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

juce::String percentText (double factor)
{
    return juce::String (juce::roundToInt (factor * 100.0)) + " %";
}
} // namespace windowScale

//==============================================================================
WindowScale::WindowScale (std::optional<double> fromCommandLine, juce::PropertiesFile* settingsFile, double desktop)
    : commandLine (fromCommandLine), desktopScale (windowScale::nearestStep (desktop)), settings (settingsFile)
{
    // A kept text that is not one of the offered factors means the desktop's.
    if (settings != nullptr)
        choice = windowScale::readFactor (settings->getValue (windowScale::settingsKey));
}

double WindowScale::factor() const
{
    if (commandLine.has_value())
        return *commandLine;
    return choice.value_or (desktopScale);
}

void WindowScale::choose (std::optional<double> newChoice)
{
    choice = newChoice.has_value() ? std::optional<double> (windowScale::nearestStep (*newChoice)) : std::nullopt;
    // Without this factor() would go on returning the command line's value and the new choice
    // would have no effect.
    commandLine.reset();
    if (settings != nullptr)
    {
        // "auto" is no number, so readFactor() finds no choice in it at the next start and the
        // desktop's scale applies.
        settings->setValue (windowScale::settingsKey, choice.has_value() ? juce::String (*choice) : juce::String ("auto"));
        settings->saveIfNeeded();
    }
    if (changed != nullptr)
        changed();
}

//==============================================================================
double juceDisplayScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    const double global = desktop.getGlobalScaleFactor();
    // Written as negated comparisons so that NaN also ends up at 1.0.
    if (display == nullptr || ! (display->scale > 0.0) || ! (global > 0.0))
        return 1.0;
    // The displays' scales include the global factor.
    return display->scale / global;
}

void applyWindowScale (double factor)
{
    // JUCE multiplies the global factor by the display's own scale: for 1.5 on a display at 2.0 it
    // gets 0.75. The current global factor is already divided out, so repeated calls don't add up.
    juce::Desktop::getInstance().setGlobalScaleFactor ((float) (factor / juceDisplayScale()));
}
