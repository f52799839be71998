#include "mosquitto_broker.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// Below the range that the kernel hands out to connecting sockets, so that
// no client of this or another test takes it before the broker binds it.
int freeLoopbackPort()
{
    int ephemeral = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral;
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> below(std::max(1024, ephemeral - 20000), ephemeral - 1);
    for (;;) {
        int port = below(random);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(port);
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free)
            return port;
    }
}

bool acceptsConnections(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

MosquittoBroker::MosquittoBroker(const fs::path& folder, const Users& users,
                                 const TestCertificates& certificates)
    : m_folder(folder), m_nPort(freeLoopbackPort()), m_nTlsPort(freeLoopbackPort())
{
    while (m_nTlsPort == m_nPort)
        m_nTlsPort = freeLoopbackPort();
    fs::create_directories(folder);
    m_bReady = writePasswords(users);
    writeConfig(certificates);
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

// Written in plain text and hashed in place, so that no password is an argument.
bool MosquittoBroker::writePasswords(const Users& users) const
{
    std::ofstream out(m_folder / "passwords");
    for (const auto& [name, password] : users)
        out << name << ':' << password << '\n';
    out.close();
    fs::permissions(m_folder / "passwords", fs::perms::owner_read | fs::perms::owner_write);
    ChildProcess hash({"mosquitto_passwd", "-U", (m_folder / "passwords").string()});
    return hash.wait(10s) == 0;
}

void MosquittoBroker::writeConfig(const TestCertificates& certificates) const
{
    std::ofstream out(m_folder / "mosquitto.conf");
    // Run as root, it would otherwise change to a user that cannot read the scratch folder.
    if (geteuid() == 0)
        out << "user root\n";
    out << "per_listener_settings false\n"
        << "allow_anonymous false\n"
        << "password_file " << (m_folder / "passwords").string() << "\n"
        << "persistence true\n"
        << "persistence_location " << m_folder.string() << "/\n"
        << "log_dest file " << log().string() << "\n"
        << "listener " << m_nPort << " 127.0.0.1\n"
        << "listener " << m_nTlsPort << " 127.0.0.1\n"
        << "cafile " << certificates.ca().string() << "\n"
        << "certfile " << certificates.serverCertificate().string() << "\n"
        << "keyfile " << certificates.serverKey().string() << "\n"
        << "require_certificate true\n";
}

bool MosquittoBroker::start()
{
    if (!m_bReady)
        return false;
    // What it says before its log is open goes to the log too.
    m_process.emplace(std::vector<std::string>{"sh", "-c", "exec /usr/sbin/mosquitto -c \"$0\" 2>>\"$1\"",
                                               (m_folder / "mosquitto.conf").string(), log().string()});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(acceptsConnections(m_nPort) && acceptsConnections(m_nTlsPort))) {
        if (std::chrono::steady_clock::now() > deadline || m_process->wait(0ms))
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void MosquittoBroker::stop()
{
    if (!m_process)
        return;
    m_process->signal(SIGTERM);
    m_process->wait(10s);
    m_process.reset();
}
