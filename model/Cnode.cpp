/*
 * Containers walk their children here, and leaves convert between values, grid indexes and text.
 * The child list is a ring: the last child points back to its parent and an empty node to itself,
 * so walks use firstChildOrNull and childAfter. A leaf stores just its index and works its number
 * out from it on demand. Text read into a container ends in valuesArrived, while a direct write to
 * an index tells nobody.
 */
#include "model/Cnode.h"
#include "model/Nodes.h"

#include <cmath>
#include <cstring>

namespace
{
bool isBlank (char c) noexcept { return c == ' '; }
bool isSegmentChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
} // namespace

//==============================================================================
Cnode::Cnode (const char* nodeName, int nodeKind, int nodeTag)
    : nextSibling (nullptr), firstChild (this), parent (nullptr),
      kind (nodeKind), tag (nodeTag), name (nodeName)
{
}

Cnode::Cnode (int number, int nodeKind, int nodeTag)
    : Cnode ("", nodeKind, nodeTag)
{
    // Three digits and the terminator fill numberName, which name points into.
    number = juce::jlimit (0, 999, number);
    std::snprintf (numberName, sizeof (numberName), "%d", number);
    name = numberName;
}

// A node owns its appended children, so each must come from new and hang in one node only. The
// successor is read before the delete, which takes the link with it.
Cnode::~Cnode()
{
    Cnode* child = firstChildOrNull();
    while (child != nullptr)
    {
        Cnode* next = childAfter (child);
        delete child;
        child = next;
    }
}

void Cnode::applyMessage (osc::ReceivedMessageArgumentStream&) {}
void Cnode::sendToDevice (const char*) {}

Croot* Cnode::treeRoot() noexcept
{
    Cnode* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    return dynamic_cast<Croot*> (top);
}

// The root's hook runs inside this call. The listeners' change message is delivered later on the
// message thread, so several arrivals in a row can reach them as one.
void Cnode::valuesArrived()
{
    ++arrivalCount;
    if (auto* root = treeRoot(); root != nullptr && root->onArrival != nullptr)
        root->onArrival (*this);
    sendChangeMessage();
}

// Reads one value per parameter child and stops after the first value that no blank follows, so a
// text with fewer values is accepted and leaves the remaining parameters alone. When a value can't
// be read, the ones before it stay written and have already been reported, once for each.
int Cnode::readText (const char* text)
{
    const char* p = text;
    for (Cnode* c = firstChildOrNull(); c != nullptr; c = childAfter (c))
    {
        if (! c->isParam())
            continue;
        while (isBlank (*p))
            ++p;
        const int used = c->readText (p);
        if (used <= 0)
            return -1;
        valuesArrived();
        p += used;
        if (! isBlank (*p))
            return 0;
        ++p;
    }
    return 0;
}

int Cnode::writeText (char* out)
{
    char* p = out;
    for (Cnode* c = firstChildOrNull(); c != nullptr; c = childAfter (c))
    {
        if (! c->isParam())
            continue;
        *p = ' ';
        const int n = c->writeText (p + 1);
        if (n <= 0)
            break;
        p += n + 1;
    }
    *p = '\0';
    return 0;
}

// Goes down from this node one segment at a time, without a leading slash. A segment matches the
// first child whose name begins with it: "ch" finds "channel", and child order decides between
// names that share a start. A character other than a letter, digit or slash ends the path, and
// what follows it is ignored. A path ending in a slash finds nothing.
Cnode* Cnode::findNode (const char* path, int length)
{
    Cnode* node = this;
    int pos = 0;
    for (;;)
    {
        if (pos >= length)
            return nullptr;
        int end = pos;
        while (end < length && isSegmentChar (path[end]))
            ++end;
        const int segLength = end - pos;
        if (segLength == 0)
            return nullptr;

        Cnode* found = nullptr;
        for (Cnode* c = node->firstChildOrNull(); c != nullptr; c = node->childAfter (c))
        {
            if (std::strncmp (c->name, path + pos, (size_t) segLength) == 0)
            {
                found = c;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        if (end < length && path[end] == '/')
        {
            node = found;
            pos = end + 1;
            continue;
        }
        return found;
    }
}

Cnode* Cnode::findNode (const char* path)
{
    return findNode (path, (int) std::strlen (path));
}

void Cnode::appendChild (Cnode* child)
{
    child->parent = this;
    child->nextSibling = this;
    if (firstChild == this)
    {
        firstChild = child;
        return;
    }
    Cnode* last = firstChild;
    while (last->nextSibling != this)
        last = last->nextSibling;
    last->nextSibling = child;
}

// Each address is built on the parent's, so the tree has to be complete before the call. The
// root's name "/" is not used: from its empty address the first channel becomes "/channel/1".
void Cnode::buildAddresses()
{
    for (Cnode* c = firstChildOrNull(); c != nullptr; c = childAfter (c))
    {
        c->address = address + "/" + c->name;
        c->buildAddresses();
    }
}

std::string Cnode::typeTags() const
{
    // Each caller gets its own text: the virtual amplifier's thread asks too.
    std::string tags;
    for (Cnode* c = firstChildOrNull(); c != nullptr && tags.size() < 9; c = childAfter (c))
        if (c->isParam())
            tags += c->kind == ParamInt ? 'i' : (c->kind == ParamKeyword ? 's' : 'f');
    return tags;
}

// The first parameter child settles it: this node is visited once and the walk here ends.
// Containers standing before that child have been walked by then.
void Cnode::forEachParamNode (const std::function<void (Cnode*)>& visit)
{
    for (Cnode* c = firstChildOrNull(); c != nullptr; c = childAfter (c))
    {
        if (c->isParam())
        {
            visit (this);
            return;
        }
        c->forEachParamNode (visit);
    }
}

//==============================================================================
Cparam::Cparam (const char* paramName, int paramTag, int count, const char* const* keywordTable)
    : Cnode (paramName, ParamKeyword, paramTag)
{
    maxIndex = count - 1;
    keywords = keywordTable;
}

Cparam::Cparam (const char* paramName, int paramTag, int highest)
    : Cnode (paramName, ParamInt, paramTag)
{
    maxIndex = highest;
    format = "%d";
}

// scale has two meanings: the highest value on a linear grid, the growth of the natural logarithm
// per index on a logarithmic one. 61 linear steps have the indexes 0 to 60. A logarithmic step is
// divided into 1000 indexes: 20 to 20000 in 300 steps has indexes 0 to 300000, and index 100000 is
// 200.
Cparam::Cparam (const char* paramName, int paramTag, float lowest, float highest, int steps, const char* textFormat)
    : Cnode (paramName, steps >= 1 ? ParamLinear : ParamLog, paramTag)
{
    minValue = lowest;
    format = textFormat;
    if (steps >= 1)
    {
        maxIndex = steps - 1;
        scale = highest;
    }
    else
    {
        maxIndex = -steps * 1000;
        maxValue = highest;
        scale = std::log (highest / lowest) / (float) maxIndex;
    }
}

void Cparam::clampIndex() noexcept
{
    index = juce::jlimit (minIndex, maxIndex, index);
}

// On the float grids, adding 0.5 and cutting off the fraction rounds to the nearest index: from
// -15 to 15 with 61 steps, 3.2 gives 36.4, then 36.9, so index 36, which is 3.0. The limit of
// 2.0e9 keeps the cast within int until clampIndex applies the real range. Infinity goes to the
// top there, NaN to index 0.
void Cparam::setValue (float v)
{
    switch (kind)
    {
        case ParamInt:
        case ParamKeyword:
            index = std::isfinite (v) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, v) : 0;
            break;
        case ParamLinear:
        {
            float q = (v - minValue) * (float) maxIndex / (scale - minValue);
            q += 0.5f;
            index = std::isfinite (q) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, q) : (q > 0 ? maxIndex : 0);
            break;
        }
        case ParamLog:
        default:
        {
            // Put this way round, the test catches NaN as well as zero and negative values, which
            // have no logarithm.
            if (! (v > 0.0f))
            {
                index = 0;
                break;
            }
            float q = std::log (v / minValue) / scale;
            q += 0.5f;
            index = std::isfinite (q) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, q) : (q > 0 ? maxIndex : 0);
            break;
        }
    }
    clampIndex();
}

bool Cparam::inRange (const char* text) const
{
    switch (kind)
    {
        case ParamKeyword:
            return true;
        case ParamInt:
        {
            int v = 0;
            parseInt (&v, text);
            return v >= minIndex && v <= maxIndex;
        }
        case ParamLinear:
        {
            float v = 0.0f;
            parseFloat (&v, text);
            const float slack = (scale - minValue) * 1.0e-6f;
            return v >= minValue - slack && v <= scale + slack;
        }
        case ParamLog:
        default:
        {
            float v = 0.0f;
            parseFloat (&v, text);
            return v >= minValue * (1.0f - 1.0e-6f) && v <= maxValue * (1.0f + 1.0e-6f);
        }
    }
}

float Cparam::getValue() const
{
    switch (kind)
    {
        case ParamInt:
        case ParamKeyword:
            return (float) index;
        case ParamLinear:
            return juce::jmin (scale, minValue + (scale - minValue) * (float) index / (float) maxIndex);
        case ParamLog:
        default:
            return juce::jmin (maxValue, minValue * std::exp ((float) index * scale));
    }
}

void Cparam::setStep (int step)
{
    if (kind == ParamLog)
        index = (int) juce::jlimit ((juce::int64) minIndex, (juce::int64) maxIndex, (juce::int64) step * 1000);
    else
        index = step;
    clampIndex();
}

int Cparam::getStep() const
{
    return kind == ParamLog ? index / 1000 : index;
}

// On a logarithmic grid index 100600 gives 101 here, but 100 from getStep.
int Cparam::nearestStep() const
{
    return kind == ParamLog ? (index + 500) / 1000 : index;
}

// Counts in whole steps, hence the factor 1000 on the logarithmic scale. NaN gives the bottom
// step, as does a value of zero or less on a logarithmic grid.
int Cparam::stepNearestTo (double value) const
{
    const int top = kind == ParamLog ? maxIndex / 1000 : maxIndex;
    const int bottom = kind == ParamLog ? minIndex / 1000 : minIndex;
    double step = value;
    if (kind == ParamLinear)
        step = (value - minValue) * maxIndex / (scale - minValue);
    else if (kind == ParamLog)
        step = value > 0.0 ? std::log (value / minValue) / ((double) scale * 1000.0) : (double) bottom;
    if (! std::isfinite (step))
        return step > 0.0 ? top : bottom;
    return (int) juce::jlimit ((double) bottom, (double) top, std::round (step));
}

// Keeps the part between two steps: on a logarithmic grid one step up from index 100600 is 101600,
// not 101000.
void Cparam::stepBy (int steps)
{
    const juce::int64 delta = (juce::int64) steps * (kind == ParamLog ? 1000 : 1);
    index = (int) juce::jlimit ((juce::int64) minIndex, (juce::int64) maxIndex, (juce::int64) index + delta);
}

const char* Cparam::keyword() const
{
    // index is public and may have been written directly, so it is limited again before it picks
    // from the table.
    return keywords != nullptr ? keywords[juce::jlimit (minIndex, maxIndex, index)] : "";
}

int Cparam::readText (const char* text)
{
    switch (kind)
    {
        case ParamInt:
        {
            int v = 0;
            const int used = parseInt (&v, text);
            index = v;
            clampIndex();
            return used;
        }
        case ParamKeyword:
            // The first entry that the text begins with wins, so a keyword that is the start of
            // another must stand after it in the table.
            for (int i = 0; i <= maxIndex; ++i)
            {
                const size_t len = std::strlen (keywords[i]);
                if (std::strncmp (text, keywords[i], len) == 0)
                {
                    index = i;
                    return (int) len;
                }
            }
            return 0;
        default:
        {
            float v = 0.0f;
            const int used = parseFloat (&v, text);
            setValue (v);
            return used;
        }
    }
}

int Cparam::writeText (char* out)
{
    // Every value text of the tree fits in 24 characters.
    switch (kind)
    {
        case ParamInt:
            return formatNumber (out, 24, format, index);
        case ParamKeyword:
        {
            const char* k = keyword();
            std::strcpy (out, k);
            return (int) std::strlen (k);
        }
        default:
            return formatNumber (out, 24, format, (double) getValue());
    }
}

//==============================================================================
Cchannel::Cchannel (int number)
    : Cnode (number, 1, number)
{
    peq = new Cpeqsection (number);
    xover = new Cxoversection (number);
    deq = new Cdeqsection (number);
    delay = new Cdelay (number);
    limiter = new Climiter (number);
    // This order is the order of every walk and lookup. The base class deletes the sections; the
    // members just point to them.
    appendChild (peq);
    appendChild (xover);
    appendChild (deq);
    appendChild (delay);
    appendChild (limiter);
}

Croot::Croot()
    : Cnode ("/", 0, 0)
{
    channelList = new Cnode ("channel", 1, 0);
    channels[0] = new Cchannel (1);
    channels[1] = new Cchannel (2);
    channelList->appendChild (channels[0]);
    channelList->appendChild (channels[1]);
    ampmode = new Cioampmode();
    appendChild (ampmode);
    appendChild (channelList);
    // Not appended, so findNode and the walks don't reach it and the destructor has to delete it
    // separately.
    speaker = new Ciospeaker();
}

Croot::~Croot()
{
    delete speaker;
}

PacketSender* Croot::sendThrough (PacketSender* sender) noexcept
{
    auto* previous = packetSender;
    packetSender = sender;
    return previous;
}

void Croot::post (OscPacketPtr packet)
{
    if (packetSender != nullptr)
        packetSender->send (std::move (packet));
}
