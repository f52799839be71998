#include "emulated_bus.h"

#include "i2c_dev_ioctl.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <umockdev.h>
#include <unistd.h>

namespace emu {

namespace {

// What udev would know of the bus's character device.
const char kDeviceRecord[] =
    "P: /devices/platform/soc/3f804000.i2c/i2c-1/i2c-dev/i2c-1\n"
    "N: i2c-1\n"
    "E: DEVNAME=/dev/i2c-1\n"
    "E: MAJOR=89\n"
    "E: MINOR=1\n"
    "E: SUBSYSTEM=i2c-dev\n"
    "A: dev=89:1\n"
    "A: name=bcm2835 (i2c@7e804000)\n";
const char kNode[] = "/dev/i2c-1";
const char kRemoved[] = ".removed";
// umockdev's preload library tracks at most this many emulated descriptors.
const int kPreloadMaxDescriptors = 50;
const size_t kMaxPlainTransfer = 8192;

// For a zero-length read or write with a buffer, umockdev reads the empty
// payload into a NULL buffer, which GLib-GIO reports as a critical (fatal
// under G_DEBUG=fatal-criticals). The call itself is served all right and
// empty transfers are legitimate, so that one message is dropped.
const char kEmptyPayloadCritical[] = "g_input_stream_read_all: assertion 'buffer != NULL' failed";

bool isEmptyPayloadCritical(const gchar* domain, const gchar* message)
{
    return domain && strcmp(domain, "GLib-GIO") == 0 && strcmp(message, kEmptyPayloadCritical) == 0;
}

void onGioCritical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    if (!isEmptyPayloadCritical(domain, message))
        g_log_default_handler(domain, level, message, nullptr);
}

gboolean isFatal(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer)
{
    return !isEmptyPayloadCritical(domain, message);
}

void tolerateEmptyTransfers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_handler("GLib-GIO", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
                          onGioCritical, nullptr);
        g_test_log_set_fatal_handler(isFatal, nullptr);
    });
}

I2cAdapter& adapterOf(gpointer self)
{
    return *static_cast<I2cAdapter*>(self);
}

void complete(UMockdevIoctlClient* client, long result, int err)
{
    umockdev_ioctl_client_complete(client, err ? -1 : result, err);
}

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    const long result = serveIoctl(adapterOf(self), client);
    complete(client, result, result < 0 ? int(-result) : 0);
    return TRUE;
}

// i2c-dev moves at most this much in one read or write, and says so in the count.
size_t plainCount(UMockdevIoctlData* arg)
{
    return std::min<size_t>(arg->data_len, kMaxPlainTransfer);
}

gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const size_t count = plainCount(arg);
    complete(client, long(count), adapterOf(self).write(client, arg->data, count));
    return TRUE;
}

gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const size_t count = plainCount(arg);
    complete(client, long(count), adapterOf(self).read(client, arg->data, count));
    return TRUE;
}

void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    adapterOf(self).forget(client);
}

// A new descriptor starts as i2c-dev's do: no address, 7-bit, no PEC. Its
// client can take the memory of a closed one whose end umockdev has not
// reported (client-vanished), and would get that one's settings.
void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    adapterOf(self).forget(client);
}

void check(gboolean ok, GError* error, const char* what)
{
    if (ok)
        return;
    std::string message = std::string(what) + ": " + (error ? error->message : "failed");
    g_clear_error(&error);
    throw std::runtime_error(message);
}

// A socket file: it exists, so the preload library keeps the path in the
// testbed, and open() refuses it.
void makeUnopenable(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
}

// Without the preload library the code under test would open the real
// /dev/i2c-1; that must never happen from a test. (umockdev tells so only
// once a testbed exists, and then keeps its answer.)
_UMockdevTestbed* newTestbed()
{
    UMockdevTestbed* testbed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
        g_object_unref(testbed);
        throw std::runtime_error("not under umockdev's preload library (run with umockdev-wrapper)");
    }
    return testbed;
}

} // namespace

EmulatedBus::EmulatedBus(const Calibration& calibration, Raw raw)
    : m_adapter(calibration, raw), m_testbed(newTestbed()), m_handler(umockdev_ioctl_base_new())
{
    tolerateEmptyTransfers();
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_root = root;
    g_free(root);
    GError* error = nullptr;
    check(umockdev_testbed_add_from_string(m_testbed, kDeviceRecord, &error), error,
          "adding /dev/i2c-1");
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(onIoctl), &m_adapter);
    g_signal_connect(m_handler, "handle-write", G_CALLBACK(onWrite), &m_adapter);
    g_signal_connect(m_handler, "handle-read", G_CALLBACK(onRead), &m_adapter);
    g_signal_connect(m_handler, "client-vanished", G_CALLBACK(onVanished), &m_adapter);
    g_signal_connect(m_handler, "client-connected", G_CALLBACK(onConnected), &m_adapter);
    check(umockdev_testbed_attach_ioctl(m_testbed, kNode, m_handler, &error), error,
          "attaching the bus handler");
}

EmulatedBus::~EmulatedBus()
{
    restoreNode();
    umockdev_testbed_detach_ioctl(m_testbed, kNode, nullptr);
    g_object_unref(m_handler);
    g_object_unref(m_testbed);
}

SimBme280& EmulatedBus::sensor()
{
    return m_adapter.sensor();
}

std::vector<Transfer> EmulatedBus::log() const
{
    return m_adapter.log();
}

std::vector<I2cAdapter::Clock::time_point> EmulatedBus::logTimes() const
{
    return m_adapter.logTimes();
}

void EmulatedBus::clearLog()
{
    m_adapter.clearLog();
}

I2cAdapter::TimedLog EmulatedBus::takeLog()
{
    return m_adapter.takeLog();
}

void EmulatedBus::setAbsent(int addr, bool absent)
{
    m_adapter.setAbsent(addr, absent);
}

void EmulatedBus::setSensorAddress(int addr)
{
    m_adapter.setSensorAddress(addr);
}

void EmulatedBus::setRefused(int addr, int err)
{
    m_adapter.setRefused(addr, err);
}

void EmulatedBus::failNth(int n, int err)
{
    m_adapter.failNth(n, err);
}

void EmulatedBus::failNext(int count, int err)
{
    m_adapter.failNext(count, err);
}

void EmulatedBus::failRandomly(double rate, unsigned seed, int err)
{
    m_adapter.failRandomly(rate, seed, err);
}

long EmulatedBus::randomFailures() const
{
    return m_adapter.randomFailures();
}

// umockdev 0.17 connects even a failed open of a testbed node to a handler,
// the node's own if its socket is there, else the testbed's default one
// (which fails every call), and keeps that connection for fd -1 until
// close(-1). So the node's socket goes away with the node, and restoring
// drops those stale connections: they would outlive the testbed and hang
// the next one's failed opens.
void EmulatedBus::removeNode()
{
    for (const std::string& path : {nodePath(), socketPath()})
        std::filesystem::rename(path, path + kRemoved);
    makeUnopenable(nodePath());
}

void EmulatedBus::restoreNode()
{
    if (!std::filesystem::exists(std::filesystem::symlink_status(nodePath() + kRemoved)))
        return;
    std::filesystem::remove(nodePath());
    for (const std::string& path : {nodePath(), socketPath()})
        std::filesystem::rename(path + kRemoved, path);
    for (int i = 0; i < kPreloadMaxDescriptors; ++i)
        close(-1);
}

std::vector<std::string> EmulatedBus::childEnv() const
{
    return {"UMOCKDEV_DIR=" + m_root, std::string("LD_PRELOAD=") + kPreloadLibrary};
}

std::string EmulatedBus::root() const
{
    return m_root;
}

std::string EmulatedBus::nodePath() const
{
    return m_root + kNode;
}

std::string EmulatedBus::socketPath() const
{
    return m_root + "/ioctl" + kNode;
}

}
