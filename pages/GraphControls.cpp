/*
 * Connects a response graph to its view box, the "Measurement" menu, Align and picture export, for
 * any page that supplies a Request and optionally SendNodes. Through the trace source set in the
 * constructor, the graph asks for curves built from the tree, the shared measurements and the
 * page's current Request. Edits to the measurements end in measurementsChanged, which updates the
 * Align button and redraws the graph. Files and questions are answered later through callbacks, so
 * each callback that uses the object first tests the shared `alive` flag, which the destructor
 * clears.
 */
#include "pages/GraphControls.h"
#include "model/EditHistory.h"
#include "model/Nodes.h"
#include "pages/EqChannelPage.h"
#include "ui/Dialogs.h"
#include "widgets/GraphPicture.h"

namespace
{
// Denominators of the octave fraction, 0 for none, in the same order as smoothingNames. The menu
// uses one index for both: item 102 is index 2, which sets 12 and reads "1/12 octave".
constexpr int smoothings[] = { 0, 24, 12, 6, 3 };
const char* const smoothingNames[] = { "None", "1/24 octave", "1/12 octave", "1/6 octave", "1/3 octave" };
const char* const channelNames[] = { "A", "B" };
constexpr const char* measurementFiles = "*.txt;*.frd;*.csv";

// Ids start at 1 because the menu reports 0 when it is dismissed. The ranges must not overlap:
// smoothing takes 100 to 104, and each channel has room for 100 recent files from 200 on.
enum MenuItem
{
    loadA = 1,
    loadB,
    forgetA,
    forgetB,
    exportItem,
    smoothingBase = 100,
    recentBase = 200 // + 100 * channel + index
};
} // namespace

// The page, the graph and the context must outlive this object, since the destructor still unhooks
// itself from the graph and the measurements.
GraphControls::GraphControls (PageContext& pageContext, juce::Component& ownerPage, EQGraph& responseGraph, Places places,
                              Request shown, SendNodes send)
    : context (pageContext), page (ownerPage), graph (responseGraph), request (std::move (shown)), sendNodes (std::move (send))
{
    viewChoice.setName ("view");
    viewChoice.addItemList ({ "Level", "Phase", "Group delay" }, 1);
    viewChoice.setSelectedItemIndex (0, juce::dontSendNotification);
    viewChoice.setTooltip ("what the graph shows: level, phase or group delay");
    viewChoice.addListener (this);
    measurementMenu.setTooltip ("load a measured response for a channel, smoothing, export");
    measurementMenu.addListener (this);
    alignment.setTooltip ("delay and polarity that line up the two ways at the crossover");
    alignment.addListener (this);
    exportPicture.setTooltip ("write the graph as PNG or SVG");
    exportPicture.addListener (this);
    // A control with an empty place gets no parent and so stays invisible; bringToFront relies on
    // that to skip it.
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &viewChoice, places.view }, { &measurementMenu, places.measurement },
        { &alignment, places.align }, { &exportPicture, places.exportGraph } };
    for (auto& [c, r] : placed)
        if (! r.isEmpty())
        {
            c->setBounds (r);
            page.addAndMakeVisible (c);
        }
    graph.setTraceColours (EqChannelPage::channelColour (0), EqChannelPage::channelColour (1));
    // The value axis left of the graph follows the group delay's range.
    graph.valueRangeChanged = [this] { page.repaint (0, graph.getY() - 10, graph.getX(), graph.getHeight() + 20); };
    context.measurements.addChangeListener (this);
    // The request is made anew for each call, so the curves follow the tab and switches of the
    // moment. The view comes from the graph because a Request leaves it out.
    graph.setTraceSource ([this] (ResponseView view, const std::vector<double>& hz) {
        auto r = request();
        r.view = view;
        return graphTraces (context.tree, context.measurements, r, hz);
    });
    // This may already call the page's request, when both channels hold a measurement, so that
    // function has to work while the page is still being constructed.
    refresh();
}

// Open menus and dialogs hold copies of the shared flag, which therefore outlives this object and
// tells them not to touch it. The graph's two functions capture `this` and have to be cleared as
// well, as the graph lives on.
GraphControls::~GraphControls()
{
    *alive = false;
    context.measurements.removeChangeListener (this);
    graph.valueRangeChanged = nullptr;
    graph.setTraceSource (nullptr);
}

void GraphControls::refresh()
{
    // Align needs both ways measured, and channel B its own settings.
    alignment.setEnabled (context.measurements.holds (0) && context.measurements.holds (1) && request().channelBShown);
}

void GraphControls::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The measurements changed, on this page or another.
    measurementsChanged();
}

void GraphControls::bringToFront()
{
    // The casts give the list one element type, since a combo box and a text button have different
    // pointer types. `toFront (false)` leaves the keyboard focus where it is.
    for (juce::Component* c : { (juce::Component*) &viewChoice, (juce::Component*) &measurementMenu, (juce::Component*) &alignment,
                                (juce::Component*) &exportPicture })
        if (c->getParentComponent() == &page)
            c->toFront (false);
}

// Runs directly after an edit made here and also on a change message. It only rereads the current
// state, so a second run gives the same result.
void GraphControls::measurementsChanged()
{
    refresh();
    graph.redraw();
}

void GraphControls::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &viewChoice)
        return;
    // The order must match the items added in the constructor. With nothing selected the index is
    // -1, which the limit turns into 0, the level view. The page is repainted too because the
    // value axis beside the graph is the page's drawing.
    const ResponseView views[] = { ResponseView::level, ResponseView::phase, ResponseView::groupDelay };
    graph.setView (views[juce::jlimit (0, 2, viewChoice.getSelectedItemIndex())]);
    page.repaint();
}

void GraphControls::buttonClicked (juce::Button* button)
{
    if (button == &measurementMenu)
        showMenu();
    else if (button == &alignment)
        align();
    else if (button == &exportPicture)
        chooseExportFile();
}

// The menu is built afresh at each opening, so file names, ticks and enabled items match the
// measurements at that moment. It is shown asynchronously: this method returns before a choice is
// made.
void GraphControls::showMenu()
{
    auto& m = context.measurements;
    juce::PopupMenu menu;
    for (int c = 0; c < 2; ++c)
    {
        const juce::String name = channelNames[c];
        menu.addSectionHeader ("Channel " + name + (m.holds (c) ? ": " + m.fileOf (c).getFileName() : juce::String (": none")));
        menu.addItem (c == 0 ? loadA : loadB, "Load for channel " + name + "...");
        juce::PopupMenu recent;
        for (int i = 0; i < m.recentFiles().size(); ++i)
            recent.addItem (recentBase + 100 * c + i, m.recentFiles()[i]);
        menu.addSubMenu ("Recent for channel " + name, recent, ! m.recentFiles().isEmpty());
        menu.addItem (c == 0 ? forgetA : forgetB, "Forget channel " + name + "'s", m.holds (c));
    }
    menu.addSeparator();
    juce::PopupMenu smoothing;
    for (int i = 0; i < 5; ++i)
        smoothing.addItem (smoothingBase + i, smoothingNames[i], true, m.smoothing() == smoothings[i]);
    menu.addSubMenu ("Smoothing", smoothing);
    menu.addSeparator();
    menu.addItem (exportItem, "Export graph...");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&measurementMenu),
                        [this, alive = alive] (int item) {
        // The flag is tested before any member is used, as the page may have closed while the menu
        // was open.
        if (! *alive || item == 0)
            return;
        if (item == loadA || item == loadB)
            chooseMeasurement (item == loadA ? 0 : 1);
        else if (item == forgetA || item == forgetB)
            forget (item == forgetA ? 0 : 1);
        else if (item == exportItem)
            chooseExportFile();
        else if (item >= smoothingBase && item < smoothingBase + 5)
            setSmoothing (smoothings[item - smoothingBase]);
        else if (item >= recentBase)
        {
            // Undoes the id arithmetic of the recent submenus: channel B's third file has id 200 +
            // 100 + 2 = 302, and 102 gives channel 1, index 2.
            const int channel = (item - recentBase) / 100, index = (item - recentBase) % 100;
            // The list is read again now and may have become shorter since the menu was built,
            // hence the check of the index.
            if (index < context.measurements.recentFiles().size())
                askAndLoad (channel, juce::File (context.measurements.recentFiles()[index]));
        }
    });
}

// Tries the folder last used by these controls, then that of the first recent file, then the home
// folder. A folder that is unset or has been removed fails isDirectory and the next one is tried.
juce::File GraphControls::startFolder() const
{
    if (lastFolder.isDirectory())
        return lastFolder;
    const auto& recent = context.measurements.recentFiles();
    if (! recent.isEmpty() && juce::File (recent[0]).getParentDirectory().isDirectory())
        return juce::File (recent[0]).getParentDirectory();
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void GraphControls::chooseMeasurement (int channel)
{
    context.dialogs.chooseFileToOpen ("Measurement for channel " + juce::String (channelNames[channel != 0]), startFolder(),
                                      measurementFiles, [this, alive = alive, channel] (Dialogs::Choice choice, const juce::File& file) {
        if (*alive && choice == Dialogs::Choice::picked)
            askAndLoad (channel, file);
    });
}

// The file is read before the question is asked, so an unreadable one is refused at once. The
// measurement is held only after the answer; until then the existing one stays in use.
void GraphControls::askAndLoad (int channel, const juce::File& file)
{
    // Any non-zero channel counts as B, which keeps the value a valid index for the names.
    channel = channel != 0 ? 1 : 0;
    const juce::String title = "Measurement for channel " + juce::String (channelNames[channel]);
    LoadedMeasurement m;
    if (const auto error = SpeakerMeasurements::readFile (file, m.data); error.isNotEmpty())
    {
        context.dialogs.showMessage (DialogIcon::warning, title, error + "\nNothing was changed.", "OK");
        return;
    }
    // The callback owns copies of the channel and file and the loaded data itself, because the
    // locals are gone by the time of the answer. It is mutable so that the data can be moved on
    // instead of copied, which makes it good for one answer.
    context.dialogs.chooseOne (DialogIcon::question, "How was it measured?",
                               "Channel " + juce::String (channelNames[channel]) + ": how was " + file.getFileName() + " measured?"
                                   + (m.data.phaseDerived ? "\n\nIt holds no phase: its minimum phase, derived from the level, stands in for it."
                                                          : ""),
                               { "Through the amplifier with the current settings", "Raw: the driver alone, or with the DSP flat" },
                               "Load", [this, alive = alive, channel, file, m = std::move (m)] (int how) mutable {
        if (! *alive)
            return;
        // The settings the measurement went through are those of the moment it is taken.
        m.throughAmplifier = how == 0;
        if (m.throughAmplifier)
            m.then = channelFilters (context.tree, channel);
        // The filters must be stored in `m` before this line, which moves it away.
        context.measurements.hold (channel, std::move (m), file);
        lastFolder = file.getParentDirectory();
        measurementsChanged();
    });
}

void GraphControls::forget (int channel)
{
    context.measurements.forget (channel);
    measurementsChanged();
}

void GraphControls::setSmoothing (int n)
{
    context.measurements.setSmoothing (n);
    measurementsChanged();
}

// The graphs are held by safe pointers because up to two questions may be open before anything is
// written, and a page can close in between. It is all or nothing: if one graph has gone, no
// picture is written. `dialogs` is kept by reference and must outlive the questions.
void exportGraphsAsked (Dialogs& dialogs, const juce::File& folder, std::vector<juce::Component::SafePointer<EQGraph>> graphs,
                        std::function<void (const juce::File&)> written)
{
    dialogs.chooseFileToSave ("Export graph", folder.getChildFile ("graph.png"), "*.png;*.svg",
                              [&dialogs, graphs, written] (Dialogs::Choice choice, const juce::File& chosen) {
        std::vector<EQGraph*> shown;
        for (const auto& g : graphs)
            if (g != nullptr)
                shown.push_back (g.getComponent());
        if (choice != Dialogs::Choice::picked || shown.size() != graphs.size())
            return;
        // "graph.svg" stays as it is, while "graph" and "graph.txt" both become "graph.png".
        const auto file = chosen.hasFileExtension ("png;svg") ? chosen : chosen.withFileExtension ("png");
        // Captures by value so that the replace question can keep it after this callback ends. It
        // collects the graphs again because one may have gone while that question was open.
        const auto write = [&dialogs, graphs, written, file] {
            std::vector<EQGraph*> still;
            for (const auto& g : graphs)
                if (g != nullptr)
                    still.push_back (g.getComponent());
            if (still.size() != graphs.size())
                return;
            // A failed write is reported and `written` is not called, so the caller remembers the
            // folder only after a success.
            const auto result = writeGraphPicture (still, file, GraphControls::exportWidth, GraphControls::exportHeight);
            if (result.failed())
                dialogs.showMessage (DialogIcon::warning, "Export graph", result.getErrorMessage(), "OK");
            else if (written)
                written (file);
        };
        // The chooser asked about the name it was given, not about the one with ".png" added.
        if (file != chosen && file.exists())
            dialogs.askOkCancel (DialogIcon::question, "Export graph", file.getFileName() + " exists. Replace it?", "Replace",
                                 "Cancel", [write] (bool yes) {
                if (yes)
                    write();
            });
        else
            write();
    });
}

void GraphControls::chooseExportFile()
{
    exportGraphsAsked (context.dialogs, startFolder(), { &graph }, [this, alive = alive] (const juce::File& file) {
        if (*alive)
            lastFolder = file.getParentDirectory();
    });
}

void GraphControls::align()
{
    auto& m = context.measurements;
    // The button is disabled in this case, but the method is public and can be called without it.
    if (! m.holds (0) || ! m.holds (1))
    {
        context.dialogs.showMessage (DialogIcon::info, "Align", "Load a measurement for each channel first.", "OK");
        return;
    }
    const auto proposal = proposeAlignment (context.tree, m.measurement (0), m.measurement (1));
    if (proposal.error.isNotEmpty())
    {
        context.dialogs.showMessage (DialogIcon::info, "Align", proposal.error, "OK");
        return;
    }
    // Joins the delays of all channels into one text that serves as a fingerprint: comparing two
    // such texts shows whether a delay changed between question and answer.
    const auto delaysNow = [this] {
        juce::String text;
        for (auto* channel : context.tree.channels)
        {
            char values[64] = {};
            channel->delay->writeText (values);
            text << values << ";";
        }
        return text;
    };
    // `then = delaysNow()` is evaluated here, as the question opens, while the captured function
    // is called again on the answer.
    context.dialogs.askOkCancel (DialogIcon::question, "Align", describeAlignment (context.tree, proposal).trim(), "Apply", "Cancel",
                                 [this, alive = alive, proposal, delaysNow, then = delaysNow()] (bool yes) {
        if (! *alive || ! yes)
            return;
        // The proposal adds to the delays as they were: if they changed meanwhile, it no longer holds.
        if (delaysNow() != then)
        {
            context.dialogs.showMessage (DialogIcon::info, "Align", "The delays changed while the question was open; nothing was applied.", "OK");
            return;
        }
        // The scope has to be open before the nodes change, so that the changes are recorded
        // together under "Align".
        const EditHistory::Scope step (&context.history, "Align");
        const auto changed = applyAlignment (context.tree, proposal);
        if (sendNodes)
            sendNodes (changed);
        graph.redraw();
    });
}
