/*
 * Serves the web page and the JSON API over HTTP, with a token required for every /api/ path.
 * Reads of facts and node lines come straight from each amplifier's AmpState; whatever needs the
 * ServiceCore is posted to the message thread, and the HTTP thread waits first for the call's
 * result and then for the amplifier's confirmation. Routes for one amplifier are registered
 * through perAmp, which gives most of them a long form with the id and a short form without.
 * bind() comes before start(), and stop() ends the event streams before it joins the listener.
 */
#include "service/HttpApi.h"
#include "service/JsonText.h"
#include "service/ServiceCore.h"
#include "service/ServiceToken.h"

#include "TzvWeb.h"

#include <httplib.h>
#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <future>
#include <mutex>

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
    // Shared with the posted call, which may set its value after this function has timed out and
    // returned. Calling this from the message thread itself would wait in vain, as the posted call
    // could not run until the wait was over.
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
    return jsonText ({ { "address", address }, { "line", line } });
}

// An event stream: the whole picture of the amplifiers first, then their
// changes (of one amplifier when `amp` names it, else of all).
void streamEvents (EventHub& events, const std::vector<ServedAmp*>& list, const std::string& amp, httplib::Response& res)
{
    // Subscribing comes before the picture is built, so a change in between is queued rather than
    // lost. The client may then see it twice, once in the picture and once as an event.
    auto subscription = events.subscribe (HttpApi::maxEventClients, amp);
    if (subscription == nullptr)
        return send (res, errorReply (503, "too many event streams"));
    // The retry line tells the browser to wait 1000 ms before it reconnects.
    std::string picture = "retry: 1000\n\n";
    for (auto* a : list)
    {
        const auto facts = a->state.facts();
        picture += EventHub::format ("amp", AmpState::ampJson (facts)) + EventHub::format ("meter", AmpState::metersJson (facts));
    }
    auto first = std::make_shared<std::string> (std::move (picture));
    res.set_header ("Cache-Control", "no-store");
    // Asks a proxy such as nginx to pass events on at once instead of buffering them.
    res.set_header ("X-Accel-Buffering", "no");
    // The provider is called again and again for the life of the stream, so its state sits behind
    // shared pointers. The last callback runs when the response is over, however it ended, and
    // frees the client's place in the hub. It refers to the hub, which must therefore outlive the
    // server's threads.
    res.set_chunked_content_provider (
        "text/event-stream",
        [subscription, first] (size_t, httplib::DataSink& sink) {
            std::string text;
            // The swap empties the picture, so the first call sends it and later calls take the
            // queue, waiting up to 15 s each.
            if (! first->empty())
                text.swap (*first);
            else if (! subscription->next (text, 15000))
            {
                sink.done();
                return true;
            }
            // A line that starts with a colon is a comment in an event stream, and clients ignore
            // it.
            if (text.empty())
                text = ": still here\n\n"; // lets a dead connection be noticed
            return sink.write (text.data(), text.size());
        },
        [&events, subscription] (bool) { events.unsubscribe (subscription); });
}

// Starts a backup or restore on the message thread and waits for its end:
// the job when it went through, else none with the answer given.
std::shared_ptr<TransferJob> runTransfer (std::function<ServiceCore::StartedTransfer()> start, const std::string& what,
                                          httplib::Response& res)
{
    // A start the message thread gets to only after this answered busy must
    // not start anything.
    auto handoff = std::make_shared<std::pair<std::mutex, bool>>(); // second: abandoned
    ServiceCore::StartedTransfer started;
    const bool answered = onMessageThread<ServiceCore::StartedTransfer> (
        [handoff, start = std::move (start)] {
            // The flag is read and set under the same mutex, so a start that comes after the
            // request was abandoned sees it and returns the busy answer instead of a job.
            std::lock_guard<std::mutex> guard (handoff->first);
            return handoff->second ? ServiceCore::StartedTransfer { nullptr, busyReply() } : start();
        },
        started);
    if (! answered)
    {
        std::lock_guard<std::mutex> guard (handoff->first);
        handoff->second = true;
    }
    // The comma sends the answer and then returns no job; a caller that gets nullptr must not
    // write to the response again.
    if (! answered)
        return send (res, busyReply()), nullptr;
    // Without a job the start was turned down, and the reason is the reply in started.refused.
    const auto job = started.job;
    if (job == nullptr)
        return send (res, started.refused), nullptr;
    if (! job->wait (HttpApi::transferMs))
        return send (res, errorReply (504, "the " + what + " did not end within 10 minutes")), nullptr;
    // Read only after wait() has succeeded, when the job is over.
    if (! job->error.empty())
        return send (res, errorReply (502, job->error)), nullptr;
    return job;
}

std::string idList (const std::vector<std::string>& ids)
{
    std::string text;
    for (const auto& id : ids)
        text += (text.empty() ? "" : ", ") + id;
    return text;
}

// The content is copied once into the handler and served from memory. The type is kept as a bare
// pointer, so it must be a literal or otherwise outlive the server.
void staticFile (httplib::Server& server, const char* path, const char* data, int size, const char* type)
{
    const std::string body (data, (size_t) size);
    server.Get (path, [body, type] (const httplib::Request&, httplib::Response& res) {
        res.set_header ("Cache-Control", "no-cache");
        res.set_content (body, type);
    });
}
} // namespace

HttpApi::HttpApi (AmpRoster& a, EventHub& e, std::string t)
    : amps (a), events (e), token (std::move (t)), server (std::make_unique<httplib::Server>())
{
    addRoutes();
}

HttpApi::~HttpApi()
{
    stop();
}

// Kept apart from start() so that a port in use is reported here, before a thread exists. With 0
// the system picks the port, and the member holds the one really bound.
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

// The destructor calls this too; a second call finds the thread already joined. Closing the hub is
// final, so no event stream can be opened afterwards.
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
    // Each open event stream occupies a pool thread for as long as it lasts. The 8 extra threads
    // are left for ordinary requests when every stream is taken.
    s.new_task_queue = [] { return new httplib::ThreadPool (maxEventClients + 8); };
    // A restore's archive may be larger than any other body; every other
    // route keeps to maxBodyBytes (checked before the body is read).
    s.set_payload_max_length (maxArchiveBytes);
    // Answers and events go out at once, not after the peer's delayed ACK.
    s.set_tcp_nodelay (true);
    // The listening thread looks up only when a connection comes (stop()
    // closes the socket): no polling while idle.
    s.set_idle_interval (std::chrono::seconds (5));
    // Scripts and styles load only from the service's own files, so inline script or style added
    // to the page would not run or apply.
    s.set_default_headers ({ { "X-Content-Type-Options", "nosniff" },
                             { "Referrer-Policy", "no-referrer" },
                             { "X-Frame-Options", "DENY" },
                             { "Content-Security-Policy",
                               "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                               "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'" } });

    // Every /api/ request carries the token; it is checked before the body is read.
    s.set_pre_routing_handler ([this] (const httplib::Request& req, httplib::Response& res) {
        // The page and its script and style load without the token, as a browser can't add the
        // header when it opens an address. Unhandled passes the request on to the routes.
        if (req.path.rfind ("/api/", 0) != 0)
            return httplib::Server::HandlerResponse::Unhandled;
        const auto header = req.get_header_value ("Authorization");
        const std::string scheme = "Bearer ";
        // The scheme may be in any case, as HTTP has it. The size must be larger than the
        // scheme's, so an empty token is turned away before tokensMatch.
        const bool schemeOk = header.size() > scheme.size()
                              && juce::String (header.substr (0, scheme.size())).equalsIgnoreCase (scheme.c_str());
        if (schemeOk && tokensMatch (header.substr (scheme.size()), token))
        {
            // A missing Content-Length reads as an empty text and becomes 0, which passes the
            // limit below, so requests without a body go through.
            const auto length = std::strtoull (req.get_header_value ("Content-Length").c_str(), nullptr, 10);
            // The size is tested first, because size() - 8 would wrap around on a shorter path.
            // The end of the path decides, so the long and the short form of the route both get
            // the larger limit.
            const bool archive = req.path.size() > 8 && req.path.compare (req.path.size() - 8, 8, "/restore") == 0;
            // A body without its length (chunked) could grow past the limit
            // before it is seen: only a restore's archive may come so.
            if (req.has_header ("Transfer-Encoding") && ! archive)
            {
                res.status = 411;
                res.set_content (errorReply (411, "send the body with a Content-Length").body, "application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (length <= (archive ? maxArchiveBytes : maxBodyBytes))
                return httplib::Server::HandlerResponse::Unhandled;
            res.status = 413;
            res.set_content (errorReply (413, archive ? "the archive is larger than 1 MiB" : "the body is larger than 64 KiB").body,
                             "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        res.status = 401;
        res.set_header ("WWW-Authenticate", "Bearer");
        return httplib::Server::HandlerResponse::Handled;
    });

    staticFile (s, "/", TzvWeb::index_html, TzvWeb::index_htmlSize, "text/html; charset=utf-8");
    staticFile (s, "/app.js", TzvWeb::app_js, TzvWeb::app_jsSize, "text/javascript; charset=utf-8");
    staticFile (s, "/app.css", TzvWeb::app_css, TzvWeb::app_cssSize, "text/css; charset=utf-8");

    s.Get ("/api/v1/amps", [this] (const httplib::Request&, httplib::Response& res) {
        auto list = nlohmann::json::array();
        // ampJson gives text, so it is parsed again to put an object rather than a string into the
        // list.
        for (auto* amp : amps.all())
            list.push_back (nlohmann::json::parse (amp->state.ampJson()));
        res.set_header ("Cache-Control", "no-store");
        res.set_content (jsonText (list), "application/json");
    });
    addAmpRoutes();
    addGroupRoutes();

    // Every amplifier's events, each naming its amplifier.
    s.Get ("/api/v1/events", [this] (const httplib::Request&, httplib::Response& res) {
        streamEvents (events, amps.all(), {}, res);
    });

    // Also runs for errors that a route answered itself, so a body that is already there must be
    // left alone.
    s.set_error_handler ([] (const httplib::Request& req, httplib::Response& res) {
        // 401 says nothing more; 413 and the rest get a short JSON reason.
        if (res.status == 401 || ! res.body.empty())
            return;
        if (res.status == 413)
            res.set_content (errorReply (413, "the body is larger than the route takes (64 KiB; a restore's archive 1 MiB)").body,
                             "application/json");
        else if (res.status == 404)
            res.set_content (errorReply (404, "no such route: " + req.path).body, "application/json");
    });
}

// Registers one handler under up to two patterns and gives it the same captures from both. For
// /api/v1/amps/rack/node/channel/1 the id is matches[1] and "channel/1" is matches[2]; for
// /api/v1/node/channel/1 the path is matches[1]. In both cases the handler finds it as
// captures[0]. A method other than GET or PUT is registered as POST.
void HttpApi::perAmp (const char* method, const std::string& single, const std::string& tail, AmpHandler handler)
{
    const auto add = [this, method] (const std::string& pattern, httplib::Server::Handler h) {
        if (std::string (method) == "GET")
            server->Get (pattern, std::move (h));
        else if (std::string (method) == "PUT")
            server->Put (pattern, std::move (h));
        else
            server->Post (pattern, std::move (h));
    };
    add ("/api/v1/amps/([A-Za-z0-9._-]+)" + tail, [this, handler] (const httplib::Request& req, httplib::Response& res) {
        auto* amp = amps.find (req.matches[1].str());
        if (amp == nullptr)
            return send (res, errorReply (404, "no amplifier " + req.matches[1].str() + " (this service has: "
                                                   + idList (amps.ids()) + ")"));
        std::vector<std::string> captures;
        for (size_t i = 2; i < req.matches.size(); ++i)
            captures.push_back (req.matches[i].str());
        handler (*amp, req, res, captures);
    });
    // An empty short form means the route exists only with an id. The events route needs this,
    // because /api/v1/events already stands for all amplifiers.
    if (single.empty())
        return;
    add ("/api/v1" + single, [this, handler] (const httplib::Request& req, httplib::Response& res) {
        const auto all = amps.all();
        if (all.empty())
            return send (res, errorReply (503, "no amplifier is served yet"));
        // The short form is ambiguous with several amplifiers, so the answer lists the ids and the
        // path to use. substr (7) drops "/api/v1": /api/v1/settings becomes
        // /api/v1/amps/ID/settings.
        if (all.size() > 1)
        {
            const auto ids = amps.ids();
            return send (res, { 409, jsonText ({ { "error", "this service has " + std::to_string (ids.size())
                                                               + " amplifiers (" + idList (ids)
                                                               + "): use /api/v1/amps/ID" + req.path.substr (7) },
                                                 { "amps", ids } }) });
        }
        std::vector<std::string> captures;
        for (size_t i = 1; i < req.matches.size(); ++i)
            captures.push_back (req.matches[i].str());
        handler (*all[0], req, res, captures);
    });
}

void HttpApi::addAmpRoutes()
{
    const auto ampJson = [] (ServedAmp& amp, const httplib::Request&, httplib::Response& res, const std::vector<std::string>&) {
        res.set_header ("Cache-Control", "no-store");
        res.set_content (amp.state.ampJson(), "application/json");
    };
    // The long form ending in /amp is the path that the 409 answer suggests for /api/v1/amp; the
    // next line adds the plain /api/v1/amps/ID.
    perAmp ("GET", "/amp", "/amp", ampJson);
    perAmp ("GET", {}, "", ampJson);

    perAmp ("GET", "/settings", "/settings", [] (ServedAmp& amp, const httplib::Request&, httplib::Response& res, const auto&) {
        std::string text;
        // The posted call captures this pointer by value, not the handler's locals, since it may
        // still run after a busy answer has gone out. The handlers below do the same with the core
        // and copy the body and names they pass.
        auto* core = amp.core.get();
        if (! onMessageThread<std::string> ([core] { return core->settingsText(); }, text))
            return send (res, busyReply());
        res.set_header ("Cache-Control", "no-store");
        res.set_content (text, "text/plain; charset=utf-8");
    });

    perAmp ("PUT", "/settings", "/settings", [] (ServedAmp& amp, const httplib::Request& req, httplib::Response& res, const auto&) {
        StartedEdit edit;
        auto* core = amp.core.get();
        if (! onMessageThread<StartedEdit> ([core, body = req.body] { return core->putSettings (body); }, edit))
            return send (res, busyReply());
        // Without a confirmation there is nothing to wait for, and edit.reply is the answer as it
        // stands. With one, that reply is sent only after the wait has succeeded.
        if (edit.confirmation != nullptr && ! edit.confirmation->wait (settingsConfirmMs))
            return send (res, errorReply (504, "the amplifier did not confirm every setting"));
        send (res, edit.reply);
    });

    perAmp ("GET", "/node/(.+)", "/node/(.+)", [] (ServedAmp& amp, const httplib::Request&, httplib::Response& res, const auto& captures) {
        // The pattern takes slashes too, so /node/channel/1/peq/3 looks up "/channel/1/peq/3". The
        // line comes from the kept copy, without a trip to the message thread.
        const std::string address = "/" + captures[0];
        std::string line;
        if (! amp.state.line (address, line))
            return send (res, errorReply (404, "no node at " + address));
        res.set_header ("Cache-Control", "no-store");
        res.set_content (nodeJson (address, line), "application/json");
    });

    perAmp ("PUT", "/node/(.+)", "/node/(.+)", [] (ServedAmp& amp, const httplib::Request& req, httplib::Response& res, const auto& captures) {
        const std::string path = captures[0];
        StartedEdit edit;
        auto* core = amp.core.get();
        if (! onMessageThread<StartedEdit> ([core, path, body = req.body] { return core->putNode (path, body); }, edit))
            return send (res, busyReply());
        // Here the reply is used only when there is nothing to confirm; after a confirmation the
        // answer is built from the node's line instead.
        if (edit.confirmation == nullptr)
            return send (res, edit.reply);
        if (! edit.confirmation->wait (confirmMs))
            return send (res, errorReply (504, "the amplifier did not confirm within 2 s"));
        // Another client's report for the same node can arrive just before
        // the amplifier's answer to this edit and count as its echo (through
        // the bridge); the answer follows within milliseconds.
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
        // Looks every 2 ms until the kept line is the one sent. If that does not happen within 300
        // ms, the line last seen is the answer, so the client learns what the state holds rather
        // than what it asked for.
        while (amp.state.line ("/" + path, line) && line != edit.sentLine && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        res.set_content (nodeJson ("/" + path, line), "application/json");
    });

    perAmp ("POST", R"(/preset/(\d{1,2})/recall)", R"(/preset/(\d{1,2})/recall)",
            [] (ServedAmp& amp, const httplib::Request&, httplib::Response& res, const auto& captures) {
                // Two digits at most, so std::stoi can't overflow. The pattern lets 0 to 99
                // through; the range is not settled here.
                const int number = std::stoi (captures[0]);
                StartedEdit edit;
                auto* core = amp.core.get();
                if (! onMessageThread<StartedEdit> ([core, number] { return core->recallPreset (number); }, edit))
                    return send (res, busyReply());
                if (edit.confirmation != nullptr && ! edit.confirmation->wait (settingsConfirmMs))
                    return send (res, errorReply (504, "the amplifier did not confirm the recall"));
                send (res, edit.reply);
            });

    perAmp ("POST", R"(/preset/(\d{1,2})/store)", R"(/preset/(\d{1,2})/store)",
            [] (ServedAmp& amp, const httplib::Request& req, httplib::Response& res, const auto& captures) {
                const int number = std::stoi (captures[0]);
                // With false as the last argument, bad JSON gives a discarded value instead of an
                // exception. The tests below run in order, as the name may be looked up only in an
                // object.
                const auto body = nlohmann::json::parse (req.body, nullptr, false);
                if (body.is_discarded() || ! body.is_object() || ! body.contains ("name") || ! body["name"].is_string())
                    return send (res, errorReply (400, "the body must be JSON: {\"name\":\"...\"}"));
                const std::string name = body["name"];
                StartedEdit edit;
                auto* core = amp.core.get();
                if (! onMessageThread<StartedEdit> ([core, number, name] { return core->storePreset (number, name); }, edit))
                    return send (res, busyReply());
                if (edit.confirmation == nullptr)
                    return send (res, edit.reply);
                if (! edit.confirmation->wait (confirmMs))
                    return send (res, errorReply (504, "the amplifier did not confirm within 2 s"));
                // Presets count from 1 and the array from 0, so preset 3 is presetNames[2]. The
                // index relies on storePreset giving no confirmation for a number outside 1 to 20.
                // The name is read back from the state after the confirmation, not taken from the
                // request.
                const auto stored = amp.state.facts().presetNames[(size_t) number - 1];
                send (res, { 200, jsonText ({ { "stored", number }, { "name", stored } }) });
            });

    perAmp ("POST", "/backup", "/backup", [] (ServedAmp& amp, const httplib::Request&, httplib::Response& res, const auto&) {
        auto* core = amp.core.get();
        // Returns once the job has ended, so its files can be packed without a lock. On nullptr
        // the response already holds the error.
        const auto job = runTransfer ([core] { return core->startBackup(); }, "backup", res);
        if (job == nullptr)
            return;
        res.set_header ("Content-Disposition", "attachment; filename=\"" + amp.id() + "-backup.tar\"");
        res.set_content (tarOf (job->files), "application/x-tar");
    });

    perAmp ("PUT", "/restore", "/restore", [] (ServedAmp& amp, const httplib::Request& req, httplib::Response& res, const auto&) {
        BackupFiles files;
        std::string error;
        // The whole archive is checked before anything is posted, so one bad entry means that no
        // restore starts.
        if (! filesOfTar (req.body, files, error))
            return send (res, errorReply (400, error));
        ServiceCore::RestoreChoice choice;
        // Only the presence of a parameter counts, not its value: "?live-only=0" still leaves the
        // presets out. Each parameter switches off the other part, so giving both leaves nothing
        // to restore and is refused below.
        choice.presets = ! req.has_param ("live-only");
        choice.live = ! req.has_param ("presets-only");
        choice.otherModel = req.has_param ("other-model");
        if (! choice.presets && ! choice.live)
            return send (res, errorReply (400, "give presets-only or live-only, not both"));
        auto* core = amp.core.get();
        const auto job = runTransfer ([core, files, choice] { return core->startRestore (files, choice); }, "restore", res);
        if (job == nullptr)
            return;
        send (res, { 200, jsonText ({ { "restored", choice.presets ? (choice.live ? "presets and live state" : "presets") : "live state" },
                                      { "remarks", job->remarks } }) });
    });

    perAmp ("GET", {}, "/events", [this] (ServedAmp& amp, const httplib::Request&, httplib::Response& res, const auto&) {
        // The list limits the opening picture to this amplifier, and the id limits the events that
        // follow.
        streamEvents (events, { &amp }, amp.id(), res);
    });
}

void HttpApi::addGroupRoutes()
{
    server->Get ("/api/v1/groups", [this] (const httplib::Request&, httplib::Response& res) {
        auto list = nlohmann::json::array();
        for (const auto& g : amps.groups())
        {
            auto members = nlohmann::json::array();
            for (const auto& m : g.members)
            {
                // A member is listed as it was given even when no amplifier matches it; its id is
                // then null and online is false.
                auto* amp = amps.member (m);
                members.push_back ({ { "given", m }, { "id", amp != nullptr ? nlohmann::json (amp->id()) : nlohmann::json() },
                                     { "online", amp != nullptr && amp->state.facts().online } });
            }
            list.push_back ({ { "name", g.name }, { "amps", members } });
        }
        res.set_header ("Cache-Control", "no-store");
        res.set_content (jsonText (list), "application/json");
    });

    server->Post (R"(/api/v1/groups/([A-Za-z0-9._-]+)/preset/(\d{1,2})/recall)", [this] (const httplib::Request& req, httplib::Response& res) {
        const auto* group = amps.group (req.matches[1].str());
        if (group == nullptr)
            return send (res, errorReply (404, "no group " + req.matches[1].str()));
        const int number = std::stoi (req.matches[2].str());
        // A member without an amplifier stays in the list as nullptr, so that members, edits and
        // group->members share one index.
        std::vector<ServedAmp*> members;
        for (const auto& m : group->members)
            members.push_back (amps.member (m));
        // Every recall is queued in one go on the message thread, so that the
        // messages leave on each amplifier's own link at once.
        std::vector<StartedEdit> edits;
        const bool started = onMessageThread<std::vector<StartedEdit>> (
            [members, number] {
                std::vector<StartedEdit> list;
                for (auto* amp : members)
                    list.push_back (amp != nullptr ? amp->core->recallPreset (number)
                                                   : StartedEdit { errorReply (404, "no such amplifier"), nullptr, {} });
                return list;
            },
            edits);
        if (! started)
            return send (res, busyReply());
        auto answers = nlohmann::json::object();
        bool allRecalled = true;
        // The waits run one after another, but all recalls are already on their way, so the time
        // spent on one also counts for the others. Only amplifiers that don't answer add up their
        // time-outs.
        for (size_t i = 0; i < edits.size(); ++i)
        {
            auto reply = edits[i].reply;
            if (edits[i].confirmation != nullptr && ! edits[i].confirmation->wait (settingsConfirmMs))
                reply = errorReply (504, "the amplifier did not confirm the recall");
            // The reply is parsed so that it nests as an object under its amplifier; a body that
            // isn't JSON becomes an empty object, which can still take the status.
            auto body = nlohmann::json::parse (reply.body, nullptr, false);
            if (body.is_discarded())
                body = nlohmann::json::object();
            body["status"] = reply.status;
            allRecalled = allRecalled && reply.status == 200;
            // The key is the amplifier's id, or the name given in the group when no amplifier
            // matches it.
            answers[members[i] != nullptr ? members[i]->id() : group->members[i]] = body;
        }
        // One member with another status turns the whole answer into 207: with 200 and 504 the
        // client has to read each member's status. A group without members gives 200 and an empty
        // object.
        send (res, { allRecalled ? 200 : 207, jsonText ({ { "group", group->name }, { "preset", number }, { "amps", answers } }) });
    });
}
} // namespace service
