/*
 * Turns a capped image address into the address of its original by asking for the image's page and
 * reading it. LookUpOriginal swaps the size segment, downloads the page to a file, reads it back
 * and passes the text to OriginalFromImagePage. That tries the page's state first and its img tags
 * second. Whatever goes wrong on the way, from a failed download to a page without images, ends as
 * an empty Original.
 */
#include "OriginalSize.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

#include "MediaLinks.h"
#include "RemoveQuietly.h"
#include "WebState.h"

namespace gleanwright {

namespace {

// Compared with the whole size segment, so a crop such as s2048x3072_c1 does not count as capped.
constexpr std::array<std::string_view, 2> CapSizes = {"s2048x3072", "s1280x1920"};
// An image page is small; an image sent instead is not read whole.
constexpr std::int64_t MaxImagePageBytes = std::int64_t(8) << 20;

// A missing or non-numeric field counts as 0, so an image without sizes stays in the running but
// loses to one with them.
std::int64_t NumberOr0(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<std::int64_t>() : 0;
}

// The widest image the state lists (the taller of two as wide).
std::optional<std::string> WidestInState(const nlohmann::json& state) {
    const nlohmann::json* images = &state;
    for (const char* key : {"ImageUrlPage", "photo", "imageResponse"}) {
        if (!images->is_object() || !images->contains(key)) return std::nullopt;
        images = &(*images)[key];
    }
    if (!images->is_array()) return std::nullopt;
    std::optional<std::string> widest;
    // Starts below 0x0 so that an image without sizes can still win when it is alone. Pairs
    // compare width first, then height: 1280x1920 beats 1280x900, and full equals keep the first.
    std::pair<std::int64_t, std::int64_t> widestSize{-1, -1};
    for (const nlohmann::json& image : *images) {
        if (!image.is_object() || !image.contains("url") || !image["url"].is_string()) continue;
        const std::string url = image["url"].get<std::string>();
        const std::pair<std::int64_t, std::int64_t> size{NumberOr0(image, "width"), NumberOr0(image, "height")};
        if (IsMediaImageLink(url) && size > widestSize) {
            widest = url;
            widestSize = size;
        }
    }
    return widest;
}

// The src attribute's value of the tag that starts at tag ("<img ...>").
std::optional<std::string> SourceOf(std::string_view tag) {
    tag = tag.substr(0, tag.find('>'));
    for (std::size_t at = tag.find("src="); at != std::string_view::npos; at = tag.find("src=", at + 1)) {
        // A blank must come before the name, so data-src= is passed over and the search goes on to
        // a real src=.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
        std::string_view value = tag.substr(at + 4);
        if (value.empty()) return std::nullopt;
        const char quote = value.front();
        if (quote == '"' || quote == '\'') {
            // Without a closing quote, find gives npos and the value runs to the end of the cut
            // tag.
            value.remove_prefix(1);
            value = value.substr(0, value.find(quote));
        } else {
            value = value.substr(0, value.find_first_of(" \t\r\n"));
        }
        return DecodeFoundAddress(value);
    }
    return std::nullopt;
}

// The largest <img src> on the page that shows the same image as capped.
std::optional<std::string> SameImageSource(std::string_view page, std::string_view capped) {
    const TImageIdentity image = IdentifyImage(capped);
    std::optional<std::string> largest;
    std::int64_t largestRank = -1;
    for (std::size_t at = page.find("<img"); at != std::string_view::npos; at = page.find("<img", at + 1)) {
        const std::optional<std::string> source = SourceOf(page.substr(at));
        if (!source || !IsMediaImageLink(*source)) continue;
        const TImageIdentity found = IdentifyImage(*source);
        // The key leaves out host and size, so other images on the page are ignored and copies of
        // this one compete by rank: s540x810 (437400) loses to s1280x1920 (2457600).
        if (found.Key == image.Key && found.Rank > largestRank) {
            largest = source;
            largestRank = found.Rank;
        }
    }
    return largest;
}

// A file that cannot be opened reads as an empty string, in which no original is found.
std::string ReadWholeFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// An address of any other shape gives an empty segment, which matches no cap.
bool IsCappedAddress(std::string_view address) {
    const std::string_view size = ModernSizeSegment(address);
    return std::find(CapSizes.begin(), CapSizes.end(), size) != CapSizes.end();
}

std::string OriginalLookupAddress(std::string_view address) {
    const std::string_view size = ModernSizeSegment(address);
    // The segment is a view into address, so the distance between the two pointers is its offset.
    // An address without a size segment gives no such guarantee, hence the rule that it must be
    // capped.
    const std::size_t at = static_cast<std::size_t>(size.data() - address.data());
    return std::string(address.substr(0, at)) + std::string(OriginalSizeSegment) +
           std::string(address.substr(at + size.size()));
}

std::optional<std::string> OriginalFromImagePage(std::string_view page, std::string_view capped) {
    // A page without a readable state becomes JSON null, which WidestInState answers with nothing,
    // so the img tags get their turn.
    std::optional<std::string> original = WidestInState(ReadPageState(page).value_or(nullptr));
    if (!original) original = SameImageSource(page, capped);
    // The capped address itself is no gain, and returning it would make the caller count a link as
    // changed.
    if (original && *original == capped) return std::nullopt;
    return original;
}

TOriginalLookup LookUpOriginal(TDownloadSession& session, const std::string& capped, const std::string& file,
                               TDownloadOptions options) {
    // options is a copy, so the added header and limits last for this lookup only.
    options.ServiceHeaders.push_back("Accept: text/html");
    options.AddressFromPage = true;
    options.BodyName = "image page";
    options.MaxBytes = MaxImagePageBytes;
    TOriginalLookup lookup;
    const TDownloadResult answer = session.Download(OriginalLookupAddress(capped), file, options);
    if (!answer) {
        // Only a 429 is told apart from other failures, since the caller counts these in a row to
        // decide when to give up.
        lookup.RateLimited = answer.HttpStatus == 429;
        return lookup;
    }
    const std::string page = ReadWholeFile(file);
    RemoveQuietly(file);
    lookup.Original = OriginalFromImagePage(page, capped);
    return lookup;
}

}  // namespace gleanwright
