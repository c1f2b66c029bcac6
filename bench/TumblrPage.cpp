/*
 * Writes synthetic blog pages and prose by appending fixed markup and randomly drawn pieces to one
 * growing string. Each Make function creates a fresh writer from the seed and calls one of its
 * Build methods, which adds whole posts, tiles or paragraphs until the size is reached. All random
 * choices come from one generator owned by the writer, so adding, removing or reordering a draw
 * changes everything written after it. The HTML builders put Head before the content and Tail
 * after it, because Tail closes the elements that Head leaves open.
 */
#include "TumblrPage.h"

#include <array>
#include <string_view>

namespace {

// xorshift32: tiny, and unlike the standard distributions its output is the
// same on every platform, so the page is too.
class TRandom {
public:
    // Xorshift maps zero to zero for ever, so seed 0 is replaced by 1; both seeds therefore give
    // the same sequence.
    explicit TRandom(std::uint32_t seed) : State(seed ? seed : 1u) {}
    // Each step is reversible on 32 bits, so a nonzero state never becomes zero.
    std::uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    // Gives 0 to n - 1; n must not be zero. The remainder favours small values very slightly,
    // which does not matter for filler text.
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[Below(N)]; }

private:
    std::uint32_t State;
};

// Each entry has to start with a lower-case ASCII letter, because Sentence capitalises it by
// arithmetic. The array size must match the list too: a missing entry would be an empty view,
// whose first character Sentence would still read.
constexpr std::array<std::string_view, 64> Words = {
    "the", "light", "morning", "river", "walked", "slowly", "towards", "city", "under", "winter",
    "sky", "and", "a", "photograph", "remembers", "nothing", "of", "what", "happened", "before",
    "shutter", "closed", "we", "kept", "talking", "about", "film", "grain", "colour", "shadows",
    "in", "late", "afternoon", "window", "reflections", "coffee", "train", "station", "platform", "waiting",
    "for", "someone", "who", "never", "came", "back", "home", "streets", "were", "empty",
    "quiet", "summer", "evening", "ocean", "wind", "mountains", "beyond", "every", "story", "begins",
    "somewhere", "between", "dreaming", "running"};

constexpr std::array<std::string_view, 12> Blogs = {
    "nightowl-photos", "analogue-days", "softgrainfilm", "cityscapes", "mossandstone", "paperlanterns",
    "quietcorners", "bluehourwalks", "saltwaterkid", "dustyarchive", "slowshutter", "inkandwater"};

// ".jpg" stands twice to be drawn twice as often, in two picks of six.
constexpr std::array<std::string_view, 6> Extensions = {".jpg", ".jpg", ".png", ".gif", ".jpeg", ".webp"};
constexpr std::array<int, 6> Widths = {75, 100, 250, 400, 500, 1280};

// Meant for one build: the Build methods append to Page and then move it out.
class TPageWriter {
public:
    TPageWriter(std::uint32_t seed) : Random(seed) {}

    std::string Build(std::size_t minBytes) {
        Head();
        // The size is tested only between posts, so the last one is always complete. The head
        // counts towards minBytes and the tail comes on top; with minBytes 0 the page is just head
        // and tail.
        while (Page.size() < minBytes) {
            // One post in four is text, on average.
            if (Random.Below(4) == 0)
                TextPost();
            else
                PhotoPost();
        }
        Tail();
        // Page is a member, so without std::move the return would copy the whole page.
        return std::move(Page);
    }

    // A gallery: rows of a linked image and a short caption, about one link
    // per 140 bytes.
    std::string BuildGallery(std::size_t minBytes) {
        Head();
        while (Page.size() < minBytes) {
            std::string_view blog = Random.Pick(Blogs);
            // The step is 1 to 99999, so ids rise strictly and no two tiles share one.
            std::uint64_t id = PostId += 1 + Random.Below(99999);
            Put("<div class=\"tile\"><a href=\"");
            PostLink(blog, id);
            Put("\"><img src=\"");
            // Shorter than the 32 and 16 characters used in Photo, which keeps a tile small. The
            // spaces are placeholders that the loops below overwrite.
            std::string hash(16, ' '), name(12, ' ');
            for (auto& c : hash) c = "0123456789abcdef"[Random.Below(16)];
            for (auto& c : name) c = "abcdefghijklmnopqrstuvwxyz0123456789"[Random.Below(36)];
            ImageUrl(hash, name, Random.Pick(Widths), Random.Pick(Extensions));
            Put("\" alt=\"\"></a><p>");
            Sentence();
            Put("</p></div>\n");
        }
        Tail();
        return std::move(Page);
    }

    // Text posts only: kilobytes of prose between links.
    std::string BuildSparse(std::size_t minBytes) {
        Head();
        while (Page.size() < minBytes) TextPost();
        Tail();
        return std::move(Page);
    }

    // Plain English prose in paragraphs, no markup: now and then a number, a
    // phone number or a link in parentheses.
    std::string BuildEnglish(std::size_t minBytes) {
        // No Head or Tail here: the result is bare text, made of whole paragraphs of 3 to 6
        // sentences.
        while (Page.size() < minBytes) {
            for (int i = 3 + int(Random.Below(4)); i > 0; --i) {
                Sentence();
                // Three of 24 outcomes add something after the sentence, so on average one
                // sentence in eight is followed by a number, a phone number or a link.
                switch (Random.Below(24)) {
                    case 0:
                        Put("Call 555-");
                        // The range 1000 to 9999 keeps the number at four digits without padding.
                        PutNumber(1000 + Random.Below(9000));
                        Put(" after ");
                        PutNumber(1 + Random.Below(12));
                        Put(". ");
                        break;
                    case 1:
                        Put("It was ");
                        PutNumber(1950 + Random.Below(70));
                        Put(". ");
                        break;
                    case 2:
                        Put("(See ");
                        PostLink(Random.Pick(Blogs), PostId += 1 + Random.Below(99999));
                        // The full stop and bracket follow the slug directly, with no space to
                        // mark where the link ends.
                        Put(".) ");
                        break;
                    default:
                        break;
                }
            }
            Put("\n\n");
        }
        return std::move(Page);
    }

private:
    TRandom Random;
    std::string Page;
    // The last id handed out; callers advance it before use. It needs 64 bits, as the starting
    // value is already beyond 32.
    std::uint64_t PostId = 612345678901ull;

    void Put(std::string_view text) { Page += text; }
    void PutNumber(std::uint64_t n) { Page += std::to_string(n); }
    void PutHex(int digits) {
        static constexpr char Hex[] = "0123456789abcdef";
        for (int i = 0; i < digits; ++i) Page += Hex[Random.Below(16)];
    }
    void PutAlnum(int chars) {
        static constexpr char Alnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // 62 is the alphabet's length, 26 + 26 + 10. The array's sizeof would be 63 and let the
        // terminating NUL into the page.
        for (int i = 0; i < chars; ++i) Page += Alnum[Random.Below(62)];
    }

    // Leaves body and main open for the posts. Style and Script draw random numbers as well, so
    // their order here affects the rest of the page.
    void Head() {
        Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
        Put("<title>Slow Shutter | analogue photographs</title>\n");
        Put("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
        Put("<link rel=\"stylesheet\" href=\"https://assets.tumblr.com/client/prod/standalone/blog-network/index.build.css?v=");
        PutHex(12);
        Put("\">\n<link rel=\"alternate\" type=\"application/rss+xml\" href=\"https://slowshutter.tumblr.com/rss\">\n");
        Style();
        Script();
        Put("</head>\n<body class=\"index-page\">\n<header><h1><a href=\"https://slowshutter.tumblr.com/\">Slow Shutter</a></h1>\n");
        Put("<img class=\"header-image\" src=\"https://static.tumblr.com/");
        PutAlnum(10);
        Put("/header_image.png\" alt=\"\"></header>\n<main id=\"posts\">\n");
    }

    void Style() {
        Put("<style type=\"text/css\">\n");
        static constexpr std::array<std::string_view, 8> Selectors = {
            "body", ".post", ".post .caption", "figure img", ".avatar img", "header h1 a", ".tags a", "footer .notes"};
        // Each rule gets a margin of 0 to 39 px, a padding of 0 to 19 px and a six-digit colour,
        // so the style block varies with the seed.
        for (auto selector : Selectors) {
            Put(selector);
            Put(" { margin: ");
            PutNumber(Random.Below(40));
            Put("px auto; padding: ");
            PutNumber(Random.Below(20));
            Put("px; color: #");
            PutHex(6);
            Put("; font: 14px/1.5 \"Helvetica Neue\", Arial, sans-serif; }\n");
        }
        Put("body { background: url('https://static.tumblr.com/");
        PutAlnum(10);
        Put("/bg_tile.png') repeat; }\n</style>\n");
    }

    void Script() {
        Put("<script type=\"text/javascript\" src=\"https://assets.tumblr.com/assets/scripts/tumblelog_post_message_queue.js?_v=");
        PutHex(32);
        Put("\"></script>\n<script>\nvar Tumblr = window.Tumblr || {};\n");
        Put("Tumblr.config = { blog: \"slowshutter\", pageSize: 10, cdn: \"https://64.media.tumblr.com/\" };\n");
        Put("(function (d) { var s = d.createElement('script'); s.async = true;\n");
        Put("  s.src = 'https://www.tumblr.com/analytics.js?key=");
        PutAlnum(24);
        Put("'; d.getElementsByTagName('head')[0].appendChild(s); })(document);\n</script>\n");
    }

    void Sentence() {
        // 6 to 19 words.
        int words = 6 + int(Random.Below(14));
        for (int i = 0; i < words; ++i) {
            std::string_view word = Random.Pick(Words);
            if (i == 0) {
                // Shifts a lower-case ASCII letter to upper case: 't' - 'a' + 'A' is 'T'. For the
                // one-letter word "a" the substr(1) that follows is empty, which is valid.
                Page += char(word[0] - 'a' + 'A');
                Put(word.substr(1));
            } else {
                Put(" ");
                Put(word);
            }
        }
        // The trailing space separates this sentence from the next, so callers add none.
        Put(Random.Below(6) == 0 ? "? " : ". ");
    }

    void Prose() {
        // The target is relative to the current size: each call adds at least 2000 to 4499 bytes,
        // and overshoots by up to one paragraph because the size is checked between paragraphs.
        std::size_t target = Page.size() + 2000 + Random.Below(2500);
        while (Page.size() < target) {
            Put("<p>");
            for (int i = 2 + int(Random.Below(5)); i > 0; --i) Sentence();
            Put("</p>\n");
        }
    }

    void Slug() {
        // Counts down so that i == 1 marks the last of the 3 to 7 words, which gets no hyphen
        // after it.
        for (int i = 3 + int(Random.Below(5)); i > 0; --i) {
            Put(Random.Pick(Words));
            if (i > 1) Put("-");
        }
    }

    void PostLink(std::string_view blog, std::uint64_t id) {
        Put("https://");
        Put(blog);
        Put(".tumblr.com/post/");
        PutNumber(id);
        Put("/");
        Slug();
    }

    void Avatar(std::string_view blog) {
        Put("<div class=\"avatar\"><a href=\"https://");
        Put(blog);
        Put(".tumblr.com/\"><img src=\"https://");
        Put(blog);
        Put(".tumblr.com/avatar/64\" width=\"64\" height=\"64\" alt=\"\">");
        Put("<img src=\"https://64.media.tumblr.com/avatar_");
        PutHex(12);
        Put("_64.png\" class=\"retina\" alt=\"\"></a></div>\n");
    }

    // Takes hash and name from the caller so that several widths of one image can share them.
    void ImageUrl(std::string_view hash, std::string_view name, int width, std::string_view ext) {
        Put("https://64.media.tumblr.com/");
        Put(hash);
        Put("/");
        Put(name);
        Put("-s");
        PutNumber(width);
        Put("x");
        // Height is one and a half times the width in integer arithmetic: 500 gives 750, and 75
        // gives 112.
        PutNumber(width * 3 / 2);
        Put("/");
        Put(name);
        Put(ext);
    }

    void Photo() {
        // Drawn once per photo, so the src and all six srcset entries differ only in their size
        // part. One photo thus contributes seven addresses.
        std::string hash(32, ' '), name(16, ' ');
        for (auto& c : hash) c = "0123456789abcdef"[Random.Below(16)];
        for (auto& c : name) c = "abcdefghijklmnopqrstuvwxyz0123456789"[Random.Below(36)];
        std::string_view ext = Random.Pick(Extensions);
        Put("<figure class=\"photo\"><img src=\"");
        ImageUrl(hash, name, 500, ext);
        Put("\" srcset=\"");
        for (std::size_t i = 0; i < Widths.size(); ++i) {
            if (i) Put(", ");
            ImageUrl(hash, name, Widths[i], ext);
            Put(" ");
            // The width descriptor repeats the width in the address, as in "250w"; the comma goes
            // before each entry but the first.
            PutNumber(Widths[i]);
            Put("w");
        }
        Put("\" sizes=\"(max-width: 540px) 100vw, 540px\" alt=\"image\" loading=\"lazy\"></figure>\n");
    }

    void Footer(std::string_view blog, std::uint64_t id) {
        Put("<footer><a class=\"permalink\" href=\"");
        PostLink(blog, id);
        Put("\">");
        PutNumber(1 + Random.Below(9000));
        Put(" notes</a> <span class=\"tags\">");
        // 0 to 3 tags, so the span can be empty.
        for (int i = int(Random.Below(4)); i > 0; --i) {
            Put("<a href=\"https://");
            Put(blog);
            Put(".tumblr.com/tagged/");
            Put(Random.Pick(Words));
            Put("\">#");
            Put(Random.Pick(Words));
            Put("</a> ");
        }
        Put("</span><a href=\"https://www.tumblr.com/reblog/");
        PutNumber(id);
        Put("/");
        PutAlnum(8);
        // The query value is percent-encoded and stands for "/page/2".
        Put("?redirect_to=%2Fpage%2F2\">reblog</a>\n");
        // The tracking pixel the harvester has to skip.
        Put("<img src=\"https://assets.tumblr.com/images/x.gif?cb=");
        PutNumber(Random.Next());
        Put("\" width=\"1\" height=\"1\" alt=\"\"></footer>\n");
    }

    // Opens the article; PhotoPost and TextPost close it after their Footer.
    void PostStart(std::string_view kind, std::string_view blog, std::uint64_t id) {
        Put("<article class=\"post ");
        Put(kind);
        Put("\" id=\"post-");
        PutNumber(id);
        Put("\" data-reblog-key=\"");
        PutAlnum(8);
        Put("\">\n");
        Avatar(blog);
    }

    void PhotoPost() {
        std::string_view blog = Random.Pick(Blogs);
        // Advanced once per post and then reused, so the article id, permalink and reblog link
        // agree.
        std::uint64_t id = PostId += 1 + Random.Below(99999);
        PostStart("photo", blog, id);
        for (int i = 1 + int(Random.Below(3)); i > 0; --i) Photo();
        Put("<div class=\"caption\">\n");
        Prose();
        Put("</div>\n");
        Footer(blog, id);
        Put("</article>\n");
    }

    void TextPost() {
        std::string_view blog = Random.Pick(Blogs);
        std::uint64_t id = PostId += 1 + Random.Below(99999);
        PostStart("text", blog, id);
        Put("<h2><a href=\"");
        PostLink(blog, id);
        Put("\">");
        Sentence();
        Put("</a></h2>\n<div class=\"body\">\n");
        Prose();
        Put("<p>Via <a href=\"");
        // Steps back 0 to 999 from this post's id. Ids start far above that, so the unsigned
        // subtraction cannot wrap.
        PostLink(Random.Pick(Blogs), id - Random.Below(1000));
        Put("\">an older post</a>.</p>\n</div>\n");
        Footer(blog, id);
        Put("</article>\n");
    }

    // Closes main, body and html, which Head opened.
    void Tail() {
        Put("</main>\n<nav class=\"pagination\"><a href=\"https://slowshutter.tumblr.com/page/1\">newer</a> ");
        Put("<a href=\"https://slowshutter.tumblr.com/page/3\">older</a></nav>\n");
        Put("<script src=\"https://assets.tumblr.com/assets/scripts/tumblr/iframe_controls.js\"></script>\n");
        Put("</body>\n</html>\n");
    }
};

}  // namespace

std::string MakeTumblrPage(std::size_t minBytes, std::uint32_t seed) {
    // The writer is a temporary, so calls share no state and do not influence one another.
    return TPageWriter(seed).Build(minBytes);
}

std::string MakeGalleryPage(std::size_t minBytes, std::uint32_t seed) {
    return TPageWriter(seed).BuildGallery(minBytes);
}

std::string MakeSparsePage(std::size_t minBytes, std::uint32_t seed) {
    return TPageWriter(seed).BuildSparse(minBytes);
}

std::string MakeEnglishText(std::size_t minBytes, std::uint32_t seed) {
    return TPageWriter(seed).BuildEnglish(minBytes);
}
