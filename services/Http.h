#pragma once
// A minimal HTTP/1.1 GET client over POSIX sockets, for `http://host[:port][/path]` only (no
// TLS, no redirects, no proxies). Non-blocking: Start opens the connection, Poll advances it
// without waiting, so the frame loop can drive it. Host names are resolved with the system
// resolver before Start returns.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace services {

struct HttpUrl {
    std::string host;
    int port = 80;
    std::string path = "/";

    /// Parses `http://host[:port][/path]`. Any other scheme, an empty host or a bad port gives
    /// nullopt with `error` saying what is wrong.
    static std::optional<HttpUrl> Parse(std::string_view url, std::string* error);
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

class HttpGet {
public:
    enum class State { Pending, Done, Failed };

    /// Resolves the host and starts connecting. Null with `error` naming the URL on failure.
    static std::unique_ptr<HttpGet> Start(std::string_view url, std::string* error);
    ~HttpGet();
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

    /// Advances the request as far as it can without blocking.
    State Poll();
    State state() const { return state_; }
    /// Valid once Done: the status code and the (de-chunked) body.
    const HttpResponse& response() const { return response_; }
    /// Why it failed, naming the URL; empty unless Failed.
    const std::string& error() const { return error_; }

    /// Responses larger than this fail instead of growing without bound.
    static constexpr std::size_t kMaxResponseBytes = 1 << 20;

private:
    HttpGet() = default;
    State Fail(const std::string& what);
    bool ParseResponse(bool closed);

    enum class Phase { Connecting, Sending, Receiving };
    int fd_ = -1;
    Phase phase_ = Phase::Connecting;
    State state_ = State::Pending;
    std::string url_;
    std::string request_;
    std::size_t sent_ = 0;
    std::string received_;
    HttpResponse response_;
    std::string error_;
};

/// Runs a GET to completion, waiting at most `timeoutSeconds` of real time. For tools and
/// tests; the game drives HttpGet from its frame loop instead.
std::optional<HttpResponse> HttpGetBlocking(std::string_view url, double timeoutSeconds, std::string* error);

}  // namespace services
