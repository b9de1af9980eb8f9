/*
 * Builds the pages' styled controls and ties text fields to parameters of the tree. The add
 * methods create a control, hand it to the owned list and register this component as listener
 * where the control has one; bindField then records which parameter a field edits. When Return is
 * pressed or the focus leaves, the editor callbacks look up that binding, store or discard the
 * typed text and run the page's edited function. What is shown is written without notification, so
 * that refreshing a control doesn't count as an edit.
 */
#include "pages/BoundControls.h"
#include "ui/Dialogs.h"
#include "ui/LookAndFeel.h"
#include "link/OscCom.h"

namespace
{
// Gives a new control to the owned list, which deletes it later, and returns it with its own type
// so that the caller can go on styling it. Callers must not delete what they get back.
template <typename T>
T* adopt (BoundControls& parent, juce::OwnedArray<juce::Component>& owned, T* c, const char* name,
          juce::Rectangle<int> bounds)
{
    owned.add (c);
    c->setName (name);
    c->setBounds (bounds);
    parent.addAndMakeVisible (c);
    return c;
}
} // namespace

BoundControls::BoundControls (PageContext& pageContext) : context (pageContext)
{
}

BoundControls::~BoundControls()
{
    // A node left with this listener would call into a destroyed page at its next change. The
    // nodes listened to must therefore still exist here.
    for (auto* node : listenedNodes)
        node->removeChangeListener (this);
}

void BoundControls::listenTo (Cnode* node)
{
    // A null node is skipped, which also keeps the destructor's loop free of null pointers.
    if (node == nullptr)
        return;
    listenedNodes.push_back (node);
    node->addChangeListener (this);
}

juce::Label* BoundControls::addLabel (const char* name, const char* text, juce::Rectangle<int> bounds, bool bold,
                                      juce::Justification justification)
{
    auto* l = adopt (*this, controls, new juce::Label (name, text), name, bounds);
    l->setFont (arialFont (15.0f, bold));
    l->setJustificationType (justification);
    l->setEditable (false, false, false);
    l->setColour (juce::Label::textColourId, juce::Colour (tzvColours::greyText));
    l->setColour (juce::TextEditor::textColourId, bold ? juce::Colours::black : juce::Colour (tzvColours::greyText));
    l->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    return l;
}

juce::Slider* BoundControls::addStepKnob (const char* name, int lowest, int highest, juce::Rectangle<int> bounds)
{
    auto* s = adopt (*this, controls, new juce::Slider (name), name, bounds);
    s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The knob counts whole parameter steps, not hertz or Q values; showStep sets it from
    // nearestStep.
    s->setRange (lowest, highest, 1.0);
    s->setColour (juce::Slider::thumbColourId, juce::Colour (tzvColours::knobThumbRed));
    s->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (tzvColours::accentBlue));
    s->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x66000000));
    s->addListener (this);
    return s;
}

juce::Slider* BoundControls::addValueKnob (const char* name, const char* unit, double lowest, double highest, double interval,
                                           double doubleClickValue, int textBoxWidth, juce::uint32 thumbColour,
                                           juce::Rectangle<int> bounds, juce::uint32 outlineColour)
{
    auto* s = adopt (*this, controls, new juce::Slider (name), name, bounds);
    s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, 20);
    s->setRange (lowest, highest, interval);
    s->setDoubleClickReturnValue (true, doubleClickValue);
    s->setColour (juce::Slider::thumbColourId, juce::Colour (thumbColour));
    s->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (tzvColours::accentBlue));
    s->setColour (juce::Slider::textBoxTextColourId, juce::Colour (tzvColours::greyText));
    s->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::black);
    s->setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (tzvColours::accentBlue));
    s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (outlineColour));
    // The slider keeps this function, so the captured pointer to it stays valid as long as the
    // function does. The unit is captured as a bare pointer and has to live as long as the slider,
    // as a string literal does. For unreadable text the current value is returned, which leaves
    // the knob where it was.
    s->valueFromTextFunction = [s, unit] (const juce::String& text) {
        double typed = 0.0;
        return readTypedNumber (text.toRawUTF8(), unit, typed) ? typed : s->getValue();
    };
    s->addListener (this);
    return s;
}

juce::TextEditor* BoundControls::addField (const char* name, int leftIndent, juce::Rectangle<int> bounds,
                                           juce::uint32 outlineColour)
{
    auto* e = adopt (*this, controls, new juce::TextEditor (name), name, bounds);
    e->setMultiLine (false);
    e->setReturnKeyStartsNewLine (false);
    e->setCaretVisible (true);
    e->setPopupMenuEnabled (false);
    e->setSelectAllWhenFocused (true);
    e->setIndents (leftIndent, 0);
    e->setColour (juce::TextEditor::textColourId, juce::Colour (tzvColours::greyText));
    e->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    e->setColour (juce::TextEditor::outlineColourId, juce::Colour (outlineColour));
    e->setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
    e->addListener (this);
    return e;
}

juce::ComboBox* BoundControls::addCombo (const char* name, const juce::StringArray& items, juce::Rectangle<int> bounds)
{
    auto* c = adopt (*this, controls, new juce::ComboBox (name), name, bounds);
    c->setEditableText (false);
    c->setJustificationType (juce::Justification::centredLeft);
    c->setTextWhenNothingSelected ({});
    c->setTextWhenNoChoicesAvailable ("(no choices)");
    // Item ids start at 1 because a combo box uses id 0 for no selection; showQ counts on this
    // numbering.
    c->addItemList (items, 1);
    c->addListener (this);
    return c;
}

juce::TextButton* BoundControls::addButton (const char* name, const char* text, const char* tooltip, bool toggles,
                                            juce::Rectangle<int> bounds)
{
    auto* b = adopt (*this, controls, new juce::TextButton (name), name, bounds);
    b->setButtonText (text);
    b->setTooltip (tooltip);
    b->setClickingTogglesState (toggles);
    b->addListener (this);
    return b;
}

// The parameter is given as a function and looked up at each use, so one field can follow a
// changing choice, and a null result leaves the field alone. The unit is kept as a pointer and
// must outlive the binding.
void BoundControls::bindField (juce::TextEditor* field, juce::Slider* stepKnob, const char* unit,
                               std::function<Cparam*()> param, std::function<void()> edited, double unitFactor)
{
    bindings.push_back ({ field, stepKnob, unit, std::move (param), std::move (edited), unitFactor });
}

// The first binding of a field wins. The pointer leads into the vector, so an edited function must
// not call bindField: growth would move the binding while it is in use.
const BoundControls::Binding* BoundControls::bindingOf (juce::TextEditor& field) const
{
    for (const auto& b : bindings)
        if (b.field == &field)
            return &b;
    return nullptr;
}

juce::String BoundControls::textOf (Cparam& param)
{
    // The parameter's text and its terminator have to fit into these 32 characters.
    char text[32] = {};
    param.writeText (text);
    return juce::String (text).trim();
}

juce::String BoundControls::textOf (Cparam& param, double unitFactor)
{
    // Without a factor the parameter formats itself. With one, the scaled value gets two decimals:
    // 0.5 stored with a factor of 100 shows as "50.00".
    return unitFactor == 1.0 ? textOf (param) : juce::String (param.getValue() * (float) unitFactor, 2);
}

void BoundControls::showText (juce::TextEditor& field, Cparam& param)
{
    field.setText (textOf (param), juce::dontSendNotification);
}

void BoundControls::showStep (juce::Slider& knob, Cparam& param)
{
    // Without notification, or showing a parameter would come back through sliderValueChanged as
    // if the user had turned the knob.
    knob.setValue (param.nearestStep(), juce::dontSendNotification);
}

bool BoundControls::readNumber (Cparam& param, const juce::String& text, const char* unit, double unitFactor)
{
    double typed = 0.0;
    if (! readTypedNumber (text.toRawUTF8(), unit, typed))
        return false;
    // The inverse of the scaling in textOf: "50" typed with a factor of 100 is stored as 0.5. The
    // factor must not be 0.
    param.setValue ((float) (typed / unitFactor));
    return true;
}

void BoundControls::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    const Binding* b = bindingOf (field);
    Cparam* p = b != nullptr ? b->param() : nullptr;
    if (p == nullptr)
        return;
    const bool written = readNumber (*p, field.getText(), b->unit, b->unitFactor);
    // The field is filled from the parameter, not from the typed text, so it shows the value after
    // quantising and clamping, and an unreadable text gives way to the old value.
    field.setText (textOf (*p, b->unitFactor), juce::dontSendNotification);
    if (b->knob != nullptr)
        showStep (*b->knob, *p);
    if (written && b->edited)
    {
        // Raised only around the call, so that edited can tell a confirmed value from a field that
        // was merely left.
        fieldConfirmed = true;
        b->edited();
        fieldConfirmed = false;
    }
    field.selectAll();
}

void BoundControls::textEditorFocusLost (juce::TextEditor& field)
{
    const Binding* b = bindingOf (field);
    Cparam* p = b != nullptr ? b->param() : nullptr;
    if (p == nullptr)
        return;
    // Leaving a field discards what was typed without Return. The edited function runs all the
    // same, with fieldConfirmed false, so it must cope with an unchanged value.
    field.setText (textOf (*p, b->unitFactor), juce::dontSendNotification);
    if (b->edited)
        b->edited();
    field.setCaretPosition (0);
}

void BoundControls::showQ (const juce::ComboBox& typeBox, std::initializer_list<juce::Component*> qControls)
{
    // Id 0 is no selection and id 1 the first type, so both show the controls; from id 2 on they
    // are hidden.
    const bool visible = typeBox.getSelectedId() < 2;
    for (auto* c : qControls)
        c->setVisible (visible);
}

bool BoundControls::sessionActive() const
{
    return session != nullptr && session->isActive();
}

void EqChannelTab::copyChannelAToBAsked (EqChannelTab& channelA)
{
    // The tab may be deleted while the question is open; the safe pointer is then null and the
    // answer is dropped.
    channelA.dialogs().askOkCancel (DialogIcon::question, "Copy Channel A to Channel B", "Do you want to copy all values?",
                           "Yes", "Cancel", [tab = juce::Component::SafePointer<EqChannelTab> (&channelA)] (bool yes) {
        if (tab == nullptr || ! yes)
            return;
        // The scope needs a name to last until the copy has returned; a temporary would end before
        // the copy began.
        const EditHistory::Scope step (&tab->history(), "Copy Channel A to Channel B");
        tab->copyChannelAToB (true);
    });
}
