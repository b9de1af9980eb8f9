// Snapshots of the tree's values: what they hold, what differs, putting back.
#include "model/Nodes.h"
#include "model/TreeState.h"
#include "model/PresetText.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Takes snapshots of a small parameter tree, edits the tree directly and checks which nodes a
// snapshot reports as changed and what it can restore. The fixture builds a fresh tree for each
// test: the addresses come first, then the built-in preset text is read into it, so the tests can
// rely on those starting values. A snapshot is compared in two ways, against the live tree and
// against a second snapshot. Nodes are compared through their addresses, so a failed check prints
// names and not pointers.
struct TreeStateFixture : ::testing::Test
{
    TreeStateFixture()
    {
        tree.buildAddresses();
        readPresetText (builtinSettingsText, tree);
    }
    Croot tree;
    // Channel and band count from 1 here, as in the addresses: band (1, 3) is channels[0],
    // bands[2], the node "/channel/1/peq/3".
    Cpeq& band (int ch, int b) { return *tree.channels[ch - 1]->peq->bands[b - 1]; }
};

std::vector<std::string> addressesOf (const std::vector<Cnode*>& nodes)
{
    std::vector<std::string> out;
    for (auto* n : nodes)
        out.push_back (n->getAddress());
    return out;
}
} // namespace

TEST_F (TreeStateFixture, HoldsEveryNodeWithParametersInTreeOrder)
{
    // The size expected below is 1 + 2 x 19 = 39. A node type with parameters added to the tree
    // changes this number.
    const auto state = TreeState::of (tree);
    // The mode, then per channel 8 bands, hp, lp, gain, 2 x 3 dynamic-EQ parts, delay, limiter.
    ASSERT_EQ (state.nodes().size(), 1u + 2u * (8u + 3u + 6u + 2u));
    EXPECT_STREQ (state.nodes().front().node->getAddress(), "/ampmode");
    EXPECT_STREQ (state.nodes()[1].node->getAddress(), "/channel/1/peq/1");
    EXPECT_STREQ (state.nodes().back().node->getAddress(), "/channel/2/limiter");
    EXPECT_EQ (state.find (&band (1, 3))->indexes.size(), 4u); // type, freq, gain, qual
    EXPECT_EQ (state.find (tree.channels[0]), nullptr);       // a container holds no values
    EXPECT_TRUE (state.matchesTree());
}

TEST_F (TreeStateFixture, NamesExactlyTheNodesAnEditChanged)
{
    struct Case
    {
        const char* what;
        std::function<void (Croot&)> edit;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        { "nothing", [] (Croot&) {}, {} },
        { "one gain", [] (Croot& t) { t.channels[0]->peq->bands[2]->gain->setValue (6.0f); }, { "/channel/1/peq/3" } },
        { "a value set to what it was", [] (Croot& t) { auto* g = t.channels[0]->peq->bands[2]->gain; g->setValue (g->getValue()); }, {} },
        { "mode and channel B delay",
          [] (Croot& t) {
              t.ampmode->mode->setStep (1);
              t.channels[1]->delay->del->setValue (3.0f);
          },
          { "/ampmode", "/channel/2/delay" } },
        { "an edit and its way back", [] (Croot& t) { auto* f = t.channels[1]->xover->lp->freq; const int i = f->index; f->stepBy (5); f->index = i; }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Croot other;
        other.buildAddresses();
        readPresetText (builtinSettingsText, other);
        // Must be taken before the edit runs, as the live tree is the only other copy of these
        // values.
        const auto before = TreeState::of (tree);
        c.edit (tree);
        EXPECT_EQ (addressesOf (before.nodesChangedInTree()), c.changed);
        const auto after = TreeState::of (tree);
        EXPECT_EQ (addressesOf (before.nodesDifferingFrom (after)), c.changed);
        // Equality has to agree with the list of differences: the snapshots are equal exactly when
        // a case names no changed node.
        EXPECT_EQ (before == after, c.changed.empty());
        // Put back, the tree holds what it held before.
        for (auto* n : before.nodesDifferingFrom (after))
            EXPECT_TRUE (before.putBack (*n));
        EXPECT_TRUE (before.matchesTree());
        EXPECT_EQ (TreeState::of (tree), before);
    }
}

TEST_F (TreeStateFixture, PutsBackExactValuesTheTextFormWouldRound)
{
    Cparam& freq = *band (1, 1).freq;
    freq.setValue (1234.5f); // shown as "1k23"
    const auto kept = TreeState::of (tree);
    // The grid index is compared, not the text: "1k23" read back would give 1230, not the value
    // set here.
    const int index = freq.index;
    freq.setValue (20.0f);
    bool changed = false;
    EXPECT_TRUE (kept.putBack (band (1, 1), &changed));
    EXPECT_TRUE (changed);
    EXPECT_EQ (freq.index, index);
    // The result says that the node is held, so it stays true when there is nothing to restore.
    // `changed` is still true from the call before, which shows that putBack also writes false
    // into it.
    EXPECT_TRUE (kept.putBack (band (1, 1), &changed));
    EXPECT_FALSE (changed);
}

TEST_F (TreeStateFixture, PutsBackQuietlyAndOnlyWhatItHolds)
{
    TreeState one;
    one.take (band (2, 8));
    ASSERT_EQ (one.nodes().size(), 1u);
    // Counted before the edits, so the check further down covers both setValue and putBack.
    const auto arrivals = band (2, 8).arrivals();
    band (2, 8).gain->setValue (-9.0f);
    band (1, 1).gain->setValue (-9.0f);
    EXPECT_TRUE (one.putBack (band (2, 8)));
    EXPECT_FALSE (one.putBack (band (1, 1))); // not held: left alone
    EXPECT_EQ (band (2, 8).gain->getValue(), 0.0f);
    EXPECT_EQ (band (1, 1).gain->getValue(), -9.0f);
    EXPECT_EQ (band (2, 8).arrivals(), arrivals); // not an arrival from outside

    // A value beyond the grid (a state of another build, say) is clamped.
    one.set (band (2, 8), { 0, 0, 100000, 0 });
    // The indexes stand in the order type, freq, gain, qual, so the 100000 belongs to the gain,
    // which ends on its highest index.
    one.putBack (band (2, 8));
    EXPECT_EQ (band (2, 8).gain->index, band (2, 8).gain->maxIndex);
}

TEST_F (TreeStateFixture, StatesOfDifferentNodeSetsDiffer)
{
    TreeState a, b;
    a.take (band (1, 1));
    b.take (band (1, 1));
    b.take (band (1, 2));
    // Band 2 is held by b alone. A node missing from one side counts as different, even though no
    // value was edited.
    EXPECT_EQ (addressesOf (a.nodesDifferingFrom (b)), std::vector<std::string> { "/channel/1/peq/2" });
    EXPECT_NE (a, b);
    EXPECT_GT (TreeState::of (tree).memoryBytes(), a.memoryBytes());
}
