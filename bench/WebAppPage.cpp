/*
 * Builds a dense dashboard-like HTML document in memory from fixed markup and pseudo-random
 * tokens. MakeWebAppPage creates one writer per call; Build appends posts, with a JSON state block
 * after some of them, until the size is reached and then closes the document. Media serves both,
 * taking the slash as a parameter so that the same address shape appears plain in srcset lists and
 * escaped in the JSON. Everything draws from one generator, so changing one draw alters the rest
 * of the page.
 */
#include "WebAppPage.h"

#include <array>
#include <string_view>

namespace {

// A linear congruential generator (Knuth's MMIX constants): the same bytes on
// every platform, and unrelated to the listing pages' generator.
class TDraw {
public:
    // Seed 0 needs no special case, since the constant added at each step moves the state off
    // zero.
    explicit TDraw(std::uint32_t seed) : State(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        // Relies on unsigned 64-bit wrap-around as the modulus.
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the top 31 bits, because the low bits of a generator with a power-of-two modulus
        // repeat after short periods. n must not be zero.
        return std::uint32_t(State >> 33) % n;
    }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[Below(N)]; }

private:
    std::uint64_t State;
};

constexpr std::array<std::string_view, 48> Vocabulary = {
    "harbour", "lantern", "meadow", "orchard", "copper", "velvet", "granite", "thistle", "pepper", "parcel",
    "hollow", "ember", "juniper", "pebble", "quarry", "ripple", "saffron", "timber", "umbrella", "vessel",
    "whisper", "yonder", "zephyr", "basket", "chapel", "dapple", "fable", "gable", "hatch", "island",
    "jetty", "kettle", "ledger", "maple", "needle", "oxbow", "pilgrim", "quill", "rafter", "spindle",
    "the", "of", "with", "through", "beside", "over", "and", "was"};

constexpr std::array<std::string_view, 8> Names = {"fernhollow", "tidepool-notes", "atticlight", "wildgarlic",
                                                   "northsea-ferry", "kilnandclay", "moth-hours", "lowtide"};

// Each entry must be "s", the width, "x" and the height: Post cuts the width out by these
// positions.
constexpr std::array<std::string_view, 4> Sizes = {"s400x600", "s640x960", "s1280x1920", "s2048x3072"};

class TWebAppWriter {
public:
    explicit TWebAppWriter(std::uint32_t seed) : Draw(seed) {}

    std::string Build(std::size_t minBytes) {
        Put("<!doctype html><html lang=\"en-GB\"><head><meta charset=\"utf-8\"><title>Dashboard</title>"
            "<link rel=\"preconnect\" href=\"https://64.media.tumblr.com\"></head><body><div id=\"root\">");
        // Checked only after a whole post and its possible state block, so the page overshoots
        // minBytes instead of cutting markup short.
        while (Page.size() < minBytes) {
            Post();
            // On average one post in six is followed by a state block.
            if (Draw.Below(6) == 0) State();
        }
        Put("</div></body></html>\n");
        return std::move(Page);
    }

private:
    void Put(std::string_view text) { Page += text; }
    void Token(int chars, std::string_view alphabet) {
        // The alphabet must not be empty, as its length is the divisor in Below.
        for (int i = 0; i < chars; ++i) Page += alphabet[Draw.Below(std::uint32_t(alphabet.size()))];
    }
    void Hex(int chars) { Token(chars, "0123456789abcdef"); }

    // A media address, its slashes escaped in the state blob.
    void Media(std::string_view size, std::string_view slash) {
        Put("https:");
        Put(slash);
        Put(slash);
        Put("64.media.tumblr.com");
        Put(slash);
        Hex(32);
        Put(slash);
        Hex(16);
        Put("-");
        Token(2, "abcdefghijklmnopqrstuvwxyz");
        Put(slash);
        Put(size);
        Put(slash);
        Token(6, "abcdefghijklmnopqrstuvwxyz0123456789");
        Put(Draw.Below(5) == 0 ? ".png" : ".jpg");
    }

    void Caption() {
        // 6 to 23 words, joined without capitals and ended by one full stop.
        const std::uint32_t words = 6 + Draw.Below(18);
        for (std::uint32_t i = 0; i < words; ++i) {
            if (i) Put(" ");
            Put(Draw.Pick(Vocabulary));
        }
        Put(".");
    }

    void Post() {
        // Picked once so that the header link and the footer link name the same blog.
        const std::string_view name = Draw.Pick(Names);
        Put("<article class=\"r0etU\" data-id=\"7");
        // With the literal 7 before it this makes an 18-digit id that cannot begin with zero.
        Token(17, "0123456789");
        Put("\"><header class=\"Bv7Jn\"><a class=\"BSUG4\" href=\"https://www.tumblr.com/");
        Put(name);
        Put("\"><img class=\"RoN4R\" alt=\"\" src=\"https://64.media.tumblr.com/avatar_");
        Hex(12);
        Put("_64.pnj\"></a></header>");
        const std::uint32_t figures = 1 + Draw.Below(3);
        for (std::uint32_t f = 0; f < figures; ++f) {
            Put("<figure class=\"tblr-image\"><img sizes=\"(max-width: 540px) 100vw, 540px\" srcset=\"");
            for (std::size_t s = 0; s < Sizes.size(); ++s) {
                if (s) Put(", ");
                // Each call draws new tokens, so the four addresses of a srcset differ in more
                // than their size.
                Media(Sizes[s], "/");
                Put(" ");
                // For "s1280x1920" the 'x' is at index 5, so substr(1, 4) gives "1280".
                Put(Sizes[s].substr(1, Sizes[s].find('x') - 1));
                Put("w");
            }
            Put("\" alt=\"\"></figure>");
        }
        Put("<div class=\"k31gt\"><p>");
        Caption();
        Put("</p></div><footer><a href=\"https://www.tumblr.com/");
        Put(name);
        Put("/7");
        Token(17, "0123456789");
        Put("\">");
        Token(1, "123456789");
        Put(" notes</a></footer></article>");
    }

    // The app's state: the same kind of addresses, every slash escaped.
    void State() {
        Put("<script type=\"application/json\" data-state>{\"posts\":[");
        // 2 to 5 entries, each with a single media address.
        const std::uint32_t entries = 2 + Draw.Below(4);
        for (std::uint32_t e = 0; e < entries; ++e) {
            if (e) Put(",");
            Put("{\"type\":\"image\",\"media\":[{\"url\":\"");
            Media(Draw.Pick(Sizes), "\\/");
            // Closes the media object, its array and the entry; the posts array is closed after
            // the loop.
            Put("\",\"width\":1280,\"height\":1920}]}");
        }
        Put("]}</script>");
    }

    TDraw Draw;
    std::string Page;
};

}  // namespace

std::string MakeWebAppPage(std::size_t minBytes, std::uint32_t seed) { return TWebAppWriter(seed).Build(minBytes); }
