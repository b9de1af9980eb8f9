// Fixed-size hints for a top-level window on X11: the window manager is told
// that the window's smallest and largest sizes are its size, so it offers no
// resizing. JUCE writes the window's hints anew whenever it moves or sizes the
// window (and then drops the size limits), so they are set again after each.
#pragma once

#include <string>

// window: the X11 window id (the peer's native handle); the position and size
// in physical pixels. False when there is no X display to talk to.
bool setFixedSizeHints (unsigned long window, int x, int y, int width, int height);

// The X server's resources as the desktop set them (xrdb), "Xft.dpi:\t144"
// among them; empty without a display or resources.
std::string desktopResources();
