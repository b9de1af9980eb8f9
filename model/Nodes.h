// The node kinds of the parameter tree.
#pragma once

#include "model/Cnode.h"
#include "model/OscPacket.h"

// The members point to the same parameters the constructor appends as children: code that knows
// the kind uses the members, the message functions walk the children. The class has no destructor
// that deletes them.
class Cpeq : public Cnode
{
public:
    Cpeq (int channel, int band);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* type;
    Cparam* freq;
    Cparam* gain;
    Cparam* qual;
};

// Has no message of its own; values are sent and read band by band.
class Cpeqsection : public Cnode
{
public:
    explicit Cpeqsection (int channel);
    // Index 0 holds band 1.
    Cpeq* bands[8];
};

// Serves as both the high-pass and the low-pass filter, told apart by the name and tag given to
// the constructor.
class Cxover : public Cnode
{
public:
    Cxover (const char* filterName, int filterTag);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* freq;
    Cparam* type;
};

// A node apart from the filters, so that sending a new gain does not resend their types and
// frequencies.
class Cxovergain : public Cnode
{
public:
    explicit Cxovergain (int channel);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* gain;
};

class Cxoversection : public Cnode
{
public:
    explicit Cxoversection (int channel);
    Cxover* hp;
    Cxover* lp;
    Cxovergain* gain;
};

class Cdeqcomp : public Cnode
{
public:
    // Takes the tag of the Cdeq that owns the band, not a channel; the constructor adds the flag
    // for this part.
    explicit Cdeqcomp (int bandTag);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* mgain;
    Cparam* thres;
    Cparam* ratio;
};

class Cdeqtime : public Cnode
{
public:
    explicit Cdeqtime (int bandTag);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* att;
    Cparam* rel;
};

class Cdeqfilt : public Cnode
{
public:
    explicit Cdeqfilt (int bandTag);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* type;
    Cparam* freq;
    Cparam* qual;
};

// Splits a band into three nodes with separate messages: a new ratio goes out with mgain and
// thres, but without the times or the filter.
class Cdeq : public Cnode
{
public:
    Cdeq (int channel, int band);
    Cdeqcomp* comp;
    Cdeqtime* time;
    Cdeqfilt* filt;
};

class Cdeqsection : public Cnode
{
public:
    explicit Cdeqsection (int channel);
    Cdeq* bands[2];
};

// Takes no channel: its tag is fixed at 0.
class Cioampmode : public Cnode
{
public:
    Cioampmode();
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* mode;
};

class Ciospeaker : public Cnode
{
public:
    Ciospeaker();
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* value;
};

class Cdelay : public Cnode
{
public:
    explicit Cdelay (int channel);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* del;
    Cparam* pol;
};

// Follow the append call in the constructor, not the order of these members, when matching message
// arguments.
class Climiter : public Cnode
{
public:
    explicit Climiter (int channel);
    void applyMessage (osc::ReceivedMessageArgumentStream& args) override;
    void sendToDevice (const char* toAddress) override;
    Cparam* thres;
    Cparam* hold;
    Cparam* rel;
};

// Keyword tables.
extern const char* const peqTypeKeywords[6];
// The size is part of the type, so adding a keyword means changing it here, in the definition and
// in the count given to the Cparam constructor.
extern const char* const xoverTypeKeywords[11];
extern const char* const deqFilterKeywords[6];
extern const char* const ampModeKeywords[5];

// Builds a node's message from its parameter children in child order
// (keywords as strings, floats as float32, integers as int32).
OscPacketPtr buildNodeMessage (Cnode& node, const char* address);

// Reads a node's arguments (exact type tags, end of message required) and
// only then applies them, followed by one change notification.
void applyNodeMessage (Cnode& node, osc::ReceivedMessageArgumentStream& args);
