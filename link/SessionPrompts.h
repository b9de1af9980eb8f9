// What the session asks and tells whoever runs it: the program asks with
// its dialogs, tools and the service answer themselves, tests script it.
#pragma once

class SessionPrompts
{
public:
    virtual ~SessionPrompts() = default;
    // An amplifier announced itself: connect to it and lose the current
    // settings? true to connect.
    virtual bool acceptConnection() = 0;
    // The link to the amplifier was lost; the session disconnects next.
    virtual void linkLost() = 0;
};
