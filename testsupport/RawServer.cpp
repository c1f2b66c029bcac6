/*
 * One background thread takes connections one at a time on a loopback port, reads each request
 * head, and sends back the callback's bytes unaltered. The constructor binds and listens before
 * starting the thread, so the port number is known and clients can connect once it returns. The
 * destructor raises an atomic flag and joins the thread before closing the listening socket.
 */
#include "RawServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace gleanwright::testing {

TRawServer::TRawServer(TAnswer answer) : AnswerFor(std::move(answer)) {
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(Listener, 16) != 0 ||
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw server: no port on 127.0.0.1");
    BoundPort = ntohs(address.sin_port);
    Thread = std::thread([this] { Serve(); });
}

TRawServer::~TRawServer() {
    Stopping = true;
    Thread.join();
    ::close(Listener);
}

void TRawServer::Serve() {
    while (!Stopping) {
        pollfd ready{Listener, POLLIN, 0};
        // The 50 ms limit makes an idle loop look at Stopping again, so the destructor's join
        // doesn't wait for another client.
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int client = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        ::close(client);
    }
}

void TRawServer::Answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd ready{client, POLLIN, 0};
        // A client silent for 2 seconds is dropped unanswered, as it would otherwise hold up the
        // only thread.
        if (::poll(&ready, 1, 2000) <= 0) return;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string answer = AnswerFor(request.substr(0, request.find("\r\n")));
    for (std::size_t sent = 0; sent < answer.size();) {
        // A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE.
        const ssize_t put = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) return;
        sent += static_cast<std::size_t>(put);
    }
    ::shutdown(client, SHUT_WR);
    // Let the client read everything before the close resets the connection.
    pollfd drained{client, POLLIN, 0};
    while (::poll(&drained, 1, 500) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {}
}

}  // namespace gleanwright::testing
