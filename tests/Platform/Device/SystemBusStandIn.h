// A private D-Bus of the test's own standing for the system bus, with services on it from python-dbusmock
// templates (Debian's BlueZ template, or a template file of ours), and calls the test makes to drive them.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

class SystemBusStandIn {
public:
    SystemBusStandIn() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const std::string print = "--print-address=" + fd;
        const char* argv[] = {"/usr/bin/dbus-daemon", "--session",   "--nofork",
                              "--nopidfile",          print.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned == 0)
            children_.push_back(pid);
        // The daemon writes its address once it listens: wait for that line (ten seconds at most).
        pollfd ready{fds[0], POLLIN, 0};
        while (spawned == 0 && poll(&ready, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            address_ += c;
        }
        close(fds[0]);
        if (!address_.empty())
            connection_ = g_dbus_connection_new_for_address_sync(
                address_.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
    }

    ~SystemBusStandIn() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            kill(*it, SIGTERM);
            waitpid(*it, nullptr, 0);
        }
    }

    SystemBusStandIn(const SystemBusStandIn&) = delete;
    SystemBusStandIn& operator=(const SystemBusStandIn&) = delete;

    // Empty when the bus did not start.
    const std::string& address() const { return address_; }

    // Starts a dbusmock template (a name of python-dbusmock's, or the path of a template file) and waits
    // until it owns `busName`. False when it did not come.
    bool startService(const std::string& temp, const std::string& busName) {
        if (!connection_)
            return false;
        const std::string env = "DBUS_SYSTEM_BUS_ADDRESS=" + address_;
        std::vector<std::string> environment{env};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0)
                environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Debian's python3 with its dbusmock package, whatever python comes first on the path.
        const char* argv[] = {"/usr/bin/python3", "-m",         "dbusmock", "--system",
                              "--template",       temp.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return false;
        children_.push_back(pid);
        return waitForName(busName);
    }

    // A method call to a service; the reply, or null with the failure added to the test.
    GVariant* call(const char* service, const char* path, const char* interface, const char* method,
                   GVariant* parameters = nullptr) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(connection_, service, path, interface, method, parameters, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << method << " on " << path << ": " << (error ? error->message : "no answer");
            g_clear_error(&error);
        }
        return reply;
    }
    void send(const char* service, const char* path, const char* interface, const char* method,
              GVariant* parameters = nullptr) {
        if (GVariant* reply = call(service, path, interface, method, parameters))
            g_variant_unref(reply);
    }

    // A property of an object, as a new reference (null with a failure when it cannot be read).
    GVariant* property(const char* service, const char* path, const char* interface, const char* name) {
        GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, name));
        if (!reply)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    // How many connections the bus has now (the test's own and its services' included).
    std::size_t connections() {
        GVariant* reply =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
        if (!reply)
            return 0;
        GVariant* names = g_variant_get_child_value(reply, 0);
        std::size_t unique = 0;
        GVariantIter iter;
        g_variant_iter_init(&iter, names);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(&iter, "&s", &name))
            unique += name[0] == ':';
        g_variant_unref(names);
        g_variant_unref(reply);
        return unique;
    }

private:
    // Waits for the service's name to have an owner on the bus, through the bus's own signal (at most twenty
    // seconds: a Python interpreter starting on a loaded machine).
    bool waitForName(const std::string& name) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        struct Wait {
            std::string name;
            bool owned = false;
        } wait{name};
        const guint watch = g_bus_watch_name_on_connection(
            connection_, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                static_cast<Wait*>(data)->owned = true;
            },
            nullptr, &wait, nullptr);
        bool expired = false;
        GSource* limit = g_timeout_source_new_seconds(20);
        g_source_set_callback(
            limit,
            +[](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &expired, nullptr);
        g_source_attach(limit, context);
        while (!wait.owned && !expired)
            g_main_context_iteration(context, true);
        g_source_destroy(limit);
        g_source_unref(limit);
        g_bus_unwatch_name(watch);
        while (g_main_context_iteration(context, false)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return wait.owned;
    }

    std::string address_;
    GDBusConnection* connection_ = nullptr;
    std::vector<pid_t> children_;
};

} // namespace testsupport
