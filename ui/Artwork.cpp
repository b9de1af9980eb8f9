/*
 * Draws pictures from their descriptions in artwork.json. The constructor finds the entry for a
 * file name, painterFor turns its kind into a Painter method, and the static render runs that
 * method on a fresh image through a scaling transform. drawAt keeps the last image and its scale,
 * so painting again at the same scale needs no new drawing. Some helpers change the colour and
 * font of the Graphics they share with the painter, so a painter sets its own again after calling
 * one.
 */
#include "ui/Artwork.h"
#include "ui/Images.h"

#include <cmath>
#include <map>

namespace
{
using namespace juce;

// The painters of the pictures, by kind; they draw in the picture's own
// pixels (0, 0 to width, height).
struct Painter
{
    var colours;

    // The colours are hex text with alpha first. They are read as 64 bits because a value with
    // full alpha doesn't fit a signed 32-bit int. A name that is missing gives 0, which is fully
    // transparent.
    Colour colour (const char* name)
    {
        return Colour ((uint32) colours[name].toString().getHexValue64());
    }

    Font font (float height, bool bold = true)
    {
        return Font ("Liberation Sans", bold ? "Bold" : "Regular", height);
    }

    // Puts 20 Hz at left and 20 kHz at left + span, on a log scale of three decades. With left 10
    // and span 300, 200 Hz lands at 110 and 2 kHz at 210. f must be above 0.
    float frequencyX (double f, float left, float span)
    {
        return left + span * (float) (std::log (f / 20.0) / std::log (1000.0));
    }

    void panelGradient (Graphics& g, Rectangle<float> r, Colour top, Colour bottom)
    {
        g.setGradientFill (ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    }

    void badge (Graphics& g, int w, int h, const var& d)
    {
        // Half a pixel in from each side, so the one pixel outline falls on whole pixels and isn't
        // cut at the edge.
        const auto r = Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
        panelGradient (g, r, colour ("panel").brighter (0.15f), colour ("panelDark"));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (colour ("accent"));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        g.setFont (font (15.0f));
        g.drawText (d["text"].toString(), 0, 0, w, h, Justification::centred);
    }

    void logo (Graphics& g, int w, int h, const var& d)
    {
        const auto text = d["text"].toString();
        // The first word is drawn bold in the accent colour, the rest smaller and grey. Text
        // without a space is all first word, and rest is then empty.
        const auto words = text.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = text.fromFirstOccurrenceOf (" ", false, false);
        g.setFont (font (10.5f));
        // Measured with the bold font, which therefore has to be set first; the 4 pixels are the
        // gap before the rest.
        const int first = g.getCurrentFont().getStringWidth (words) + 4;
        g.setColour (colour ("accent"));
        g.drawText (words, 0, 0, first, h, Justification::centredLeft);
        g.setColour (colour ("greyText"));
        g.setFont (font (9.0f, false));
        g.drawText (rest, first, 0, w - first, h, Justification::centredLeft);
    }

    // Shared by amplifier and connectGuide. The ears, display and knobs grow with r, while the
    // vents and the start of the text keep fixed distances. In the 280 by 110 front of
    // connectGuide an ear is 14 wide and the face 252.
    void amplifierFront (Graphics& g, Rectangle<float> r, const String& model, const String& rating)
    {
        // Rack ears, front panel, display, level lamps and knobs of a two-channel amplifier.
        const float ear = r.getWidth() * 0.05f;
        g.setColour (colour ("outline"));
        // The ears are 4 pixels wider than the space beside the face, which is painted later and
        // covers their rounded inner corners.
        g.fillRoundedRectangle (r.withWidth (ear + 4), 3.0f);
        g.fillRoundedRectangle (r.withLeft (r.getRight() - ear - 4), 3.0f);
        g.setColour (Colours::black);
        for (float y : { r.getY() + r.getHeight() * 0.2f, r.getBottom() - r.getHeight() * 0.2f })
        {
            g.fillEllipse (r.getX() + ear * 0.5f - 2.5f, y - 2.5f, 5, 5);
            g.fillEllipse (r.getRight() - ear * 0.5f - 2.5f, y - 2.5f, 5, 5);
        }
        const auto face = r.reduced (ear, 0.0f);
        panelGradient (g, face, colour ("panel").brighter (0.25f), colour ("panelDark"));
        g.fillRoundedRectangle (face, 2.0f);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (face, 2.0f, 1.0f);

        // Vent slots.
        g.setColour (Colours::black.withAlpha (0.55f));
        // Nine slots, 7 pixels apart: the last starts 66 pixels from the edge of the face and ends
        // at 69.5, clear of the text, which starts at 80.
        for (int i = 0; i < 9; ++i)
            g.fillRoundedRectangle (face.getX() + 10 + (float) i * 7.0f, face.getY() + 10, 3.5f, face.getHeight() - 20, 1.5f);

        const float fx = face.getX() + 80;
        g.setColour (colour ("text"));
        g.setFont (font (face.getHeight() * 0.17f));
        g.drawText (model, Rectangle<float> (fx, face.getY() + 8, 120, face.getHeight() * 0.22f), Justification::centredLeft);
        g.setColour (colour ("greyText"));
        g.setFont (font (face.getHeight() * 0.1f, false));
        // Squeezed rather than cut short where the front is small.
        g.drawFittedText (rating + "   DSP POWER AMPLIFIER",
                          Rectangle<float> (fx, face.getY() + 8 + face.getHeight() * 0.22f, face.getRight() - fx - 10,
                                            face.getHeight() * 0.13f).toNearestInt(),
                          Justification::centredLeft, 1, 0.6f);

        // Display.
        const auto display = Rectangle<float> (fx, face.getCentreY() + 2, face.getWidth() * 0.26f, face.getHeight() * 0.28f);
        g.setColour (Colour (0xff06202c));
        g.fillRoundedRectangle (display, 2.0f);
        g.setColour (colour ("accent"));
        g.setFont (font (display.getHeight() * 0.42f, false));
        g.drawText ("A -6  B -6", display.reduced (4, 0), Justification::centred);

        // Lamps and knobs.
        const float lx = display.getRight() + 8;
        const Colour lamps[] = { Colour (0xff00d040), Colour (0xff00d040), Colour (0xffffd000), colour ("red") };
        // Two columns and two rows: lamp 2 has i % 2 = 0 and i / 2 = 1, so it sits below lamp 0.
        for (int i = 0; i < 4; ++i)
        {
            g.setColour (lamps[i]);
            g.fillEllipse (lx + (float) (i % 2) * 9, display.getY() + 2 + (float) (i / 2) * 10, 5, 5);
        }
        // Placed from the right edge, so knob 0 is the outer one. On a face 110 high, d is 33 and
        // knob 1 lies 41 pixels further left.
        for (int k = 0; k < 2; ++k)
        {
            const float d = face.getHeight() * 0.3f;
            const auto knob = Rectangle<float> (face.getRight() - 12 - d - (float) k * (d + 8), face.getCentreY() - 4, d, d);
            g.setGradientFill (ColourGradient (Colour (0xff6a6a6a), knob.getX(), knob.getY(), Colour (0xff141414),
                                               knob.getRight(), knob.getBottom(), false));
            g.fillEllipse (knob);
            g.setColour (Colours::white);
            g.drawLine (knob.getCentreX(), knob.getCentreY(), knob.getCentreX() + d * 0.25f, knob.getY() + d * 0.12f, 1.6f);
        }
    }

    void amplifier (Graphics& g, int w, int h, const var& d)
    {
        amplifierFront (g, Rectangle<float> (2, 10, (float) w - 4, (float) h - 20), d["text"].toString(), d["rating"].toString());
    }

    void usb (Graphics& g, int w, int h, const var& d)
    {
        // A USB plug with its trident symbol.
        const float cx = (float) w * 0.5f;
        g.setColour (colour ("outline"));
        g.fillRoundedRectangle (cx - 18, 8, 36, 34, 3);
        g.setColour (colour ("greyText"));
        g.fillRect (cx - 11, 16.0f, 6.0f, 6.0f);
        g.fillRect (cx + 5, 16.0f, 6.0f, 6.0f);
        panelGradient (g, { cx - 24, 40, 48, 30 }, colour ("panel").brighter (0.3f), colour ("panelDark"));
        g.fillRoundedRectangle (cx - 24, 40, 48, 30, 4);
        g.setColour (colour ("outline"));
        // The cable runs from the lower edge of the plug to the bottom of the picture, so h has to
        // be above 70.
        g.fillRect (cx - 4, 70.0f, 8.0f, (float) h - 70.0f);

        g.setColour (colour ("accent"));
        // One path with three open strokes: the shaft, the upper branch and the lower branch. The
        // shapes drawn after it cap the left end of the shaft and the ends of the two branches.
        Path trident;
        const float ty = 55;
        trident.startNewSubPath (cx - 16, ty);
        trident.lineTo (cx + 14, ty);
        trident.startNewSubPath (cx - 6, ty);
        trident.lineTo (cx, ty - 8);
        trident.lineTo (cx + 8, ty - 8);
        trident.startNewSubPath (cx - 2, ty);
        trident.lineTo (cx + 4, ty + 7);
        trident.lineTo (cx + 10, ty + 7);
        g.strokePath (trident, PathStrokeType (1.8f));
        g.fillEllipse (cx - 18, ty - 2.5f, 5, 5);
        g.fillRect (cx + 7, ty - 10, 4.0f, 4.0f);
        g.fillEllipse (cx + 9, ty + 5, 4, 4);
        g.setFont (font (13.0f));
        // Set right to end 8 pixels left of the centre, so the text stays beside the cable, whose
        // left edge is at cx - 4.
        g.drawText (d["text"].toString(), 0, 72, (int) cx - 8, 20, Justification::centredRight);
    }

    void connectGuide (Graphics& g, int w, int h, const var& d)
    {
        juce::ignoreUnused (w);
        // Computer, cable and amplifier in a row, the steps below. The page shows
        // the left 620 pixels of this picture.
        const auto screen = Rectangle<float> (40, 30, 150, 100);
        g.setColour (colour ("outline"));
        g.drawRoundedRectangle (screen, 6.0f, 3.0f);
        g.setColour (colour ("panelDark"));
        g.fillRoundedRectangle (screen.reduced (5), 3.0f);
        g.setColour (colour ("accent").withAlpha (0.8f));
        // The bars stand for lines of text. (i * 37) % 50 gives 0, 37, 24 and 11, so they are 60,
        // 97, 84 and 71 wide, uneven but the same at each drawing.
        for (int i = 0; i < 4; ++i)
            g.fillRect (screen.getX() + 16, screen.getY() + 18 + (float) i * 16, 60.0f + (float) ((i * 37) % 50), 5.0f);
        g.setColour (colour ("outline"));
        g.fillRect (screen.getCentreX() - 8, screen.getBottom(), 16.0f, 14.0f);
        g.fillRoundedRectangle (screen.getCentreX() - 45, screen.getBottom() + 14, 90, 6, 3);

        Path cable;
        cable.startNewSubPath (screen.getRight() + 2, screen.getCentreY() + 20);
        // Ends at 330, 80, on the left edge of the front painted below; moving one means moving
        // the other.
        cable.cubicTo (260, 170, 280, 40, 330, 80);
        g.setColour (colour ("greyText"));
        g.strokePath (cable, PathStrokeType (3.0f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (colour ("accent"));
        g.setFont (font (13.0f));
        g.drawText ("USB", 232, 72, 60, 20, Justification::centred);

        amplifierFront (g, Rectangle<float> (330, 40, 280, 110), "TZV", "2 x 1000 W");

        g.setFont (font (15.0f, false));
        const auto lines = d["lines"];
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto text = lines[i].toString();
            const bool step = text.trimStart().containsOnly ("0123456789") || CharacterFunctions::isDigit (text[0]);
            g.setColour (step ? colour ("text") : colour ("greyText"));
            g.drawText (text, 40, 190 + i * 30, 580, 24, Justification::centredLeft);
            if (step)
            {
                g.setColour (colour ("accent"));
                g.drawEllipse (34.0f, 190.0f + (float) i * 30.0f + 1, 22, 22, 1.5f);
            }
        }
        g.setColour (colour ("panel"));
        g.fillRect (40, h - 22, 560, 1);
    }

    // Draws in the colour the caller has set. The shaft is a stroke and the head a filled arrow
    // over the last 10 pixels, whose own line has thickness 0 so that just the point shows.
    void arrow (Graphics& g, Point<float> from, Point<float> to)
    {
        Path p;
        p.startNewSubPath (from);
        p.lineTo (to);
        g.strokePath (p, PathStrokeType (2.0f));
        Path head;
        // Only the signs of the direction count. From 74, 24 to 440, 24 the head starts at 430,
        // 24. From 366, 49 to 440, 24 it starts at 430, 34, so a slanted arrow has its head at 45
        // degrees whatever its slope.
        head.addArrow (Line<float> (to.translated ((from.x < to.x ? -1 : (from.x > to.x ? 1 : 0)) * 10.0f,
                                                   (from.y < to.y ? -1 : (from.y > to.y ? 1 : 0)) * 10.0f),
                                    to),
                       0.0f, 9.0f, 10.0f);
        g.fillPath (head);
    }

    void box (Graphics& g, Rectangle<float> r, const String& text, Colour edge)
    {
        panelGradient (g, r, colour ("panel").brighter (0.2f), colour ("panelDark"));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (edge);
        g.drawRoundedRectangle (r, 4.0f, 1.2f);
        g.setColour (colour ("text"));
        g.setFont (font (13.0f));
        g.drawText (text, r, Justification::centred);
    }

    // The symbol takes 20 pixels of width and reaches 13 above and below the middle of r, so r
    // should be at least 26 high. The label begins at 24.
    void speaker (Graphics& g, Rectangle<float> r, const String& label)
    {
        Path cone;
        cone.addRectangle (r.getX(), r.getCentreY() - 6, 8, 12);
        cone.startNewSubPath (r.getX() + 8, r.getCentreY() - 6);
        cone.lineTo (r.getX() + 20, r.getCentreY() - 13);
        cone.lineTo (r.getX() + 20, r.getCentreY() + 13);
        cone.lineTo (r.getX() + 8, r.getCentreY() + 6);
        cone.closeSubPath();
        g.setColour (colour ("greyText"));
        g.fillPath (cone);
        g.setFont (font (11.0f, false));
        g.drawText (label, r.withLeft (r.getX() + 24), Justification::centredLeft);
    }

    void mode (Graphics& g, int w, int h, const var& d)
    {
        // The page lays its block icons over the middle of the diagram (x 79 to
        // 363: a filter or crossover column, then PEQ, DEQ, delay and limit), so
        // that part holds only the signal lines the icons sit on.
        const int m = (int) d["mode"];
        const Colour line = colour ("accent");
        const float rowA = 24, rowB = 75, middle = 49, chainEnd = 366, out = 440;
        // y is the middle of the box, which is 26 high. Its right edge is at x 74, where the lines
        // from the inputs start.
        const auto input = [&] (float y, const String& t) { box (g, { 4, y - 13, 70, 26 }, t, colour ("outline")); };
        const auto wire = [&] (float x0, float y0, float x1, float y1) {
            Path p;
            p.startNewSubPath (x0, y0);
            p.lineTo (x1, y1);
            g.strokePath (p, PathStrokeType (2.0f));
        };

        g.setColour (colour ("greyText"));
        g.setFont (font (12.0f));
        g.drawText (d["text"].toString(), w - 90, 0, 88, 16, Justification::centredRight);

        input (m == 1 ? rowA - 6 : rowA, "IN A");
        if (m == 0 || m == 1)
            input (m == 1 ? rowB + 6 : rowB, "IN B");
        // input leaves the text colour of its box set, and wire and arrow draw in the current
        // colour.
        g.setColour (line);

        if (m == 1)
        {
            // Both inputs are summed; one chain feeds both outputs.
            wire (74, rowA - 6, 84, middle - 6);
            wire (74, rowB + 6, 84, middle + 6);
            g.setColour (colour ("outline"));
            // The circle spans x 82 to 104 around the middle row. The two input wires end at x 84,
            // just inside its rim, and the common chain leaves it at 104.
            g.drawEllipse (82, middle - 11, 22, 22, 2.0f);
            g.setFont (font (15.0f));
            g.drawText ("+", 82, (int) middle - 11, 22, 22, Justification::centred);
            g.setColour (line);
            wire (104, middle, chainEnd, middle);
            arrow (g, { chainEnd, middle }, { out, rowA });
            arrow (g, { chainEnd, middle }, { out, rowB });
        }
        else if (m == 2 || m == 3)
        {
            // Input A through the crossover, split into a low and a high chain.
            wire (74, rowA, chainEnd, rowA);
            wire (130, rowA, 150, rowB);
            wire (150, rowB, chainEnd, rowB);
            // Mode 3 exchanges the outputs: the low chain in row A ends at OUT B. The labels at
            // the end of the method repeat this test and must agree with it.
            const bool crossed = m == 3;
            arrow (g, { chainEnd, rowA }, { out, crossed ? rowB : rowA });
            arrow (g, { chainEnd, rowB }, { out, crossed ? rowA : rowB });
        }
        else if (m == 4)
        {
            wire (74, rowA, chainEnd, rowA);
            arrow (g, { chainEnd, rowA }, { out, middle });
            speaker (g, { 445, middle - 15, 130, 30 }, "BRIDGED LOAD");
            g.setColour (colour ("greyText"));
            g.setFont (font (11.0f, false));
            g.drawText ("+  A   B  -", 440, (int) middle + 14, 90, 14, Justification::centredLeft);
        }
        else
        {
            arrow (g, { 74, rowA }, { out, rowA });
            arrow (g, { 74, rowB }, { out, rowB });
        }

        if (m != 4)
        {
            const bool biamp = m == 2 || m == 3, crossed = m == 3;
            speaker (g, { 445, rowA - 15, 130, 30 }, biamp ? (crossed ? "OUT A  HIGH" : "OUT A  LOW") : "OUT A");
            speaker (g, { 445, rowB - 15, 130, 30 }, biamp ? (crossed ? "OUT B  LOW" : "OUT B  HIGH") : "OUT B");
        }
    }

    // The points are fractions of r, so a symbol fills the box it gets. The caller sets the
    // colour. An unknown name leaves the path empty and draws nothing.
    void blockSymbol (Graphics& g, const String& symbol, Rectangle<float> r)
    {
        Path p;
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), hh = r.getHeight();
        if (symbol == "filter")
        {
            p.startNewSubPath (x, y + hh);
            p.cubicTo (x + w * 0.3f, y + hh, x + w * 0.3f, y, x + w * 0.55f, y);
            p.lineTo (x + w, y);
        }
        else if (symbol == "xover")
        {
            p.startNewSubPath (x, y);
            p.lineTo (x + w * 0.35f, y);
            p.cubicTo (x + w * 0.55f, y, x + w * 0.6f, y + hh, x + w, y + hh);
            p.startNewSubPath (x, y + hh);
            p.cubicTo (x + w * 0.4f, y + hh, x + w * 0.45f, y, x + w * 0.65f, y);
            p.lineTo (x + w, y);
        }
        else if (symbol == "peq")
        {
            p.startNewSubPath (x, y + hh * 0.6f);
            p.cubicTo (x + w * 0.2f, y + hh * 0.6f, x + w * 0.25f, y, x + w * 0.35f, y);
            p.cubicTo (x + w * 0.45f, y, x + w * 0.5f, y + hh * 0.6f, x + w * 0.6f, y + hh * 0.6f);
            p.cubicTo (x + w * 0.7f, y + hh * 0.6f, x + w * 0.75f, y + hh, x + w * 0.85f, y + hh);
            p.lineTo (x + w, y + hh * 0.6f);
        }
        else if (symbol == "deq")
        {
            p.startNewSubPath (x, y + hh * 0.3f);
            p.cubicTo (x + w * 0.3f, y + hh * 0.3f, x + w * 0.4f, y + hh, x + w * 0.5f, y + hh);
            p.cubicTo (x + w * 0.6f, y + hh, x + w * 0.7f, y + hh * 0.3f, x + w, y + hh * 0.3f);
            p.startNewSubPath (x + w * 0.5f, y);
            p.lineTo (x + w * 0.5f, y + hh * 0.45f);
        }
        else if (symbol == "delay")
        {
            // A clock: a circle as wide as r is high, with two hands from its centre, one up and
            // one to the right. With r 16 high the centre lies 8 below its top.
            p.addEllipse (x + w * 0.2f, y, hh, hh);
            p.startNewSubPath (x + w * 0.2f + hh * 0.5f, y + hh * 0.5f);
            p.lineTo (x + w * 0.2f + hh * 0.5f, y + hh * 0.15f);
            p.startNewSubPath (x + w * 0.2f + hh * 0.5f, y + hh * 0.5f);
            p.lineTo (x + w * 0.2f + hh * 0.8f, y + hh * 0.5f);
        }
        else if (symbol == "limit")
        {
            p.startNewSubPath (x, y + hh);
            p.lineTo (x + w * 0.55f, y + hh * 0.15f);
            p.lineTo (x + w, y + hh * 0.15f);
            p.startNewSubPath (x, y + hh * 0.15f);
            p.lineTo (x + w * 0.15f, y + hh * 0.15f);
        }
        g.strokePath (p, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    void block (Graphics& g, int w, int h, const var& d)
    {
        const bool active = (bool) d["active"];
        // An inactive block keeps its shape, symbol and text and differs only in its colours.
        const Colour base = active ? colour ("darkBlue") : colour ("outline").darker (0.5f);
        const auto r = Rectangle<float> (1.5f, 1.5f, (float) w - 3, (float) h - 3);
        panelGradient (g, r, base.brighter (0.35f), base.darker (0.4f));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (active ? colour ("accent") : colour ("outline"));
        g.drawRoundedRectangle (r, 6.0f, 1.5f);
        g.setColour (active ? Colours::white : colour ("greyText"));
        blockSymbol (g, d["symbol"].toString(), { 10, 8, (float) w - 20, 16 });
        g.setFont (font (11.0f));
        g.drawText (d["text"].toString(), 0, h - 19, w, 14, Justification::centred);
    }

    void handle (Graphics& g, int w, int h, const var& d)
    {
        g.setColour (Colour (0xff202020));
        g.fillRoundedRectangle (0.5f, 0.5f, (float) w - 1, (float) h - 1, 2.5f);
        g.setColour (colour ("greyText"));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1, (float) h - 1, 2.5f, 1.0f);
        g.setColour (Colours::white);
        g.setFont (font (11.0f));
        g.drawText (d["text"].toString(), 0, 0, w, h + 1, Justification::centred);
    }

    // Integer division, made for whole thousands: 2000 becomes 2k, and 500 stays 500.
    String frequencyText (int f)
    {
        return f >= 1000 ? String (f / 1000) + "k" : String (f);
    }

    void frequencyScale (Graphics& g, int w, int h, const var& d)
    {
        g.fillAll (Colours::black);
        const float left = (float) d["left"], span = (float) d["span"];
        const auto labels = d["labels"];
        g.setFont (font ((float) h * 0.7f, false));
        for (int i = 0; i < labels.size(); ++i)
        {
            const int f = (int) labels[i];
            const float x = frequencyX (f, left, span);
            g.setColour (colour ("outline"));
            g.fillRect (x - 0.5f, 0.0f, 1.0f, 3.0f);
            g.setColour (colour ("greyText"));
            const int tw = 30;
            // Centred on the tick unless that would leave the picture. A tick at x 5 would put the
            // text box at -10, so it is held at 0 and the text set left; the right end works
            // alike. w must be at least 30.
            const int tx = jlimit (0, w - tw, roundToInt (x) - tw / 2);
            const auto just = tx == 0 ? Justification::centredLeft
                                      : (tx == w - tw ? Justification::centredRight : Justification::centred);
            g.drawText (frequencyText (f), tx, 2, tw, h - 2, just);
        }
    }

    void levelScale (Graphics& g, int w, int h, const var& d)
    {
        g.fillAll (Colours::black);
        const float first = (float) d["first"], spacing = (float) d["spacing"];
        const auto labels = d["labels"];
        g.setFont (font (10.0f, false));
        for (int i = 0; i < labels.size(); ++i)
        {
            const float y = first + spacing * (float) i;
            g.setColour (colour ("greyText"));
            // The text box is kept inside the picture while the tick stays at its exact y: for y 3
            // the box moves from -3 to 0.
            g.drawText (labels[i].toString(), 0, jlimit (0, h - 12, roundToInt (y) - 6), w - 4, 12, Justification::centredRight);
            g.setColour (colour ("outline"));
            g.fillRect ((float) w - 3, y - 0.5f, 3.0f, 1.0f);
        }
    }
};

using PaintFunction = void (Painter::*) (Graphics&, int, int, const var&);

// Finds the method for a kind, or nullptr for an unknown one, which the constructor and render
// both test for. A new painter needs the shared signature and a row in this table.
PaintFunction painterFor (const String& kind)
{
    static constexpr struct { const char* kind; PaintFunction paint; } painters[] = {
        { "badge", &Painter::badge }, { "logo", &Painter::logo }, { "amplifier", &Painter::amplifier },
        { "usb", &Painter::usb }, { "connectGuide", &Painter::connectGuide }, { "mode", &Painter::mode },
        { "block", &Painter::block }, { "handle", &Painter::handle }, { "frequencyScale", &Painter::frequencyScale },
        { "levelScale", &Painter::levelScale },
    };
    for (const auto& p : painters)
        if (kind == p.kind)
            return p.paint;
    return nullptr;
}
} // namespace

Artwork::Artwork (const char* fileName)
{
    // JUCE gives a void var for text it can't parse, and the size of that is 0. The loop then
    // finds nothing and the artwork stays without a picture.
    const auto root = juce::JSON::parse (embeddedText ("artwork.json"));
    colours = root["colours"];
    const auto images = root["images"];
    // The loop goes on after a match, so of two entries for the same file the later one counts. An
    // entry whose kind has no painter is passed over.
    for (int i = 0; i < images.size(); ++i)
        if (images[i]["file"].toString() == fileName && painterFor (images[i]["kind"].toString()) != nullptr)
        {
            description = images[i];
            width = juce::jmax (0, (int) description["width"]);
            height = juce::jmax (0, (int) description["height"]);
        }
}

juce::Image Artwork::render (float scale) const
{
    return isValid() ? render (description, colours, scale) : juce::Image();
}

juce::Image Artwork::render (const juce::var& picture, const juce::var& colours, float scale)
{
    const auto paint = painterFor (picture["kind"].toString());
    const int w = picture["width"], h = picture["height"];
    // The negated comparison refuses NaN too, along with zero and negative scales.
    if (paint == nullptr || w <= 0 || h <= 0 || ! (scale > 0.0f))
        return {};
    // Rounded up so that a part pixel at the edge isn't lost: 101 wide at scale 1.5 gives 152. The
    // image starts cleared, so what a painter leaves blank is transparent.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (std::ceil (w * scale)), juce::roundToInt (std::ceil (h * scale)), true);
    juce::Graphics g (image);
    // Lets the painters work in unscaled pixels; they get w and h, not the size of the image.
    g.addTransform (juce::AffineTransform::scale (scale));
    Painter painter { colours };
    (painter.*paint) (g, w, h, picture);
    return image;
}

void Artwork::drawAt (juce::Graphics& g, int x, int y)
{
    if (! isValid())
        return;
    // The number of screen pixels to one unit of g, held between 0.25 and 8, which also bounds the
    // size of the kept image.
    const float scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The tolerance keeps rounding noise in the scale from causing a new image at each paint.
    if (std::abs (scale - renderedScale) > 1.0e-4f || ! rendered.isValid())
    {
        rendered = render (scale);
        renderedScale = scale;
    }
    // At scale 2 a picture 100 wide is an image 200 wide; halved in g it covers 100 units, which
    // are 200 screen pixels again. The scaling comes before the move, or x and y would shrink too.
    if (std::abs (scale - 1.0f) < 1.0e-4f)
        g.drawImageAt (rendered, x, y);
    else
        // One image pixel to one screen pixel.
        g.drawImageTransformed (rendered, juce::AffineTransform::scale (1.0f / scale).translated ((float) x, (float) y));
}
