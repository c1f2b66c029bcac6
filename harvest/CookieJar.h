// The user's own browser cookies for one run: a cookies.txt file (the Netscape
// format that browsers export and curl and wget read), loaded by libcurl's
// cookie engine into a store that every transfer of the run shares: pages,
// API answers and images. Each cookie goes only to the hosts and paths it
// names. The file is never written back; cookies the service sets during the
// run live in the store and go with it. No cookie's value is ever shown.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace gleanwright {

class TCookieJar {
public:
    // Throws THarvestError naming the file when it cannot be read.
    static std::shared_ptr<const TCookieJar> FromFile(const std::string& path);
    ~TCookieJar();
    TCookieJar(const TCookieJar&) = delete;
    TCookieJar& operator=(const TCookieJar&) = delete;

    // The libcurl share (CURLSH*) a transfer attaches to; kept out of this header.
    void* Share() const { return Handle; }
    // How many cookies the store holds now.
    int Count() const;

    // libcurl's lock callbacks: one mutex per kind of shared data.
    std::mutex& LockFor(int data) const { return Locks[static_cast<std::size_t>(data) % LockCount]; }

private:
    TCookieJar();
    static constexpr std::size_t LockCount = 16;
    void* Handle = nullptr;
    mutable std::mutex Locks[LockCount];
};

}  // namespace gleanwright
