/*
 * Stores, finds and erases passwords through libsecret's blocking calls, each item addressed by
 * its service and account. The three operations share one path: both names must be valid UTF-8,
 * then a Secret Service must answer, and only then is an item touched. Failures come back as
 * false. Owning pointers hold what libsecret returns, so early returns release it too.
 */
#include "core/settings/wyn_secret_service_keyring.h"

#include <libsecret/secret.h>

#include <memory>

#include "wyn_defs.h"
#include "wyn_log.h"

namespace wyn {

namespace {

struct error_free {
    // unique_ptr skips the deleter for a null pointer, so a call that set no error needs no check
    // here.
    void operator()(GError* e) const { g_error_free(e); }
};
using error_ptr = std::unique_ptr<GError, error_free>;

struct value_unref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using value_ptr = std::unique_ptr<SecretValue, value_unref>;

struct object_unref {
    void operator()(gpointer o) const { g_object_unref(o); }
};

constexpr const char* c_attribute_service = "service";
constexpr const char* c_attribute_account = "account";

const SecretSchema* password_schema()
{
    // The schema keeps a bare pointer into this string, so the string must be static and be built
    // before it.
    static const std::string name = c_app_identifier + ".Password";
    static const SecretSchema schema = [] {
        // Zeroing the whole struct also ends the attribute list: the first entry without a name
        // marks its end.
        SecretSchema s{};
        s.name = name.c_str();
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {c_attribute_service, SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {c_attribute_account, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// D-Bus carries attribute values and labels as UTF-8 strings only.
bool valid_names(const std::string& service, const std::string& account, const char* operation)
{
    // With an explicit length, a zero byte inside a name also fails the check. Such a name would
    // otherwise be cut short by the c_str() calls further on.
    if (g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr) &&
        g_utf8_validate(account.data(), static_cast<gssize>(account.size()), nullptr))
        return true;
    WYN_LOG(1) << "keyring: " << operation << " refused: service or account is not UTF-8";
    return false;
}

// The error texts come from D-Bus and the Secret Service; they never contain a secret.
void log_failure(const char* operation, const error_ptr& error)
{
    // A call can fail without setting an error, hence the fallback word.
    WYN_LOG(0) << "keyring: " << operation << " failed: " << (error ? error->message : "refused");
}

}  // namespace

bool wyn_secret_service_keyring::available()
{
    // GLib expects the error pointer to be null on entry; ownership is taken only after the call
    // has filled it in.
    GError* raw_error = nullptr;
    std::unique_ptr<SecretService, object_unref> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
    error_ptr error(raw_error);
    if (!service) {
        // exchange returns the previous value, so only the first caller logs even if several
        // threads arrive together.
        if (!reported_unavailable_.exchange(true))
            WYN_LOG(1) << "keyring: no Secret Service answers, passwords are not kept ("
                       << (error ? error->message : "no reason given") << ")";
        return false;
    }
    // The shared session connection would end the whole program when the bus goes away; a
    // file manager should only lose its keyring.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())),
                                        FALSE);
    return true;
}

bool wyn_secret_service_keyring::store(const std::string& service, const std::string& account,
                                       const std::string& secret)
{
    if (!valid_names(service, account, "store") || !available())
        return false;
    // The label is for people browsing their keyring; lookups match on the schema and attributes.
    const std::string label = c_app_identifier + " password for " + account + " at " + service;
    // The length is passed along, so a secret may contain zero bytes.
    value_ptr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw_error = nullptr;
    // An item with the same service and account in the collection is updated, not doubled. The
    // closing nullptr ends the variable list of attribute pairs and must stay last.
    const bool stored = secret_password_store_binary_sync(
        password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
        &raw_error, c_attribute_service, service.c_str(), c_attribute_account, account.c_str(),
        nullptr);
    error_ptr error(raw_error);
    if (!stored)
        log_failure("store", error);
    return stored;
}

bool wyn_secret_service_keyring::lookup(const std::string& service, const std::string& account,
                                        std::string& secret)
{
    // Cleared before any check, so a false answer never leaves an older secret in the caller's
    // string.
    secret.clear();
    if (!valid_names(service, account, "lookup") || !available())
        return false;
    GError* raw_error = nullptr;
    value_ptr value(secret_password_lookup_binary_sync(
        password_schema(), nullptr, &raw_error, c_attribute_service, service.c_str(),
        c_attribute_account, account.c_str(), nullptr));
    error_ptr error(raw_error);
    if (error)
        log_failure("lookup", error);
    // No value and no error means that nothing is stored under these names, which is not logged.
    if (!value)
        return false;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // The bytes belong to `value`, so they are copied out before it is released.
    secret.assign(data, length);
    return true;
}

bool wyn_secret_service_keyring::erase(const std::string& service, const std::string& account)
{
    if (!valid_names(service, account, "erase") || !available())
        return false;
    GError* raw_error = nullptr;
    // False without an error means that no item was removed; only a real error is logged.
    const bool removed = secret_password_clear_sync(
        password_schema(), nullptr, &raw_error, c_attribute_service, service.c_str(),
        c_attribute_account, account.c_str(), nullptr);
    error_ptr error(raw_error);
    if (error)
        log_failure("erase", error);
    return removed;
}

}  // namespace wyn
