/*
 * Ties the edit history to the window. Buttons, shortcuts and pointer releases drive the history,
 * and its change messages come back to refresh the buttons and the title. Text fields are watched
 * from the first time they get the focus, so that one with fresh typing keeps the undo keys for
 * itself. Session events clear the history and move its reference, the state that decides whether
 * there are unsaved changes. Saving needs followDocument to have run first. Answers to questions
 * may arrive after this object has gone, so the steps that use it then check a weak reference.
 */
#include "app/EditControls.h"
#include "ui/LookAndFeel.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "pages/SetupPage.h"
#include "app/PresetDocument.h"
#include "model/PresetText.h"

#include <algorithm>
#include <cstring>

namespace
{
// A small round-arrow button: left for undo, mirrored for redo.
class StepButton : public juce::Button
{
public:
    StepButton (const juce::String& name, bool mirrored) : juce::Button (name), mirror (mirrored) {}

    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (juce::Colour (down ? tzvColours::darkBlue : tzvColours::surfaceGrey));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colour (over && isEnabled() ? tzvColours::accentBlue : tzvColours::outlineGrey));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);

        const float w = area.getWidth(), h = area.getHeight();
        // The centre sits 8% of the height below the middle because only the upper half of the
        // circle is drawn. For a 24 by 24 button the area is 22 by 22, and r is about 6.2.
        const float cx = area.getCentreX(), cy = area.getCentreY() + h * 0.08f, r = juce::jmin (w, h) * 0.28f;
        juce::Path arrow;
        // An arc over the top from the right to the left, its head at the left end.
        arrow.addCentredArc (cx, cy, r, r, 0.0f, juce::MathConstants<float>::halfPi,
                             -juce::MathConstants<float>::halfPi, true);
        juce::Path head;
        // JUCE counts arc angles clockwise from the top, so the arc ends at minus 90 degrees, the
        // point (cx - r, cy). The head sits there with its tip pointing down.
        const float hx = cx - r, hy = cy;
        head.addTriangle (hx - r * 0.55f, hy - r * 0.1f, hx + r * 0.55f, hy - r * 0.1f, hx, hy + r * 0.6f);
        auto transform = juce::AffineTransform();
        // Flips around the centre line: a head at cx - r lands at cx + r, so redo needs no path of
        // its own.
        if (mirror)
            transform = juce::AffineTransform::scale (-1.0f, 1.0f, cx, cy);
        const auto colour = isEnabled() ? juce::Colour (tzvColours::offWhite) : juce::Colour (tzvColours::outlineGrey);
        g.setColour (colour);
        g.strokePath (arrow, juce::PathStrokeType (1.8f), transform);
        g.fillPath (head, transform);
    }

private:
    bool mirror;
};

// redo is written only when the result is true. The command modifier is Cmd on macOS and Ctrl
// elsewhere. Combinations with Alt are refused, which leaves AltGr characters alone, since Windows
// reports AltGr as Ctrl+Alt.
bool isShortcut (const juce::KeyPress& key, bool& redo)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    // The letter is compared in lower case, so the result does not depend on whether the key code
    // comes as 'Z' or 'z'.
    const int code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'z')
    {
        redo = mods.isShiftDown();
        return true;
    }
    if (code == 'y' && ! mods.isShiftDown())
    {
        redo = true;
        return true;
    }
    return false;
}
} // namespace

//==============================================================================
EditControls::EditControls (juce::Component& surfaceToCover, juce::Component* topWindow, EditHistory& history,
                            SessionPrompts& sessionPrompts)
    : surface (surfaceToCover), window (topWindow), prompts (sessionPrompts), edits (&history)
{
    edits->addChangeListener (this);

    undoControl = std::make_unique<StepButton> ("undo", false);
    redoControl = std::make_unique<StepButton> ("redo", true);
    undoControl->setTooltip ("Undo");
    redoControl->setTooltip ("Redo");
    undoControl->onClick = [this] { undo(); };
    redoControl->onClick = [this] { redo(); };
    for (auto* b : { undoControl.get(), redoControl.get() })
    {
        // The buttons do not take the keyboard focus themselves. They stay disabled until a change
        // message from the history or a call to setBlocked refreshes them.
        b->setWantsKeyboardFocus (false);
        b->setEnabled (false);
        surface.addAndMakeVisible (b);
    }

    surface.addKeyListener (this);
    if (window != nullptr)
        window->addKeyListener (this);
    // The argument true includes nested children, so mouseUp also hears releases over controls
    // deep inside the pages.
    surface.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EditControls::~EditControls()
{
    // The document outlives the history this points it at.
    if (document != nullptr)
        document->fileIsReference = nullptr;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    surface.removeMouseListener (this);
    surface.removeKeyListener (this);
    if (window != nullptr)
        window->removeKeyListener (this);
    // Fields deleted in the meantime have become null and are skipped. Those still alive must drop
    // this listener, or their next key or text change would call a destroyed object.
    for (auto& editor : watchedEditors)
        if (editor != nullptr)
        {
            editor->removeKeyListener (this);
            editor->removeListener (this);
        }
    edits->removeChangeListener (this);
}

bool EditControls::undo()
{
    // Shortcuts get here without going through the disabled button, so blocked has to be checked
    // here as well.
    return ! blocked && edits->undo();
}

bool EditControls::redo()
{
    return ! blocked && edits->redo();
}

void EditControls::setBlocked (bool isBlocked)
{
    blocked = isBlocked;
    // The argument is not read, so nullptr will do. This also runs titleChanged.
    changeListenerCallback (nullptr);
}

void EditControls::changeListenerCallback (juce::ChangeBroadcaster*)
{
    undoControl->setEnabled (! blocked && edits->canUndo());
    redoControl->setEnabled (! blocked && edits->canRedo());
    undoControl->setTooltip (edits->canUndo() ? "Undo: " + edits->undoName() : juce::String ("Undo"));
    redoControl->setTooltip (edits->canRedo() ? "Redo: " + edits->redoName() : juce::String ("Redo"));
    if (titleChanged != nullptr)
        titleChanged();
}

//==============================================================================
bool EditControls::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    bool redoKey = false;
    if (! isShortcut (key, redoKey))
    {
        // A key that types into a field starts its own undo; Return ends it.
        if (auto* editor = dynamic_cast<juce::TextEditor*> (origin); editor != nullptr && ! editor->isReadOnly())
        {
            // The mark is set at the key itself because TextEditor posts its change message for
            // later; a Ctrl+Z pressed straight after a letter already finds it. Keys whose
            // character lies below the space, such as Tab or Escape, type nothing and set no mark.
            // A paste has the command modifier and is marked by the change message instead.
            if (key.isKeyCode (juce::KeyPress::returnKey))
                textEditorReturnKeyPressed (*editor);
            else if (! key.getModifiers().isCommandDown()
                     && (key.getTextCharacter() >= ' ' || key.isKeyCode (juce::KeyPress::backspaceKey)
                         || key.isKeyCode (juce::KeyPress::deleteKey)))
                textEditorTextChanged (*editor);
        }
        // Not used up: the field still has to receive the key.
        return false;
    }
    // A field with typing of its own undoes that (until Return or focus loss).
    if (auto* editor = dynamic_cast<juce::TextEditor*> (origin); editor != nullptr && isTyping (*editor))
        return false;
    // Reached only when the key does not come from a field with typing of its own. After typing
    // "12", Ctrl+Z is left to the field; after Return, the same keys step through the history.
    if (redoKey)
        redo();
    else
        undo();
    return true; // used even when there was nothing to do: no field undoes instead
}

void EditControls::mouseUp (const juce::MouseEvent&)
{
    // Whatever control was dragged, the release closes the gesture, so the next change does not
    // join it.
    edits->endGesture();
}

void EditControls::globalFocusChanged (juce::Component* focused)
{
    // Fields are found when they get the focus, so those created later are covered too. Fields
    // outside the surface, such as those in a dialog, are left alone.
    auto* editor = dynamic_cast<juce::TextEditor*> (focused);
    if (editor == nullptr || ! surface.isParentOf (editor))
        return;
    // One registration per field, however often it gets the focus again.
    for (auto& e : watchedEditors)
        if (e == editor)
            return;
    watchedEditors.erase (std::remove_if (watchedEditors.begin(), watchedEditors.end(),
                                          [] (const auto& e) { return e == nullptr; }),
                          watchedEditors.end());
    watchedEditors.emplace_back (editor);
    // JUCE offers a key to the focused component's listeners, then to the component, and only then
    // to its parents. The listener must therefore sit on the field itself: the one on the surface
    // would hear Ctrl+Z after the field had already used it.
    editor->addKeyListener (this);
    editor->addListener (this);
}

bool EditControls::isTyping (const juce::TextEditor& editor) const
{
    return std::find (typingIn.begin(), typingIn.end(), &editor) != typingIn.end();
}

void EditControls::textEditorTextChanged (juce::TextEditor& editor)
{
    // Drops deleted fields first, then adds this one at most once, so a single removal is enough
    // to end the typing.
    typingIn.erase (std::remove_if (typingIn.begin(), typingIn.end(), [] (const auto& e) { return e == nullptr; }),
                    typingIn.end());
    if (! isTyping (editor))
        typingIn.emplace_back (&editor);
}

// Also called for a Return seen in keyPressed and for focus loss. Several of these may follow one
// another; removing a field that is not in the list does nothing.
void EditControls::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    typingIn.erase (std::remove (typingIn.begin(), typingIn.end(), &editor), typingIn.end());
}

void EditControls::textEditorFocusLost (juce::TextEditor& editor)
{
    textEditorReturnKeyPressed (editor);
}

void EditControls::followDocument (presetDocument& followed)
{
    document = &followed;
    // The old steps belong to the settings before the document's, so they go before the present
    // state becomes the reference.
    edits->clear();
    edits->setReference();
    // Captures the history and not this object, since only the history is needed. The destructor
    // clears the callback.
    followed.fileIsReference = [history = edits] (const juce::String& fileName) {
        history->setReference (fileName);
    };
}

//==============================================================================
juce::String EditControls::saveQuestion (const juce::String& before) const
{
    // With the reference name "Lead.tzv" and before as "closing", this reads "The settings have
    // unsaved changes. Save them to Lead.tzv before closing?"; with no name, the "to Lead.tzv"
    // part drops out.
    const auto& name = edits->referenceName();
    return "The settings have unsaved changes. Save them" + (name.isNotEmpty() ? " to " + name : juce::String())
           + " before " + before + "?";
}

void EditControls::askBeforeLosingChanges (const juce::String& before, std::function<void()> proceed)
{
    if (! hasUnsavedChanges())
    {
        // Without unsaved changes proceed runs inside this call; otherwise it runs later, so
        // callers cannot count on either order.
        proceed();
        return;
    }
    dialogs().askSaveDiscardCancel ("Unsaved changes", saveQuestion (before),
                                    [alive = juce::WeakReference<EditControls> (this),
                                     proceed = std::move (proceed)] (Dialogs::SaveChoice choice) {
                                        // Cancel matches neither branch, so proceed is dropped
                                        // without running. The same happens when a chosen Save
                                        // does not succeed.
                                        if (choice == Dialogs::SaveChoice::discard)
                                            proceed();
                                        else if (choice == Dialogs::SaveChoice::save)
                                            // Once the box has gone: a file chooser may come next.
                                            juce::MessageManager::callAsync ([alive, proceed] {
                                                if (alive == nullptr)
                                                    return;
                                                alive->saveSettings ([proceed] (bool saved) {
                                                    if (saved)
                                                        proceed();
                                                });
                                            });
                                    });
}

void EditControls::saveSettings (std::function<void (bool saved)> done)
{
    // Every way out of this method reports through done, and having no document counts as not
    // saved.
    if (document == nullptr)
        return done (false);
    // Only the file the title names is written without asking: after a
    // connection the settings are the amplifier's, whatever file was open.
    const auto file = document->currentFile();
    // The reference name is the file's as written, with its ".tzv".
    if (file != juce::File() && edits->referenceName().isNotEmpty()
        && file.withFileExtension (".tzv").getFileName() == edits->referenceName())
    {
        document->save ([done] (bool saved) {
            if (! saved)
                dialogs().showMessage (DialogIcon::warning, "Failed to save file...", "Couldn't write to the file.", "Ok");
            done (saved);
        });
        return;
    }
    if (::setupPage == nullptr)
        return done (false);
    ::setupPage->savePresetFile ([done, alive = juce::WeakReference<EditControls> (this)] (bool saved) {
        // By this route a written file is not enough: the settings must also still match the
        // reference, so a change made since then gives false and the waiting step does not go
        // ahead. done is called even if this object has gone, then with false.
        done (saved && alive != nullptr && ! alive->edits->differsFromReference());
    });
}

//==============================================================================
void EditControls::presetRecalled (const juce::String&)
{
    edits->clear();
    edits->referenceFollowsPull();
}

void EditControls::wentOnline()
{
    edits->clear();
    // Read before the reference is moved, because afterwards the name can no longer tell whether a
    // file was open.
    const bool fileWasNamed = edits->referenceName().isNotEmpty();
    edits->referenceFollowsPull();
    // The title names no file now; neither does the file name field.
    if (fileWasNamed && ::setupPage != nullptr)
        ::setupPage->field (CSetupPage::Field::fileName).clear();
}

void EditControls::acceptConnection (std::function<void (bool)> answer)
{
    // With nothing to lose, the session's own question comes straight away.
    if (! hasUnsavedChanges())
        return prompts.acceptConnection (std::move (answer));
    dialogs().askSaveDiscardCancel (
        "Unsaved changes", saveQuestion ("connecting"),
        [this, alive = juce::WeakReference<EditControls> (this), answer] (Dialogs::SaveChoice choice) {
            // Each path ends in answer, called here or handed to the prompts, so the session gets
            // a reply even when this object has gone. Discard only settles the unsaved changes;
            // the connection question still follows.
            if (alive == nullptr || choice == Dialogs::SaveChoice::cancel)
                return answer (false);
            if (choice == Dialogs::SaveChoice::discard)
                return prompts.acceptConnection (answer);
            // Once the box has gone: a file chooser may come next.
            juce::MessageManager::callAsync ([this, alive, answer] {
                if (alive == nullptr)
                    return answer (false);
                // Saving may open a file chooser and finish much later, hence the second check of
                // alive. A failed or cancelled save refuses the connection and keeps the settings.
                saveSettings ([this, alive, answer] (bool saved) {
                    if (alive == nullptr || ! saved)
                        return answer (false);
                    prompts.acceptConnection (answer);
                });
            });
        });
}

void EditControls::linkLost()
{
    // Cleared before the message is shown, because the box may block while messages are still
    // handled; no step from before the loss can be undone meanwhile.
    edits->clear();
    prompts.linkLost();
}
