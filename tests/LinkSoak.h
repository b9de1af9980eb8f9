// Random edits of every parameter node through a session with the virtual
// amplifier, while the link between them drops, delays, duplicates and
// swaps reports. Shared by the soak test and the soak benchmark.
#pragma once

#include "link/HeadlessSetup.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/BuiltinTree.h"
#include "tests/MessageLoop.h"
#include "tests/ScriptedPrompts.h"

#include <map>

struct SoakResult
{
    bool connected = false;
    int edits = 0;
    int offers = 0, confirmations = 0;
    FaultCounts toAmplifier, toHost;
    bool drained = false;      // the queue emptied
    bool lostReported = false; // the program said the link was lost
    bool offline = false;      // and went offline
    juce::StringArray amplifierLines, programLines, editedLines;

    int retries() const { return offers - confirmations; }
    int faultsInjected() const
    {
        const auto sum = [] (const FaultCounts& c) { return c.dropped + c.delayed + c.duplicated + c.swapped; };
        return sum (toAmplifier) + sum (toHost);
    }
};

class LinkSoak
{
public:
    explicit LinkSoak (Croot& tree, juce::int64 seed) : tree (tree), random (seed), seed (seed)
    {
        amp = std::make_shared<VirtualAmplifier> (1, "SOAK");
        session = std::make_unique<osc::OscCom> (tree, createVirtualPlatform (amp));
        session->setPrompts (&prompts);
        setup = std::make_unique<HeadlessSetup> (*session);
        tree.forEachParamNode ([this] (Cnode* n) { nodes.push_back (n); });
    }
    ~LinkSoak() { session.reset(); }

    // Connects without faults, then makes `edits` edits with the faults on
    // and waits until every message is confirmed or the link is given up.
    SoakResult run (const LinkFaults& faults, int edits)
    {
        SoakResult r;
        r.connected = pumpUntil ([&] { return ! setup->offline(); }, 5000)
                      && pumpUntil ([&] { return session->queuedCount() == 0; }, 5000);
        if (! r.connected)
            return r;
        amp->setFaults (faults, seed);
        const int offersBefore = session->offerCount(), confirmationsBefore = session->confirmationCount();

        for (int i = 0; i < edits && prompts.messages.isEmpty(); ++i)
        {
            editRandomNode();
            ++r.edits;
            // Mostly one edit per message; now and then a burst that merges.
            if (random.nextInt (4) != 0)
                pumpMessages (random.nextInt (6));
        }
        // A late or doubled answer may still be on its way when the queue
        // empties: the program must hold the amplifier's state after it too.
        r.drained = pumpUntil ([&] { return session->queuedCount() == 0 || ! prompts.messages.isEmpty(); }, 60000)
                    && prompts.messages.isEmpty();
        pumpMessages (faults.maxDelayMs + 50);

        r.offers = session->offerCount() - offersBefore;
        r.confirmations = session->confirmationCount() - confirmationsBefore;
        r.toAmplifier = amp->faultsToAmplifier();
        r.toHost = amp->faultsToHost();
        r.lostReported = prompts.messages.contains (ScriptedPrompts::linkWasLost);
        r.offline = setup->offline() && ! session->isActive();
        r.amplifierLines = juce::StringArray::fromLines (amp->stateLines());
        r.programLines = presetDataLines (tree);
        r.editedLines = presetDataLines (lastEdits);
        return r;
    }

    ScriptedPrompts prompts;

private:
    void editRandomNode()
    {
        Cnode* node = nodes[(size_t) random.nextInt ((int) nodes.size())];
        Cnode* mirror = lastEdits.findNode (node->getAddress() + 1);
        for (auto* c = node->firstChildOrNull(), *m = mirror->firstChildOrNull(); c != nullptr;
             c = node->childAfter (c), m = mirror->childAfter (m))
        {
            auto* p = static_cast<Cparam*> (c);
            const int steps = p->getKind() == ParamLog ? p->maxIndex / 1000 : p->maxIndex;
            p->setStep (random.nextInt (steps + 1));
            static_cast<Cparam*> (m)->index = p->index;
        }
        node->sendToDevice (node->getAddress());
    }

    // The program's tree as the user left it: the values of each node's last edit.
    struct EditedTree : Croot
    {
        EditedTree()
        {
            buildAddresses();
            readPresetText (builtinSettingsText, *this);
        }
    };

    Croot& tree;
    juce::Random random;
    juce::int64 seed;
    std::shared_ptr<VirtualAmplifier> amp;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
    std::vector<Cnode*> nodes;
    EditedTree lastEdits;
};
