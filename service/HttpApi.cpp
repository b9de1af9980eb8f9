#include "service/HttpApi.h"
#include "service/ServiceCore.h"
#include "service/ServiceToken.h"

#include "TzvWeb.h"

#include <httplib.h>
#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <future>

namespace service
{
namespace
{
// Runs fn on the message thread and waits for its result; false when the
// message thread did not get to it in time (the process is ending). fn may
// run after that, so it holds copies of what it uses.
template <typename Result>
bool onMessageThread (std::function<Result()> fn, Result& result, int timeoutMs = 10000)
{
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    if (! juce::MessageManager::callAsync ([promise, fn] { promise->set_value (fn()); }))
        return false;
    if (future.wait_for (std::chrono::milliseconds (timeoutMs)) != std::future_status::ready)
        return false;
    result = future.get();
    return true;
}

void send (httplib::Response& res, const ApiReply& reply)
{
    res.status = reply.status;
    res.set_content (reply.body, reply.contentType.c_str());
}

ApiReply busyReply()
{
    return errorReply (503, "the service is stopping");
}

std::string nodeJson (const std::string& address, const std::string& line)
{
    return nlohmann::json ({ { "address", address }, { "line", line } })
        .dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void staticFile (httplib::Server& server, const char* path, const char* data, int size, const char* type)
{
    const std::string body (data, (size_t) size);
    server.Get (path, [body, type] (const httplib::Request&, httplib::Response& res) {
        res.set_header ("Cache-Control", "no-cache");
        res.set_content (body, type);
    });
}
} // namespace

HttpApi::HttpApi (ServiceCore& c, AmpState& s, EventHub& e, std::string t)
    : core (c), state (s), events (e), token (std::move (t)), server (std::make_unique<httplib::Server>())
{
    addRoutes();
}

HttpApi::~HttpApi()
{
    stop();
}

bool HttpApi::bind (const std::string& host, int wanted, std::string& error)
{
    if (wanted == 0)
        port = server->bind_to_any_port (host);
    else
        port = server->bind_to_port (host, wanted) ? wanted : -1;
    if (port <= 0)
    {
        error = "can't listen on " + host + ":" + std::to_string (wanted);
        return false;
    }
    return true;
}

void HttpApi::start()
{
    thread = std::thread ([this] { server->listen_after_bind(); });
}

void HttpApi::stop()
{
    events.close(); // event streams end, so their threads are free
    if (server != nullptr)
        server->stop();
    if (thread.joinable())
        thread.join();
}

void HttpApi::addRoutes()
{
    auto& s = *server;
    s.new_task_queue = [] { return new httplib::ThreadPool (maxEventClients + 8); };
    s.set_payload_max_length (maxBodyBytes);
    // Answers and events go out at once, not after the peer's delayed ACK.
    s.set_tcp_nodelay (true);
    // The listening thread looks up only when a connection comes (stop()
    // closes the socket): no polling while idle.
    s.set_idle_interval (std::chrono::seconds (5));
    s.set_default_headers ({ { "X-Content-Type-Options", "nosniff" },
                             { "Referrer-Policy", "no-referrer" },
                             { "X-Frame-Options", "DENY" },
                             { "Content-Security-Policy",
                               "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                               "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'" } });

    // Every /api/ request carries the token; it is checked before the body is read.
    s.set_pre_routing_handler ([this] (const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind ("/api/", 0) != 0)
            return httplib::Server::HandlerResponse::Unhandled;
        const auto header = req.get_header_value ("Authorization");
        const std::string scheme = "Bearer ";
        const bool schemeOk = header.size() > scheme.size()
                              && juce::String (header.substr (0, scheme.size())).equalsIgnoreCase (scheme.c_str());
        if (schemeOk && tokensMatch (header.substr (scheme.size()), token))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 401;
        res.set_header ("WWW-Authenticate", "Bearer");
        return httplib::Server::HandlerResponse::Handled;
    });

    staticFile (s, "/", TzvWeb::index_html, TzvWeb::index_htmlSize, "text/html; charset=utf-8");
    staticFile (s, "/app.js", TzvWeb::app_js, TzvWeb::app_jsSize, "text/javascript; charset=utf-8");
    staticFile (s, "/app.css", TzvWeb::app_css, TzvWeb::app_cssSize, "text/css; charset=utf-8");

    s.Get ("/api/v1/amp", [this] (const httplib::Request&, httplib::Response& res) {
        res.set_header ("Cache-Control", "no-store");
        res.set_content (state.ampJson(), "application/json");
    });

    s.Get ("/api/v1/settings", [this] (const httplib::Request&, httplib::Response& res) {
        std::string text;
        if (! onMessageThread<std::string> ([this] { return core.settingsText(); }, text))
            return send (res, busyReply());
        res.set_header ("Cache-Control", "no-store");
        res.set_content (text, "text/plain; charset=utf-8");
    });

    s.Put ("/api/v1/settings", [this] (const httplib::Request& req, httplib::Response& res) {
        StartedEdit edit;
        if (! onMessageThread<StartedEdit> ([this, body = req.body] { return core.putSettings (body); }, edit))
            return send (res, busyReply());
        if (edit.confirmation != nullptr && ! edit.confirmation->wait (settingsConfirmMs))
            return send (res, errorReply (504, "the amplifier did not confirm every setting"));
        send (res, edit.reply);
    });

    s.Get (R"(/api/v1/node/(.+))", [this] (const httplib::Request& req, httplib::Response& res) {
        const std::string address = "/" + req.matches[1].str();
        std::string line;
        if (! state.line (address, line))
            return send (res, errorReply (404, "no node at " + address));
        res.set_header ("Cache-Control", "no-store");
        res.set_content (nodeJson (address, line), "application/json");
    });

    s.Put (R"(/api/v1/node/(.+))", [this] (const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1].str();
        StartedEdit edit;
        if (! onMessageThread<StartedEdit> ([this, path, body = req.body] { return core.putNode (path, body); }, edit))
            return send (res, busyReply());
        if (edit.confirmation == nullptr)
            return send (res, edit.reply);
        if (! edit.confirmation->wait (confirmMs))
            return send (res, errorReply (504, "the amplifier did not confirm within 2 s"));
        // Another client's report for the same node can arrive just before
        // the amplifier's answer to this edit and count as its echo (through
        // the bridge); the answer follows within milliseconds.
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
        while (state.line ("/" + path, line) && line != edit.sentLine && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        res.set_content (nodeJson ("/" + path, line), "application/json");
    });

    s.Post (R"(/api/v1/preset/(\d{1,2})/recall)", [this] (const httplib::Request& req, httplib::Response& res) {
        const int number = std::stoi (req.matches[1].str());
        StartedEdit edit;
        if (! onMessageThread<StartedEdit> ([this, number] { return core.recallPreset (number); }, edit))
            return send (res, busyReply());
        if (edit.confirmation != nullptr && ! edit.confirmation->wait (settingsConfirmMs))
            return send (res, errorReply (504, "the amplifier did not confirm the recall"));
        send (res, edit.reply);
    });

    s.Post (R"(/api/v1/preset/(\d{1,2})/store)", [this] (const httplib::Request& req, httplib::Response& res) {
        const int number = std::stoi (req.matches[1].str());
        const auto body = nlohmann::json::parse (req.body, nullptr, false);
        if (body.is_discarded() || ! body.is_object() || ! body.contains ("name") || ! body["name"].is_string())
            return send (res, errorReply (400, "the body must be JSON: {\"name\":\"...\"}"));
        const std::string name = body["name"];
        StartedEdit edit;
        if (! onMessageThread<StartedEdit> ([this, number, name] { return core.storePreset (number, name); }, edit))
            return send (res, busyReply());
        if (edit.confirmation == nullptr)
            return send (res, edit.reply);
        if (! edit.confirmation->wait (confirmMs))
            return send (res, errorReply (504, "the amplifier did not confirm within 2 s"));
        const auto stored = state.facts().presetNames[(size_t) number - 1];
        send (res, { 200, nlohmann::json ({ { "stored", number }, { "name", stored } })
                              .dump (-1, ' ', false, nlohmann::json::error_handler_t::replace) });
    });

    s.Get ("/api/v1/events", [this] (const httplib::Request&, httplib::Response& res) {
        auto subscription = events.subscribe (maxEventClients);
        if (subscription == nullptr)
            return send (res, errorReply (503, "too many event streams"));
        // The stream starts with the whole picture, then carries the changes.
        const auto facts = state.facts();
        auto first = std::make_shared<std::string> ("retry: 1000\n\n" + EventHub::format ("amp", AmpState::ampJson (facts))
                                                    + EventHub::format ("meter", AmpState::metersJson (facts)));
        res.set_header ("Cache-Control", "no-store");
        res.set_header ("X-Accel-Buffering", "no");
        res.set_chunked_content_provider (
            "text/event-stream",
            [subscription, first] (size_t, httplib::DataSink& sink) {
                std::string text;
                if (! first->empty())
                    text.swap (*first);
                else if (! subscription->next (text, 15000))
                {
                    sink.done();
                    return true;
                }
                if (text.empty())
                    text = ": still here\n\n"; // lets a dead connection be noticed
                return sink.write (text.data(), text.size());
            },
            [this, subscription] (bool) { events.unsubscribe (subscription); });
    });

    s.set_error_handler ([] (const httplib::Request& req, httplib::Response& res) {
        // 401 says nothing more; 413 and the rest get a short JSON reason.
        if (res.status == 401 || ! res.body.empty())
            return;
        if (res.status == 413)
            res.set_content (errorReply (413, "the body is larger than 64 KiB").body, "application/json");
        else if (res.status == 404)
            res.set_content (errorReply (404, "no such route: " + req.path).body, "application/json");
    });
}
} // namespace service
