#include "services/Http.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace services {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Decodes a chunked body. Returns false while incomplete; `bad` is set on malformed framing.
bool DecodeChunked(std::string_view in, std::string& out, bool& bad) {
    out.clear();
    std::size_t pos = 0;
    for (;;) {
        auto eol = in.find("\r\n", pos);
        if (eol == std::string_view::npos) return false;
        std::string_view sizeText = in.substr(pos, eol - pos);
        if (auto semi = sizeText.find(';'); semi != std::string_view::npos) sizeText = sizeText.substr(0, semi);
        sizeText = Trim(sizeText);
        std::size_t size = 0;
        auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        if (ec != std::errc() || end != sizeText.data() + sizeText.size() || sizeText.empty()) {
            bad = true;
            return false;
        }
        pos = eol + 2;
        if (size == 0) return true;  // trailers are not needed
        if (in.size() < pos + size + 2) return false;
        out.append(in.substr(pos, size));
        pos += size + 2;
    }
}

}  // namespace

std::optional<HttpUrl> HttpUrl::Parse(std::string_view url, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<HttpUrl> {
        if (error) *error = std::string(url) + ": " + what;
        return std::nullopt;
    };
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme) return fail("only http:// URLs are supported");
    std::string_view rest = url.substr(scheme.size());
    HttpUrl out;
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) out.path = std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos) return fail("user information in the URL is not supported");
    auto colon = authority.rfind(':');
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view portText = authority.substr(colon + 1);
        int port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 1 ||
            port > 65535)
            return fail("bad port \"" + std::string(portText) + "\"");
        out.port = port;
    }
    if (host.empty()) return fail("no host");
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return fail("bad host name");
    for (char c : out.path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return fail("the path holds blanks or control characters");
    out.host = std::string(host);
    return out;
}

std::unique_ptr<HttpGet> HttpGet::Start(std::string_view url, std::string* error) {
    auto parsed = HttpUrl::Parse(url, error);
    if (!parsed) return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(parsed->port);
    if (int rc = ::getaddrinfo(parsed->host.c_str(), port.c_str(), &hints, &found); rc != 0 || !found) {
        if (error) *error = std::string(url) + ": cannot resolve host \"" + parsed->host + "\": " + gai_strerror(rc);
        return nullptr;
    }
    std::unique_ptr<HttpGet> get(new HttpGet());
    get->url_ = std::string(url);
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        ::freeaddrinfo(found);
        if (error) *error = std::string(url) + ": cannot create a socket: " + std::strerror(errno);
        return nullptr;
    }
    get->fd_ = fd;
    int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    int connectErrno = errno;
    ::freeaddrinfo(found);
    if (rc != 0 && connectErrno != EINPROGRESS) {
        if (error) *error = std::string(url) + ": cannot connect: " + std::strerror(connectErrno);
        return nullptr;
    }
    std::string hostHeader = parsed->host + (parsed->port == 80 ? "" : ":" + port);
    get->request_ = "GET " + parsed->path + " HTTP/1.1\r\nHost: " + hostHeader +
                    "\r\nAccept: application/json\r\nConnection: close\r\nUser-Agent: quillmoor\r\n\r\n";
    get->phase_ = rc == 0 ? Phase::Sending : Phase::Connecting;
    return get;
}

HttpGet::~HttpGet() {
    if (fd_ >= 0) ::close(fd_);
}

HttpGet::State HttpGet::Fail(const std::string& what) {
    error_ = url_ + ": " + what;
    state_ = State::Failed;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return state_;
}

HttpGet::State HttpGet::Poll() {
    if (state_ != State::Pending) return state_;
    if (phase_ == Phase::Connecting) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0) return state_;
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) return Fail(std::string("cannot connect: ") + std::strerror(soError));
        phase_ = Phase::Sending;
    }
    if (phase_ == Phase::Sending) {
        while (sent_ < request_.size()) {
            ssize_t n = ::send(fd_, request_.data() + sent_, request_.size() - sent_, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return state_;
                if (errno == EINTR) continue;
                return Fail(std::string("send failed: ") + std::strerror(errno));
            }
            sent_ += static_cast<std::size_t>(n);
        }
        phase_ = Phase::Receiving;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
            if (received_.size() > kMaxResponseBytes) return Fail("response larger than 1 MiB");
            if (ParseResponse(false)) return state_;
            continue;
        }
        if (n == 0) {
            if (!ParseResponse(true) && state_ == State::Pending) return Fail("connection closed before the response was complete");
            return state_;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return state_;
        if (errno == EINTR) continue;
        return Fail(std::string("receive failed: ") + std::strerror(errno));
    }
}

// Returns true when the response is complete (state set to Done) or broken (Failed).
bool HttpGet::ParseResponse(bool closed) {
    auto headerEnd = received_.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return false;
    std::string_view head(received_.data(), headerEnd);
    auto firstEol = head.find("\r\n");
    std::string_view statusLine = head.substr(0, firstEol);
    if (statusLine.substr(0, 5) != "HTTP/" || statusLine.size() < 12 || statusLine[8] != ' ') {
        Fail("not an HTTP response");
        return true;
    }
    int status = 0;
    auto [end, ec] = std::from_chars(statusLine.data() + 9, statusLine.data() + 12, status);
    if (ec != std::errc() || end != statusLine.data() + 12) {
        Fail("bad status line \"" + std::string(statusLine) + "\"");
        return true;
    }
    bool chunked = false;
    std::optional<std::size_t> contentLength;
    std::size_t pos = firstEol == std::string_view::npos ? head.size() : firstEol + 2;
    while (pos < head.size()) {
        auto eol = head.find("\r\n", pos);
        std::string_view line = head.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? head.size() : eol + 2;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = Lower(Trim(line.substr(0, colon)));
        std::string_view value = Trim(line.substr(colon + 1));
        if (name == "transfer-encoding" && Lower(value).find("chunked") != std::string::npos) chunked = true;
        if (name == "content-length") {
            std::size_t length = 0;
            auto [e, c] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (c != std::errc() || e != value.data() + value.size()) {
                Fail("bad Content-Length \"" + std::string(value) + "\"");
                return true;
            }
            contentLength = length;
        }
    }
    std::string_view body(received_.data() + headerEnd + 4, received_.size() - headerEnd - 4);
    response_.status = status;
    if (chunked) {
        bool bad = false;
        if (!DecodeChunked(body, response_.body, bad)) {
            if (bad) {
                Fail("malformed chunked body");
                return true;
            }
            return false;
        }
    } else if (contentLength) {
        if (body.size() < *contentLength) return false;
        response_.body = std::string(body.substr(0, *contentLength));
    } else {
        if (!closed) return false;
        response_.body = std::string(body);
    }
    state_ = State::Done;
    ::close(fd_);
    fd_ = -1;
    return true;
}

std::optional<HttpResponse> HttpGetBlocking(std::string_view url, double timeoutSeconds, std::string* error) {
    auto get = HttpGet::Start(url, error);
    if (!get) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (get->Poll() == HttpGet::State::Pending) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error) *error = std::string(url) + ": no answer within " + std::to_string(timeoutSeconds) + " s";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (get->state() == HttpGet::State::Failed) {
        if (error) *error = get->error();
        return std::nullopt;
    }
    return get->response();
}

}  // namespace services
