/*
 * Hands each published event to the queues of the subscriptions that follow its amplifier, and
 * lets each client's thread drain its own queue in next(). The hub's lock guards the list, each
 * subscription's lock its queue. Where both are needed the hub's is taken first, and next() takes
 * only its own, so the two cannot deadlock.
 */
#include "service/EventHub.h"

#include <algorithm>
#include <chrono>

namespace service
{
bool EventHub::Subscription::next (std::string& text, int timeoutMs)
{
    text.clear();
    std::unique_lock<std::mutex> guard (lock);
    ready.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return ! queued.empty() || ! open; });
    while (! queued.empty())
    {
        text += queued.front();
        queued.pop_front();
    }
    // Events queued before close() are still handed out; false comes only when the subscription is
    // closed and nothing was left. A time-out gives true with empty text.
    return open || ! text.empty();
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe (size_t maxClients, const std::string& amp)
{
    std::lock_guard<std::mutex> guard (lock);
    if (closed || subscribers.size() >= maxClients)
        return nullptr;
    auto s = std::make_shared<Subscription>();
    s->amp = amp;
    subscribers.push_back (s);
    return s;
}

void EventHub::unsubscribe (const std::shared_ptr<Subscription>& s)
{
    std::lock_guard<std::mutex> guard (lock);
    subscribers.erase (std::remove (subscribers.begin(), subscribers.end(), s), subscribers.end());
}

std::string EventHub::format (const std::string& name, const std::string& data)
{
    return "event: " + name + "\ndata: " + data + "\n\n";
}

void EventHub::publish (const std::string& name, const std::string& data, const std::string& amp)
{
    const auto text = format (name, data);
    std::lock_guard<std::mutex> guard (lock);
    for (auto& s : subscribers)
    {
        std::lock_guard<std::mutex> g (s->lock);
        if (! s->open || ! (s->amp.empty() || s->amp == amp))
            continue;
        if (s->queued.size() >= maxQueued)
        {
            // The whole backlog goes too, so the client's next call ends its stream at once.
            s->open = false; // too slow: its stream ends
            s->queued.clear();
        }
        else
            s->queued.push_back (text);
        s->ready.notify_one();
    }
}

void EventHub::close()
{
    std::lock_guard<std::mutex> guard (lock);
    closed = true;
    for (auto& s : subscribers)
    {
        std::lock_guard<std::mutex> g (s->lock);
        s->open = false;
        s->ready.notify_one();
    }
}

size_t EventHub::subscriberCount()
{
    std::lock_guard<std::mutex> guard (lock);
    return subscribers.size();
}
} // namespace service
