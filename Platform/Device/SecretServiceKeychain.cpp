#include "Platform/Device/SecretServiceKeychain.h"

#include "Platform/Device/SessionBus.h"
#include "Platform/Foundation/Log.h"

#include <cstdlib>
#include <libsecret/secret.h>
#include <string>

namespace device {

namespace {

const SecretSchema* schema() {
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
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, &error);
    bool running = false;
    if (reply) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        running = owned;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return running;
}

bool SecretServiceKeychain::setPassword(std::string_view service, std::string_view account,
                                        std::string_view password) {
    const std::string s(service), a(account), p(password);
    const std::string label = "Sarvik " + s + " " + a;
    GError* error = nullptr;
    gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), p.c_str(), nullptr,
                                   &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    logFailure("store a password", error);
    return stored;
}

std::optional<std::string> SecretServiceKeychain::password(std::string_view service,
                                                           std::string_view account) {
    const std::string s(service), a(account);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "account",
                                               a.c_str(), nullptr);
    logFailure("read a password", error);
    if (!found)
        return std::nullopt;
    std::string result(found);
    secret_password_free(found);
    return result;
}

bool SecretServiceKeychain::removePassword(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                               nullptr);
    bool failed = error != nullptr;
    logFailure("remove a password", error);
    return !failed;
}

} // namespace device
