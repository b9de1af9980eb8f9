// One direction of a simulated link: reports go in, and come out in order
// unless faults are set, which drop, delay, duplicate or swap a share of
// them. Used by the virtual amplifier, not thread-safe by itself.
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <optional>

struct LinkFaults
{
    double dropShare = 0.0;      // reports lost
    double delayShare = 0.0;     // reports held back for 1..maxDelayMs
    int maxDelayMs = 0;
    double duplicateShare = 0.0; // reports that arrive twice
    double swapShare = 0.0;      // reports that change places with the next one
};

struct FaultCounts
{
    int passed = 0, dropped = 0, delayed = 0, duplicated = 0, swapped = 0;
};

class FaultyPipe
{
public:
    using Report = std::array<uint8_t, hidReportSize>;

    void setFaults (const LinkFaults& f, juce::int64 seed);
    void push (const Report& report, juce::int64 nowMs);
    // The next report whose time has come; false when there is none.
    bool pop (Report& report, juce::int64 nowMs);
    void clear();
    const FaultCounts& counts() const noexcept { return tally; }

private:
    struct Held
    {
        juce::int64 due;
        Report report;
    };
    void schedule (const Report& report, juce::int64 due);
    bool chance (double share) { return share > 0.0 && random.nextDouble() < share; }

    LinkFaults faults;
    FaultCounts tally;
    juce::Random random;
    std::deque<Held> queue; // ordered by due time, first come first out among equals
    std::optional<Held> swapping;
};
