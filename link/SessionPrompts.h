// What the session asks and tells whoever runs it: the program asks with
// its dialogs, tools and the service answer themselves, tests script it.
#pragma once

#include <functional>

class SessionPrompts
{
public:
    virtual ~SessionPrompts() = default;
    // An amplifier announced itself: connect to it and lose the current
    // settings? `answer` gets true to connect, at once or later, on the
    // message thread (the session checks then that the answer still counts).
    virtual void acceptConnection (std::function<void (bool)> answer) = 0;
    // The link to the amplifier was lost; the session disconnects next.
    virtual void linkLost() = 0;
};
