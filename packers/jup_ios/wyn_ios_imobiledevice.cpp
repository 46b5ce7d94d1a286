// The device layer over libimobiledevice (usbmuxd must run). Device events come from
// libusbmuxd, on its own thread, as libimobiledevice would pass them on; libimobiledevice
// itself, with the OpenSSL it needs, is opened when a device is first connected to
// (wyn_ios_libraries.cpp). Unverified beyond "no device": no machine that builds this has a
// device.
#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "packers/jup_ios/wyn_ios_backend.h"
#include "wyn_log.h"

namespace wyn::ios {

namespace {

// Turns the library's flat, null-ended list of alternating keys and values into pairs, then frees
// it. The list {"st_size", "12", "st_nlink", "1", null} gives two pairs. Pairs are appended, so
// what the caller already had in out stays.
void take_pairs(char** list, wyn_afc_pairs& out)
{
    if (!list) return;
    // The key is tested first, so nothing is read past the closing null of an even list; a last
    // key without a value is dropped.
    for (int i = 0; list[i] && list[i + 1]; i += 2) out.emplace_back(list[i], list[i + 1]);
    afc_dictionary_free(list);
}

// One open AFC session. The methods return the library's own codes untranslated, with 0 for
// success, and leave their meaning to the caller.
class imobile_afc_client : public wyn_afc_client {
public:
    // Takes over all four handles, which must already be open; from here on nobody else may free
    // them.
    imobile_afc_client(idevice_t device, lockdownd_client_t lockdown,
                       lockdownd_service_descriptor_t service, afc_client_t afc)
        : device_(device), lockdown_(lockdown), service_(service), afc_(afc)
    {
    }
    // Freed in the reverse order of the connection sequence.
    ~imobile_afc_client() override
    {
        afc_client_free(afc_);
        lockdownd_service_descriptor_free(service_);
        lockdownd_client_free(lockdown_);
        idevice_free(device_);
    }

    // Names are appended just as the device sends them, without filtering. The list is freed
    // whatever the code says, since it is tested by itself.
    int read_directory(const std::string& path, std::vector<std::string>& names) override
    {
        char** list = nullptr;
        const int code = afc_read_directory(afc_, path.c_str(), &list);
        if (list) {
            for (int i = 0; list[i]; ++i) names.emplace_back(list[i]);
            afc_dictionary_free(list);
        }
        return code;
    }
    int get_file_info(const std::string& path, wyn_afc_pairs& info) override
    {
        char** list = nullptr;
        const int code = afc_get_file_info(afc_, path.c_str(), &list);
        take_pairs(list, info);
        return code;
    }
    int get_device_info(wyn_afc_pairs& info) override
    {
        char** list = nullptr;
        const int code = afc_get_device_info(afc_, &list);
        take_pairs(list, info);
        return code;
    }
    int make_directory(const std::string& path) override
    {
        return afc_make_directory(afc_, path.c_str());
    }
    int remove_path(const std::string& path) override { return afc_remove_path(afc_, path.c_str()); }
    int rename_path(const std::string& from, const std::string& to) override
    {
        return afc_rename_path(afc_, from.c_str(), to.c_str());
    }
    // The mode is cast and not translated, so the caller has to pass numbers that are valid as
    // afc_file_mode_t.
    int file_open(const std::string& path, std::uint64_t mode, std::uint64_t& handle) override
    {
        return afc_file_open(afc_, path.c_str(), static_cast<afc_file_mode_t>(mode), &handle);
    }
    int file_read(std::uint64_t handle, char* data, std::uint32_t length,
                  std::uint32_t& done) override
    {
        // Cleared first, so that a call that fails before the library sets the count reports zero
        // bytes and not an old value.
        done = 0;
        return afc_file_read(afc_, handle, data, length, &done);
    }
    int file_write(std::uint64_t handle, const char* data, std::uint32_t length,
                   std::uint32_t& done) override
    {
        done = 0;
        return afc_file_write(afc_, handle, data, length, &done);
    }
    int file_seek(std::uint64_t handle, std::int64_t offset, int whence) override
    {
        return afc_file_seek(afc_, handle, offset, whence);
    }
    int file_tell(std::uint64_t handle, std::uint64_t& position) override
    {
        return afc_file_tell(afc_, handle, &position);
    }
    int file_truncate(std::uint64_t handle, std::uint64_t size) override
    {
        return afc_file_truncate(afc_, handle, size);
    }
    int file_close(std::uint64_t handle) override { return afc_file_close(afc_, handle); }

private:
    // Only afc_ is used by the calls above; the other three are kept for the life of the session
    // and freed by the destructor.
    idevice_t device_;
    lockdownd_client_t lockdown_;
    lockdownd_service_descriptor_t service_;
    afc_client_t afc_;
};

// Joins two libraries: libusbmuxd tells which devices come and go, and connect opens a session to
// one of them through libimobiledevice. Neither half needs the other, so connect works without a
// subscription.
class imobile_backend : public wyn_device_backend {
public:
    // The library holds a bare pointer to this object as its context, so the subscription must end
    // before the object does.
    ~imobile_backend() override { unsubscribe(); }

    int subscribe(event_callback callback) override
    {
        {
            // The callback is stored before subscribing because events may arrive before that call
            // returns. The lock is let go first, since thunk takes the same mutex and would
            // otherwise block.
            std::lock_guard lock(mutex_);
            callback_ = std::move(callback);
        }
        const int code = usbmuxd_events_subscribe(&subscription_, &imobile_backend::thunk, this);
        // Set on success alone, so that unsubscribe never hands the library a context it did not
        // give out.
        if (code == 0) subscribed_ = true;
        return code;
    }

    void unsubscribe() override
    {
        // Done without holding the mutex: thunk takes it on the library's thread, and a wait for
        // that thread with the mutex held could deadlock. A second call skips this step and clears
        // an already empty callback.
        if (subscribed_) usbmuxd_events_unsubscribe(subscription_);
        subscribed_ = false;
        std::lock_guard lock(mutex_);
        callback_ = nullptr;
    }

    // Opens device, lockdown session, service and AFC client in that order. Each failure records
    // the step and the library's code, frees what was opened so far in reverse order and returns
    // with no client in the result.
    wyn_connect_result connect(const std::string& udid) override
    {
        wyn_connect_result result;
        idevice_t device = nullptr;
        // Both lookup options are given, so a device is found over USB as well as over the
        // network.
        int code = idevice_new_with_options(&device, udid.c_str(),
                                            static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX |
                                                                         IDEVICE_LOOKUP_NETWORK));
        if (code != IDEVICE_E_SUCCESS) {
            result.failed_step = wyn_connect_step::connect;
            result.code = code;
            return result;
        }
        lockdownd_client_t lockdown = nullptr;
        code = lockdownd_client_new_with_handshake(device, &lockdown, "jup");
        if (code != LOCKDOWN_E_SUCCESS) {
            // Sorts pairing trouble from the rest: an unknown host becomes not_paired, a locked
            // device or an unanswered or refused trust question becomes validate_pairing, and any
            // other code counts as a failed session.
            if (code == LOCKDOWN_E_INVALID_HOST_ID)
                result.failed_step = wyn_connect_step::not_paired;
            else if (code == LOCKDOWN_E_PAIRING_FAILED || code == LOCKDOWN_E_PASSWORD_PROTECTED ||
                     code == LOCKDOWN_E_USER_DENIED_PAIRING ||
                     code == LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING)
                result.failed_step = wyn_connect_step::validate_pairing;
            else
                result.failed_step = wyn_connect_step::start_session;
            result.code = code;
            idevice_free(device);
            return result;
        }
        lockdownd_service_descriptor_t service = nullptr;
        // The afc2 service, which as a rule exists only on jailbroken devices, reaches the whole
        // file system, so it is tried before the plain afc service with its media area.
        code = lockdownd_start_service(lockdown, "com.apple.afc2", &service);
        if (code != LOCKDOWN_E_SUCCESS) {
            // Stays set even if the plain service then starts, so the caller can tell which area
            // it got. The code of the first attempt is overwritten by that of the second.
            result.afc2_refused = true;
            service = nullptr;
            code = lockdownd_start_service(lockdown, "com.apple.afc", &service);
        }
        if (code != LOCKDOWN_E_SUCCESS) {
            result.failed_step = wyn_connect_step::start_service;
            result.code = code;
            lockdownd_client_free(lockdown);
            idevice_free(device);
            return result;
        }
        afc_client_t afc = nullptr;
        code = afc_client_new(device, service, &afc);
        if (code != AFC_E_SUCCESS) {
            result.failed_step = wyn_connect_step::open_afc;
            result.code = code;
            lockdownd_service_descriptor_free(service);
            lockdownd_client_free(lockdown);
            idevice_free(device);
            return result;
        }
        char* name = nullptr;
        // The name is optional: without it the connection still succeeds and device_name is left
        // as it was. The library allocates the string and leaves it to the caller to free.
        if (lockdownd_get_device_name(lockdown, &name) == LOCKDOWN_E_SUCCESS && name) {
            result.device_name = name;
            std::free(name);
        }
        // Ownership of the four handles passes to the client here, so no later step may free them.
        result.afc = std::make_unique<imobile_afc_client>(device, lockdown, service, afc);
        return result;
    }

private:
    // A static function because the C library takes a plain function pointer; the object comes
    // back through context.
    static void thunk(const usbmuxd_event_t* event, void* context)
    {
        auto* self = static_cast<imobile_backend*>(context);
        if (!event) return;
        // Read within its field: a record from the daemon need not end in a null.
        const std::string udid(event->device.udid,
                               ::strnlen(event->device.udid, sizeof event->device.udid));
        // Without an identifier the event could not be matched to a device.
        if (udid.empty()) return;
        // Whatever is neither an addition nor a removal is passed on as paired.
        int message = event->event == UE_DEVICE_ADD      ? c_device_added
                      : event->event == UE_DEVICE_REMOVE ? c_device_removed
                                                         : c_device_paired;
        // Held during the callback, so that unsubscribe cannot clear it in the middle of a call.
        // The callback therefore must not call subscribe or unsubscribe on this object, as the
        // mutex is not recursive.
        std::lock_guard lock(self->mutex_);
        if (self->callback_) self->callback_(udid, message);
    }

    // Guards callback_ alone, which the library's thread reads. The two subscription fields are
    // touched only by subscribe and unsubscribe, so those calls must not overlap.
    std::mutex mutex_;
    event_callback callback_;
    usbmuxd_subscription_context_t subscription_ = nullptr;
    bool subscribed_ = false;
};

}  // namespace

// Every call makes a separate backend with its own callback and subscription. Making one contacts
// nothing; events start with subscribe.
std::shared_ptr<wyn_device_backend> make_imobiledevice_backend()
{
    return std::make_shared<imobile_backend>();
}

}  // namespace wyn::ios
