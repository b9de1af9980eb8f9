// Time stamps of each message's way through the link, for measurements:
// off (one atomic load per hop) unless a trace is given to the session and
// the virtual amplifier.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

class LinkTrace
{
public:
    // The hops of one confirmed message, in order; `handedOver` is measured
    // from the previous message's confirmation.
    enum Hop
    {
        handedOver,        // the session thread put the head into the transport's slot
        written,           // the transport wrote it as a report
        amplifierTook,     // the virtual amplifier took the report (and answered)
        amplifierSent,     // the virtual amplifier's answer left for the host
        read,              // the transport read the answer and posted it
        dispatched,        // the message thread began to handle it
        confirmed,         // the answer removed the head from the queue
        hopCount
    };
    static const char* name (Hop hop);

    // A hop counts only right after the hop before it, so reports outside
    // the conversation (meters, announcements) do not mix in.
    void mark (Hop hop)
    {
        const auto now = juce::Time::getHighResolutionTicks();
        std::lock_guard<std::mutex> l (lock);
        const int before = hop == handedOver ? (int) confirmed : (int) hop - 1;
        if (lastHop == before && lastAt != 0)
        {
            total[(size_t) hop] += now - lastAt;
            ++count[(size_t) hop];
        }
        if (hop == handedOver || lastHop == before)
        {
            lastHop = hop;
            lastAt = now;
        }
    }
    // Mean milliseconds of a hop over the messages seen.
    double meanMs (Hop hop) const
    {
        std::lock_guard<std::mutex> l (lock);
        const auto n = count[(size_t) hop];
        return n == 0 ? 0.0 : juce::Time::highResolutionTicksToSeconds (total[(size_t) hop]) * 1000.0 / (double) n;
    }

private:
    mutable std::mutex lock;
    int lastHop = -1;
    juce::int64 lastAt = 0;
    std::array<juce::int64, hopCount> total {}, count {};
};

// Where a part of the link marks its hops (nowhere at first).
using TraceSlot = std::atomic<LinkTrace*>;

inline void traceHop (const TraceSlot& slot, LinkTrace::Hop hop)
{
    if (auto* t = slot.load (std::memory_order_relaxed))
        t->mark (hop);
}
