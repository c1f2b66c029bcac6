// A made-up blog as the service's web app shows it: the app's page with its
// state (in the script element, or in the older "window[...] = {...};" form
// with a bare undefined), the first posts in camelCase, and the API's
// answers (snake_case NPF) chained by "_links.next.href", the last without
// one. Posts come in six kinds: a photo whose widest size is not listed
// first, a reblog without its own content, a reblog with it, a GIF with its
// still (poster), a post with a broken trail item, and an older post with an
// image in its HTML body. The pinned post comes first and again in its place;
// each page holds an ad with an image of its own.
#pragma once

#include <string>
#include <vector>

namespace gleanwright::testing {

class TWebBlog {
public:
    TWebBlog(std::string name, int posts, int perAnswer = 20)
        : Name(std::move(name)), Posts(posts), PerAnswer(perAnswer) {}

    std::string ApiBase = "http://api.tumblr.com";
    std::string Token = "t0ken-Sh0uld-N0t-Leak";
    bool OldForm = false;      // window['___INITIAL_STATE___'] = {...}; with undefined
    bool LoggedIn = false;
    bool Timeline = true;      // the state holds the blog's timeline
    int Pinned = 2;            // the pinned post's place; -1: none

    int Answers() const { return (Posts + PerAnswer - 1) / PerAnswer; }
    // The path of answer k (from 2), as the state and the answers give it.
    std::string Href(int k) const {
        return "/v2/blog/" + Name + "/posts?npf=true&reblog_info=true&tumblelog=" + Name +
               "&page_number=" + std::to_string(k);
    }
    std::string AnswerUrl(int k) const { return ApiBase + Href(k); }

    std::string AppPage() const {
        std::string timeline;
        if (Timeline) {
            std::string objects = Pinned >= 0 ? Post(Pinned, true, true) + "," : "";
            objects += Ad(true);
            for (int i = 0; i < std::min(Posts, PerAnswer); ++i) {
                objects += ',';
                objects += Post(i, true, false);
            }
            timeline = ",\"PeeprRoute\":{\"blogName\":\"" + Name + "\",\"initialTimeline\":{\"objects\":[" + objects +
                       "]" + (Answers() > 1 ? ",\"nextLink\":{\"href\":\"" + Href(2) + "\"}" : "") + "}}";
        }
        const std::string state = "{\"apiFetchStore\":{\"API_TOKEN\":\"" + Token + "\",\"extraHeaders\":" +
                                  (OldForm ? "undefined" : "null") + "},\"apiUrl\":\"" + ApiBase +
                                  "\",\"isLoggedIn\":{\"isLoggedIn\":" + (LoggedIn ? "true" : "false") +
                                  "},\"routeName\":\"blog-view\"" + timeline + "}";
        const std::string script =
            OldForm ? "<script>window['___INITIAL_STATE___'] = " + state + ";</script>"
                    : "<script type=\"application/json\" id=\"___INITIAL_STATE___\">" + state + "</script>";
        return "<!DOCTYPE html><html><head><title>" + Name + "</title></head><body><div id=\"root\"></div>" + script +
               "</body></html>";
    }

    // Answer k (from 2).
    std::string Answer(int k) const {
        std::string posts = Ad(false);
        for (int i = (k - 1) * PerAnswer; i < std::min(Posts, k * PerAnswer); ++i) {
            posts += ',';
            posts += Post(i, false, false);
        }
        std::string answer = "{\"meta\":{\"status\":200,\"msg\":\"OK\"},\"response\":{\"posts\":[";
        answer += posts;
        answer += "]";
        if (k < Answers()) answer += ",\"_links\":{\"next\":{\"href\":\"" + Href(k + 1) + "\"}}";
        return answer + "}}";
    }

    // Every image of the blog once, at its widest, in the order the posts
    // show them (the pinned post first), each post's own content before its
    // trail.
    std::vector<std::string> WidestImages() const {
        std::vector<std::string> images;
        if (Pinned >= 0) Add(images, Pinned);
        for (int i = 0; i < Posts; ++i)
            if (i != Pinned) Add(images, i);
        return images;
    }

    // Addresses no list may hold: the ads' images and the GIFs' stills.
    std::vector<std::string> NeverListed() const {
        std::vector<std::string> never = {Media("ad", 1280, "jpg")};
        for (int i = 0; i < Posts; ++i)
            if (i % 6 == 3) never.push_back(Media("still" + std::to_string(i), 640, "jpg"));
        return never;
    }

private:
    static std::string Media(const std::string& id, int width, const std::string& ending) {
        return "https://64.media.tumblr.com/" + id + "/" + id + "x/s" + std::to_string(width) + "x" +
               std::to_string(width * 3 / 2) + "/tumblr_" + id + "." + ending;
    }
    static std::string Key(bool camel, const std::string& snake, const std::string& camelName) {
        return "\"" + (camel ? camelName : snake) + "\"";
    }
    static std::string MediaObject(const std::string& id, int width, const std::string& ending, bool camel,
                                   bool original = false) {
        return "{\"mediaKey\":\"" + id + "\",\"type\":\"image/" + ending + "\",\"url\":\"" +
               Media(id, width, ending) + "\",\"width\":" + std::to_string(width) + ",\"height\":" +
               std::to_string(width * 3 / 2) + "," + Key(camel, "has_original_dimensions", "hasOriginalDimensions") +
               ":" + (original ? "true" : "false") + "}";
    }
    // An image block; its widest size in the middle.
    static std::string Image(const std::string& id, bool camel) {
        return "{\"type\":\"image\",\"media\":[" + MediaObject(id, 640, "jpg", camel) + "," +
               MediaObject(id, 2048, "jpg", camel) + "," + MediaObject(id, 400, "jpg", camel) + "]}";
    }
    static std::string Gif(const std::string& id, const std::string& still, bool camel) {
        return "{\"type\":\"image\",\"media\":[" + MediaObject(id, 500, "gif", camel, true) + "],\"poster\":[" +
               MediaObject(still, 640, "jpg", camel) + "]}";
    }
    static std::string Ad(bool camel) {
        return "{" + Key(camel, "object_type", "objectType") + ":\"" +
               (camel ? "client_side_ad_waterfall" : "backfill_ad") + "\",\"content\":[" + Image("ad", camel) + "]}";
    }
    std::string Id(int i) const { return std::to_string(900000 + i); }
    std::string Post(int i, bool camel, bool pinnedFirst) const {
        const std::string own = "p" + Id(i);
        const std::string trail = "t" + Id(i);
        std::string content = "[]";
        std::string trailItems = "[]";
        std::string extra;
        switch (i % 6) {
            case 0: content = "[" + Image(own, camel) + "]"; break;
            case 1: trailItems = "[{\"post\":{\"id\":\"1" + Id(i) + "\"},\"content\":[" + Image(trail, camel) + "]}]"; break;
            case 2:
                content = "[" + Image(own, camel) + "]";
                trailItems = "[{\"post\":{\"id\":\"1" + Id(i) + "\"},\"content\":[" + Image(trail, camel) + "]}]";
                break;
            case 3: content = "[" + Gif(own, "still" + std::to_string(i), camel) + "]"; break;
            case 4:
                content = "[{\"type\":\"text\",\"text\":\"words\"}," + Image(own, camel) + "]";
                trailItems = "[{\"broken_blog_name\":\"gone\",\"content\":[" + Image(trail, camel) + "]}]";
                break;
            default:
                extra = ",\"body\":\"<p><img src=\\\"" + Media(own, 540, "png") + "\\\"></p>\"";
                break;
        }
        return "{" + Key(camel, "object_type", "objectType") + ":\"post\",\"id\":\"" + Id(i) + "\"," +
               Key(camel, "id_string", "idString") + ":\"" + Id(i) + "\"," + Key(camel, "is_pinned", "isPinned") +
               ":" + (pinnedFirst ? "true" : "false") + ",\"content\":" + content + ",\"trail\":" + trailItems +
               extra + "}";
    }
    void Add(std::vector<std::string>& images, int i) const {
        const std::string own = "p" + Id(i);
        const std::string trail = "t" + Id(i);
        switch (i % 6) {
            case 0: images.push_back(Media(own, 2048, "jpg")); break;
            case 1: images.push_back(Media(trail, 2048, "jpg")); break;
            case 2:
            case 4:
                images.push_back(Media(own, 2048, "jpg"));
                images.push_back(Media(trail, 2048, "jpg"));
                break;
            case 3: images.push_back(Media(own, 500, "gif")); break;
            default: images.push_back(Media(own, 540, "png")); break;
        }
    }

    std::string Name;
    int Posts;
    int PerAnswer;
};

}  // namespace gleanwright::testing
