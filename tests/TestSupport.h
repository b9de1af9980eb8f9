#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Runs the message loop for a while so that asynchronous notifications and
// posted messages are delivered.
inline void pumpMessages (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps until the condition holds or the time is up; returns the condition.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

// Counts the change notifications a broadcaster delivers.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { b.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

#include "app/Dialogs.h"

// Answers questions as scripted and records every box that was shown.
struct ScriptedDialogs : Dialogs
{
    ScriptedDialogs() { previous = setDialogs (this); }
    ~ScriptedDialogs() override { setDialogs (previous); }

    bool askOkCancel (DialogIcon, const juce::String& title, const juce::String& message, const juce::String&,
                      const juce::String&) override
    {
        questions.add (title + " | " + message);
        return answerOk;
    }
    void showMessage (DialogIcon, const juce::String& title, const juce::String& message, const juce::String&) override
    {
        messages.add (title + " | " + message);
    }
    Choice chooseFileToOpen (const juce::String& title, const juce::File&, const juce::String&, juce::File& file) override
    {
        choosers.add (title);
        file = fileToGive;
        return chooserCancels ? Choice::cancelled : Choice::picked;
    }
    Choice chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String&, juce::File& file) override
    {
        choosers.add (title);
        saveStart = start;
        file = fileToGive;
        return chooserCancels ? Choice::cancelled : Choice::picked;
    }

    Dialogs* previous = nullptr;
    bool answerOk = true;
    bool chooserCancels = false;
    juce::File fileToGive, saveStart;
    juce::StringArray questions, messages, choosers;
};
