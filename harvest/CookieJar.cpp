/*
 * Keeps cookies read from a file in a libcurl share, which any easy handle attached to it can use.
 * The share calls back into the jar for its locks through a pointer to the jar, so the jar must
 * stay at its address and outlive the handles attached to it. Reading and counting each use a
 * short-lived handle of their own.
 */
#include "CookieJar.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HarvestTexts.h"
#include "TransferChain.h"

namespace gleanwright {

namespace {

// The kind of access is ignored: a read takes the lock just as a write does. LockFor must give
// UnlockData the same lock for the same data.
void LockData(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<const TCookieJar*>(user)->LockFor(data).lock();
}

void UnlockData(CURL*, curl_lock_data data, void* user) { static_cast<const TCookieJar*>(user)->LockFor(data).unlock(); }

struct TEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// libcurl skips a file it cannot read without a word, so it is tried first.
void CheckReadable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    int error = file ? 0 : errno;
    if (file) {
        // Opening can succeed where reading fails, as with a folder on Linux, so one byte is
        // tried. An empty file passes: its end is no error.
        std::fgetc(file);
        if (std::ferror(file)) error = errno != 0 ? errno : EIO;
        std::fclose(file);
    }
    if (error != 0)
        throw THarvestError("Cannot read the cookies file \"" + path + "\": " + std::strerror(error) + ".");
}

}  // namespace

TCookieJar::TCookieJar() {
    InitCurlOnce();
    CURLSH* share = curl_share_init();
    if (!share) throw THarvestError("libcurl could not make a cookie store");
    Handle = share;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockData);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockData);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

// libcurl refuses to free a share that still has handles attached, so those must be cleaned up
// first.
TCookieJar::~TCookieJar() { curl_share_cleanup(static_cast<CURLSH*>(Handle)); }

std::shared_ptr<const TCookieJar> TCookieJar::FromFile(const std::string& path) {
    CheckReadable(path);
    std::shared_ptr<TCookieJar> jar(new TCookieJar());
    // A handle of its own reads the file into the store at once ("RELOAD")
    // and leaves it; no cookie jar file is set, so nothing is ever written.
    std::unique_ptr<CURL, TEasyCleanup> reader(curl_easy_init());
    // The order matters: the share is attached first so that the cookies land in it, and "RELOAD"
    // reads the files named before it. On a throw the reader, declared after the jar, is destroyed
    // first and so detaches in time.
    if (!reader || curl_easy_setopt(reader.get(), CURLOPT_SHARE, jar->Handle) != CURLE_OK ||
        curl_easy_setopt(reader.get(), CURLOPT_COOKIEFILE, path.c_str()) != CURLE_OK ||
        curl_easy_setopt(reader.get(), CURLOPT_COOKIELIST, "RELOAD") != CURLE_OK)
        throw THarvestError("Cannot read the cookies file \"" + path + "\": libcurl refused it.");
    return jar;
}

// A failure also gives 0, so 0 does not prove the store empty.
int TCookieJar::Count() const {
    std::unique_ptr<CURL, TEasyCleanup> reader(curl_easy_init());
    if (!reader || curl_easy_setopt(reader.get(), CURLOPT_SHARE, Handle) != CURLE_OK) return 0;
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(reader.get(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return 0;
    int count = 0;
    for (const curl_slist* c = cookies; c; c = c->next) ++count;
    // libcurl hands over a list of its own making, which the caller must free.
    curl_slist_free_all(cookies);
    return count;
}

}  // namespace gleanwright
