// The session's prompts in tests of the link and the layers over it,
// without the program's boxes.
#pragma once

#include "link/SessionPrompts.h"
#include "tests/ScriptedAnswers.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Answers the session's prompts as scripted and records them: each
// connection question as `askedToConnect` in `questions`, each lost link as
// `linkWasLost` in `messages`. What happens while the prompt is open runs
// in `whileOpen` (not again inside itself); with `holdAnswers` set, the
// connection questions stay open until `answerHeld()` answers them with
// `answerOk` as it stands then.
struct ScriptedPrompts : SessionPrompts, ScriptedAnswers
{
    static constexpr const char* askedToConnect = "connect?";
    static constexpr const char* linkWasLost = "lost";

    void acceptConnection (std::function<void (bool)> answer) override
    {
        questions.add (askedToConnect);
        runWhileOpen();
        close ([this, answer] { answer (answerOk); });
    }
    void linkLost() override
    {
        messages.add (linkWasLost);
        runWhileOpen();
    }

    bool answerOk = true;
    juce::StringArray questions, messages;
};
