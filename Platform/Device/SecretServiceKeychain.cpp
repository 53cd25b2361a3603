/*
 * Stores, reads and removes passwords through libsecret, finding each entry by its service and
 * account. The three operations take the same path: copy the arguments, get the library, make a
 * blocking call, then log and free any error. Without the library they fail or answer nothing.
 * isRunning does not need libsecret: it asks the session bus directly.
 */
#include "Platform/Device/SecretServiceKeychain.h"

#include "Platform/Device/SessionBus.h"
#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Foundation/Log.h"

#include <cstdlib>
#include <libsecret/secret.h>
#include <string>

// The secret service's client library, loaded when a password is first stored, read or removed.
#define SARVIK_SECRET_FUNCTIONS(X)                                                                           \
    X(secret_password_clear_sync)                                                                            \
    X(secret_password_free)                                                                                  \
    X(secret_password_lookup_sync)                                                                           \
    X(secret_password_store_sync)

namespace device {

namespace {

SARVIK_DYNAMIC_TABLE(Secret, SARVIK_SECRET_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(Secret, secretLibrary, "libsecret-1.so.0", SARVIK_SECRET_FUNCTIONS)

// Null (with the reason logged once) when the library cannot be loaded.
const Secret* secret() {
    // The static's initializer runs once, which is why the reason is logged once. A failed load
    // holds for the rest of the process.
    static const bool loaded = [] {
        if (!secretLibrary().error.empty())
            fnd::log("Secret service not reachable: {}", secretLibrary().error);
        return secretLibrary().error.empty();
    }();
    return loaded ? &secretLibrary() : nullptr;
}

const SecretSchema* schema() {
    // The schema name and the two attribute names are part of what a lookup matches, so entries
    // stored under the present names would not be found after a change to them. The entry with a
    // null name ends the list.
    static const SecretSchema value = {"com.sarvik.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, {}}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Logs a failure without anything of the secret, then frees the error.
void logFailure(const char* what, GError* error) {
    // Callers pass their error on without checking it; null means that the call did not fail.
    // Otherwise the error is freed here and must not be used afterwards.
    if (!error)
        return;
    fnd::log("Secret service could not {}: {}", what, error->message);
    g_error_free(error);
}

} // namespace

bool SecretServiceKeychain::isRunning() {
    GDBusConnection* bus = sessionBus();
    if (!bus)
        return false;
    GError* error = nullptr;
    // The call waits at most 1000 ms for its answer. It consumes the floating reference of the
    // argument tuple, so that is not released here, while the reply belongs to this method.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, &error);
    bool running = false;
    if (reply) {
        // GLib writes a gboolean, which is an int, through this pointer; a C++ bool would be too
        // small for it.
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        running = owned;
        g_variant_unref(reply);
    }
    // Does nothing when the error is null, so it serves both outcomes.
    g_clear_error(&error);
    // sessionBus() gave a reference of its own, which is returned here.
    g_object_unref(bus);
    return running;
}

bool SecretServiceKeychain::setPassword(std::string_view service, std::string_view account,
                                        std::string_view password) {
    // A string_view need not end in a null character, which the C functions rely on, hence the
    // copies.
    const std::string s(service), a(account), p(password);
    const std::string label = "Sarvik " + s + " " + a;
    const Secret* library = secret();
    if (!library)
        return false;
    GError* error = nullptr;
    // The attributes are name and value pairs, ended by the last null; without it the call would
    // read past its arguments. An entry with the same service and account is updated, not doubled.
    gboolean stored = library->secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                          p.c_str(), nullptr, &error, "service", s.c_str(),
                                                          "account", a.c_str(), nullptr);
    logFailure("store a password", error);
    return stored;
}

std::optional<std::string> SecretServiceKeychain::password(std::string_view service,
                                                           std::string_view account) {
    const std::string s(service), a(account);
    const Secret* library = secret();
    if (!library)
        return std::nullopt;
    GError* error = nullptr;
    // Null without an error means that no such password is stored. That is not logged, but the
    // caller gets nullopt in both cases.
    gchar* found = library->secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                                        "account", a.c_str(), nullptr);
    logFailure("read a password", error);
    if (!found)
        return std::nullopt;
    std::string result(found);
    // The string was allocated by libsecret and is released by its own function, which also clears
    // the memory. The copy has to be taken before.
    library->secret_password_free(found);
    return result;
}

bool SecretServiceKeychain::removePassword(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    const Secret* library = secret();
    if (!library)
        return false;
    GError* error = nullptr;
    library->secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                                        nullptr);
    // The call's own result is not used, as it is false also when nothing matched: removing a
    // password that does not exist counts as success. The error is examined before logFailure
    // frees it.
    bool failed = error != nullptr;
    logFailure("remove a password", error);
    return !failed;
}

} // namespace device
