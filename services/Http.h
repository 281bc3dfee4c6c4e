#pragma once
// A small HTTP GET client for `http://host[:port][/path]` only (no TLS, no redirects, no
// proxies), on libcurl. Non-blocking: Start sets the request up, Poll advances it without
// waiting (host names resolve off the calling thread), so the frame loop can drive it. Every
// request is bounded: the body (after transfer decoding) by kMaxResponseBytes, the whole
// exchange by a time limit in real seconds.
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

    /// Starts the request; it fails once `timeoutSeconds` of real time have passed without a
    /// complete answer. Null with `error` naming the URL when the URL is refused.
    static std::unique_ptr<HttpGet> Start(std::string_view url, std::string* error,
                                          double timeoutSeconds = kDefaultTimeoutSeconds);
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

    /// Bodies larger than this fail instead of growing without bound.
    static constexpr std::size_t kMaxResponseBytes = 1 << 20;
    static constexpr double kDefaultTimeoutSeconds = 10;

    struct Impl;

private:
    HttpGet() = default;
    State Fail(const std::string& what);

    std::unique_ptr<Impl> impl_;
    State state_ = State::Pending;
    std::string url_;
    HttpResponse response_;
    std::string error_;
};

/// Runs a GET to completion, waiting at most `timeoutSeconds` of real time. For tools and
/// tests; the game drives HttpGet from its frame loop instead.
std::optional<HttpResponse> HttpGetBlocking(std::string_view url, double timeoutSeconds, std::string* error);

}  // namespace services
