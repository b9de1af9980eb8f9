// The base of the pages whose controls are bound to parameters (the
// Configuration page, the crossover page, the EQ pages' channel tabs):
// knobs, text fields and combo boxes styled alike, and the rules that tie a
// text field and a knob to one parameter of the tree (Return stores and shows what was stored;
// leaving the field shows the stored value again; a text that is not wholly
// a number in the field's unit changes nothing).
#pragma once

#include "model/Cnode.h"
#include "model/AmpModes.h"
#include "model/EditHistory.h"
#include "pages/PageContext.h"
#include "ui/Dialogs.h"

namespace osc
{
class OscCom;
}

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

// The component name the frequency and Q step knobs of the crossover and
// parametric EQ pages carry (user-interface walks find them by it).
inline constexpr const char* stepKnobName = "sine wave frequency";

class BoundControls : public juce::Component,
                      public juce::ChangeListener,
                      public juce::TextEditor::Listener,
                      public juce::Slider::Listener,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    explicit BoundControls (PageContext& context);
    ~BoundControls() override;

    // What the page works on.
    Croot& tree() const noexcept { return context.tree; }
    EditHistory& history() const noexcept { return context.history; }
    AmpModes& modes() const noexcept { return context.modes; }
    Dialogs& dialogs() const noexcept { return context.dialogs; }
    SpeakerMeasurements& measurements() const noexcept { return context.measurements; }

    // Controls, made visible, owned by this component and listened to.
    juce::Label* addLabel (const char* name, const char* text, juce::Rectangle<int> bounds, bool bold = false,
                           juce::Justification justification = juce::Justification::centredLeft);
    // A knob over parameter steps (frequency, Q): no text box, red thumb.
    juce::Slider* addStepKnob (const char* name, int lowest, int highest, juce::Rectangle<int> bounds);
    // A knob over a value with its text box below; thumb 0 draws the arc from the middle.
    // Its text box reads typed numbers in the given unit (readTypedNumber);
    // a text it can't read changes nothing and shows the value again.
    juce::Slider* addValueKnob (const char* name, const char* unit, double lowest, double highest, double interval, double doubleClickValue,
                                int textBoxWidth, juce::uint32 thumbColour, juce::Rectangle<int> bounds,
                                juce::uint32 outlineColour = 0xff5c5c5c);
    juce::TextEditor* addField (const char* name, int leftIndent, juce::Rectangle<int> bounds,
                                juce::uint32 outlineColour = 0xff5c5c5c);
    juce::ComboBox* addCombo (const char* name, const juce::StringArray& items, juce::Rectangle<int> bounds);
    juce::TextButton* addButton (const char* name, const char* text, const char* tooltip, bool toggles,
                                 juce::Rectangle<int> bounds);

    // Ties a field (and the knob that shows the same parameter's step) to a
    // parameter whose value is typed in the given unit. edited runs after a
    // Return that stored a number and after focus loss, once the tree holds
    // the value. With a unit factor the field shows the stored value times
    // the factor (two decimals) and a typed number is divided by it.
    void bindField (juce::TextEditor* field, juce::Slider* stepKnob, const char* unit, std::function<Cparam*()> param,
                    std::function<void()> edited, double unitFactor = 1.0);

    // Shows a parameter without notifying anyone.
    static void showText (juce::TextEditor& field, Cparam& param);
    static void showStep (juce::Slider& knob, Cparam& param);
    static juce::String textOf (Cparam& param);
    static juce::String textOf (Cparam& param, double unitFactor);
    // Reads typed text in the given unit into a parameter (quantised and
    // clamped), divided by the unit factor; false, and nothing written,
    // unless the whole text is a number.
    static bool readNumber (Cparam& param, const juce::String& text, const char* unit, double unitFactor = 1.0);

    // The rules of a bound field; the pages' listener callbacks land here.
    void textEditorReturnKeyPressed (juce::TextEditor& field) override;
    void textEditorFocusLost (juce::TextEditor& field) override;
    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}

    void sliderValueChanged (juce::Slider*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}
    void buttonClicked (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    // Registers for a node's change notifications; they are dropped again
    // when this goes (the tree outlives the pages).
    void listenTo (Cnode* node);

    // Sends a node the user changed to the amplifier at its own address;
    // the edit history learns of the change.
    void send (Cnode& node)
    {
        history().userEdited (node);
        node.sendToDevice (node.getAddress());
    }
    // The session the amplifier is reached through (none: never active).
    void setSession (osc::OscCom* linkSession) noexcept { session = linkSession; }
    // While the session is not active no echo comes back, so a page shows
    // its own edits itself.
    bool sessionActive() const;

    // A band's Q controls show only while its type box holds the first
    // type (the only one with a Q) or nothing.
    static void showQ (const juce::ComboBox& typeBox, std::initializer_list<juce::Component*> qControls);

    // Which of a row of controls c is, or -1.
    template <typename T, size_t N>
    static int indexIn (const juce::Component* c, T* const (&row)[N])
    {
        for (size_t i = 0; i < N; ++i)
            if (row[i] != nullptr && row[i] == c)
                return (int) i;
        return -1;
    }

protected:
    osc::OscCom* linkSession() const noexcept { return session; }

    juce::OwnedArray<juce::Component> controls;
    // While a bound field's `edited` runs: true after Return, false after focus loss.
    bool fieldConfirmed = false;

private:
    struct Binding
    {
        juce::TextEditor* field;
        juce::Slider* knob;
        const char* unit;
        std::function<Cparam*()> param;
        std::function<void()> edited;
        double unitFactor;
    };
    const Binding* bindingOf (juce::TextEditor& field) const;
    std::vector<Binding> bindings;
    osc::OscCom* session = nullptr;
    PageContext& context;
    std::vector<Cnode*> listenedNodes;
};

// One channel's tab of the Parametric or Dynamic EQ page. In STEREO channel
// A's tab is linked: what is edited on it is mirrored into channel B.
class EqChannelTab : public BoundControls
{
public:
    using BoundControls::BoundControls;

    // Shows every node of the tab's channel again.
    virtual void refreshAll() = 0;
    // Copies channel A's settings into channel B's nodes; with notify channel
    // B's nodes are shown and, online, sent.
    virtual void copyChannelAToB (bool notify) = 0;

    // The copy button: asks first, then copies channel A into channel B.
    static void copyChannelAToBAsked (EqChannelTab& channelA);

    // Channel A's tab in STEREO: what is edited on it goes to channel B too.
    bool isLinked() const noexcept { return linked; }
    void setLinked (bool isNowLinked) noexcept { linked = isNowLinked; }

protected:
    bool linked = false;
};
