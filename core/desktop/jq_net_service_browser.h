// Hosts that announce file sharing (AFP or SMB) on the local network, found through the
// Avahi daemon. Without a daemon there are no hosts and one log line, never a dialog.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/desktop/wyn_macos_shortcut_provider.h"

namespace wyn::macos {

// One enumeration over the two service types: found hosts are collected once each, and the
// batch is complete when every browser has reported that all are listed for now and no
// resolution is still pending. Plain data; whoever feeds it serialises the calls.
class wyn_host_batch {
public:
    explicit wyn_host_batch(int browsers) : browsers_(browsers) {}

    // A service is being resolved to its host.
    void resolving() { ++pending_; }
    // A resolution ended; `host` is empty when it failed.
    void resolved(const std::string& host);
    // A browser reported "all for now".
    void all_for_now(int browser);
    // True once, when the batch has just completed; `hosts` then holds its hosts in the
    // order found, and the collector starts the next batch empty.
    bool take_completed(std::vector<std::string>& hosts);

private:
    void check_completed();

    int browsers_;
    int pending_ = 0;
    std::set<int> finished_browsers_;
    std::vector<std::string> hosts_;
    std::vector<std::string> completed_;
    bool has_completed_ = false;
};

// The Avahi browser. Its threaded poll loop resolves services off the main thread and hands
// each completed batch to the main thread through the traverse queue.
class JQNetServiceBrowser : public wyn_host_browser {
public:
    // Connects to the daemon; a missing one is logged once and leaves the list empty.
    JQNetServiceBrowser();
    ~JQNetServiceBrowser() override;
    JQNetServiceBrowser(const JQNetServiceBrowser&) = delete;
    JQNetServiceBrowser& operator=(const JQNetServiceBrowser&) = delete;

    // The hosts of the last completed batch; starts the enumeration if nobody did.
    std::vector<std::string> get_hosts() override;
    // Starts the enumeration once; the program calls it at start-up, once the registry's
    // traverse queue (which takes the batches to the main thread) exists.
    void start();

    struct detail;

private:
    std::unique_ptr<detail> detail_;
};

}  // namespace wyn::macos
