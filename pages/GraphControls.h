// The controls of a graph page for the graph's view and the speaker's
// measurements: the view (level, phase, group delay), the "Measurement"
// menu (load a file for a channel, recent files, forget, smoothing, export
// the graph) and, on the crossover page, "Align".
#pragma once

#include "measure/Alignment.h"
#include "measure/GraphTraces.h"
#include "pages/PageContext.h"
#include "widgets/EQGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Asks for a PNG or SVG file and writes the graphs into it, side by side
// (the graphs that went meanwhile: nothing); `written` hears the file.
void exportGraphsAsked (Dialogs& dialogs, const juce::File& folder, std::vector<juce::Component::SafePointer<EQGraph>> graphs,
                        std::function<void (const juce::File&)> written = nullptr);

class GraphControls : private juce::ComboBox::Listener, private juce::Button::Listener, private juce::ChangeListener
{
public:
    struct Places
    {
        juce::Rectangle<int> view, measurement, align, exportGraph; // an empty place: no such control
    };
    // What the page's graph shows now (the view aside).
    using Request = std::function<GraphRequest()>;
    // Sends nodes the page changed (the alignment's) and shows them.
    using SendNodes = std::function<void (const std::vector<Cnode*>&)>;

    GraphControls (PageContext& context, juce::Component& page, EQGraph& graph, Places places, Request request,
                   SendNodes sendNodes = nullptr);
    ~GraphControls() override;

    // The menu's choices, also for tests.
    // Asks for a file, then how it was measured, and loads it.
    void chooseMeasurement (int channel);
    // Asks how the file was measured and loads it; a file that can't be
    // read is refused with its line named, and nothing changes.
    void askAndLoad (int channel, const juce::File& file);
    void forget (int channel);
    void setSmoothing (int n);
    // Asks for a PNG or SVG file and writes the graph into it.
    void chooseExportFile();
    // Proposes the alignment and applies it when the user says so (one
    // undo step, sent while online).
    void align();

    juce::ComboBox& viewBox() noexcept { return viewChoice; }
    juce::TextButton& measurementButton() noexcept { return measurementMenu; }
    juce::TextButton& alignButton() noexcept { return alignment; }
    juce::TextButton& exportButton() noexcept { return exportPicture; }
    // The align button is on while both channels hold a measurement and
    // channel B has its own settings.
    void refresh();
    // The controls in front of what the page added after them (the EQ
    // page's tab bar reaches under them).
    void bringToFront();

    // The picture's size.
    static constexpr int exportWidth = 1200, exportHeight = 700;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void showMenu();
    // After the measurements changed: the graph and the buttons show it.
    void measurementsChanged();
    juce::File startFolder() const;

    PageContext& context;
    juce::Component& page;
    EQGraph& graph;
    Request request;
    SendNodes sendNodes;
    juce::ComboBox viewChoice;
    juce::TextButton measurementMenu { "Measurement" };
    juce::TextButton alignment { "Align" };
    juce::TextButton exportPicture { "Export graph..." };
    juce::File lastFolder;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
