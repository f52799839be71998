// A real lighttpd serving a folder on a free loopback port, started for a
// test and stopped with it; and a plain HTTP GET to ask it for a page.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"

class WebServer {
public:
    // Its configuration and logs go into work; started() says whether it answers.
    WebServer(const std::filesystem::path& root, const std::filesystem::path& work);

    bool started() const;
    int port() const { return m_nPort; }
    std::string url(const std::string& path) const;

    struct Reply {
        int status;
        std::string headers;
        std::string body;
    };
    // GET path (starting with /) over HTTP/1.0; nothing if no reply came.
    std::optional<Reply> get(const std::string& path) const;

private:
    int m_nPort = 0;
    std::unique_ptr<ChildProcess> m_server;
    bool m_bAnswers = false;
};
