// The parameter tree: generic node, value leaf, root and channel.
#pragma once

#include "model/OscPacket.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

namespace osc { class ReceivedMessageArgumentStream; }

class Cpeqsection;
class Cxoversection;
class Cdeqsection;
class Cdelay;
class Climiter;
class Cioampmode;
class Ciospeaker;
class Croot;

// Parameter kinds (bit 0x40 marks a parameter).
enum ParamKind
{
    ParamInt = 0x40,
    ParamKeyword = 0x41,
    ParamLinear = 0x42,
    ParamLog = 0x43
};

// Tag bits of the dynamic-EQ band parts.
enum DeqPartFlag
{
    DeqCompFlag = 0x10000,
    DeqTimeFlag = 0x20000,
    DeqFiltFlag = 0x40000
};

class Cnode : public juce::ChangeBroadcaster
{
public:
    Cnode (const char* nodeName, int nodeKind, int nodeTag);
    Cnode (int number, int nodeKind, int nodeTag);
    ~Cnode() override;

    Cnode (const Cnode&) = delete;
    Cnode& operator= (const Cnode&) = delete;

    // Takes the node's values from a received message; throws oscpack's
    // argument exceptions and then changes nothing.
    virtual void applyMessage (osc::ReceivedMessageArgumentStream& args);
    // Builds the node's message at the given address and hands it to the session.
    virtual void sendToDevice (const char* toAddress);
    // Container: 0 when accepted, -1 when a value could not be read.
    // Parameter: number of characters consumed.
    virtual int readText (const char* text);
    // Writes the value text (containers: a blank before each value) and returns its length.
    virtual int writeText (char* out);

    Cnode* findNode (const char* path, int length);
    Cnode* findNode (const char* path);
    void appendChild (Cnode* child);
    void buildAddresses();
    // The type tags of the node's own parameters ("sfff"), at most nine.
    std::string typeTags() const;
    void forEachParamNode (const std::function<void (Cnode*)>& visit);
    // The root of the tree this node hangs in (nullptr: a node on its own).
    Croot* treeRoot() noexcept;
    // Visits this node's own parameters, in order.
    template <typename Visit>
    void forEachParam (Visit visit);

    // Values came from outside (a received message or text): counts it and
    // tells the listeners.
    void valuesArrived();
    // How often values have come from outside so far.
    unsigned int arrivals() const noexcept { return arrivalCount; }

    bool isParam() const noexcept { return (kind & 0x40) != 0; }
    int getKind() const noexcept { return kind; }
    int getTag() const noexcept { return tag; }
    const char* getAddress() const noexcept { return address.c_str(); }
    const char* getName() const noexcept { return name; }

    // Walks the circular child list: nullptr after the last child.
    Cnode* childAfter (const Cnode* child) const noexcept
    {
        return child->nextSibling == this ? nullptr : child->nextSibling;
    }
    Cnode* firstChildOrNull() const noexcept { return firstChild == this ? nullptr : firstChild; }

    Cnode* nextSibling;
    Cnode* firstChild;
    Cnode* parent;
    int kind;
    int tag;
    const char* name;
    std::string address;

private:
    char numberName[4] {};
    unsigned int arrivalCount = 0;
};

class Cparam : public Cnode
{
public:
    // Keyword parameter.
    Cparam (const char* paramName, int paramTag, int keywordCount, const char* const* keywordTable);
    // Integer parameter from 0 to highest.
    Cparam (const char* paramName, int paramTag, int highest);
    // Float parameter: steps >= 1 linear grid, steps <= 0 logarithmic grid of -steps steps.
    Cparam (const char* paramName, int paramTag, float lowest, float highest, int steps, const char* textFormat);

    int readText (const char* text) override;
    int writeText (char* out) override;
    virtual void stepBy (int steps);
    // Whether a number text lies within the parameter's range (readText
    // clamps one that does not); a keyword parameter answers true, as
    // readText refuses a keyword it does not know. Writes nothing.
    bool inRange (const char* text) const;

    void setValue (float v);
    float getValue() const;
    void setStep (int step);
    int getStep() const;
    // The grid step nearest to the value (getStep rounds a value that lies
    // between two steps down).
    int nearestStep() const;
    // The grid step nearest to a value, within the range; writes nothing.
    int stepNearestTo (double value) const;

    const char* keyword() const; // ParamKeyword: the keyword at index

    int minIndex = 0;
    int maxIndex = 0;
    float minValue = 0.0f;
    float scale = 0.0f;
    float maxValue = 0.0f;
    int index = 0;
    const char* format = nullptr;
    const char* const* keywords = nullptr;

private:
    void clampIndex() noexcept;
};

class Cchannel : public Cnode
{
public:
    explicit Cchannel (int number);

    Cpeqsection* peq;
    Cxoversection* xover;
    Cdeqsection* deq;
    Cdelay* delay;
    Climiter* limiter;
};

// One amplifier's parameters: the tree, the speaker load kept beside it (the
// amplifier reports it; no preset holds it and no pull asks for it), and
// where the nodes' messages go.
class Croot : public Cnode
{
public:
    Croot();
    ~Croot() override;

    Cchannel* channels[2];
    Cioampmode* ampmode;
    Cnode* channelList;
    Ciospeaker* speaker;
    // Told of each node of this tree whose values came from outside (a
    // received message or text), before its listeners hear of it.
    std::function<void (Cnode&)> onArrival;

    // Where the tree's messages go from now on (nullptr: nowhere); returns
    // the previous sender.
    PacketSender* sendThrough (PacketSender* sender) noexcept;
    PacketSender* sender() const noexcept { return packetSender; }
    // Hands a finished packet to the sender; it is destroyed when there is none.
    void post (OscPacketPtr packet);

private:
    PacketSender* packetSender = nullptr;
};

// The program's own number text forms.
int formatNumber (char* out, int outSize, const char* format, ...);
int parseInt (int* value, const char* text);
int parseFloat (float* value, const char* text);

// Reads a number as a person types it into a field, and only the whole text:
// the program's own forms ("1k5", "1500", "-3.0"), a point with "k" ("2.5k"),
// an exponent ("1.5e3"), blanks around it, and the field's unit after it with
// or without a blank ("-3 dB", "2.5 kHz"). units lists the unit's spellings,
// separated by '|' ("V|Vp"); a field in "Hz" also takes "k" and "kHz".
// A decimal comma and any other text are refused: false, value untouched.
// Preset files keep their own reader (readText, parseFloat).
bool readTypedNumber (const char* text, const char* units, double& value);

template <typename Visit>
void Cnode::forEachParam (Visit visit)
{
    for (Cnode* c = firstChildOrNull(); c != nullptr; c = childAfter (c))
        if (c->isParam())
            visit (*static_cast<Cparam*> (c));
}
