// The window tests' layout file: rewritten as the window changes, and
// replaced in one step, so that a test reading it never finds it missing.
#include "app/LayoutReport.h"
#include "tests/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// What happened to the file named `name` in the folder watched by `watch`:
// how often it was deleted and how often a file was moved onto it.
struct FileEvents
{
    int deleted = 0, movedTo = 0;
};

FileEvents eventsFor (int watch, const char* name)
{
    FileEvents seen;
    alignas (inotify_event) char buffer[8192];
    for (;;)
    {
        const auto got = read (watch, buffer, sizeof (buffer));
        if (got <= 0)
            return seen;
        for (char* at = buffer; at < buffer + got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (at);
            if (event->len > 0 && std::strcmp (event->name, name) == 0)
            {
                seen.deleted += (event->mask & IN_DELETE) != 0 ? 1 : 0;
                seen.movedTo += (event->mask & IN_MOVED_TO) != 0 ? 1 : 0;
            }
            at += sizeof (inotify_event) + event->len;
        }
    }
}
} // namespace

TEST (LayoutReportFile, FollowsTheWindowAndIsReplacedWithoutEverBeingMissingOnDisplay)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("layout", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("layout.tsv");
    const int watch = inotify_init1 (IN_NONBLOCK);
    ASSERT_GE (watch, 0);
    ASSERT_GE (inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), IN_DELETE | IN_MOVED_TO), 0);

    juce::Component window;
    window.setComponentID ("probe 0");
    window.setSize (120, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    FileEvents events;
    {
        LayoutReport report (file);
        for (int i = 1; i <= 5; ++i)
        {
            const auto name = "probe " + juce::String (i);
            window.setComponentID (name);
            EXPECT_TRUE (pumpUntil ([&] { return file.loadFileAsString().startsWith (name + "\t"); }, 3000)) << name;
        }
        events = eventsFor (watch, "layout.tsv");
    }
    window.removeFromDesktop();
    close (watch);

    EXPECT_GE (events.movedTo, 5); // each change rewrote it
    EXPECT_EQ (events.deleted, 0); // and it was never gone meanwhile
    EXPECT_FALSE (file.exists());  // the report ends with the program
    folder.deleteRecursively();
}
