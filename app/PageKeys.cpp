/*
 * Turns key presses into page changes and focus moves. One keyPressed() listens on both the
 * surface and the window, if there is one: true uses the key up, false lets it travel on. Ctrl
 * combinations go through showPage(), while a plain Tab asks the shown page's focus traverser for
 * its controls.
 */
#include "app/PageKeys.h"

PageKeys::PageKeys (juce::TabbedComponent& pageTabs, juce::Component& surfaceWithTabs, juce::Component* topWindow)
    : tabs (pageTabs), surface (surfaceWithTabs), window (topWindow)
{
    surface.addKeyListener (this);
    if (window != nullptr)
        window->addKeyListener (this);
}

PageKeys::~PageKeys()
{
    // The surface is a plain reference and must still exist here; the window may have gone first,
    // which its safe pointer shows as null.
    surface.removeKeyListener (this);
    if (window != nullptr)
        window->removeKeyListener (this);
}

void PageKeys::showPage (int index)
{
    if (index < 0 || index >= tabs.getNumTabs())
        return;
    tabs.setCurrentTabIndex (index);
    // JUCE expects a component to be showing when it grabs the focus.
    if (auto* page = tabs.getCurrentContentComponent(); page != nullptr && page->isShowing())
        page->grabKeyboardFocus(); // its first control, the page wants none itself
}

bool PageKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const int count = tabs.getNumTabs();
    if (mods.isCtrlDown() && ! mods.isAltDown() && count > 0)
    {
        if (code == juce::KeyPress::tabKey)
        {
            // A step back is count - 1 forward, which keeps the sum from going negative: with 5
            // pages, page 0 goes to (0 + 4) % 5 = 4, and page 3 to 7 % 5 = 2.
            const int step = mods.isShiftDown() ? count - 1 : 1;
            showPage ((tabs.getCurrentTabIndex() + step) % count);
            return true;
        }
        // With 5 pages, '1' to '5' give the indices 0 to 4, and '6' is left to others.
        if (! mods.isShiftDown() && code >= '1' && code < '1' + count)
        {
            showPage (code - '1');
            return true;
        }
        return false;
    }
    // Nothing inside has the focus (the window or the surface holds it):
    // Tab enters the shown page at one end.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (code == juce::KeyPress::tabKey && ! mods.isAltDown()
        && (focused == nullptr || focused == &surface || focused == window.getComponent()))
    {
        auto* page = tabs.getCurrentContentComponent();
        // Not used up, so the key's normal handling goes on.
        if (page == nullptr || ! page->isShowing())
            return false;
        if (auto traverser = page->createKeyboardFocusTraverser())
        {
            auto all = traverser->getAllComponents (page);
            if (! all.empty())
            {
                (mods.isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
                return true;
            }
        }
    }
    return false;
}
