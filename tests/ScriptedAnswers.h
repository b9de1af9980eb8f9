// What scripted questions share in tests: what happens while one is open
// (run once, not again inside itself), and answers held until the test
// gives them.
#pragma once

#include <functional>
#include <vector>

struct ScriptedAnswers
{
    std::function<void()> whileOpen;
    bool holdAnswers = false;
    std::vector<std::function<void()>> held;

    void runWhileOpen()
    {
        if (whileOpen == nullptr || opening)
            return;
        opening = true;
        whileOpen();
        opening = false;
    }
    // Answers now, or later with answerHeld() while holdAnswers is set.
    void close (std::function<void()> answer)
    {
        if (holdAnswers)
            held.push_back (std::move (answer));
        else
            answer();
    }
    // Gives the held answers, the first asked first.
    void answerHeld()
    {
        auto closing = std::move (held);
        held.clear();
        for (auto& answer : closing)
            answer();
    }

private:
    bool opening = false;
};
