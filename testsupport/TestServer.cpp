/*
 * The server records each GET request under a lock and then lets the test's handler fill in the
 * response, while test threads read copies of that record. The constructor returns only once the
 * listening thread is running, and the destructor stops the server before joining it. The helpers
 * beside it give a port that refuses connections and swap the process's proxy variables for a
 * while, restoring them on destruction.
 */
#include "TestServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace gleanwright::testing {

namespace {
std::string AbsoluteUrl(const httplib::Request& request) {
    // A proxy gets the absolute address in the request line.
    std::string url = request.target;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        url = "http://" + request.get_header_value("Host") + url;
    return url;
}
}  // namespace

TTestServer::TTestServer(THandler handler, bool keepAlive) {
    if (keepAlive)
        Server.set_keep_alive_timeout(1);
    else
        Server.set_keep_alive_max_count(1);
    Server.Get(".*", [this, handler](const httplib::Request& request, httplib::Response& response) {
        const std::string url = AbsoluteUrl(request);
        {
            // The lock is released before the handler runs, so a handler can call Requests()
            // without deadlock and finds its own request there.
            std::lock_guard<std::mutex> guard(Lock);
            Served.push_back({url, request.get_header_value("User-Agent"), request.remote_port,
                              request.get_header_value("Cookie"), request.get_header_value("Authorization"),
                              request.get_header_value("Accept"), std::chrono::steady_clock::now()});
        }
        handler(url, response);
    });
    BoundPort = Server.bind_to_any_port("127.0.0.1");
    if (BoundPort <= 0) throw std::runtime_error("test server: no port on 127.0.0.1");
    Thread = std::thread([this] { Server.listen_after_bind(); });
    while (!Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TTestServer::~TTestServer() {
    Server.stop();
    Thread.join();
}

std::vector<TServedRequest> TTestServer::Requests() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Served;
}

std::vector<std::string> TTestServer::Urls() const {
    std::vector<std::string> urls;
    // Requests() returns a copy that lives through the loop, so the lock isn't held while the
    // addresses are gathered.
    for (const TServedRequest& r : Requests()) urls.push_back(r.Url);
    return urls;
}

int ClosedPort() {
    // Bind a port, learn its number, and close it again without listening.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which makes bind pick a free one; getsockname then writes
    // its number back.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    close(fd);
    return ntohs(address.sin_port);
}

TProxyEnv::TProxyEnv(const std::string& proxy) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        // The value is copied before unsetenv can invalidate getenv's pointer, and the flag tells
        // an unset variable from one set to nothing.
        Saved.push_back({name, value != nullptr, value ? value : ""});
        unsetenv(name);
    }
    if (!proxy.empty()) setenv("http_proxy", proxy.c_str(), 1);
}

TProxyEnv::~TProxyEnv() {
    for (const TSaved& s : Saved) {
        if (s.Was)
            setenv(s.Name.c_str(), s.Value.c_str(), 1);
        else
            unsetenv(s.Name.c_str());
    }
}

}  // namespace gleanwright::testing
