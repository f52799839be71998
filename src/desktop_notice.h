// A message that the desktop shows (org.freedesktop.Notifications on the
// session bus): started by the desktop's autostart, the station's standard
// output reaches no one, and its window has room for its four lines only.
#ifndef SORAMI_DESKTOP_NOTICE_H
#define SORAMI_DESKTOP_NOTICE_H

#include <string>

#include <gio/gio.h>

class CDesktopNotice {
public:
    CDesktopNotice() = default;
    ~CDesktopNotice();
    CDesktopNotice(const CDesktopNotice&) = delete;
    CDesktopNotice& operator=(const CDesktopNotice&) = delete;

    // Shows the text in place of the one this object showed before; an
    // urgent one stays until it is dismissed. Without a session bus or a
    // notification server, nothing: the text went to standard output too.
    void show(const std::string& text, bool urgent);

private:
    static void connected(GObject* source, GAsyncResult* result, gpointer self);
    static void answered(GObject* source, GAsyncResult* result, gpointer self);
    void send();

    GDBusConnection* m_pBus = nullptr;
    bool m_bConnecting = false;
    std::string m_sPending;
    bool m_bPendingUrgent = false;
    guint32 m_nShownId = 0;
};

#endif
