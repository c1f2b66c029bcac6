// A second, independent generator for the engine benchmark: a dense page as
// a single-page web app serves it, unlike the listing pages of TumblrPage.h
// in shape and vocabulary, so that the engine is also timed on a page it was
// not tuned on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// At least `minBytes` of one line-poor HTML document: long class names,
// figures whose images carry srcset lists of sized media addresses, avatars,
// captions of a few sentences, and a state blob in a script tag in which
// every address has its slashes escaped ("https:\/\/..."), so that "http"
// often begins no link. About one link per 120 bytes. Plain ASCII.
std::string MakeWebAppPage(std::size_t minBytes, std::uint32_t seed = 7177u);
