/*
 * Browses the local network for file sharing services and keeps the latest complete list of host
 * names. Avahi callbacks on the poll thread feed a batch, which counts open resolutions and
 * finished browsers; a completed batch is queued to the main thread, where it replaces the
 * published list. The batch belongs to the poll thread once that runs, and the published list to
 * the main thread, so neither has a lock.
 */
#include "core/desktop/jq_net_service_browser.h"

#include <algorithm>
#include <array>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include "wyn_log.h"

namespace wyn::macos {

// Called for failed resolutions too, with an empty host, because the batch would otherwise wait
// for them forever. A host offering both services is kept once.
void wyn_host_batch::resolved(const std::string& host)
{
    if (pending_ > 0) --pending_;
    if (!host.empty() && std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end())
        hosts_.push_back(host);
    check_completed();
}

void wyn_host_batch::all_for_now(int browser)
{
    finished_browsers_.insert(browser);
    check_completed();
}

// Runs after each event because either kind can come last. With two browsers and one open
// resolution, the first report leaves 1 of 2 finished, the second still finds one pending, and the
// resolution's end then completes the batch.
void wyn_host_batch::check_completed()
{
    if (pending_ > 0 || static_cast<int>(finished_browsers_.size()) < browsers_) return;
    completed_ = std::move(hosts_);
    hosts_.clear();
    finished_browsers_.clear();
    has_completed_ = true;
}

bool wyn_host_batch::take_completed(std::vector<std::string>& hosts)
{
    if (!has_completed_) return false;
    has_completed_ = false;
    hosts = std::move(completed_);
    completed_.clear();
    return true;
}

namespace {

constexpr std::array<const char*, 2> c_service_types = {"_afpovertcp._tcp", "_smb._tcp"};

// What the main thread sees: the last completed list. Shared with the jobs queued for it,
// which find it gone when the browser went first.
struct host_list {
    std::vector<std::string> hosts;
};

}  // namespace

// Everything below runs on Avahi's poll thread except construction, destruction and the
// queued hand-over.
struct JQNetServiceBrowser::detail {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    std::vector<AvahiServiceBrowser*> browsers;
    wyn_host_batch batch{static_cast<int>(c_service_types.size())};
    std::shared_ptr<host_list> current = std::make_shared<host_list>();
    bool started = false;

    // Called after each event that may have completed the batch; it does nothing until one has.
    void hand_over()
    {
        std::vector<std::string> hosts;
        if (!batch.take_completed(hosts)) return;
        // `current` itself is never reassigned, so the poll thread may read the pointer while the
        // main thread changes the list behind it.
        std::weak_ptr<host_list> target = current;
        get_services()->traverse_queue.schedule([target, hosts = std::move(hosts)] {
            const auto list = target.lock();
            if (!list) return;
            for (const auto& host : hosts)
                WYN_LOG(2) << "macos net enumerator: found host \"" << host << "\"";
            WYN_LOG(2) << "macos net enumerator: enumeration finished, found " << hosts.size()
                       << " hosts";
            list->hosts = hosts;
        });
    }

    static void on_resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                            AvahiResolverEvent event, const char*, const char*, const char*,
                            const char* host_name, const AvahiAddress*, uint16_t, AvahiStringList*,
                            AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<detail*>(data);
        std::string host;
        if (event == AVAHI_RESOLVER_FOUND && host_name) host = host_name;
        // Each resolver serves for a single answer and is freed here, found or failed; `host_name`
        // belongs to Avahi, so it is copied first.
        avahi_service_resolver_free(resolver);
        self->batch.resolved(host);
        self->hand_over();
    }

    static void on_browse(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                          AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                          const char* type, const char* domain, AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<detail*>(data);
        switch (event) {
            case AVAHI_BROWSER_NEW:
                // Counted only when the resolver was created: without one no callback would come
                // to lower the count again.
                if (avahi_service_resolver_new(self->client, interface, protocol, name, type,
                                               domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                               on_resolved, self))
                    self->batch.resolving();
                break;
            case AVAHI_BROWSER_ALL_FOR_NOW: {
                // The position in `browsers` serves as the browser's id. It is stable because the
                // vector is not changed after construction, and repeated reports from one browser
                // count once in the batch's set.
                const auto it = std::find(self->browsers.begin(), self->browsers.end(), browser);
                self->batch.all_for_now(static_cast<int>(it - self->browsers.begin()));
                self->hand_over();
                break;
            }
            case AVAHI_BROWSER_FAILURE:
                WYN_LOG(1) << "macos net enumerator: failed to run domain enumerator";
                break;
            default:
                break;
        }
    }
};

// Sets everything up without starting the poll loop. An early return leaves `client` null, which
// makes `start` do nothing.
JQNetServiceBrowser::JQNetServiceBrowser() : detail_(std::make_unique<detail>())
{
    detail& d = *detail_;
    d.poll = avahi_threaded_poll_new();
    if (!d.poll) {
        WYN_LOG(1) << "macos net enumerator: no network host browsing (no poll loop)";
        return;
    }
    int error = 0;
    d.client = avahi_client_new(avahi_threaded_poll_get(d.poll), AvahiClientFlags(0), nullptr,
                                nullptr, &error);
    if (!d.client) {
        WYN_LOG(1) << "macos net enumerator: no network host browsing: " << avahi_strerror(error);
        return;
    }
    WYN_LOG(1) << "macos net enumerator: start search for domains";
    for (const char* type : c_service_types) {
        AvahiServiceBrowser* browser =
            avahi_service_browser_new(d.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr,
                                      AvahiLookupFlags(0), detail::on_browse, &d);
        if (!browser) {
            WYN_LOG(1) << "macos net enumerator: failed to run domain enumerator";
            continue;
        }
        d.browsers.push_back(browser);
    }
    // Sized by the browsers that really exist: if one of the two could not be created, the batch
    // waits for one report, not for a second that never comes. Replacing it is possible here
    // because no callback runs before `start`.
    d.batch = wyn_host_batch(static_cast<int>(d.browsers.size()));
}

void JQNetServiceBrowser::start()
{
    detail& d = *detail_;
    if (d.started || !d.client) return;
    d.started = true;
    avahi_threaded_poll_start(d.poll);
}

// The order matters: stopping the loop first ensures that no callback is running while its objects
// go. Browsers are freed before the client that owns them, and the client before the poll it is
// attached to.
JQNetServiceBrowser::~JQNetServiceBrowser()
{
    detail& d = *detail_;
    if (d.poll && d.started) avahi_threaded_poll_stop(d.poll);
    for (AvahiServiceBrowser* browser : d.browsers) avahi_service_browser_free(browser);
    if (d.client) avahi_client_free(d.client);
    if (d.poll) avahi_threaded_poll_free(d.poll);
}

// Does not wait for the network: the first call usually returns an empty list, and later calls
// return a copy of whatever the main thread has received by then.
std::vector<std::string> JQNetServiceBrowser::get_hosts()
{
    start();
    return detail_->current->hosts;
}

}  // namespace wyn::macos
