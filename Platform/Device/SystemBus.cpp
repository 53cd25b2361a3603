/*
 * Runs pieces of work one after another on a single thread that owns a GLib main loop and the bus
 * connection. Callers on other threads only queue work into the loop's context; the connection,
 * its address and the record of a failed attempt are touched on the bus thread alone and so need
 * no lock. The mutex guards just the start and the end of the thread. The connection is opened by
 * the first work that asks for one, and dropped on a new address or when the loop ends.
 */
#include "Platform/Device/SystemBus.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace device::systembus {

namespace {

// The thread, its GLib context and loop, and the connection, which only the thread touches.
class SystemBusThread {
public:
    static SystemBusThread& shared() {
        static SystemBusThread bus;
        return bus;
    }

    ~SystemBusThread() {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return;
        // The quit is sent through the context so that it runs inside the loop. Called directly,
        // it could come before g_main_loop_run, which would then run on, and the join would not
        // return.
        g_main_context_invoke(
            context_,
            +[](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }

    void setAddress(std::string address) {
        invoke(false, [this, address = std::move(address)](GDBusConnection*) {
            drop();
            address_ = address;
            tried_ = false;
        });
    }

    void invoke(bool connect, std::function<void(GDBusConnection*)> work) {
        start();
        auto* call = new std::function<void(GDBusConnection*)>(std::move(work));
        struct Item {
            SystemBusThread* bus;
            std::function<void(GDBusConnection*)>* work;
            bool connect;
        };
        // On the bus thread itself GLib runs the function at once instead of queueing it. Either
        // way the last callback frees the item and its work, even if the source is destroyed
        // without having run.
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean {
                auto* item = static_cast<Item*>(data);
                (*item->work)(item->connect ? item->bus->connection() : item->bus->connection_);
                return G_SOURCE_REMOVE;
            },
            new Item{this, call, connect},
            +[](gpointer data) {
                auto* item = static_cast<Item*>(data);
                delete item->work;
                delete item;
            });
    }

    void flush() {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
        invoke(false, [&](GDBusConnection*) {
            // Notifying under the lock keeps the waiter from returning, and so destroying the
            // mutex and the condition on its stack, before notify_one is done.
            std::lock_guard lock(mutex);
            done = true;
            ran.notify_one();
        });
        std::unique_lock lock(mutex);
        ran.wait(lock, [&] { return done; });
    }

private:
    void start() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable())
            return;
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, false);
        thread_ = std::thread([this] {
            // GDBus delivers signals to the context that was the thread's default at subscription,
            // so work that subscribes here gets its signals on this loop.
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            drop();
            // Work that was queued behind the quit is dropped with its data.
            while (g_main_context_iteration(context_, false)) {
            }
            g_main_context_pop_thread_default(context_);
            g_main_loop_unref(loop_);
            g_main_context_unref(context_);
        });
    }

    // On the bus thread: the connection, made at the first need; null when there is no bus to reach.
    GDBusConnection* connection() {
        if (connection_ || tried_)
            return connection_;
        // Set before the attempt, so a failure is remembered: later work gets null without another
        // try until setAddress clears it.
        tried_ = true;
        std::string address = address_;
        if (address.empty()) {
            gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
            if (system)
                address = system;
            g_free(system);
        }
        if (address.empty())
            return nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // With exit-on-close set, GLib would end the process when the bus goes away.
        if (connection_)
            g_dbus_connection_set_exit_on_close(connection_, false);
        return connection_;
    }

    void drop() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
            connection_ = nullptr;
        }
    }

    std::mutex mutex_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    // Bus thread only.
    GDBusConnection* connection_ = nullptr;
    std::string address_;
    bool tried_ = false;
};

} // namespace

void setAddress(std::string address) {
    SystemBusThread::shared().setAddress(std::move(address));
}

void invoke(std::function<void(GDBusConnection*)> work) {
    SystemBusThread::shared().invoke(true, std::move(work));
}

// The work runs even when nothing is open, then with null, so it has to check.
void invokeIfConnected(std::function<void(GDBusConnection*)> work) {
    SystemBusThread::shared().invoke(false, std::move(work));
}

void flush() {
    SystemBusThread::shared().flush();
}

} // namespace device::systembus
