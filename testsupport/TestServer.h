// A web server on 127.0.0.1, on its own thread, for the download tests. The
// tests use it as the proxy (http_proxy), so the real
// "http://NAME.tumblr.com/page/N" addresses go out and arrive here whole.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gleanwright::testing {

struct TServedRequest {
    std::string Url;  // absolute: "http://host/path?query"
    std::string UserAgent;
    int ClientPort = 0;
    std::string Cookie;  // the Cookie header, empty when none came
    std::string Authorization;  // likewise
    std::string Accept;         // likewise
    std::chrono::steady_clock::time_point Arrived{};  // when the server read it
};

class TTestServer {
public:
    // handler answers each request; url is the absolute address asked for.
    using THandler = std::function<void(const std::string& url, httplib::Response& response)>;

    // keepAlive: let a client keep its connection for more requests. Off, each
    // answer closes its connection, so stopping never waits for idle clients.
    explicit TTestServer(THandler handler, bool keepAlive = false);
    ~TTestServer();
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    int Port() const { return BoundPort; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(BoundPort); }
    std::vector<TServedRequest> Requests() const;
    std::vector<std::string> Urls() const;

private:
    httplib::Server Server;
    std::thread Thread;
    int BoundPort = 0;
    mutable std::mutex Lock;
    std::vector<TServedRequest> Served;
};

// A loopback port with nobody listening on it.
int ClosedPort();

// Sets http_proxy to proxy for its lifetime and takes away every other proxy
// variable and no_proxy, so that nothing in the environment sends the page
// requests around the test server. An empty proxy: no proxy at all.
class TProxyEnv {
public:
    explicit TProxyEnv(const std::string& proxy);
    ~TProxyEnv();
    TProxyEnv(const TProxyEnv&) = delete;
    TProxyEnv& operator=(const TProxyEnv&) = delete;

private:
    struct TSaved {
        std::string Name;
        bool Was;
        std::string Value;
    };
    std::vector<TSaved> Saved;
};

}  // namespace gleanwright::testing
