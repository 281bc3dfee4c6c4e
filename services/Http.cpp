#include "services/Http.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <curl/curl.h>

namespace services {

namespace {

void InitCurlOnce() {
    // call_once makes threads that start their first request together wait until curl_global_init
    // has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpGet::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    std::string body;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // libcurl wants the easy handle taken out of the multi handle before either is cleaned up. The
    // null checks cover a Start that gave up halfway.
    ~Impl() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }

    static std::size_t Receive(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        // The limit is tested before appending, so a body of exactly 1048576 bytes passes.
        // Returning less than was offered makes libcurl end with a write error; tooLarge tells
        // Poll the real cause.
        if (self->body.size() + bytes > kMaxResponseBytes) {
            self->tooLarge = true;
            return 0;  // stops the transfer
        }
        self->body.append(data, bytes);
        return bytes;
    }
};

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
    // Without a slash the position is npos, so the whole rest is the authority and path keeps its
    // default. After the scheme, localhost:8080/values gives host localhost, port 8080 and path
    // /values.
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) out.path = std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos) return fail("user information in the URL is not supported");
    auto colon = authority.rfind(':');
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view portText = authority.substr(colon + 1);
        int port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars may stop early, so the end test refuses trailing text: 80x parses as 80 but
        // is rejected. Ports 0 and 65536 fail the range test.
        if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 1 ||
            port > 65535)
            return fail("bad port \"" + std::string(portText) + "\"");
        out.port = port;
    }
    if (host.empty()) return fail("no host");
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return fail("bad host name");
    // The cast keeps bytes above 0x7f from turning negative where char is signed, which would
    // refuse UTF-8 paths as control characters.
    for (char c : out.path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return fail("the path holds blanks or control characters");
    out.host = std::string(host);
    return out;
}

std::unique_ptr<HttpGet> HttpGet::Start(std::string_view url, std::string* error, double timeoutSeconds) {
    if (!HttpUrl::Parse(url, error)) return nullptr;
    InitCurlOnce();
    std::unique_ptr<HttpGet> get(new HttpGet());
    get->url_ = std::string(url);
    get->impl_ = std::make_unique<Impl>();
    Impl& impl = *get->impl_;
    impl.multi = curl_multi_init();
    impl.easy = curl_easy_init();
    if (!impl.multi || !impl.easy) {
        if (error) *error = std::string(url) + ": cannot set up the request";
        return nullptr;
    }
    // Zero, negative and non-finite times become 1 ms. 2.5 seconds gives 2500, and anything over
    // an hour is cut to 3600000 before the conversion to long.
    const long timeoutMs = std::isfinite(timeoutSeconds) && timeoutSeconds > 0
                               ? static_cast<long>(std::min(timeoutSeconds, 3600.0) * 1000)
                               : 1;
    CURL* e = impl.easy;
    // Redirects are not followed, so a 3xx answer arrives as an ordinary response. libcurl keeps
    // the pointers to impl and its error buffer, which stay valid because Impl lives on the heap
    // until the request ends.
    bool ok = curl_easy_setopt(e, CURLOPT_URL, get->url_.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes)) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_USERAGENT, "quillmoor") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Receive) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, &impl) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl.errorBuffer) == CURLE_OK &&
              curl_multi_add_handle(impl.multi, e) == CURLM_OK;
    if (!ok) {
        if (error) *error = std::string(url) + ": cannot set up the request";
        return nullptr;
    }
    return get;
}

HttpGet::~HttpGet() = default;

// Destroys impl_, so the text passed in must not refer to memory inside it; Poll copies the curl
// error buffer first.
HttpGet::State HttpGet::Fail(const std::string& what) {
    error_ = url_ + ": " + what;
    state_ = State::Failed;
    impl_.reset();
    return state_;
}

HttpGet::State HttpGet::Poll() {
    if (state_ != State::Pending) return state_;
    Impl& impl = *impl_;
    int running = 0;
    if (curl_multi_perform(impl.multi, &running) != CURLM_OK) return Fail("the transfer broke down");
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(impl.multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != impl.easy) continue;
        CURLcode result = message->data.result;
        // Size is judged first because a transfer stopped by Receive reports only a write error.
        if (impl.tooLarge || result == CURLE_FILESIZE_EXCEEDED) return Fail("response larger than 1 MiB");
        if (result == CURLE_OPERATION_TIMEDOUT) return Fail("no answer in time");
        if (result != CURLE_OK) {
            std::string why = impl.errorBuffer[0] ? impl.errorBuffer : curl_easy_strerror(result);
            if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_WEIRD_SERVER_REPLY)
                return Fail("not an HTTP response (" + why + ")");
            return Fail(why);
        }
        long status = 0;
        curl_easy_getinfo(impl.easy, CURLINFO_RESPONSE_CODE, &status);
        // Any status in this range ends in Done, 404 and 500 included; judging it is left to the
        // caller.
        if (status < 100 || status > 599) return Fail("malformed status line");
        response_.status = static_cast<int>(status);
        response_.body = std::move(impl.body);
        state_ = State::Done;
        impl_.reset();
        return state_;
    }
    return state_;
}

// Nothing here measures time: the loop relies on the limit given to Start, and sleeps 1 ms between
// polls so that it does not spin.
std::optional<HttpResponse> HttpGetBlocking(std::string_view url, double timeoutSeconds, std::string* error) {
    auto get = HttpGet::Start(url, error, timeoutSeconds);
    if (!get) return std::nullopt;
    while (get->Poll() == HttpGet::State::Pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (get->state() == HttpGet::State::Failed) {
        if (error) *error = get->error();
        return std::nullopt;
    }
    return get->response();
}

}  // namespace services
