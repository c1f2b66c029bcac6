// The image server of the window's download tests, used as the proxy: an
// image's bytes are "pixels of " and its address; an address holding "gone"
// answers 404.
#pragma once

#include "TestServer.h"

#include <string>

namespace gleanwright::testing {

inline std::string ImageBytes(const std::string& url) { return "pixels of " + url; }

inline void ServeImage(const std::string& url, httplib::Response& response) {
    if (url.find("gone") != std::string::npos)
        response.status = 404;
    else
        response.set_content(ImageBytes(url), "image/jpeg");
}

}  // namespace gleanwright::testing
