// The HTTP GET client: URL forms it accepts and refuses, and replies framed by length, by
// chunks or by closing, against a server on loopback.
#include <gtest/gtest.h>

#include "services/Http.h"
#include "tests/services/LoopbackServer.h"

#include <arpa/inet.h>

using services::HttpGet;
using services::HttpGetBlocking;
using services::HttpUrl;
using servicestest::LoopbackServer;

// The second and third cases cover the defaults: no port gives 80 and no path gives a single
// slash. A query string stays part of the path.
TEST(HttpUrl, ParsesHostPortAndPath) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://127.0.0.1:8080/config.json", "127.0.0.1", 8080, "/config.json"},
        {"http://localhost/a/b?x=1", "localhost", 80, "/a/b?x=1"},
        {"http://config.example:9", "config.example", 9, "/"},
    };
    for (auto& c : cases) {
        std::string error;
        auto u = HttpUrl::Parse(c.url, &error);
        ASSERT_TRUE(u) << c.url << ": " << error;
        EXPECT_EQ(u->host, c.host);
        EXPECT_EQ(u->port, c.port);
        EXPECT_EQ(u->path, c.path);
    }
}

// The ports cover both ends of the valid range, 0 and 70000 against a maximum of 65535, plus an
// empty one and one with a trailing letter. User names, spaces and characters not valid in a host
// are refused as well, and https is not supported.
TEST(HttpUrl, RefusesOtherFormsNamingTheUrl) {
    for (const char* url : {"https://host/x", "ftp://host/", "http://", "http://:80/", "http://host:0/",
                            "http://host:70000/", "http://host:8a/", "http://user@host/", "http://host/a b",
                            "http://ho$t/"}) {
        std::string error;
        EXPECT_FALSE(HttpUrl::Parse(url, &error)) << url;
        EXPECT_NE(error.find(url), std::string::npos) << error;
    }
}

// The 15 body bytes arrive as 12 and 3, split inside the word true, so the client has to collect
// reads until the announced length is reached.
TEST(HttpGet, ReadsABodyFramedByContentLengthAndSendsAProperRequest) {
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n",
                           "{\"MedKit\":tr", "ue}"});
    std::string error;
    auto r = HttpGetBlocking(server.url("/remote/values"), 5, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{\"MedKit\":true}");
    EXPECT_EQ(server.request().rfind("GET /remote/values HTTP/1.1\r\n", 0), 0u) << server.request();
    // The Host header carries the port because it is not the default 80.
    EXPECT_NE(server.request().find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
}

// The first chunk is 4 bytes and the second 3, which join to the 7-byte body. The text after the
// semicolon is a chunk extension and must not disturb the size, and the chunk of size 0 ends the
// body.
TEST(HttpGet, DecodesAChunkedBody) {
    LoopbackServer server({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n", "3;x=y\r\n:1}\r\n0\r\n\r\n"});
    std::string error;
    auto r = HttpGetBlocking(server.url("/"), 5, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->body, "{\"a\":1}");
}

// With neither a length nor chunks, the server's close marks the end of the body. A 404 is still
// an answer: the call succeeds and the caller has to look at the status.
TEST(HttpGet, ReadsToCloseWithoutALengthAndKeepsErrorStatuses) {
    LoopbackServer server({"HTTP/1.0 404 Not Found\r\n\r\n", "missing"});
    std::string error;
    auto r = HttpGetBlocking(server.url("/nope"), 5, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "missing");
}

TEST(HttpGet, FailuresNameTheUrl) {
    // Kept outside the block so that the address can be used again after its server is destroyed.
    std::string url;
    {
        // Announces 100 bytes but sends 8 and closes, so here the close is a failure and not the
        // end of the body.
        LoopbackServer truncated({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"short\""});
        url = truncated.url("/t");
        std::string error;
        EXPECT_FALSE(HttpGetBlocking(url, 5, &error));
        EXPECT_NE(error.find(url), std::string::npos) << error;
        EXPECT_NE(error.find("closed"), std::string::npos) << error;
    }
    {
        // The blank line completes the head, so the client refuses it for its first line and not
        // for being cut short.
        LoopbackServer garbage({"SSH-2.0-nothttp\r\n\r\n"});
        std::string error;
        EXPECT_FALSE(HttpGetBlocking(garbage.url("/"), 5, &error));
        EXPECT_NE(error.find("not an HTTP response"), std::string::npos) << error;
    }
    // The port of a server that has gone refuses connections.
    std::string error;
    EXPECT_FALSE(HttpGetBlocking(url, 5, &error));
    EXPECT_NE(error.find(url), std::string::npos) << error;
}

namespace {

// What a hostile or broken server may send: every reply ends, quickly and within bounds, as a
// failure naming the URL, or as an answer with the status as sent.
TEST(HttpGet, HostileRepliesEndBoundedAndNamed) {
    // One byte over the client's own limit, the smallest body that has to be refused.
    const std::string big(HttpGet::kMaxResponseBytes + 1, 'x');
    std::string manyChunks;
    // 400 is hexadecimal for 1024, so the chunks add up to 1100 * 1024 = 1126400 bytes, above the
    // 1048576 of 1 MiB, though each one is small.
    for (int i = 0; i < 1100; ++i) manyChunks += "400\r\n" + std::string(1024, 'y') + "\r\n";
    std::string hugeChunkLines;
    // The size is 2^64 - 2. Adding 2 for the line end after the chunk would wrap a 64-bit count to
    // 0, and a reader doing that would take line after line as empty chunks.
    for (int i = 0; i < 20000; ++i) hugeChunkLines += "fffffffffffffffe\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string failure;  // empty: an answer with `status`
        int status = 0;
    } cases[] = {
        {"chunk size that wraps", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", hugeChunkLines}, "http"},
        {"five-digit status", {"HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\n{}"}, "http"},
        {"body over the limit by length", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n", big},
         "response larger than 1 MiB"},
        {"body over the limit in chunks", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", manyChunks},
         "response larger than 1 MiB"},
        {"body over the limit until close", {"HTTP/1.0 200 OK\r\n\r\n", big}, "response larger than 1 MiB"},
        {"redirect", {"HTTP/1.1 302 Found\r\nLocation: http://example.invalid/\r\nContent-Length: 0\r\n\r\n"}, "", 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, since one serves a single connection.
        LoopbackServer server(c.pieces);
        std::string error;
        auto r = HttpGetBlocking(server.url("/v"), 5, &error);
        if (c.failure.empty()) {
            ASSERT_TRUE(r) << error;
            // For the redirect this means 302 comes back as sent and the Location is not followed.
            EXPECT_EQ(r->status, c.status);
        } else {
            EXPECT_FALSE(r);
            EXPECT_NE(error.find(server.url("/v")), std::string::npos) << error;
            EXPECT_NE(error.find(c.failure), std::string::npos) << error;
        }
    }
}

// The kernel completes the connection from the listen backlog without an accept, so the client
// connects and sends, and only its own time limit can end the wait.
TEST(HttpGet, AServerThatNeverAnswersFailsAfterTheTimeInRealSeconds) {
    // Listening, never accepting: the connection opens and nothing ever comes back.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The port was left at 0, so the system picked a free one at bind. It has to be read back
    // before the URL can be built.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(fd, 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    auto get = HttpGet::Start(url, nullptr, 0.2);
    ASSERT_TRUE(get);
    int polls = 0;
    // The loop has no limit of its own and ends only when Poll reports something other than
    // Pending. The sleep lets real time pass: 0.2 seconds at 5 ms a round allows roughly 40 polls.
    while (get->Poll() == HttpGet::State::Pending) {
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(get->state(), HttpGet::State::Failed);
    EXPECT_NE(get->error().find("no answer in time"), std::string::npos) << get->error();
    // A Poll that blocked until the time ran out would return Failed at once and leave the count
    // at 0.
    EXPECT_GT(polls, 1) << "Poll never waits for the answer";
    ::close(fd);
}

}  // namespace
