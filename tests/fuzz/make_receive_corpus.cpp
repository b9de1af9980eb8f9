// Records what the virtual amplifier sends in real conversations (a pull,
// a push of edited settings, a few malformed reports) and writes it as the
// receive fuzzer's seeds, eight reports to a file:
//   make-receive-corpus tests/fuzz/corpus-receive
#include "link/DeviceTasks.h"
#include "link/VirtualAmplifier.h"
#include "model/PresetText.h"
#include "tests/BuiltinTree.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <mutex>

namespace
{
using Report = std::array<uint8_t, hidReportSize>;

// The capture list shared by the RecordingDevices that main's platforms open, so reports from the
// pull, the push and the plain read end up in one sequence. The devices keep a reference to it, so
// it must outlive them.
struct Recording
{
    std::mutex lock;
    std::vector<Report> reports;
};

struct RecordingDevice : HidDevice
{
    RecordingDevice (std::unique_ptr<HidDevice> d, Recording& r) : inner (std::move (d)), recording (r) {}
    bool getAttributes (uint16_t& v, uint16_t& p) override { return inner->getAttributes (v, p); }
    bool getIndexedString (int i, uint16_t* u, int n) override { return inner->getIndexedString (i, u, n); }
    bool writeReport (const uint8_t* r, int t) override { return inner->writeReport (r, t); }
    // The inner device reads first, and only a result of exactly 1 is recorded. Timeouts and
    // errors go back to the caller unchanged and leave no seed. The lock covers the append alone,
    // so a waiting read doesn't hold it.
    int readReport (uint8_t* report, int timeoutMs) override
    {
        const int r = inner->readReport (report, timeoutMs);
        if (r == 1)
        {
            Report copy;
            std::memcpy (copy.data(), report, hidReportSize);
            std::lock_guard<std::mutex> l (recording.lock);
            recording.reports.push_back (copy);
        }
        return r;
    }
    std::unique_ptr<HidDevice> inner;
    Recording& recording;
};

struct RecordingPlatform : HidPlatform
{
    RecordingPlatform (std::unique_ptr<HidPlatform> p, Recording& r) : inner (std::move (p)), recording (r) {}
    std::vector<std::string> enumerate() override { return inner->enumerate(); }
    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        // A failed open stays null, so the caller sees the same failure as without the recorder.
        auto d = inner->open (path);
        return d == nullptr ? nullptr : std::make_unique<RecordingDevice> (std::move (d), recording);
    }
    std::unique_ptr<HidPlatform> inner;
    Recording& recording;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make-receive-corpus FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    BuiltinTree tree;
    Recording recording;
    auto amp = std::make_shared<VirtualAmplifier> (2, "SEED AMP");
    // Each call wraps a new virtual platform round the same amplifier and the same recording.
    const auto record = [&] { return std::make_unique<RecordingPlatform> (createVirtualPlatform (amp), recording); };

    juce::String pulled;
    auto error = pullPreset (tree, record(), pulled);
    // The replacements match the built-in text literally, spaces included. A pattern that isn't
    // found leaves the text as it is.
    const auto edited = juce::String (builtinSettingsText)
                            .replace ("/ampmode s DUAL", "/ampmode s STEREO")
                            .replace ("/channel/1/peq/3 sfff PEQ 200.0 +0.0 1.0", "/channel/1/peq/3 sfff LS12 1k5 -6.5 0.7")
                            .replace ("/channel/2/delay fi  0.00 0", "/channel/2/delay fi 3.25 180");
    if (error.isEmpty())
        error = pushPreset (tree, record(), edited);
    if (error.isNotEmpty())
    {
        std::cerr << "make-receive-corpus: " << error << "\n";
        return 1;
    }
    amp->sendMalformedReports();
    {
        // The malformed reports come through a plain read, without a session.
        auto device = record()->open ("virtual");
        uint8_t report[hidReportSize];
        // The recording happens inside readReport, so the buffer's contents are dropped here. The
        // first read that brings no report within 50 ms ends the loop.
        while (device->readReport (report, 50) == 1) {}
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    std::lock_guard<std::mutex> l (recording.lock);
    int files = 0;
    // Twenty reports give three files: two of eight reports and a last one of four. The inner
    // bound keeps the last file from reading past the end.
    for (size_t at = 0; at < recording.reports.size(); at += 8)
    {
        juce::MemoryBlock bytes;
        for (size_t i = at; i < std::min (at + 8, recording.reports.size()); ++i)
            bytes.append (recording.reports[i].data(), hidReportSize);
        // Running again with the same folder overwrites files of the same number, but files beyond
        // the new count stay.
        folder.getChildFile ("conversation-" + juce::String (files++).paddedLeft ('0', 3)).replaceWithData (bytes.getData(), bytes.getSize());
    }
    std::cout << recording.reports.size() << " reports in " << files << " files\n";
    return 0;
}
