#include "app/WindowHints.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace
{
// libX11 is loaded at run time, as JUCE loads it: the library that holds this
// code also serves tools that never open a window.
struct Xlib
{
    Xlib()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = (decltype (openDisplay)) dlsym (library, "XOpenDisplay");
        allocSizeHints = (decltype (allocSizeHints)) dlsym (library, "XAllocSizeHints");
        setWMNormalHints = (decltype (setWMNormalHints)) dlsym (library, "XSetWMNormalHints");
        free = (decltype (free)) dlsym (library, "XFree");
        flush = (decltype (flush)) dlsym (library, "XFlush");
        resourceManagerString = (decltype (resourceManagerString)) dlsym (library, "XResourceManagerString");
        if (openDisplay != nullptr && allocSizeHints != nullptr && setWMNormalHints != nullptr && free != nullptr
            && flush != nullptr)
            display = openDisplay (nullptr); // kept open for the life of the program
    }

    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    XSizeHints* (*allocSizeHints)() = nullptr;
    void (*setWMNormalHints) (Display*, Window, XSizeHints*) = nullptr;
    int (*free) (void*) = nullptr;
    int (*flush) (Display*) = nullptr;
    char* (*resourceManagerString) (Display*) = nullptr;
    Display* display = nullptr;
};
Xlib& xlib()
{
    static Xlib x11;
    return x11;
}
} // namespace

std::string desktopResources()
{
    auto& x11 = xlib();
    if (x11.display == nullptr || x11.resourceManagerString == nullptr)
        return {};
    const char* text = x11.resourceManagerString (x11.display);
    return text != nullptr ? std::string (text) : std::string();
}

bool setFixedSizeHints (unsigned long window, int x, int y, int width, int height)
{
    auto& x11 = xlib();
    if (x11.display == nullptr || window == 0 || width <= 0 || height <= 0)
        return false;
    XSizeHints* hints = x11.allocSizeHints();
    if (hints == nullptr)
        return false;
    // The place and size JUCE gives, and the size limits it leaves out.
    hints->flags = USPosition | USSize | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->width = hints->min_width = hints->max_width = width;
    hints->height = hints->min_height = hints->max_height = height;
    x11.setWMNormalHints (x11.display, (Window) window, hints);
    x11.free (hints);
    x11.flush (x11.display);
    return true;
}
