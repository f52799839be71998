#include "notification_server.h"

#include <chrono>

#include "poll_until.h"

using namespace std::chrono_literals;

namespace {

const char kInterface[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "</interface></node>";

} // namespace

NotificationServer::NotificationServer(const std::filesystem::path& folder)
    : m_socket(folder / "session-bus")
{
}

NotificationServer::~NotificationServer()
{
    if (m_pLoop) {
        g_main_loop_quit(m_pLoop);
        m_thread.join();
        g_main_loop_unref(m_pLoop);
    }
    if (m_pConnection)
        g_object_unref(m_pConnection);
    if (m_pContext)
        g_main_context_unref(m_pContext);
}

bool NotificationServer::start()
{
    m_bus.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                           "--address=" + address()});
    if (!m_bus->started() || !poll_until([&] { return std::filesystem::exists(m_socket); }, 10s, 20ms))
        return false;
    m_pContext = g_main_context_new();
    g_main_context_push_thread_default(m_pContext);
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    m_pConnection = g_dbus_connection_new_for_address_sync(address().c_str(), flags, nullptr, nullptr, nullptr);
    bool owned = false;
    if (m_pConnection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable{called, nullptr, nullptr, {}};
        g_dbus_connection_register_object(m_pConnection, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            m_pConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            guint32 answer = 0;
            g_variant_get(reply, "(u)", &answer);
            owned = answer == 1; // the primary owner
            g_variant_unref(reply);
        }
    }
    g_main_context_pop_thread_default(m_pContext);
    m_pLoop = g_main_loop_new(m_pContext, false);
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_pContext);
        g_main_loop_run(m_pLoop);
        g_main_context_pop_thread_default(m_pContext);
    });
    return owned;
}

std::vector<NotificationServer::Notice> NotificationServer::notices() const
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}

void NotificationServer::called(GDBusConnection*, const char*, const char*, const char*,
                                const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self)
{
    auto* server = static_cast<NotificationServer*>(self);
    if (std::string(method) != "Notify") {
        const char* none[] = {nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
        return;
    }
    const char* summary;
    const char* body;
    guint32 replaces;
    GVariant* hints;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", nullptr, &replaces, nullptr, &summary, &body,
                  nullptr, &hints, nullptr);
    guchar urgency = 1;
    g_variant_lookup(hints, "urgency", "y", &urgency);
    g_variant_unref(hints);
    guint32 number;
    {
        std::lock_guard lock(server->m_mutex);
        server->m_notices.push_back({replaces, summary, body, urgency});
        number = guint32(server->m_notices.size());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", number));
}
