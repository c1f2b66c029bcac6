// The benchmarks' local server, made the proxy of everything they run.
#pragma once

#include <httplib.h>

#include <thread>

// Listens on a loopback port on a thread of its own (join it after
// server.stop()) and sets http_proxy to it, without no_proxy, so that the
// real page addresses go out from libcurl and child processes alike and
// arrive here whole.
std::thread ServeAsProxy(httplib::Server& server);
