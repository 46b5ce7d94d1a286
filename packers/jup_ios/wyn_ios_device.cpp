/*
 * Tracks attached iOS devices and guards the AFC client of each one. A backend event is queued
 * through the services' traverse_queue to on_device_notify, which connects and lists a record, or
 * unlists and closes it. Records are shared, so one may outlive its place in the list; after
 * close(), with_afc() just returns false. The provider's mutex_ guards the list, while each record
 * has one lock for its client and another for its name. The provider must already be owned by a
 * shared_ptr when attach_listener() is called.
 */
#include "packers/jup_ios/wyn_ios_device.h"

#include <cstdio>

#include "wyn_log.h"

namespace wyn::ios {

const char* const c_wyn_ios_prefix = "ios://";

namespace {

std::string print_device(const std::string& udid) { return "[" + udid + "]"; }

}  // namespace

// Code 8, for instance, prints as "ERR8".
std::string print_afc_error(int code)
{
    return code == 0 ? std::string("SUCCESS") : "ERR" + std::to_string(code);
}

// Tells a missing record from a closed one. The address printed for an open record is the one
// connect() and close() log, so the lines can be matched. is_open() may wait here for an operation
// on another thread.
std::string print_connection(const std::shared_ptr<wyn_ios_device_connection>& record)
{
    if (!record) return "[null]";
    if (!record->is_open()) return "[c:nil]";
    char text[32];
    std::snprintf(text, sizeof text, "[%p]", static_cast<const void*>(record.get()));
    return text;
}

wyn_ios_device_connection::wyn_ios_device_connection(std::string udid) : udid_(std::move(udid)) {}

// close() does nothing on a record that is already closed, so an earlier explicit call is
// harmless.
wyn_ios_device_connection::~wyn_ios_device_connection() { close(); }

// The whole sequence runs before mutex_ is taken, so a slow device does not block is_open() or
// with_afc() meanwhile.
bool wyn_ios_device_connection::connect(wyn_device_backend& backend)
{
    const std::string device = print_device(udid_);
    WYN_LOG(2) << "connecting to mobile device " << device;
    wyn_connect_result result = backend.connect(udid_);
    const std::string failed = "failed to connect mobile device " + device;
    // Relies on the order of the enumerators: the fallback is logged only if the sequence got as
    // far as starting a service. A stop at start_session stays silent; `none` is the lowest value
    // and needs its own test.
    if (result.afc2_refused && (result.failed_step == wyn_connect_step::none ||
                                result.failed_step >= wyn_connect_step::start_service))
        WYN_LOG(1) << "can't connect to AFC2 service, trying to use AFC";
    switch (result.failed_step) {
    case wyn_connect_step::none: break;
    case wyn_connect_step::connect:
        WYN_LOG(1) << failed << ", error = " << print_afc_error(result.code);
        return false;
    case wyn_connect_step::not_paired:
        WYN_LOG(1) << failed << ", device is not paired";
        return false;
    case wyn_connect_step::validate_pairing:
        WYN_LOG(1) << failed << ", paired is not valid, error = " << print_afc_error(result.code);
        return false;
    case wyn_connect_step::start_session:
        WYN_LOG(1) << failed << ", session is not started, error = "
                   << print_afc_error(result.code);
        return false;
    case wyn_connect_step::start_service:
    case wyn_connect_step::open_afc:
        WYN_LOG(1) << failed << ", at start service, error = " << print_afc_error(result.code);
        return false;
    }
    if (!result.afc) return false;
    {
        std::lock_guard lock(mutex_);
        afc_ = std::move(result.afc);
    }
    // device_name_ keeps the name the device reported, while name_ may later get a suffix such as
    // " (2)".
    device_name_ = result.device_name;
    set_unique_name(device_name_);
    char text[32];
    std::snprintf(text, sizeof text, "[%p]", static_cast<const void*>(this));
    WYN_LOG(2) << "device is connected " << device << " --> " << text;
    return true;
}

void wyn_ios_device_connection::close()
{
    // Declared outside the locked block so that the client is destroyed after mutex_ is released,
    // when the function returns.
    std::unique_ptr<wyn_afc_client> closing;
    {
        // Waits for an operation in progress on another thread to finish.
        std::lock_guard lock(mutex_);
        closing = std::move(afc_);
    }
    if (closing) {
        char text[32];
        std::snprintf(text, sizeof text, "[%p]", static_cast<const void*>(this));
        WYN_LOG(2) << "close device connection " << text;
    }
}

// `use` runs with mutex_ held, which serialises callers as the client requires. A result of false
// means `use` was not run.
bool wyn_ios_device_connection::with_afc(const std::function<void(wyn_afc_client&)>& use)
{
    std::lock_guard lock(mutex_);
    if (!afc_) return false;
    use(*afc_);
    return true;
}

// The answer may be out of date at once, since another thread can close the record; with_afc()
// checks and uses the client under one lock.
bool wyn_ios_device_connection::is_open()
{
    std::lock_guard lock(mutex_);
    return afc_ != nullptr;
}

std::string wyn_ios_device_connection::name() const
{
    std::lock_guard lock(name_mutex_);
    return name_;
}

// A slash would split the name into two path parts, so "A/B" becomes "A_B".
std::string wyn_ios_device_connection::path_name() const
{
    std::string path = name();
    for (char& c : path)
        if (c == '/') c = '_';
    return path;
}

void wyn_ios_device_connection::set_unique_name(std::string name)
{
    std::lock_guard lock(name_mutex_);
    name_ = std::move(name);
}

wyn_ios_shortcut_provider::wyn_ios_shortcut_provider(std::shared_ptr<wyn_device_backend> backend)
    : backend_(std::move(backend))
{
}

wyn_ios_shortcut_provider::~wyn_ios_shortcut_provider() { detach_listener(); }

void wyn_ios_shortcut_provider::attach_listener()
{
    if (subscribed_ || !backend_) return;
    WYN_LOG(2) << "attach mobile device listener";
    // A weak pointer keeps the stored callback from holding the provider alive.
    std::weak_ptr<wyn_ios_shortcut_provider> weak = shared_from_this();
    const int code = backend_->subscribe([weak](const std::string& udid, int message) {
        // From the library's thread: the list changes on the main thread only.
        auto* services = get_services_insance();
        if (!services) return;
        // The udid is copied because the task runs after the callback has returned. The provider
        // is locked only when the task runs, so an event still queued after its destruction is
        // dropped.
        services->traverse_queue.schedule([weak, udid, message] {
            if (auto self = weak.lock()) self->on_device_notify(udid, message);
        });
    });
    // subscribed_ stays false, so a later call can try again.
    if (code != 0) {
        WYN_LOG(1) << "failed to attach mobile notifications, error = " << code;
        return;
    }
    subscribed_ = true;
}

void wyn_ios_shortcut_provider::detach_listener()
{
    if (!subscribed_) {
        WYN_LOG(1) << "mobile device is not attached, do not detach";
        return;
    }
    WYN_LOG(2) << "deattach mobile device listener";
    backend_->unsubscribe();
    subscribed_ = false;
}

void wyn_ios_shortcut_provider::add_shortcuts(wyn_shortcut_list& out)
{
    std::lock_guard lock(mutex_);
    for (const auto& record : connections_)
        out.push_back(std::make_shared<wyn_ios_shortcut>(*this, record));
}

// Expects the form path_name() gives, with slashes replaced. The returned pointer stays usable
// even if the device is removed meanwhile.
std::shared_ptr<wyn_ios_device_connection> wyn_ios_shortcut_provider::get_connection_by_device_name(
    std::string name)
{
    std::lock_guard lock(mutex_);
    for (const auto& record : connections_)
        if (record->path_name() == name) return record;
    return {};
}

void wyn_ios_shortcut_provider::on_device_notify(const std::string& udid, int message)
{
    if (message == c_device_added) {
        {
            // A device seen over USB and over the network is one device.
            std::lock_guard lock(mutex_);
            for (const auto& record : connections_)
                if (record->udid() == udid) return;
        }
        WYN_LOG(2) << "recveived mobile device is connected notification: " << print_device(udid);
        auto record = std::make_shared<wyn_ios_device_connection>(udid);
        // Connecting can take long, so it happens without the list lock, and add_shortcuts() and
        // lookups go on meanwhile.
        const bool connected = record->connect(*backend_);
        {
            std::lock_guard lock(mutex_);
            if (connected) {
                // Two devices of one name get distinct places: " (2)", " (3)", ...
                const std::string base = record->device_name();
                std::string unique = base;
                // With "iPad" and "iPad (2)" already listed, a third "iPad" fails twice and
                // settles on "iPad (3)".
                for (int n = 2;; ++n) {
                    bool taken = false;
                    for (const auto& other : connections_) {
                        // Names are compared in path form, because "A/B" and "A_B" would lead to
                        // the same place.
                        if (other->path_name() == [&] {
                                std::string p = unique;
                                for (char& c : p)
                                    if (c == '/') c = '_';
                                return p;
                            }())
                            taken = true;
                    }
                    if (!taken) break;
                    unique = base + " (" + std::to_string(n) + ")";
                }
                record->set_unique_name(unique);
            }
            // A record that failed to connect is listed too, so a repeated added event for it is
            // ignored until the device is removed.
            connections_.push_back(record);
        }
        WYN_LOG(2) << (connected ? "mobile device is connected: "
                                 : "mobile device is not connected: ")
                   << print_device(udid);
        return;
    }
    if (message == c_device_removed) {
        std::shared_ptr<wyn_ios_device_connection> found;
        {
            std::lock_guard lock(mutex_);
            for (auto it = connections_.begin(); it != connections_.end(); ++it) {
                if ((*it)->udid() == udid) {
                    // This copy keeps the record alive after the erase. close() is then called
                    // without the list lock, as it may wait for a running operation.
                    found = *it;
                    connections_.erase(it);
                    break;
                }
            }
        }
        if (!found) {
            WYN_LOG(1) << "no connection is found for device " << print_device(udid);
            return;
        }
        WYN_LOG(2) << "close connection: " << print_connection(found);
        found->close();
        return;
    }
    // Other messages, c_device_paired among them, are only logged and leave the list unchanged.
    WYN_LOG(2) << "mobile device notification, id = " << static_cast<unsigned>(message);
}

}  // namespace wyn::ios
