#include "desktop_notice.h"

#include <cstdlib>

#include <sys/stat.h>

#include "title.h"

namespace {

const guchar kNormal = 1;
const guchar kCritical = 2;

// The session's bus as the desktop announces it, or the user's bus socket
// of a systemd user session; never one started for the purpose (D-Bus's
// autolaunch would leave a bus behind for a station without a desktop).
std::string session_bus_address()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return address;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (!runtime || *runtime != '/')
        return "";
    const std::string socket = std::string(runtime) + "/bus";
    return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) ? "unix:path=" + socket : "";
}

} // namespace

CDesktopNotice::~CDesktopNotice()
{
    if (m_pBus)
        g_object_unref(m_pBus);
}

void CDesktopNotice::show(const std::string& text, bool urgent)
{
    m_sPending = text;
    m_bPendingUrgent = urgent;
    if (m_pBus && g_dbus_connection_is_closed(m_pBus)) {
        g_object_unref(m_pBus);
        m_pBus = nullptr;
    }
    if (m_pBus) {
        send();
        return;
    }
    const std::string address = session_bus_address();
    if (m_bConnecting || address.empty())
        return;
    m_bConnecting = true;
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, nullptr, connected, this);
}

// The connection is made without blocking the window: a bus that does not
// answer must not stop the clock.
void CDesktopNotice::connected(GObject*, GAsyncResult* result, gpointer self)
{
    auto* notice = static_cast<CDesktopNotice*>(self);
    notice->m_bConnecting = false;
    notice->m_pBus = g_dbus_connection_new_for_address_finish(result, nullptr);
    if (notice->m_pBus)
        notice->send();
}

void CDesktopNotice::send()
{
    if (m_sPending.empty())
        return;
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency",
                          g_variant_new_byte(m_bPendingUrgent ? kCritical : kNormal));
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", "sorami", m_nShownId, "sorami",
                                         station::kTitle, m_sPending.c_str(), nullptr, &hints, -1);
    m_sPending.clear();
    g_dbus_connection_call(m_pBus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answered, this);
}

// The server's number for the message, so that the next one replaces it.
void CDesktopNotice::answered(GObject* source, GAsyncResult* result, gpointer self)
{
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply)
        return;
    g_variant_get(reply, "(u)", &static_cast<CDesktopNotice*>(self)->m_nShownId);
    g_variant_unref(reply);
}
