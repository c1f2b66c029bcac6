#include "BenchProxy.h"

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

namespace {

// Debian's httplib library listens with a queue of 5, where a client that
// opens 8 connections at once loses SYNs and waits a second to send them
// again; a real server's queue is far longer. Listening again on the same
// socket with a longer queue is what Linux allows for that.
void LengthenListenQueue(int port) {
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
            listening)
            listen(fd, 128);
    }
}

}  // namespace

std::thread ServeAsProxy(httplib::Server& server) {
    const int port = server.bind_to_any_port("127.0.0.1");
    LengthenListenQueue(port);
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
    setenv("http_proxy", proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return thread;
}
