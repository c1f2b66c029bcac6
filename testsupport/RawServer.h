// A server on 127.0.0.1 that answers every request with bytes given as they
// are, for answers no real HTTP server would send: broken status lines,
// unasked protocol switches, damaged bodies, oversized headers.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace gleanwright::testing {

class TRawServer {
public:
    // answer gives the bytes sent back for a request's first line
    // ("GET http://host/path HTTP/1.1"); the connection is closed after them.
    using TAnswer = std::function<std::string(const std::string& requestLine)>;

    explicit TRawServer(TAnswer answer);
    ~TRawServer();
    TRawServer(const TRawServer&) = delete;
    TRawServer& operator=(const TRawServer&) = delete;

    int Port() const { return BoundPort; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(BoundPort); }

private:
    void Serve();
    void Answer(int client);

    TAnswer AnswerFor;
    int Listener = -1;
    int BoundPort = 0;
    std::atomic<bool> Stopping{false};
    std::thread Thread;
};

}  // namespace gleanwright::testing
