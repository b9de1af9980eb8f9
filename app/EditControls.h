// Undo and redo in the window, and the question before unsaved settings are
// lost. It keeps the program's edit history, shows its two buttons beside the
// page tabs, takes Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y wherever the focus is (a
// text field with typing of its own undoes that first) and ends a gesture
// when a pointer button is released anywhere in the window. It stands between
// a new connection, a recalled preset and a lost link clear the history, and
// the connection question comes after Save / Discard / Cancel when there
// are unsaved changes.
#pragma once

#include "app/ProgramDialogs.h"
#include "link/OscCom.h"
#include "link/SessionPrompts.h"
#include "model/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class presetDocument;

class EditControls : public SessionListener,
                     public SessionPrompts,
                     private juce::ChangeListener,
                     private juce::KeyListener,
                     private juce::MouseListener,
                     private juce::FocusChangeListener,
                     private juce::TextEditor::Listener
{
public:
    // The surface holds the pages and gets the two buttons; the window (if
    // any) takes the shortcuts when nothing inside has the focus. The
    // prompts answer the session's questions once this has asked its own.
    EditControls (juce::Component& surface, juce::Component* window, EditHistory& history, SessionPrompts& prompts);
    ~EditControls() override;

    EditHistory& history() noexcept { return *edits; }
    // While the amplifier is backed up or restored, undo and redo rest.
    void setBlocked (bool isBlocked);
    juce::Button& undoButton() noexcept { return *undoControl; }
    juce::Button& redoButton() noexcept { return *redoControl; }
    // Runs whenever the title may have to change (the mark, the file name).
    std::function<void()> titleChanged;

    bool undo();
    bool redo();

    // The settings differ from the last file opened or saved, the last pull
    // or the built-in settings.
    bool hasUnsavedChanges() const { return edits->differsFromReference(); }
    // With unsaved changes asks "Save", "Discard" or "Cancel" first (`before`:
    // "closing", "opening another file"); runs proceed after Discard and
    // after a Save that wrote the file (later, from the message loop).
    void askBeforeLosingChanges (const juce::String& before, std::function<void()> proceed);
    // The preset document holds the built-in settings now: the history starts
    // here, with them as its reference; files the document reads or writes
    // become the reference from then on.
    void followDocument (presetDocument& document);
    // Writes the settings to the file the title names, else asks for one;
    // `done` hears whether they were written.
    void saveSettings (std::function<void (bool saved)> done);

    // A recalled preset and a new connection: the amplifier's state, pulled
    // next, is the new starting point.
    void presetRecalled (const juce::String& name) override;
    void wentOnline() override;
    // What the session asks.
    void acceptConnection (std::function<void (bool)> answer) override;
    void linkLost() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    // Text typed into the field since its last Return or focus loss: it undoes that itself.
    bool isTyping (const juce::TextEditor& editor) const;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    juce::String saveQuestion (const juce::String& before) const;

    juce::Component& surface;
    juce::Component::SafePointer<juce::Component> window;
    SessionPrompts& prompts;
    EditHistory* edits; // the surface's, which outlives this
    presetDocument* document = nullptr;
    std::unique_ptr<juce::Button> undoControl, redoControl;
    bool blocked = false;
    std::vector<juce::Component::SafePointer<juce::TextEditor>> watchedEditors, typingIn;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditControls)
};
