// A made-up blog as Tumblr's read API serves it ("/api/read/json"): answers
// in the API's documented shape, "var tumblr_api_read = {...};" with slashes
// escaped as "\/", posts-total given as a string as the API gives it (or as a
// number), photo posts with every size from 1280 down to 75, photosets, text
// posts with images inline in their HTML, and a "/photo/1280/" largest size
// that has no file ending.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace gleanwright::testing {

class TApiBlog {
public:
    TApiBlog(std::string name, int posts) : Name(std::move(name)), Posts(posts) {}

    bool TotalAsNumber = false;

    // The answer for num posts from post start (0 = the newest).
    std::string Answer(int start, int num = 50) const {
        std::string posts;
        for (int i = start; i < std::min(Posts, start + num); ++i) {
            if (i > start) posts += ',';
            posts += Post(i);
        }
        const std::string quote = TotalAsNumber ? "" : "\"";
        const std::string total = quote + std::to_string(Posts) + quote;
        return "var tumblr_api_read = {\"tumblelog\":{\"title\":\"Made up\",\"description\":\"\",\"name\":\"" + Name +
               "\",\"timezone\":\"UTC\",\"cname\":false,\"feeds\":[]},\"posts-start\":" + std::to_string(start) +
               ",\"posts-total\":" + total + ",\"posts-type\":false,\"posts\":[" + posts + "]};\n";
    }

    // Every image of the blog once, at its largest size, newest post first.
    std::vector<std::string> LargestImages() const {
        std::vector<std::string> images;
        for (int i = 0; i < Posts; ++i)
            for (const std::string& image : LargestOf(i)) images.push_back(image);
        return images;
    }

private:
    static std::string Escaped(std::string text) {
        std::string out;
        for (char c : text) out += c == '/' ? std::string("\\/") : std::string(1, c);
        return out;
    }
    std::string Id(int post) const { return std::to_string(700000 + post); }
    // An image of the old shape: tumblr_KEYoN_SIZE.jpg on a media host, N
    // being the photo's place in its post.
    static std::string Sized(const std::string& id, int size) {
        return "https://64.media.tumblr.com/ab12cd34/tumblr_" + id + "_" + std::to_string(size) + ".jpg";
    }
    std::string Key(int post) const { return Id(post).insert(0, 1, 'k'); }
    std::string Largest(int post, int photo) const {
        const std::string place = std::to_string(photo + 1);
        // One post's largest size is the blog's own address that redirects to
        // the image, which names the photo without its place.
        if (post == 7)
            return "https://" + Name + ".tumblr.com/photo/1280/" + Id(post) + "/" + place + "/tumblr_" + Key(post);
        return Sized(Key(post) + "o" + place, 1280);
    }
    std::string Sizes(int post, int photo) const {
        const std::string id = Key(post) + "o" + std::to_string(photo + 1);
        std::string sizes = "\"photo-url-1280\":\"" + Escaped(Largest(post, photo)) + "\"";
        for (int size : {500, 400, 250, 100, 75})
            sizes += ",\"photo-url-" + std::to_string(size) + "\":\"" + Escaped(Sized(id, size)) + "\"";
        return sizes;
    }
    bool IsText(int post) const { return post % 5 == 4; }
    bool IsPhotoset(int post) const { return post % 10 == 3; }
    std::string InlineImage(int post) const {
        return "https://64.media.tumblr.com/ef56/" + Id(post) + "a1/s640x960/inline" + Id(post) + ".png";
    }
    std::vector<std::string> LargestOf(int post) const {
        if (IsText(post)) return {InlineImage(post)};
        if (IsPhotoset(post)) return {Largest(post, 0), Largest(post, 1)};
        return {Largest(post, 0)};
    }
    std::string Post(int post) const {
        const std::string head = "{\"id\":\"" + Id(post) + "\",\"url\":\"" + Escaped("https://" + Name +
                                 ".tumblr.com/post/" + Id(post)) + "\",\"url-with-slug\":\"" +
                                 Escaped("https://" + Name + ".tumblr.com/post/" + Id(post) + "/a-post") +
                                 "\",\"date-gmt\":\"2019-05-04 10:00:00 GMT\",\"unix-timestamp\":1556964000,"
                                 "\"format\":\"html\",\"reblog-key\":\"k" + Id(post) + "\",\"slug\":\"a-post\",";
        if (IsText(post))
            return head + "\"type\":\"regular\",\"regular-title\":\"Words\",\"regular-body\":\"" +
                   Escaped("<p>A picture:</p><figure><img src=\\\"" + InlineImage(post) +
                           "\\\" data-orig-width=\\\"640\\\"></figure>") +
                   "\",\"tags\":[\"words\"]}";
        std::string photo = head + "\"type\":\"photo\",\"photo-caption\":\"\",\"width\":1280,\"height\":960," +
                            Sizes(post, 0) + ",\"photos\":[";
        if (IsPhotoset(post))
            photo += "{\"offset\":\"o1\",\"caption\":\"\",\"width\":1280,\"height\":960," + Sizes(post, 0) +
                     "},{\"offset\":\"o2\",\"caption\":\"\",\"width\":1280,\"height\":960," + Sizes(post, 1) + "}";
        return photo + "],\"tags\":[\"cats\"]}";
    }

    std::string Name;
    int Posts;
};

}  // namespace gleanwright::testing
