// Fixed-size hints for a top-level window on X11: the window manager is told
// that the window's smallest and largest sizes are its size, so it offers no
// resizing. JUCE writes the window's hints anew whenever it moves or sizes the
// window (and then drops the size limits), so they are set again after each.
#pragma once

// window: the X11 window id (the peer's native handle); the position and size
// in physical pixels. False when there is no X display to talk to.
bool setFixedSizeHints (unsigned long window, int x, int y, int width, int height);
