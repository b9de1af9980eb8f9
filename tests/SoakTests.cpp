// The link under faults: thousands of edits while reports are dropped,
// delayed, doubled and swapped; afterwards the amplifier holds every last
// edit and the program shows what the amplifier holds, or the program has
// said that it gave the link up.
#include "tests/LinkSoak.h"

#include <gtest/gtest.h>

TEST (LossyLink, EveryEditArrivesAndBothTreesAgree)
{
    BuiltinTree tree;
    LinkSoak soak (tree, 15);
    LinkFaults faults;
    faults.dropShare = 0.02;
    faults.delayShare = 0.02;
    faults.maxDelayMs = 700; // beyond the 500 ms wait: the message is offered again
    faults.duplicateShare = 0.02;
    faults.swapShare = 0.02;
    const auto r = soak.run (faults, 1000);

    ASSERT_TRUE (r.connected);
    EXPECT_EQ (r.edits, 1000);
    EXPECT_TRUE (r.drained);
    EXPECT_FALSE (r.lostReported);
    EXPECT_GT (r.faultsInjected(), 0);
    EXPECT_GT (r.toAmplifier.dropped + r.toHost.dropped, 0);
    EXPECT_GT (r.retries(), 0); // lost reports were made good by offering again
    EXPECT_EQ (r.amplifierLines, r.editedLines);
    EXPECT_EQ (r.programLines, r.amplifierLines);
}

TEST (LossyLink, ALinkThatGivesUpIsReported)
{
    BuiltinTree tree;
    LinkSoak soak (tree, 16);
    LinkFaults faults;
    faults.dropShare = 0.6; // a message and its echo both arrive one time in six
    const auto r = soak.run (faults, 400);

    ASSERT_TRUE (r.connected);
    EXPECT_FALSE (r.drained);
    EXPECT_TRUE (r.lostReported);
    EXPECT_TRUE (r.offline);
    EXPECT_EQ (soak.prompts.messages.size(), 1);
}

TEST (LossyLink, ManyLateAndDoubledAnswers)
{
    BuiltinTree tree;
    LinkSoak soak (tree, 17);
    LinkFaults faults;
    faults.dropShare = 0.02;
    faults.delayShare = 0.1;
    faults.maxDelayMs = 700;
    faults.duplicateShare = 0.1;
    faults.swapShare = 0.05;
    const auto r = soak.run (faults, 600);

    ASSERT_TRUE (r.connected);
    EXPECT_TRUE (r.drained);
    EXPECT_FALSE (r.lostReported);
    EXPECT_GT (r.toHost.duplicated, 0);
    EXPECT_EQ (r.amplifierLines, r.editedLines);
    EXPECT_EQ (r.programLines, r.amplifierLines);
}

namespace
{
FaultyPipe::Report numbered (int n)
{
    FaultyPipe::Report r {};
    r[2] = (uint8_t) n;
    return r;
}

// Pushes reports 1..count one millisecond apart and returns the numbers in
// the order they come out, popping every millisecond up to `untilMs`.
std::vector<int> through (FaultyPipe& pipe, int count, int untilMs)
{
    std::vector<int> out;
    FaultyPipe::Report r;
    for (int t = 0; t <= untilMs; ++t)
    {
        if (t < count)
            pipe.push (numbered (t + 1), t);
        while (pipe.pop (r, t))
            out.push_back (r[2]);
    }
    return out;
}
} // namespace

TEST (LossyLink, FaultsDoWhatTheySay)
{
    const auto run = [] (LinkFaults f, int count, int untilMs, FaultCounts* counts = nullptr) {
        FaultyPipe pipe;
        pipe.setFaults (f, 3);
        auto out = through (pipe, count, untilMs);
        if (counts != nullptr)
            *counts = pipe.counts();
        return out;
    };
    EXPECT_EQ (run ({}, 4, 10), (std::vector<int> { 1, 2, 3, 4 }));

    LinkFaults drop;
    drop.dropShare = 1.0;
    FaultCounts c;
    EXPECT_TRUE (run (drop, 4, 10, &c).empty());
    EXPECT_EQ (c.dropped, 4);

    LinkFaults twice;
    twice.duplicateShare = 1.0;
    EXPECT_EQ (run (twice, 3, 10), (std::vector<int> { 1, 1, 2, 2, 3, 3 }));

    LinkFaults swap;
    swap.swapShare = 1.0;
    EXPECT_EQ (run (swap, 4, 20), (std::vector<int> { 2, 1, 4, 3 }));
    EXPECT_EQ (run (swap, 1, 20), (std::vector<int> { 1 })); // alone, it still goes after a while

    // Every report held back 1..50 ms: all arrive, none before its time, none after 50 ms.
    LinkFaults late;
    late.delayShare = 1.0;
    late.maxDelayMs = 50;
    FaultyPipe pipe;
    pipe.setFaults (late, 9);
    for (int n = 1; n <= 20; ++n)
        pipe.push (numbered (n), 0);
    FaultyPipe::Report r;
    EXPECT_FALSE (pipe.pop (r, 0));
    int arrived = 0;
    for (int t = 1; t <= 50; ++t)
        while (pipe.pop (r, t))
            ++arrived;
    EXPECT_EQ (arrived, 20);
    EXPECT_EQ (pipe.counts().delayed, 20);
}
