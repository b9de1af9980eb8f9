// The small View menu of the status strip: the window's scale, the
// desktop's own or one of 100 to 200 %.
#pragma once

#include "app/WindowScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ViewMenu : public juce::TextButton
{
public:
    explicit ViewMenu (WindowScale& scale);

    // The menu as it opens now: the desktop's scale first, then the offered
    // ones, the one in use ticked.
    juce::PopupMenu menu() const;
    // What a menu entry does (its id as in `menu`).
    void picked (int itemId);

    static constexpr int desktopItem = 1;
    // Entries for the offered scales: firstScaleItem + their index.
    static constexpr int firstScaleItem = 10;

private:
    void clicked() override;

    WindowScale& scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewMenu)
};
