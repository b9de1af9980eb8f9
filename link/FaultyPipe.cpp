/*
 * Queues reports by the time they are due and applies random faults on the way in; pop() then
 * hands out whatever is due. One report at a time can be held aside for a swap, until the next
 * surviving push overtakes it or pop() finds it has waited long enough. The caller supplies the
 * clock, so both calls must use the same one.
 */
#include "link/FaultyPipe.h"

namespace
{
// A report held for a swap goes on alone when nothing follows it this soon.
constexpr juce::int64 swapWaitMs = 5;
} // namespace

void FaultyPipe::setFaults (const LinkFaults& f, juce::int64 seed)
{
    faults = f;
    // With the same seed, faults and pushes, the same reports are hit again. The counts are not
    // reset.
    random.setSeed (seed);
}

void FaultyPipe::clear()
{
    queue.clear();
    swapping.reset();
}

void FaultyPipe::schedule (const Report& report, juce::int64 due)
{
    auto at = queue.end();
    // Stops behind entries with an equal time, which keeps their order: with 10, 12 and 15 queued,
    // a new 12 goes between 12 and 15.
    while (at != queue.begin() && std::prev (at)->due > due)
        --at;
    queue.insert (at, Held { due, report });
}

void FaultyPipe::push (const Report& report, juce::int64 now)
{
    ++tally.passed;
    // Decided first, so a lost report neither draws further faults nor releases one held for a
    // swap.
    if (chance (faults.dropShare))
    {
        ++tally.dropped;
        return;
    }
    juce::int64 due = now;
    if (faults.maxDelayMs > 0 && chance (faults.delayShare))
    {
        ++tally.delayed;
        // nextInt gives 0 to maxDelayMs - 1, so the delay is 1 to maxDelayMs; it needs a positive
        // limit, hence the test above.
        due += 1 + random.nextInt (faults.maxDelayMs);
    }
    const int copies = chance (faults.duplicateShare) ? 2 : 1;
    tally.duplicated += copies - 1;

    if (swapping.has_value())
    {
        // This one overtakes the one held back.
        for (int i = 0; i < copies; ++i)
            schedule (report, due);
        // Queued second and never due earlier, so it comes out behind: if A is held at 100 and B
        // arrives at 102 delayed to 110, both are due at 110 and B leads.
        schedule (swapping->report, juce::jmax (due, swapping->due));
        swapping.reset();
        return;
    }
    if (due == now && chance (faults.swapShare))
    {
        ++tally.swapped;
        // Only an undelayed report is held. A duplicate's second copy is queued at once, so the
        // loop starts at 1.
        swapping = Held { now, report };
        for (int i = 1; i < copies; ++i)
            schedule (report, due);
        return;
    }
    for (int i = 0; i < copies; ++i)
        schedule (report, due);
}

bool FaultyPipe::pop (Report& report, juce::int64 now)
{
    // Without this the last report before a pause would be stuck; one held at 100 is released by a
    // pop at 105 or later.
    if (swapping.has_value() && now - swapping->due >= swapWaitMs)
    {
        schedule (swapping->report, now);
        swapping.reset();
    }
    if (queue.empty() || queue.front().due > now)
        return false;
    report = queue.front().report;
    queue.pop_front();
    return true;
}
