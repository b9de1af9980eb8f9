/*
 * Paints the program's controls on top of JUCE's V3 look and picks their fonts. Buttons, toggles
 * and knobs share one path: buttonBaseColour adapts a colour to focus and mouse, then
 * fillGlassLozenge or fillGlassSphere paints it in layers from back to front. The constructor sets
 * just the pop-up menu colours; the rest of the scheme comes from applyColourScheme, which has to
 * be called separately. Some drawing methods read scheme colours back, so a colour set there can
 * also steer the shape of a knob's arc.
 */
#include "ui/LookAndFeel.h"

using namespace juce;

namespace
{
constexpr float pi = MathConstants<float>::pi;

} // namespace

Font arialFont (float height, bool bold)
{
    return Font ("Arial", bold ? "Bold" : "Regular", height);
}

// Fonts keep the name "Arial" throughout the program; the swap happens here, when JUCE asks for
// the typeface to draw with. Code that compares font names therefore still sees "Arial" on a
// system without it.
Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont (const Font& font)
{
    if (font.getTypefaceName() == "Arial" && ! arialInstalled)
    {
        // The copy keeps height and style, so a bold Arial becomes a bold Liberation Sans; the
        // font passed in stays as it was.
        Font substitute (font);
        substitute.setTypefaceName ("Liberation Sans");
        return Typeface::createSystemTypefaceFor (substitute);
    }
    return LookAndFeel_V3::getTypefaceForFont (font);
}

DefaultLookAndFeel::DefaultLookAndFeel()
{
    // Drop-down and pop-up menus in the dark of the rest, not the base's white.
    setColour (PopupMenu::backgroundColourId, Colour (tzvColours::surfaceGrey));
    setColour (PopupMenu::textColourId, Colour (tzvColours::offWhite));
    setColour (PopupMenu::headerTextColourId, Colour (tzvColours::greyText));
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (tzvColours::darkBlue));
    setColour (PopupMenu::highlightedTextColourId, Colour (tzvColours::offWhite));
}

//==============================================================================
void applyColourScheme (LookAndFeel& laf)
{
    // Pairs of colour id and ARGB value. A colour set on a component itself still wins over these.
    // The slider thumb entry has a second role: drawRotarySlider reads it as a switch, and this
    // value selects an arc that begins at the start angle.
    const std::pair<int, uint32> scheme[] = {
        { Slider::thumbColourId, 0xfff3f3f3 }, // grey level 0.95
        { Slider::rotarySliderFillColourId, tzvColours::accentBlue },
        { Slider::rotarySliderOutlineColourId, 0x66000000 },
        { Slider::textBoxTextColourId, tzvColours::greyText },
        { Slider::textBoxBackgroundColourId, 0xff000000 },
        { Slider::textBoxOutlineColourId, tzvColours::outlineGrey },
        { Slider::textBoxHighlightColourId, tzvColours::accentBlue },
        { TextButton::buttonColourId, tzvColours::surfaceGrey },
        { TextButton::buttonOnColourId, tzvColours::darkBlue },
        { TextButton::textColourOnId, tzvColours::offWhite },
        { TextButton::textColourOffId, tzvColours::offWhite },
        { TextEditor::highlightedTextColourId, 0xff000000 },
        { TextEditor::highlightColourId, tzvColours::accentBlue },
        { CaretComponent::caretColourId, tzvColours::offWhite },
        { ComboBox::buttonColourId, tzvColours::darkBlue },
        { ComboBox::outlineColourId, tzvColours::outlineGrey },
        { ComboBox::textColourId, tzvColours::offWhite },
        { ComboBox::backgroundColourId, tzvColours::surfaceGrey },
        { ComboBox::arrowColourId, tzvColours::accentBlue },
        { AlertWindow::textColourId, tzvColours::offWhite },
        { AlertWindow::backgroundColourId, tzvColours::surfaceGrey },
        { AlertWindow::outlineColourId, tzvColours::darkBlue },
        { TabbedButtonBar::frontTextColourId, tzvColours::accentBlue },
        { TabbedButtonBar::tabTextColourId, tzvColours::offWhite },
    };
    for (const auto& [id, argb] : scheme)
        laf.setColour (id, Colour (argb));
}

//==============================================================================
Colour buttonBaseColour (Colour colour, bool hasFocus, bool isMouseOver, bool isButtonDown)
{
    // Focus shows as stronger saturation. A pure grey such as surfaceGrey has none to multiply, so
    // it looks the same with and without focus.
    const Colour c = colour.withMultipliedSaturation (hasFocus ? 1.3f : 0.9f);
    // Tested before the mouse-over case because a pressed button usually has the mouse over it
    // too; the other order would hide the stronger pressed tint.
    if (isButtonDown)
        return c.contrasting (0.2f);
    if (isMouseOver)
        return c.contrasting (0.1f);
    return c;
}

// Appends a closed outline to the path, clockwise from the top left, without clearing what the
// path holds. `cs` is the corner radius and must not exceed half of `w` or `h`, or neighbouring
// arcs overlap. JUCE measures arc angles clockwise from twelve o'clock, so the top left corner
// runs from 1.5 pi (nine o'clock) to 2 pi.
void roundedPath (Path& path, float x, float y, float w, float h, float cs,
                  bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    const float d = cs * 2.0f;
    if (topLeft)
    {
        path.startNewSubPath (x, y + cs);
        path.addArc (x, y, d, d, pi * 1.5f, pi * 2.0f);
    }
    else
        path.startNewSubPath (x, y);

    if (topRight)
    {
        path.lineTo (x + w - cs, y);
        path.addArc (x + w - d, y, d, d, 0.0f, pi * 0.5f);
    }
    else
        path.lineTo (x + w, y);

    if (bottomRight)
    {
        path.lineTo (x + w, y + h - cs);
        path.addArc (x + w - d, y + h - d, d, d, pi * 0.5f, pi);
    }
    else
        path.lineTo (x + w, y + h);

    if (bottomLeft)
    {
        path.lineTo (x + cs, y + h);
        path.addArc (x, y + h - d, d, d, pi, pi * 1.5f);
    }
    else
        path.lineTo (x, y + h);

    path.closeSubPath();
}

// Four layers, back to front: a vertical body gradient, a dark shade at the left and right ends, a
// highlight in the upper part and the outline. The outline is centred on the edge of the
// rectangle, so half of `t` falls outside it and callers must inset by that much.
void fillGlassLozenge (Graphics& g, float x, float y, float w, float h, Colour colour, float t,
                       float cornerSize, bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
{
    if (w <= t || h <= t)
        return;

    // A negative corner size asks for the roundest ends that fit: half of the shorter side.
    const float cs = cornerSize >= 0.0f ? cornerSize : jmin (w * 0.5f, h * 0.5f);
    // `e` is both the width of the shaded ends and the radius of their gradient. With h = 24 and
    // cs = 2 it is 18 + 20 = 38; with cs = 12 it is 18.
    const float e = h * 0.75f + (h - cs * 2.0f);
    // A corner is rounded only when neither of the two sides meeting there is flat, so a button
    // joined on its left loses both left corners.
    const bool tl = ! (flatOnLeft || flatOnTop), tr = ! (flatOnRight || flatOnTop);
    const bool bl = ! (flatOnLeft || flatOnBottom), br = ! (flatOnRight || flatOnBottom);

    Path outline;
    roundedPath (outline, x, y, w, h, cs, tl, tr, bl, br);

    {
        ColourGradient body (colour.darker (0.2f), 0.0f, y, colour.darker (0.2f), 0.0f, y + h, false);
        body.addColour (0.03, colour.withMultipliedAlpha (0.3f));
        body.addColour (0.4, colour);
        body.addColour (0.97, colour.withMultipliedAlpha (0.3f));
        g.setGradientFill (body);
        g.fillPath (outline);
    }

    // A radial gradient with its centre `e` inside the left edge and its rim on that edge. The
    // stops keep it transparent until close to the rim: for cs = 2 and e = 38 the shade begins at
    // 1 - 1 / 38, about 0.97. The limits hold the stops within 0 to 1, the range addColour
    // accepts.
    ColourGradient edge (Colours::transparentBlack, x + e, y + h * 0.5f, colour.darker (0.2f), x, y + h * 0.5f, true);
    edge.addColour (jlimit (0.0, 1.0, 1.0 - cs * 0.5 / e), Colours::transparentBlack);
    edge.addColour (jlimit (0.0, 1.0, 1.0 - cs * 0.25 / e), colour.darker (0.2f).withMultipliedAlpha (0.3f));
    const int ix = (int) x, iy = (int) y, iw = (int) w, ih = (int) h, ie = (int) e;

    // The shade suits a free end only; a lozenge joined above or below gets none on either side.
    // The saved state undoes the clip region before the next layer.
    if (! (flatOnLeft || flatOnTop || flatOnBottom))
    {
        Graphics::ScopedSaveState state (g);
        g.setGradientFill (edge);
        g.reduceClipRegion (ix, iy, ie, ih);
        g.fillPath (outline);
    }
    if (! (flatOnRight || flatOnTop || flatOnBottom))
    {
        // The same gradient is mirrored by moving its two points; its stops are relative and need
        // no change.
        edge.point1.setX (x + w - e);
        edge.point2.setX (x + w);
        Graphics::ScopedSaveState state (g);
        g.setGradientFill (edge);
        // Cutting x and w to whole numbers can lose almost two pixels together: x = 0.8 and w =
        // 10.9 end at 11.7, while ix + iw is 10. The extra 2 keeps the right rim inside the clip.
        g.reduceClipRegion (ix + iw - ie, iy, ie + 2, ih);
        g.fillPath (outline);
    }

    {
        // The highlight is drawn in at a rounded end to stay clear of the curve, and reaches the
        // full width on a joined side so that it runs on into the neighbour.
        const float li = (flatOnTop || flatOnLeft) ? 0.0f : cs * 0.4f;
        const float ri = (flatOnTop || flatOnRight) ? 0.0f : cs * 0.4f;
        Path highlight;
        roundedPath (highlight, x + li, y + cs * 0.1f, w - li - ri, h * 0.4f, cs * 0.4f, tl, tr, bl, br);
        g.setGradientFill (ColourGradient (colour.brighter (0.3f), 0.0f, y + h * 0.06f,
                                           Colours::transparentWhite, 0.0f, y + h * 0.4f, false));
        g.fillPath (highlight);
    }

    // Drawn last, over the other layers. The factor 1.5 keeps the outline of a half-transparent
    // lozenge firmer than its body (0.5 becomes 0.75); JUCE caps the alpha at full.
    g.setColour (colour.darker (0.4f).withMultipliedAlpha (1.5f));
    g.strokePath (outline, PathStrokeType (t));
}

// Layers as in the lozenge: body, highlight, shade towards the rim, outline. `t` sets the darkness
// of the rim as well as the line width, so a thicker sphere also looks deeper. Keep `t` at 2 or
// less: the rim's alpha is 0.5 * t * a and must stay within 1.
void fillGlassSphere (Graphics& g, float x, float y, float d, Colour colour, float t)
{
    if (d <= t)
        return;

    Path circle;
    circle.addEllipse (x, y, d, d);

    {
        // Overlaying on white gives an opaque result even for a translucent colour, so a disabled
        // control fades towards white here.
        const Colour edge = Colours::white.overlaidWith (colour.withMultipliedAlpha (0.3f));
        ColourGradient body (edge, 0.0f, y, edge, 0.0f, y + d, false);
        body.addColour (0.5, Colours::white.overlaidWith (colour));
        body.addColour (0.95, colour);
        g.setGradientFill (body);
        g.fillPath (circle);
    }

    // The ellipse ends at 0.45 of the diameter and the gradient fades out at 0.5, so a faint trace
    // of the highlight remains at its lower edge.
    g.setGradientFill (ColourGradient (colour.brighter (1.0f), 0.0f, y + d * 0.06f,
                                       Colours::transparentWhite, 0.0f, y + d * 0.5f, false));
    g.fillEllipse (x + d * 0.2f, y + d * 0.05f, d * 0.6f, d * 0.4f);

    const float a = colour.getFloatAlpha();
    ColourGradient shade (Colours::transparentBlack, x + d * 0.5f, y + d * 0.5f,
                          Colours::black.withAlpha (0.5f * t * a), x, y + d * 0.5f, true);
    shade.addColour (0.7, Colours::transparentBlack);
    shade.addColour (0.8, Colours::black.withAlpha (0.1f * t));
    g.setGradientFill (shade);
    g.fillPath (circle);

    g.setColour (Colours::black.withAlpha (0.5f * a));
    g.drawEllipse (x, y, d, d, t);
}

//==============================================================================
void DefaultLookAndFeel::drawScrollbar (Graphics& g, ScrollBar& bar, int x, int y, int width, int height,
                                        bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{
    LookAndFeel_V3::drawScrollbar (g, bar, x, y, width, height, vertical, thumbStart, thumbSize, over, down);
}

void DefaultLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour& background,
                                               bool over, bool down)
{
    // One number sets the outline's thickness and, halved, the margin that keeps the outline
    // inside the button: 0.8 gives a margin of 0.4, and 1.6 under the mouse gives 0.8. Joined
    // sides use 0.1 instead, so that neighbours nearly touch.
    const float t = ! button.isEnabled() ? 0.5f : ((over || down) ? 1.6f : 0.8f);
    const float li = button.isConnectedOnLeft() ? 0.1f : t * 0.5f;
    const float ri = button.isConnectedOnRight() ? 0.1f : t * 0.5f;
    const float ti = button.isConnectedOnTop() ? 0.1f : t * 0.5f;
    const float bi = button.isConnectedOnBottom() ? 0.1f : t * 0.5f;

    const Colour colour = buttonBaseColour (background, button.hasKeyboardFocus (true), over, down)
                              .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    fillGlassLozenge (g, li, ti, (float) button.getWidth() - li - ri, (float) button.getHeight() - ti - bi,
                      colour, t, 2.0f, button.isConnectedOnLeft(), button.isConnectedOnRight(),
                      button.isConnectedOnTop(), button.isConnectedOnBottom());
    drawFocusRing (g, button);
}

// Buttons and toggles call this last, so the ring lies over their faces. It asks about the
// component itself, not its children. The stroke is centred 1.5 pixels inside the bounds and
// covers 0.75 to 2.25 pixels from the edge, so nothing is clipped.
void DefaultLookAndFeel::drawFocusRing (Graphics& g, Component& c)
{
    if (! c.hasKeyboardFocus (false) || ! c.isEnabled())
        return;
    g.setColour (Colour (tzvColours::accentBlue));
    g.drawRoundedRectangle (c.getLocalBounds().toFloat().reduced (1.5f), 2.0f, focusRingThickness);
}

Font DefaultLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    // The cap takes over from a height of 16 (14.4 becomes 14); a button 10 high gets a font of 9.
    return arialFont (jmin ((float) buttonHeight * 0.9f, 14.0f), true);
}

void DefaultLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    const Font font (getTextButtonFont (button, button.getHeight()));
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Margins shrink with the button and on joined sides. A button 28 high and wider than that has
    // a corner of 14 and fh = 8: a free side gets min (8, 2 + 7) = 8 pixels, a joined one 2 + 3 =
    // 5.
    const int yIndent = jmin (4, roundToInt ((float) button.getHeight() * 0.3f));
    const int corner = jmin (button.getHeight(), button.getWidth()) / 2;
    const int fh = roundToInt (font.getHeight() * 0.6f);
    const int left = jmin (fh, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = jmin (fh, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));

    g.drawFittedText (button.getButtonText(), left, yIndent, button.getWidth() - left - right,
                      button.getHeight() - yIndent * 2, Justification::centred, 2);
}

void DefaultLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool over, bool down)
{
    // A button 24 high gives fs = 15 and a sphere 10.5 across, whose top comes to 4.5 + 2.25 =
    // 6.75, the vertical middle.
    const float fs = jmin (15.0f, (float) button.getHeight() * 0.75f);
    const float d = fs * 0.7f;

    const Colour base = Colour (button.getToggleState() ? tzvColours::accentBlue : tzvColours::outlineGrey)
                            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    // Focus is passed as true at all times, so the sphere does not change with it; the ring alone
    // shows the focus.
    const Colour colour = buttonBaseColour (base, true, over, down);
    const float t = ! button.isEnabled() ? 0.3f : ((over || down) ? 1.1f : 0.5f);

    fillGlassSphere (g, 1.0f, ((float) button.getHeight() - fs) * 0.5f + (fs - d) * 0.5f, d, colour, t);

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (fs);
    // Has to follow setColour, which would replace the opacity set here.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    const int ifs = (int) fs;
    g.drawFittedText (button.getButtonText(), ifs + 5, 0, button.getWidth() - ifs - 7, button.getHeight(),
                      Justification::centredLeft, 10);
    drawFocusRing (g, button);
}

//==============================================================================
AlertWindow* DefaultLookAndFeel::createAlertWindow (const String& title, const String& message,
                                                    const String& button1, const String& button2,
                                                    const String& button3, MessageBoxIconType iconType,
                                                    int numButtons, Component* associatedComponent)
{
    // The base builds the window with its buttons, and the caller takes over the pointer. The text
    // colour is set on the window itself, where it takes precedence over the look-and-feel's.
    auto* window = LookAndFeel_V3::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                      numButtons, associatedComponent);
    window->setColour (AlertWindow::textColourId, Colour (tzvColours::offWhite));
    return window;
}

void DefaultLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea,
                                       TextLayout& textLayout)
{
    g.fillAll (Colour (tzvColours::surfaceGrey));

    // The icon stands in the column left of the text, inside the border and
    // above the buttons (which sit at 95 % of the height).
    const int indent = alertIconColumn;
    // Uses the same button height that JUCE asks for, so a change of getAlertWindowButtonHeight
    // moves this limit along. A box 120 high has its buttons at 114 - 28 = 86; with the text
    // starting at 30, the icon shrinks to 48.
    const int buttonsTop = roundToInt ((float) alert.getHeight() * 0.95f) - getAlertWindowButtonHeight();
    const int iconSize = jmax (0, jmin (alertIconSize, buttonsTop - textArea.getY() - 8));
    // Centred across the column: 8 pixels on either side of a full 64-pixel icon. The 4 pixels
    // above, out of the 8 taken off the size, leave 4 between a shrunken icon and the buttons.
    const Rectangle<int> iconRect (textArea.getX() + (indent - iconSize) / 2, textArea.getY() + 4, iconSize, iconSize);
    int textIndent = 0;
    Colour border (tzvColours::accentBlue);
    const auto type = alert.getAlertType();
    if (type != MessageBoxIconType::NoIcon)
    {
        Path icon;
        char glyph;
        if (type == MessageBoxIconType::WarningIcon)
        {
            border = Colour (tzvColours::warningRed);
            glyph = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            // Rounded before the glyph joins the path, so the exclamation mark keeps its own
            // shape.
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            // Whatever is neither a warning nor an information box is drawn as a question.
            const bool info = type == MessageBoxIconType::InfoIcon;
            border = Colour (info ? tzvColours::accentBlue : tzvColours::darkBlue);
            glyph = info ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
        }

        GlyphArrangement ga;
        ga.addFittedText (Font (Font::getDefaultSansSerifFontName(), "Bold", (float) iconRect.getHeight() * 0.9f),
                          String::charToString ((juce_wchar) (uint8) glyph), (float) iconRect.getX(),
                          (float) iconRect.getY(), (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                          Justification (20), false);
        // The glyph goes into the same path as its background. With the even-odd rule set next,
        // the area covered twice stays unpainted, so the sign appears as a hole showing the box's
        // grey.
        ga.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (border);
        g.fillPath (icon);
        textIndent = indent;
    }

    g.setColour (Colour (tzvColours::offWhite));
    // With an icon the text moves right by the column and gets narrower by the same amount;
    // without one it has the whole area.
    textLayout.draw (g, Rectangle<int> (textArea.getX() + textIndent, textArea.getY(), textArea.getWidth() - textIndent,
                                        textArea.getHeight()).toFloat());

    g.setColour (border);
    g.drawRect (alert.getLocalBounds().toFloat(), 1.0f);
}

int DefaultLookAndFeel::getAlertBoxWindowFlags()
{
    return ComponentPeer::windowAppearsOnTaskbar | ComponentPeer::windowHasDropShadow;
}

int DefaultLookAndFeel::getAlertWindowButtonHeight() { return 28; }

Font DefaultLookAndFeel::getAlertWindowMessageFont() { return Font (15.0f); }

Font DefaultLookAndFeel::getAlertWindowFont() { return Font (12.0f); }

//==============================================================================
void DefaultLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float startAngle, float endAngle, Slider& slider)
{
    // The halves are whole-number divisions: a slider 41 pixels square gives 20 - 2 = 18.
    const float r = (float) jmin (width / 2, height / 2) - 2.0f;
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    // `sliderPos` runs from 0 to 1. Angles are clockwise from the top: between 1.2 pi and 2.8 pi,
    // a position of 0.5 gives 2 pi, straight up.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();
    const bool over = (slider.isMouseOverOrDragging()) && enabled;
    const Colour disabledColour (0x80808080);

    {
        Path ring;
        ring.addPieSegment (cx - r, cy - r, r * 2.0f, r * 2.0f, startAngle, endAngle, 0.8f);
        ring.closeSubPath();
        g.setColour (enabled ? Colour (tzvColours::outlineGrey) : disabledColour);
        g.fillPath (ring);
    }

    {
        // The thumb colour is not painted but selects where the arc begins: 0x00000000 in the
        // middle, 0x00000001 at the end, anything else at the start. With angles 0 to 4 and the
        // knob at 1, the arc covers 1 to 2, 1 to 4 or 0 to 1.
        const uint32 selector = slider.findColour (Slider::thumbColourId).getARGB();
        const float from = selector == 0x00000000 ? (startAngle + endAngle) * 0.5f
                                                  : (selector == 0x00000001 ? endAngle : startAngle);
        if (from != angle)
        {
            // The knob can stand on either side of the arc's origin, so the two angles are put in
            // order first.
            Path arc;
            arc.addPieSegment (cx - r, cy - r, r * 2.0f, r * 2.0f, jmin (from, angle), jmax (from, angle), 0.8f);
            arc.closeSubPath();
            g.setColour (enabled ? slider.findColour (Slider::rotarySliderFillColourId).withAlpha (over ? 0.8f : 1.0f)
                                 : disabledColour);
            g.fillPath (arc);
        }
    }

    // The sphere's radius is 0.64 r and the ring's inner edge lies at 0.8 r, which leaves a gap
    // between them. The pointer, 0.34 k or about 0.54 r long, ends inside the sphere.
    const float k = r * 1.6f;
    fillGlassSphere (g, cx - k * 0.4f, cy - k * 0.4f, k * 0.8f,
                     buttonBaseColour (Colour (tzvColours::surfaceGrey), true, over, false), over ? 1.0f : 0.6f);

    Path pointer;
    pointer.addLineSegment (Line<float> (0.0f, 0.0f, 0.0f, -k * 0.34f), k * 0.1f);
    g.setColour (Colours::white);
    // The pointer is built upright at the origin, so it must be rotated before it is moved; the
    // other order would swing it around the component's corner.
    g.fillPath (pointer, AffineTransform::rotation (angle).translated (cx, cy));
}

//==============================================================================
void DefaultLookAndFeel::drawTabButtonText (TabBarButton& button, Graphics& g, bool over, bool down)
{
    // `length` runs along the tab bar and `depth` across it. The text is laid out as if
    // horizontal, in a box of that size at the origin, and then turned into place.
    const auto area = button.getTextArea().toFloat();
    float length = area.getWidth(), depth = area.getHeight();
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    Font font (arialFont (depth * 0.6f, true));
    // Tabs show the keyboard focus by underlining, not by the ring that buttons wear.
    font.setUnderline (button.hasKeyboardFocus (false));

    AffineTransform t;
    switch (button.getTabbedButtonBar().getOrientation())
    {
        // A left bar's text reads upwards from the bottom left corner, a right bar's downwards
        // from the top right one.
        case TabbedButtonBar::TabsAtLeft: t = t.rotated (pi * -0.5f).translated (area.getX(), area.getBottom()); break;
        case TabbedButtonBar::TabsAtRight: t = t.rotated (pi * 0.5f).translated (area.getRight(), area.getY()); break;
        case TabbedButtonBar::TabsAtTop:
        case TabbedButtonBar::TabsAtBottom:
        default: t = t.translated (area.getX(), area.getY()); break;
    }

    const int id = button.isFrontTab() ? TabbedButtonBar::frontTextColourId : TabbedButtonBar::tabTextColourId;
    // Without a scheme colour for the tab's state, the text takes one that contrasts with the tab.
    const Colour colour = isColourSpecified (id) ? findColour (id) : button.getTabBackgroundColour().contrasting();
    const float alpha = button.isEnabled() ? ((over || down) ? 1.0f : 0.8f) : 0.3f;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    // The transform stays on `g` after the text is drawn; anything painted later in the same
    // graphics state would be turned too.
    g.addTransform (t);
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth, Justification::centred,
                      jmax (1, (int) depth / 12));
}
