// A deterministic generator of Tumblr-like blog listing pages, the input of the
// engine benchmark: the same seed and size always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Builds a listing page of at least `minBytes` bytes (it stops after the post
// that crosses the size): head with styles and scripts, then photo and text
// posts with avatars, image tags with src and srcset lists, links to posts
// with hyphenated slugs, tag links, "x.gif" tracking pixels and a few
// kilobytes of prose between posts. Plain ASCII, lines ended by "\n".
std::string MakeTumblrPage(std::size_t minBytes, std::uint32_t seed = 20240611u);

// Link-dense: a gallery of linked images with one-line captions, about one
// link per 140 bytes.
std::string MakeGalleryPage(std::size_t minBytes, std::uint32_t seed = 20240611u);

// Link-sparse: text posts only, kilobytes of prose between links.
std::string MakeSparsePage(std::size_t minBytes, std::uint32_t seed = 20240611u);

// English prose without markup, a link or a phone number now and then.
std::string MakeEnglishText(std::size_t minBytes, std::uint32_t seed = 20240611u);
