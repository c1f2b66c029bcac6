/*
 * Prepares page text for scanning, decodes the addresses found, and gives each a key and a rank by
 * which the sizes of one image are compared. Matches of the scan text go through PageTextOf and
 * DecodeFoundAddress before the functions that split an address see them. Two shapes carry a size:
 * the modern one in a path segment such as "s640x960", the old one at the end of the file name, as
 * in "_500". SmallerImageAddress works the other way and writes a smaller size into such an
 * address.
 */
#include "MediaLinks.h"

#include <array>

#include "HarvestTexts.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

constexpr std::array<std::string_view, 8> MediaImageEndings = {"jpg", "jpeg", "png",  "gif",
                                                               "bmp", "webp", "pnj", "gifv"};
// Crops are ranked below every uncropped size; no real size comes near this.
constexpr std::int64_t UncroppedRank = std::int64_t(1) << 48;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The parts of a decoded address that the rules look at.
struct TAddressParts {
    std::string_view Host;
    std::string_view Path;  // from its "/" to the query or fragment
};

TAddressParts SplitAddress(std::string_view address) {
    TAddressParts parts;
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return parts;
    std::string_view rest = address.substr(scheme + 3);
    const std::size_t hostEnd = rest.find_first_of("/:?#");
    parts.Host = rest.substr(0, hostEnd);
    const std::size_t pathStart = rest.find('/');
    if (pathStart == std::string_view::npos) return parts;
    const std::size_t queryStart = rest.find_first_of("?#");
    if (queryStart != std::string_view::npos && queryStart < pathStart) return parts;
    parts.Path = rest.substr(pathStart, queryStart == std::string_view::npos ? std::string_view::npos
                                                                             : queryStart - pathStart);
    return parts;
}

// The modern shape's four path segments: "/H1/H2/sWxH/NAME".
struct TModernPath {
    std::array<std::string_view, 4> Segments;
    bool Valid = false;
};

// Each round drops one slash and takes the text up to the next. "/a/b/s1x2/c.png" is valid; three
// segments return early, and a fifth leaves path non-empty.
TModernPath ModernPathOf(std::string_view path) {
    TModernPath modern;
    for (std::string_view& segment : modern.Segments) {
        if (path.empty()) return modern;
        path.remove_prefix(1);
        const std::size_t end = path.find('/');
        segment = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end);
    }
    modern.Valid = path.empty();
    return modern;
}

// host is sub.tumblr.com or a host under it.
bool IsServiceHost(std::string_view host, std::string_view sub) {
    if (!EndsWith(host, BlogServiceDomain)) return false;
    host.remove_suffix(BlogServiceDomain.size());
    if (!EndsWith(host, ".") || !EndsWith(host.substr(0, host.size() - 1), sub)) return false;
    host.remove_suffix(sub.size() + 1);
    // The match must begin at a label: "64.media" leaves "64." and passes, "xmedia" leaves "x" and
    // is refused.
    return host.empty() || host.back() == '.';
}

// Reads up to six digits from the front of text; -1 when there are none.
std::int64_t TakeNumber(std::string_view& text) {
    // Six digits at most keep the product of two numbers below 10^12, well under UncroppedRank. A
    // seventh digit stays in text, where the caller sees it as what follows the number.
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + (text[digits++] - '0');
    text.remove_prefix(digits);
    return digits == 0 ? -1 : value;
}

// A modern size segment "sWxH" with what follows it ("_c1", "u_c1", ...).
struct TSizeSegment {
    bool Valid = false;
    std::int64_t Area = 0;
    std::string_view Suffix;
};

// "s640x960" gives the area 614400 and an empty suffix, "s75x75_c1" gives 5625 and "_c1". The
// suffix is a view into the segment.
TSizeSegment ReadSizeSegment(std::string_view segment) {
    TSizeSegment size;
    if (segment.empty() || segment.front() != 's') return size;
    segment.remove_prefix(1);
    const std::int64_t width = TakeNumber(segment);
    if (width < 0 || segment.empty() || segment.front() != 'x') return size;
    segment.remove_prefix(1);
    const std::int64_t height = TakeNumber(segment);
    if (height < 0) return size;
    size.Valid = true;
    size.Area = width * height;
    size.Suffix = segment;
    return size;
}

// H1/H2/sWxH.../NAME on a media host: the modern shape of a photo address.
bool IsModernShape(const TAddressParts& parts, TModernPath& path, TSizeSegment& size) {
    // path and size are filled only as far as the checks get, so callers use them only after a
    // true result.
    if (!IsServiceHost(parts.Host, "media")) return false;
    path = ModernPathOf(parts.Path);
    if (!path.Valid) return false;
    size = ReadSizeSegment(path.Segments[2]);
    return size.Valid;
}

bool IsAvatar(std::string_view address, const TAddressParts& parts) {
    static const std::string serviceAvatar = std::string(BlogServiceDomain) + "/avatar";
    if (Contains(address, "/avatar_") || Contains(address, serviceAvatar) || Contains(address, "default_avatar"))
        return true;
    // The service crops avatars to "s64x64u_c1" and the like.
    TModernPath path;
    TSizeSegment size;
    // Only a suffix that begins with "u" marks an avatar; a photo cropped to "_c1" stays an image
    // link.
    return IsModernShape(parts, path, size) && !size.Suffix.empty() && size.Suffix.front() == 'u';
}

// "https://NAME.tumblr.com/photo/1280/POST/N/tumblr_ID": the read API's
// largest size, on the blog's own host, which redirects to the image.
constexpr std::string_view PhotoSizePath = "/photo/1280/";
// The same as the old shape's largest width, so both addresses of an image rank equal and the one
// listed first stays.
constexpr std::int64_t PhotoSizeWidth = 1280;

bool IsPhotoSizeAddress(const TAddressParts& parts) {
    if (!parts.Path.starts_with(PhotoSizePath) || parts.Path.size() == PhotoSizePath.size()) return false;
    if (!EndsWith(parts.Host, BlogServiceDomain)) return false;
    std::string_view name = parts.Host.substr(0, parts.Host.size() - BlogServiceDomain.size());
    if (!EndsWith(name, ".")) return false;
    name.remove_suffix(1);
    // Exactly one label may stand before the domain: "blog" passes, "a.blog" and "www" do not.
    return !name.empty() && name.find('.') == std::string_view::npos && name != "www";
}

// True when name ends in "o" and digits: a photo's place in its post, as the
// sized file names carry it ("tumblr_KEYo1_500").
bool EndsWithPhotoPlace(std::string_view name) {
    std::size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9') ++digits;
    // The bound is tested first, because a name of digits alone has no character in front of them.
    return digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == 'o';
}

// "/photo/1280/POST/N/tumblr_KEY" names photo N of its post without the place
// its sized addresses carry: "tumblr_KEYoN", so that both are one image.
std::string PhotoSizeImageName(std::string_view path, std::string_view name) {
    if (EndsWithPhotoPlace(name)) return std::string(name);
    // What remains is "POST/N/NAME", and N lies between the first two slashes:
    // "/photo/1280/77/2/tumblr_ab" gives "tumblr_abo2".
    path.remove_prefix(PhotoSizePath.size());
    const std::size_t slash = path.find('/');
    const std::size_t next = slash == std::string_view::npos ? slash : path.find('/', slash + 1);
    if (next == std::string_view::npos) return std::string(name);
    const std::string_view place = path.substr(slash + 1, next - slash - 1);
    if (place.empty() || !IsAllDigits(place)) return std::string(name);
    return std::string(name) + "o" + std::string(place);
}

bool IsThemeAsset(const TAddressParts& parts) {
    return IsServiceHost(parts.Host, "assets") || IsServiceHost(parts.Host, "static");
}

bool HasMediaImageEnding(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A slash behind the last dot means that the dot belongs to a directory, as in "/a.b/c".
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
    const std::string ending = LowerAscii(path.substr(dot + 1));
    for (std::string_view e : MediaImageEndings)
        if (ending == e) return true;
    return false;
}

// "tumblr_ID_SIZE[sq].ext": the old shape's file name.
bool ReadOldShape(std::string_view name, TImageIdentity& identity) {
    if (name.substr(0, 7) != "tumblr_") return false;
    name = name.substr(0, name.rfind('.'));
    const std::size_t last = name.rfind('_');
    // Index 6 is the underscore of "tumblr_" itself, and 7 would leave an empty ID, so
    // "tumblr_500.jpg" has no size to read.
    if (last <= 7) return false;
    std::string_view size = name.substr(last + 1);
    const std::int64_t width = TakeNumber(size);
    if (width < 0 || !(size.empty() || size == "sq")) return false;
    identity.Key = "tumblr:" + std::string(name.substr(0, last));
    // Even the smallest full image outranks a square crop: "tumblr_abo1_75sq.jpg" ranks 75,
    // "tumblr_abo1_100.jpg" UncroppedRank + 100, both under one key.
    identity.Rank = size.empty() ? UncroppedRank + width : width;
    return true;
}

// The sizes the service serves of every photo, smallest first.
struct TOfferedSize {
    int Width;
    int Height;
};
constexpr std::array<TOfferedSize, 8> ModernSizes = {
    {{100, 200}, {250, 400}, {400, 600}, {500, 750}, {540, 810}, {640, 960}, {1280, 1920}, {2048, 3072}}};
constexpr std::array<int, 7> OldSizes = {100, 250, 400, 500, 540, 640, 1280};

// The smallest offered width at least minWidth and below width; 0: none.
template <typename TSizes, typename TWidthOf>
std::size_t SmallerSize(const TSizes& sizes, std::int64_t width, int minWidth, TWidthOf widthOf) {
    // The result is the index plus one, which leaves 0 free for none. Only the first width that
    // reaches minWidth is judged, so the sizes must ascend. With ModernSizes, width 1280 and
    // minWidth 500 the answer is 4, for index 3; with width 500 it is 0.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (widthOf(sizes[i]) >= minWidth) return widthOf(sizes[i]) < width ? i + 1 : 0;
    return 0;
}

std::string Replaced(std::string_view address, std::string_view part, const std::string& by) {
    // part must be a view into address itself, since its offset is a pointer difference. That hits
    // the right place even when the same text also occurs earlier.
    const std::size_t at = std::size_t(part.data() - address.data());
    return std::string(address.substr(0, at)) + by + std::string(address.substr(at + part.size()));
}

}  // namespace

void MakeMediaScanText(std::string& page) {
    // Each character is replaced by one, so the length stays. A "\x01" already in the page gives
    // way to "\x02", so that afterwards "\x01" stands only for a backslash before a slash.
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\x01')
            page[i] = '\x02';
        else if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '/')
            page[i] = '\x01';
    }
}

std::string MediaScanText(std::string_view page) {
    std::string scanned(page);
    MakeMediaScanText(scanned);
    return scanned;
}

std::string PageTextOf(std::string_view scanned) {
    std::string page(scanned);
    // Each character is mapped once; in two passes a "\x02" would end as a backslash.
    for (char& c : page) c = c == '\x01' ? '\\' : c == '\x02' ? '\x01' : c;
    return page;
}

std::string DecodeFoundAddress(std::string_view match) {
    const std::string_view text = TrimControls(match);
    std::string address;
    address.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && text.compare(i, 2, "\\/") == 0) {
            address += '/';
            i += 2;
        } else if (text[i] == '&' && text.compare(i, 5, "&amp;") == 0) {
            address += '&';
            i += 5;
        } else {
            address += text[i++];
        }
    }
    return address;
}

bool IsMediaImageLink(std::string_view address) {
    const TAddressParts parts = SplitAddress(address);
    // The ending is sought in the path, so a query does not hide it. A photo-size address may have
    // no ending and is let in by its shape, but the exclusions still apply.
    return (HasMediaImageEnding(parts.Path) || IsPhotoSizeAddress(parts)) && !Contains(address, "x.gif") && !IsAvatar(address, parts) &&
           !IsThemeAsset(parts);
}

TImageIdentity IdentifyImage(std::string_view address) {
    const TAddressParts parts = SplitAddress(address);
    TModernPath path;
    TSizeSegment size;
    if (IsModernShape(parts, path, size)) {
        const bool cropped = Contains(size.Suffix, "_c");
        // Host, size and file name stay out of the key, so copies that differ in these are one
        // image. Among uncropped ones the area decides: s1280x1920 with 2457600 beats s500x750
        // with 375000.
        return {"media:" + std::string(path.Segments[0]) + "/" + std::string(path.Segments[1]),
                cropped ? size.Area : UncroppedRank + size.Area};
    }
    TImageIdentity identity;
    if (IsPhotoSizeAddress(parts)) {
        // The old shape's image at the API's largest size.
        const std::string_view name = parts.Path.substr(parts.Path.rfind('/') + 1);
        // The key matches the one ReadOldShape builds: "/photo/1280/77/2/tumblr_ab" and
        // "tumblr_abo2_500.jpg" both give "tumblr:tumblr_abo2".
        if (name.starts_with("tumblr_"))
            return {"tumblr:" + PhotoSizeImageName(parts.Path, name.substr(0, name.find('.'))),
                    UncroppedRank + PhotoSizeWidth};
    }
    if (EndsWith(parts.Host, BlogServiceDomain)) {
        const std::size_t slash = parts.Path.rfind('/');
        if (slash != std::string_view::npos && ReadOldShape(parts.Path.substr(slash + 1), identity)) return identity;
    }
    // An address of no known shape equals only itself, and at rank 0 it never replaces its own
    // entry.
    return {std::string(address), 0};
}

std::string_view ModernSizeSegment(std::string_view address) {
    TModernPath path;
    TSizeSegment size;
    // The view points into address, so the caller keeps that string alive.
    return IsModernShape(SplitAddress(address), path, size) ? path.Segments[2] : std::string_view();
}

// The address comes back unchanged when there is no smaller size to offer, so a caller can compare
// the two. With minWidth 500, "s1280x1920" becomes "s500x750".
std::string SmallerImageAddress(std::string_view address, int minWidth) {
    const TAddressParts parts = SplitAddress(address);
    TModernPath path;
    TSizeSegment size;
    if (IsModernShape(parts, path, size)) {
        // TSizeSegment holds only the area, so the width is read again, past the leading "s".
        std::string_view listed = path.Segments[2].substr(1);
        const std::int64_t width = TakeNumber(listed);
        if (!size.Suffix.empty()) return std::string(address);  // a crop has no other sizes
        const std::size_t smaller = SmallerSize(ModernSizes, width, minWidth, [](TOfferedSize s) { return s.Width; });
        if (smaller == 0) return std::string(address);
        const TOfferedSize& to = ModernSizes[smaller - 1];
        std::string segment = "s";
        segment += std::to_string(to.Width);
        segment += 'x';
        segment += std::to_string(to.Height);
        return Replaced(address, path.Segments[2], segment);
    }
    if (!EndsWith(parts.Host, BlogServiceDomain)) return std::string(address);
    const std::string_view name = parts.Path.substr(parts.Path.rfind('/') + 1);
    TImageIdentity identity;
    // A rank below UncroppedRank is an "sq" crop, which keeps its address.
    if (!ReadOldShape(name, identity) || identity.Rank < UncroppedRank) return std::string(address);
    const std::size_t underscore = name.rfind('_');
    // Without a dot the count exceeds what is left, and substr stops at the end of the name.
    const std::string_view sizeText = name.substr(underscore + 1, name.rfind('.') - underscore - 1);
    if (sizeText.empty()) return std::string(address);
    // Taking UncroppedRank off the rank gives the width back: "tumblr_abo1_1280.jpg" with minWidth
    // 500 becomes "tumblr_abo1_500.jpg".
    const std::size_t smaller = SmallerSize(OldSizes, identity.Rank - UncroppedRank, minWidth, [](int w) { return w; });
    return smaller == 0 ? std::string(address) : Replaced(address, sizeText, std::to_string(OldSizes[smaller - 1]));
}

}  // namespace gleanwright
