// JUCE handles its X connection's events when the connection's socket turns
// readable, and then takes everything in Xlib's queue. But every Xlib call
// that waits for an answer from the server (JUCE's check for finished
// shared-memory paints after each repaint, a pointer query, the sync when a
// window closes) also reads whatever the server sent meanwhile into Xlib's
// queue, where the socket no longer shows it. Such an event (a click on a
// tab, a key, the expose of the area a closed question box uncovered) then
// waits until the server happens to send something else. With the meters
// repainting the window many times a second, and on a busy machine, the
// window stayed unpainted and deaf to clicks. The drain asks JUCE to look at
// the queue every few milliseconds; with nothing there that costs one
// look at the socket.
#include "app/XEventDrain.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cstddef>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{
// The message loop watches two sockets: its own message pipe (a socket pair,
// whose peer has no address) and the connection to the X server (a named
// local socket, or TCP).
bool isXConnection (int fd)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof (peer);
    if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_UNIX)
        return length > offsetof (sockaddr_un, sun_path);
    return peer.ss_family == AF_INET || peer.ss_family == AF_INET6;
}

constexpr int drainIntervalMs = 15;
} // namespace

XEventDrain::XEventDrain()
{
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (isXConnection (fd))
            connection = fd;
    if (watching())
        startTimer (drainIntervalMs);
}

XEventDrain::~XEventDrain() { stopTimer(); }

void XEventDrain::drain()
{
    if (watching())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}

void XEventDrain::timerCallback() { drain(); }
