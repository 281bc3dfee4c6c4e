#pragma once
// A one-shot HTTP server on 127.0.0.1 (an ephemeral port) for client tests: it accepts one
// connection, reads the request head, sends a canned reply (optionally in pieces) and closes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace servicestest {

class LoopbackServer {
public:
    /// `pieces` are sent one after another with a short pause between them.
    explicit LoopbackServer(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listenFd_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        ::shutdown(listenFd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listenFd_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    /// The request head as received (valid after the client finished).
    const std::string& request() const { return request_; }

private:
    void Serve() {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[2048];
        while (request_.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, static_cast<std::size_t>(n));
        }
        for (auto& piece : pieces_) {
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(fd);
    }

    std::vector<std::string> pieces_;
    int listenFd_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

}  // namespace servicestest
