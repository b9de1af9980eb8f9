// The link under faults: thousands of edits while reports are dropped,
// delayed, doubled and swapped; afterwards the amplifier holds every last
// edit and the program shows what the amplifier holds, or the program has
// said that it gave the link up.
#include "tests/LinkSoak.h"

#include <gtest/gtest.h>

TEST (LossyLink, EveryEditArrivesAndBothTreesAgree)
{
    ScopedRootTree tree;
    LinkSoak soak (15);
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
    ScopedRootTree tree;
    LinkSoak soak (16);
    LinkFaults faults;
    faults.dropShare = 0.6; // a message and its echo both arrive one time in six
    const auto r = soak.run (faults, 400);

    ASSERT_TRUE (r.connected);
    EXPECT_FALSE (r.drained);
    EXPECT_TRUE (r.lostReported);
    EXPECT_TRUE (r.offline);
    EXPECT_EQ (soak.dialogs.messages.size(), 1);
}

TEST (LossyLink, ManyLateAndDoubledAnswers)
{
    ScopedRootTree tree;
    LinkSoak soak (17);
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
