// The session's prompts in tests of the link and the layers over it,
// without the program's boxes.
#pragma once

#include "link/SessionPrompts.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Answers the session's prompts as scripted and records them: each
// connection question as `askedToConnect` in `questions`, each lost link as
// `linkWasLost` in `messages`. What happens while the prompt is open runs
// in `whileOpen` (not again inside itself); with `holdAnswers` set, the
// connection questions stay open until `answerHeld()` answers them with
// `answerOk` as it stands then.
struct ScriptedPrompts : SessionPrompts
{
    static constexpr const char* askedToConnect = "connect?";
    static constexpr const char* linkWasLost = "lost";

    void acceptConnection (std::function<void (bool)> answer) override
    {
        questions.add (askedToConnect);
        runWhileOpen();
        auto reply = [this, answer] { answer (answerOk); };
        if (holdAnswers)
            held.push_back (std::move (reply));
        else
            reply();
    }
    void linkLost() override
    {
        messages.add (linkWasLost);
        runWhileOpen();
    }

    // Answers the held questions, the first asked first.
    void answerHeld()
    {
        auto answering = std::move (held);
        held.clear();
        for (auto& reply : answering)
            reply();
    }

    std::function<void()> whileOpen;
    bool answerOk = true;
    bool holdAnswers = false;
    std::vector<std::function<void()>> held;
    juce::StringArray questions, messages;

private:
    void runWhileOpen()
    {
        if (whileOpen == nullptr || opening)
            return;
        opening = true;
        whileOpen();
        opening = false;
    }
    bool opening = false;
};
