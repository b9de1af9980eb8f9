/*
 * Offers the window's scale as a popup menu: clicked() shows what menu() builds from the
 * WindowScale, and picked() turns the chosen id back into a call to choose().
 */
#include "app/ViewMenu.h"

ViewMenu::ViewMenu (WindowScale& windowScaleToChoose) : juce::TextButton ("View"), scale (windowScaleToChoose)
{
    setName ("view menu");
    setTooltip ("The window's scale");
}

juce::PopupMenu ViewMenu::menu() const
{
    juce::PopupMenu m;
    m.addSectionHeader ("Scale");
    const auto chosen = scale.chosen();
    // With 150 % from the command line and 100 % kept, the factor in use differs from the choice,
    // so 150 % is ticked.
    const bool fromCommandLine = scale.factor() != chosen.value_or (scale.desktop());
    m.addItem (desktopItem, "As the desktop (" + windowScale::percentText (scale.desktop()) + ")", true,
               ! chosen.has_value() && ! fromCommandLine);
    for (size_t i = 0; i < windowScale::steps.size(); ++i)
    {
        const double s = windowScale::steps[i];
        const bool ticked = fromCommandLine ? s == scale.factor() : chosen.has_value() && *chosen == s;
        m.addItem (firstScaleItem + (int) i, windowScale::percentText (s), true, ticked);
    }
    return m;
}

void ViewMenu::picked (int itemId)
{
    if (itemId == desktopItem)
        scale.choose (std::nullopt);
    else if (itemId >= firstScaleItem && itemId < firstScaleItem + (int) windowScale::steps.size())
        scale.choose (windowScale::steps[(size_t) (itemId - firstScaleItem)]);
}

void ViewMenu::clicked()
{
    // The menu answers later, when the button may be gone, hence the safe pointer; 0 means it was
    // closed without a pick.
    menu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                          [safe = juce::Component::SafePointer<ViewMenu> (this)] (int result) {
                              if (safe != nullptr && result != 0)
                                  safe->picked (result);
                          });
}
