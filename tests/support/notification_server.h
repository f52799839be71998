// A session bus of a test's own (a real dbus-daemon on a socket in the
// test's folder) with a desktop's notification server on it, which keeps
// each message it is asked to show.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "child_process.h"

class NotificationServer {
public:
    struct Notice {
        unsigned replaces;  // the earlier message's number, or 0
        std::string summary;
        std::string body;
        int urgency;        // 0 low, 1 normal, 2 critical
    };

    explicit NotificationServer(const std::filesystem::path& folder);
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // True once the bus runs and the server owns its name on it.
    bool start();
    // DBUS_SESSION_BUS_ADDRESS of the bus.
    std::string address() const { return "unix:path=" + m_socket.native(); }
    std::vector<Notice> notices() const;

private:
    static void called(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    std::filesystem::path m_socket;
    std::optional<ChildProcess> m_bus;
    GMainContext* m_pContext = nullptr;
    GMainLoop* m_pLoop = nullptr;
    GDBusConnection* m_pConnection = nullptr;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Notice> m_notices;
};
