// The program's boxes: one rule for all of them, and the session's prompts
// in the program's words.
#include "app/ProgramDialogs.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

// The rule holds for every box, in one place: the same question again while
// it is open is not shown and answers "Cancel"; another question is shown.
TEST (Dialogs, SameBoxWhileOpenIsNotShownAgain)
{
    ScriptedDialogs scripted;
    // Each answer as it arrives: -1 while none came.
    const auto ask = [] (const char* message, int& answer) {
        answer = -1;
        dialogs().askOkCancel (DialogIcon::question, "Q", message, "Yes", "Cancel",
                               [&answer] (bool yes) { answer = yes ? 1 : 0; });
    };
    int firstAnswer = -1, repeatedAnswer = -1, otherAnswer = -1;
    bool messageClosed = false;
    scripted.whileOpen = [&] {
        ask ("Sure?", repeatedAnswer);
        EXPECT_EQ (repeatedAnswer, 0); // at once, while the first is still open
        dialogs().showMessage (DialogIcon::warning, "Q", "Sure?", "Ok", [&] { messageClosed = true; });
        ask ("Something else?", otherAnswer);
    };
    ask ("Sure?", firstAnswer);
    EXPECT_EQ (firstAnswer, 1);
    EXPECT_EQ (repeatedAnswer, 0);
    EXPECT_EQ (otherAnswer, 1);
    EXPECT_FALSE (messageClosed); // never shown, so never closed
    EXPECT_EQ (scripted.questions, juce::StringArray ({ "Q | Sure?", "Q | Something else?" }));
    EXPECT_TRUE (scripted.messages.isEmpty());

    // Closed again: it shows as before.
    scripted.whileOpen = nullptr;
    ask ("Sure?", firstAnswer);
    EXPECT_EQ (firstAnswer, 1);
    dialogs().showMessage (DialogIcon::warning, "Q", "Sure?", "Ok", [&] { messageClosed = true; });
    EXPECT_TRUE (messageClosed);
    EXPECT_EQ (scripted.questions.size(), 3);
    EXPECT_EQ (scripted.messages.size(), 1);

    // A box stays open until it is answered, however long that takes: the
    // same question meanwhile is answered "Cancel" at once, and the open one
    // gets its own answer when it closes.
    scripted.holdAnswers = true;
    ask ("Sure?", firstAnswer);
    ask ("Sure?", repeatedAnswer);
    EXPECT_EQ (firstAnswer, -1);
    EXPECT_EQ (repeatedAnswer, 0);
    scripted.answerHeld();
    EXPECT_EQ (firstAnswer, 1);
    ask ("Sure?", firstAnswer); // closed: shown again
    EXPECT_EQ (scripted.questions.size(), 5);
    scripted.answerHeld();
}

// The session asks and tells through the program's boxes, in its words; a
// lost link told again while its box is open does not show a second box.
TEST (Dialogs, TheSessionsPromptsAreTheProgramsBoxes)
{
    ScriptedDialogs scripted;
    scripted.answerOk = false;
    int answer = -1;
    dialogPrompts().acceptConnection ([&answer] (bool yes) { answer = yes ? 1 : 0; });
    EXPECT_EQ (answer, 0);
    EXPECT_EQ (scripted.questions, juce::StringArray { "VIVirizav amplifier connected | Connect to device and lose current settings?" });

    const juce::String lost = "USB connection error! | Device will be disconnected";
    scripted.whileOpen = [] { dialogPrompts().linkLost(); };
    dialogPrompts().linkLost();
    EXPECT_EQ (scripted.messages, juce::StringArray { lost });
    scripted.whileOpen = nullptr;
    dialogPrompts().linkLost();
    EXPECT_EQ (scripted.messages, juce::StringArray (lost, lost));
}
