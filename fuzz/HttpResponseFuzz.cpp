// Whatever a server sends back to the remote-values request: the input is the raw reply on a
// loopback connection, read by the game's HTTP client within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/JsonReader.h"
#include "services/Http.h"

namespace {

// The zeroed address leaves the port at 0, so bind takes a free one from the kernel. getsockname
// then reads back which it was, and ntohs puts it in host order for the URL.
int Listener(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(fd, 8);
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // These statics are set up once and in this order: Listener fills the port before the URL is
    // built from it. Later inputs reuse the same socket.
    static int port = 0;
    static int listener = Listener(&port);
    static const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/values";
    std::thread server([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        char request[4096];
        (void)::recv(fd, request, sizeof request, 0);
        (void)::send(fd, data, size, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    });
    std::string error;
    auto response = services::HttpGetBlocking(url, 2, &error);
    // Joined before the checks, since destroying a joinable std::thread ends the process.
    server.join();
    if (response) {
        // A body that comes through must fit the client's own limit, and a failure must name the
        // URL in its error text.
        if (response->body.size() > services::HttpGet::kMaxResponseBytes) __builtin_trap();
        engine::ParseJson(response->body, url, nullptr);
    } else if (error.find(url) == std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
