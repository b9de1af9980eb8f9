// One of the program's pictures (model badges, the logo, the Setup and
// Configuration pages' pictures and block icons, the graphs' scales), drawn
// from its description (resources/artwork.json, embedded in the program) at
// the scale of the screen it is drawn on, so that it is as sharp at 200 % as
// at 100 %. The PNG and GIF files beside the description are the same
// pictures drawn at 100 % (scripts/make-artwork.sh).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Artwork
{
public:
    // The picture of that file name in the description ("mode_2.png"); an
    // invalid one (drawing nothing) when there is none.
    explicit Artwork (const char* fileName);

    bool isValid() const noexcept { return width > 0 && height > 0; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    // Draws the picture with its top-left corner at (x, y), rendered afresh
    // whenever the context's scale differs from the last one.
    void drawAt (juce::Graphics& g, int x, int y);
    // The picture as an image of its size times the scale.
    juce::Image render (float scale) const;

    // Any picture of a description (one entry of "images", with the
    // description's "colours"); an invalid image for an unknown kind or size.
    static juce::Image render (const juce::var& picture, const juce::var& colours, float scale);

private:
    juce::var description;
    juce::var colours;
    int width = 0, height = 0;
    juce::Image rendered;
    float renderedScale = 0.0f;

    JUCE_LEAK_DETECTOR (Artwork)
};
