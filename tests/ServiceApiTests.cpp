// The service in this process with a virtual amplifier: the HTTP routes run
// on the server's threads while the test thread pumps the message loop, as
// tzvctl serve's main thread does (so the sanitizer builds see it too).
#include "link/VirtualAmplifier.h"
#include "model/PresetText.h"
#include "service/HttpApi.h"
#include "service/ServiceCore.h"
#include "tests/MessageLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

namespace
{
// Drives the HTTP API from client to virtual amplifier and back. The fixture connects a roster
// entry to the amplifier, starts the server on top of it and lets a test begin only once the
// connection is up. Each test then sends requests through request(), which keeps the message loop
// turning, and compares the reply with what the amplifier itself holds. Accepted edits, refusals,
// whole settings texts and a silent amplifier are covered in turn.
const std::string token (64, '7');

struct ServiceFixture : ::testing::Test
{
    void SetUp() override
    {
        amp = std::make_shared<VirtualAmplifier> (2, "INPROC");
        // state() goes through this pointer, which is null until here, so nothing may ask for the
        // state earlier.
        served = &roster.add ("virtual", "virtual", createVirtualPlatform (amp));
        api = std::make_unique<service::HttpApi> (roster, events, token);
        std::string error;
        // Port 0 lets the system pick a free port; request() finds it through boundPort().
        ASSERT_TRUE (api->bind ("127.0.0.1", 0, error)) << error;
        api->start();
        // Being online is not enough: the twentieth preset name, at index 19, must have arrived
        // too, so no test starts on a half-filled state.
        ASSERT_TRUE (pumpUntil ([this] { return state().facts().online && state().facts().presetNames[19] == "PRESET 20"; }, 10000));
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the server is gone while the roster and the
        // event hub it was built on still exist.
        api.reset();
    }

    // One request on another thread while this one runs the message loop.
    httplib::Result request (std::function<httplib::Result (httplib::Client&)> call, const std::string& bearer = token)
    {
        // The launch policy forces a real thread. A deferred task would first run in get(), and
        // the wait below would never see it ready.
        auto done = std::async (std::launch::async, [this, call, bearer] {
            httplib::Client client ("127.0.0.1", api->boundPort());
            client.set_bearer_token_auth (bearer.c_str());
            return call (client);
        });
        pumpUntil ([&done] { return done.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 15000);
        return done.get();
    }

    // Declared before the roster, whose initializer takes it; destruction then runs the other way
    // round.
    service::EventHub events;
    service::AmpRoster roster { events };
    std::shared_ptr<VirtualAmplifier> amp;
    service::ServedAmp* served = nullptr;
    service::AmpState& state() { return served->state; }
    std::unique_ptr<service::HttpApi> api;
};
} // namespace

TEST_F (ServiceFixture, EditReachesTheAmplifierAndTheEventStream)
{
    // Subscribed before the edit, so that the edit's event lands in this queue.
    auto subscription = events.subscribe (4);
    // The values are written loosely on purpose: 20000, +15 and 10 must come back in the
    // amplifier's own form, 20k00, +15.0 and 10.0.
    auto r = request ([] (httplib::Client& c) { return c.Put ("/api/v1/node/channel/2/peq/8", "HS12 20000 +15 10", "text/plain"); });
    ASSERT_TRUE (r);
    EXPECT_EQ (r->status, 200);
    EXPECT_NE (r->body.find ("/channel/2/peq/8 sfff HS12 20k00 +15.0 10.0"), std::string::npos) << r->body;
    EXPECT_TRUE (amp->stateLines().contains ("/channel/2/peq/8 sfff HS12 20k00 +15.0 10.0"));
    std::string text, all;
    // Gathers what is queued without waiting; an empty text means nothing is left.
    while (subscription->next (text, 0) && ! text.empty())
        all += text;
    // Each event names its amplifier.
    EXPECT_NE (all.find ("event: node\ndata: {\"address\":\"/channel/2/peq/8\",\"amp\":\"virtual\",\"line\":\"/channel/2/peq/8 sfff HS12 20k00 +15.0 10.0\"}"),
               std::string::npos)
        << all;
    events.unsubscribe (subscription);
}

TEST_F (ServiceFixture, RefusedRequestsChangeNothing)
{
    const auto before = amp->stateLines();
    // The edit itself is valid, so the token alone can cause the refusal.
    auto wrong = request ([] (httplib::Client& c) { return c.Put ("/api/v1/node/channel/1/delay", "1.00 0", "text/plain"); },
                          std::string (64, '8'));
    ASSERT_TRUE (wrong);
    EXPECT_EQ (wrong->status, 401);
    EXPECT_TRUE (wrong->body.empty());
    auto bad = request ([] (httplib::Client& c) { return c.Put ("/api/v1/node/channel/1/delay", "1.00 zero", "text/plain"); });
    ASSERT_TRUE (bad);
    EXPECT_EQ (bad->status, 400);
    auto settings = request ([] (httplib::Client& c) {
        return c.Put ("/api/v1/settings", "t\nBEGIN_OSC_DATA\n/channel/1/delay fi 5.00 0\n/channel/9/delay fi 1 0\nEND_OSC_DATA", "text/plain");
    });
    ASSERT_TRUE (settings);
    EXPECT_EQ (settings->status, 400);
    EXPECT_NE (settings->body.find ("line 4: unknown address"), std::string::npos) << settings->body;
    auto big = request ([] (httplib::Client& c) { return c.Put ("/api/v1/settings", std::string (70000, 'x'), "text/plain"); });
    ASSERT_TRUE (big);
    EXPECT_EQ (big->status, 413);
    // Gives a message sent by mistake time to reach the amplifier before the comparison.
    pumpMessages (50);
    EXPECT_EQ (amp->stateLines(), before);
}

TEST_F (ServiceFixture, SettingsRoundTrip)
{
    auto got = request ([] (httplib::Client& c) { return c.Get ("/api/v1/settings"); });
    ASSERT_TRUE (got);
    ASSERT_EQ (got->status, 200);
    // The search text must match the amplifier's column padding exactly, or nothing is replaced
    // and the last check fails.
    auto text = juce::String (got->body).replace ("/channel/1/limiter fff  100 100.0  50.0", "/channel/1/limiter fff 50.0 200.0 10.0");
    auto put = request ([&text] (httplib::Client& c) { return c.Put ("/api/v1/settings", text.toStdString(), "text/plain"); });
    ASSERT_TRUE (put);
    EXPECT_EQ (put->status, 200);
    // One line was edited, yet 39 are sent: unchanged settings go out as well.
    EXPECT_EQ (put->body, "{\"sent\":39}");
    EXPECT_TRUE (amp->stateLines().contains ("/channel/1/limiter fff 50.0 200.0  10.0"));
}

TEST_F (ServiceFixture, AnEditTheAmplifierDoesNotConfirmIs504)
{
    amp->swallowEchoes = true;
    // Taken before the request, so the difference shows that the service waited its full
    // confirmation time before giving up.
    const auto started = juce::Time::getMillisecondCounter();
    auto r = request ([] (httplib::Client& c) { return c.Put ("/api/v1/node/channel/1/xover/gain", "+2.0", "text/plain"); });
    ASSERT_TRUE (r);
    EXPECT_EQ (r->status, 504);
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) service::HttpApi::confirmMs);
    // The session gives the silent amplifier up; the service says so and refuses changes.
    EXPECT_TRUE (pumpUntil ([this] { return ! state().facts().online; }, 5000));
    // The status differs from the first edit's: 504 means no confirmation came in time, 503 that
    // the amplifier is already known to be offline.
    auto refused = request ([] (httplib::Client& c) { return c.Put ("/api/v1/node/channel/1/xover/gain", "+3.0", "text/plain"); });
    ASSERT_TRUE (refused);
    EXPECT_EQ (refused->status, 503);
}
