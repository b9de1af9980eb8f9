#pragma once

// What the tests of the program (app/ and the layers under it) share: scripted
// boxes, the tree the program's globals name, a page's world.
#include "tests/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "app/ProgramDialogs.h"
#include "tests/ScriptedAnswers.h"

// Answers questions as scripted and records every box that was shown. A box
// is answered through its callback as it opens (after `whileOpen` has run,
// as things happen while a real box is open). With `holdAnswers` set, boxes
// stay open instead until the test closes them with `answerHeld()`, which
// answers every held question with `answerOk` as it stands then.
struct ScriptedDialogs : Dialogs, ScriptedAnswers
{
    ScriptedDialogs() { previous = setDialogs (this); }
    ~ScriptedDialogs() override { setDialogs (previous); }

    void askOkCancel (DialogIcon, const juce::String& title, const juce::String& message, const juce::String&,
                      const juce::String&, std::function<void (bool)> answered) override
    {
        questions.add (title + " | " + message);
        runWhileOpen();
        close ([this, answered] {
            if (answered != nullptr)
                answered (answerOk);
        });
    }
    void showMessage (DialogIcon, const juce::String& title, const juce::String& message, const juce::String&,
                      std::function<void()> closed) override
    {
        messages.add (title + " | " + message);
        runWhileOpen();
        close ([closed] {
            if (closed != nullptr)
                closed();
        });
    }
    // Answers with saveChoice (Discard unless a test says otherwise).
    void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                               std::function<void (SaveChoice)> answered) override
    {
        questions.add (title + " | " + message);
        runWhileOpen();
        close ([this, answered] {
            if (answered != nullptr)
                answered (saveChoice);
        });
    }
    SaveChoice saveChoice = SaveChoice::discard;

    void chooseFileToOpen (const juce::String& title, const juce::File&, const juce::String&, FileChosen chosen) override
    {
        choosers.add (title);
        chosen (chooserCancels ? Choice::cancelled : Choice::picked, chooserCancels ? juce::File() : fileToGive);
    }
    void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String&,
                           FileChosen chosen) override
    {
        choosers.add (title);
        saveStart = start;
        chosen (chooserCancels ? Choice::cancelled : Choice::picked, chooserCancels ? juce::File() : fileToGive);
    }

    void chooseOne (DialogIcon, const juce::String& title, const juce::String& message, const juce::StringArray& items,
                    const juce::String&, std::function<void (int)> chosen) override
    {
        questions.add (title + " | " + message + " | " + items.joinIntoString (" | "));
        chosen (itemToChoose);
    }

    Dialogs* previous = nullptr;
    bool answerOk = true;
    int itemToChoose = 0;
    bool chooserCancels = false;
    juce::File fileToGive, saveStart;
    juce::StringArray questions, messages, choosers;
};

#include "app/ProgramGlobals.h"
#include "link/OscCom.h"
#include "link/VirtualAmplifier.h"
#include "model/AmpModes.h"
#include "model/EditHistory.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "measure/SpeakerMeasurements.h"
#include "pages/PageContext.h"

// A tree holding the built-in settings, which the program's name rootNode
// points at while it exists (for tests of single pages, the link and tools).
struct ScopedRootTree
{
    ScopedRootTree() : previous (rootNode)
    {
        loadBuiltinSettings (tree);
        rootNode = &tree;
    }
    ~ScopedRootTree() { rootNode = previous; }
    ScopedRootTree (const ScopedRootTree&) = delete;
    ScopedRootTree& operator= (const ScopedRootTree&) = delete;

    Croot tree;
    Croot* previous;
};

// What a page works on without the program around it: the tree rootNode
// names, an edit history and the mode the pages show.
struct PageWorld
{
    PageWorld() : PageWorld (*rootNode) {}
    explicit PageWorld (Croot& tree) : modes (tree), history (tree, {}), context { tree, history, modes, dialogs(), measurements } {}

    // As in the program: when a link ends channel B is read again through
    // the session, while it is active.
    void readAgainThrough (osc::OscCom& session)
    {
        modes.readAgain = [&session] (Cnode& node) {
            if (session.isActive())
                session.pullState (node);
        };
    }

    AmpModes modes;
    EditHistory history;
    SpeakerMeasurements measurements;
    PageContext context;
};

// A session with no amplifier that takes messages as if online but keeps
// them in its queue, so a test can see what a page sent.
struct HeldSession
{
    HeldSession()
    {
        amp = std::make_shared<VirtualAmplifier> (1, "VIRTUAL");
        amp->present = false;
        session = std::make_unique<osc::OscCom> (*rootNode, createVirtualPlatform (amp));
        previous = oscSession;
        oscSession = session.get();
        session->setPrompts (&dialogPrompts());
        session->setActive (true);
        session->setOnlineState (0);
    }
    ~HeldSession()
    {
        oscSession = previous;
        session.reset();
    }
    juce::StringArray sent() const { return session->queuedAddresses(); }
    bool sentTo (const char* address) const { return sent().contains (address); }
    void clear()
    {
        session->setActive (false);
        session->goOffline();
        session->setActive (true);
        session->setOnlineState (0);
    }

    std::shared_ptr<VirtualAmplifier> amp;
    std::unique_ptr<osc::OscCom> session;
    osc::OscCom* previous = nullptr;
};
