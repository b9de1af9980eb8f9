/*
 * Builds the parameter nodes of the tree and carries their values to and from OSC messages. A
 * constructor creates a node's children and appends them, and for parameters that child order is
 * the argument order in both directions, so buildNodeMessage and applyNodeMessage need no layout
 * table. Sending runs from sendToDevice through buildNodeMessage to the tree root's post; an
 * arriving message runs through applyMessage to applyNodeMessage, which ends in valuesArrived.
 * Reordering an append call therefore changes both what is sent and how arriving arguments are
 * read.
 */
#include "model/Nodes.h"

#include <osc/OscReceivedElements.h>

// A const array at namespace scope is local to its source file by default; the extern declarations
// in the header included above give these tables external linkage.
const char* const peqTypeKeywords[6] = { "OFF", "PEQ", "LS6", "LS12", "HS6", "HS12" };
const char* const xoverTypeKeywords[11] = { "OFF", "BUT6", "BUT12", "BES12", "LR12", "BUT18",
                                            "BUT24", "BES24", "LR24", "BUT48", "LR48" };
const char* const deqFilterKeywords[6] = { "OFF", "BP", "LP6", "LP12", "HP6", "HP12" };
const char* const ampModeKeywords[5] = { "DUAL", "STEREO", "BIAMP1", "BIAMP2", "BRIDGE" };

namespace
{
// In formatNumber's terms "%k1f" writes 440 as "440.0" and 1500 as "1k50".
Cparam* frequency (int tag) { return new Cparam ("freq", tag, 20.0f, 20000.0f, -600, "%k1f"); }
Cparam* quality (int tag) { return new Cparam ("qual", tag, 0.1f, 10.0f, -100, "%4.2f"); }

// The fold over the comma operator runs left to right, so children are appended in the order the
// arguments are written.
template <typename... Params>
void appendAll (Cnode& node, Params*... params)
{
    (node.appendChild (params), ...);
}
} // namespace

OscPacketPtr buildNodeMessage (Cnode& node, const char* address)
{
    auto packet = std::make_unique<OscPacket>();
    packet->stream << osc::BeginMessage (address);
    for (Cnode* c = node.firstChildOrNull(); c != nullptr; c = node.childAfter (c))
    {
        // Child nodes that are not parameters add no argument; applyNodeMessage skips them in the
        // same way, which keeps both sides in step.
        if (! c->isParam())
            continue;
        auto* p = static_cast<Cparam*> (c);
        switch (p->kind)
        {
            case ParamKeyword: packet->stream << p->keyword(); break;
            case ParamInt: packet->stream << (osc::int32) p->getStep(); break;
            // A new parameter kind would fall through to here and to the two defaults in
            // applyNodeMessage, so it needs its own case in three switches.
            default: packet->stream << p->getValue(); break;
        }
    }
    packet->stream << osc::EndMessage;
    return packet;
}

// Works in two passes: oscpack throws on a wrong type tag, a missing argument or a surplus one,
// and since that happens before the first setter runs, a bad message leaves the node's values as
// they were.
void applyNodeMessage (Cnode& node, osc::ReceivedMessageArgumentStream& args)
{
    struct Value
    {
        Cparam* param;
        // Points into the received message, so it must be used before that buffer goes away; the
        // second pass does so within the same call.
        const char* text;
        float number;
        osc::int32 integer;
    };
    // The largest node built here, Cpeq, has four parameters. With a tenth one the loop would stop
    // early and the end check below would reject a ten-argument message.
    Value values[9];
    int count = 0;

    for (Cnode* c = node.firstChildOrNull(); c != nullptr && count < 9; c = node.childAfter (c))
    {
        if (! c->isParam())
            continue;
        Value& v = values[count++];
        v = { static_cast<Cparam*> (c), nullptr, 0.0f, 0 };
        switch (c->kind)
        {
            case ParamKeyword: args >> v.text; break;
            case ParamInt: args >> v.integer; break;
            default: args >> v.number; break;
        }
    }
    args >> osc::EndMessage;

    for (int i = 0; i < count; ++i)
    {
        Value& v = values[i];
        switch (v.param->kind)
        {
            case ParamKeyword: v.param->readText (v.text); break;
            case ParamInt: v.param->setStep (v.integer); break;
            default: v.param->setValue (v.number); break;
        }
    }
    // Comes after the last setter so that whoever is told sees the complete new set, not a mix of
    // old and new values.
    node.valuesArrived();
}

// Without a root there is nowhere to post, so sendToDevice then returns without building a
// message.
#define TZV_MESSAGE_NODE(Class) \
    void Class::applyMessage (osc::ReceivedMessageArgumentStream& args) { applyNodeMessage (*this, args); } \
    void Class::sendToDevice (const char* toAddress)                                                  \
    {                                                                                                 \
        if (auto* root = treeRoot(); root != nullptr)                                                 \
            root->post (buildNodeMessage (*this, toAddress));                                         \
    }

// A node class that declares the two overrides needs a line here, or the program does not link.
// The section classes and Cdeq hold no parameters of their own and are left out.
TZV_MESSAGE_NODE (Cpeq)
TZV_MESSAGE_NODE (Cxover)
TZV_MESSAGE_NODE (Cxovergain)
TZV_MESSAGE_NODE (Cdeqcomp)
TZV_MESSAGE_NODE (Cdeqtime)
TZV_MESSAGE_NODE (Cdeqfilt)
TZV_MESSAGE_NODE (Cioampmode)
TZV_MESSAGE_NODE (Ciospeaker)
TZV_MESSAGE_NODE (Cdelay)
TZV_MESSAGE_NODE (Climiter)

//==============================================================================
Cpeq::Cpeq (int channel, int band)
    : Cnode (band, 2, channel + 256 * band)
{
    type = new Cparam ("type", 2, 6, peqTypeKeywords);
    freq = frequency (2);
    gain = new Cparam ("gain", 2, -15.0f, 15.0f, 61, "%+5.1f");
    qual = quality (2);
    appendAll (*this, type, freq, gain, qual);
}

Cpeqsection::Cpeqsection (int channel)
    : Cnode ("peq", 2, channel)
{
    for (int b = 0; b < 8; ++b)
    {
        // Bands count from 1, so for channel 3 the first band gets 3 + 256 = 259; a band 0 would
        // get 3, the section's own tag.
        bands[b] = new Cpeq (channel, b + 1);
        appendChild (bands[b]);
    }
}

Cxover::Cxover (const char* filterName, int filterTag)
    : Cnode (filterName, 3, filterTag)
{
    type = new Cparam ("type", 3, 11, xoverTypeKeywords);
    freq = frequency (3);
    // The type goes first in the message, although the header declares freq first.
    appendAll (*this, type, freq);
}

Cxovergain::Cxovergain (int channel)
    : Cnode ("gain", 3, channel + 512)
{
    gain = new Cparam ("gain", 3, -12.0f, 12.0f, 241, "%+5.1f");
    appendChild (gain);
}

Cxoversection::Cxoversection (int channel)
    : Cnode ("xover", 3, channel)
{
    // The three tags lie 256 apart: channel 1 gives 1, 257 and, in Cxovergain, 513.
    hp = new Cxover ("hp", channel);
    lp = new Cxover ("lp", channel + 256);
    gain = new Cxovergain (channel);
    appendAll (*this, hp, lp, gain);
}

Cdeqcomp::Cdeqcomp (int bandTag)
    : Cnode ("comp", 4, bandTag + DeqCompFlag)
{
    mgain = new Cparam ("mgain", 4, -15.0f, 15.0f, 61, "%+5.1f");
    thres = new Cparam ("thres", 4, -60.0f, 0.0f, 61, "%5.1f");
    ratio = new Cparam ("ratio", 4, 2.0f, 100.0f, 197, "%3.1f");
    appendAll (*this, mgain, thres, ratio);
}

Cdeqtime::Cdeqtime (int bandTag)
    : Cnode ("time", 4, bandTag + DeqTimeFlag)
{
    att = new Cparam ("att", 4, 0.0f, 200.0f, 401, "%4.1f");
    rel = new Cparam ("rel", 4, 20.0f, 4000.0f, 1593, "%5.1f");
    appendAll (*this, att, rel);
}

Cdeqfilt::Cdeqfilt (int bandTag)
    : Cnode ("filt", 4, bandTag + DeqFiltFlag)
{
    type = new Cparam ("type", 4, 6, deqFilterKeywords);
    freq = frequency (4);
    qual = quality (4);
    appendAll (*this, type, freq, qual);
}

Cdeq::Cdeq (int channel, int band)
    : Cnode (band, 4, channel + 256 * band)
{
    // The tag is the base class's member, so it must be set before this body runs; the three nodes
    // add their own flags to it.
    comp = new Cdeqcomp (tag);
    time = new Cdeqtime (tag);
    filt = new Cdeqfilt (tag);
    appendAll (*this, comp, time, filt);
}

Cdeqsection::Cdeqsection (int channel)
    : Cnode ("deq", 4, channel)
{
    for (int b = 0; b < 2; ++b)
    {
        bands[b] = new Cdeq (channel, b + 1);
        appendChild (bands[b]);
    }
}

Cioampmode::Cioampmode()
    : Cnode ("ampmode", 9, 0)
{
    mode = new Cparam ("mode", 9, 5, ampModeKeywords);
    appendChild (mode);
}

Ciospeaker::Ciospeaker()
    : Cnode ("speaker", 10, 0)
{
    value = new Cparam ("value", 10, 100);
    appendChild (value);
}

Cdelay::Cdelay (int channel)
    : Cnode ("delay", 5, channel)
{
    del = new Cparam ("del", 5, 0.0f, 300.0f, 30001, "%6.2f");
    pol = new Cparam ("pol", 5, 180);
    appendAll (*this, del, pol);
}

Climiter::Climiter (int channel)
    : Cnode ("limiter", 6, channel)
{
    thres = new Cparam ("thres", 6, 0.1f, 115.0f, 11490, "%4.1f");
    rel = new Cparam ("rel", 6, 20.0f, 4000.0f, 1593, "%5.1f");
    hold = new Cparam ("hold", 6, 0.0f, 2000.0f, 801, "%5.1f");
    // The release goes before the hold in the message, the reverse of the header's declaration
    // order.
    appendAll (*this, thres, rel, hold);
}
