#include "MediaHint.h"

#include <exception>
#include <functional>

#include "MediaLinks.h"

namespace gleanwright {

TMediaHint::TMediaHint() : Worker([this] { Work(); }) {}

TMediaHint::~TMediaHint() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Ending = true;
        Queue.clear();
    }
    Changed.notify_all();
    Worker.join();
}

void TMediaHint::ReadPage(std::string text, std::vector<std::string> listed) {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Queue.size() < MaxQueuedPages; });
    Queue.push_back({std::move(text), std::move(listed)});
    lock.unlock();
    Changed.notify_all();
}

int TMediaHint::MoreImages() {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Queue.empty() && !Busy; });
    if (Failed) return 0;
    int more = 0;
    for (const std::size_t key : Found) more += Listed.count(key) == 0;
    return more;
}

void TMediaHint::Work() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Ending || !Queue.empty(); });
        if (Ending) return;
        const TPage page = std::move(Queue.front());
        Queue.pop_front();
        Busy = true;
        lock.unlock();
        Changed.notify_all();  // room in the queue
        bool read = true;
        try {
            Read(page);
        } catch (const std::exception&) {  // the engine's limits: no hint rather than a wrong one
            read = false;
        }
        lock.lock();
        Failed = Failed || !read;
        Busy = false;
        Changed.notify_all();  // perhaps idle
    }
}

namespace {

std::size_t KeyHash(const std::string& address) { return std::hash<std::string>{}(IdentifyImage(address).Key); }

}  // namespace

void TMediaHint::Read(const TPage& page) {
    for (const std::string& link : page.Listed) Listed.insert(KeyHash(DecodeFoundAddress(link)));
    ForEachMediaMatch(page.Text, [this](std::string_view match) {
        const std::string address = DecodeFoundAddress(match);
        if (IsMediaImageLink(address)) Found.insert(KeyHash(address));
    });
}

}  // namespace gleanwright
