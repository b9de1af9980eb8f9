// Server-Sent Events to every subscribed client: the message thread
// publishes, each client's HTTP thread takes its events in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service
{
class EventHub
{
public:
    // A client's queue. A client that falls this far behind is dropped (its
    // stream ends; a browser reconnects and starts from a fresh state).
    static constexpr size_t maxQueued = 512;

    class Subscription
    {
    public:
        // Waits up to timeoutMs for events; the text to write (one or more
        // whole events), empty after a time-out. False once the client was
        // dropped or the hub closed.
        bool next (std::string& text, int timeoutMs);

    private:
        friend class EventHub;
        std::mutex lock;
        std::condition_variable ready;
        std::deque<std::string> queued;
        std::string amp; // only this amplifier's events; empty: every one
        bool open = true;
    };

    // A new subscriber (to one amplifier's events, or with `amp` empty to
    // all); nullptr when maxClients are already subscribed.
    std::shared_ptr<Subscription> subscribe (size_t maxClients, const std::string& amp = {});
    void unsubscribe (const std::shared_ptr<Subscription>& s);

    // Sends "event: NAME\ndata: DATA\n\n" to every subscriber that follows
    // the amplifier `amp` (DATA is one line).
    void publish (const std::string& name, const std::string& data, const std::string& amp = {});

    // Ends every stream.
    void close();

    size_t subscriberCount();
    static std::string format (const std::string& name, const std::string& data);

private:
    std::mutex lock;
    std::vector<std::shared_ptr<Subscription>> subscribers;
    bool closed = false;
};
} // namespace service
