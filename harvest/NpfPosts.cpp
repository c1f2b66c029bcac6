#include "NpfPosts.h"

#include "MediaLinks.h"
#include "WebState.h"

namespace gleanwright {

namespace {

int NumberOf(const nlohmann::json& value) { return value.is_number_integer() ? value.get<int>() : 0; }

// A post's id as text, whether given as a number or a string.
std::string IdOf(const nlohmann::json& post) {
    const std::string text = TextOf(FieldOf(post, "id_string", "idString"));
    if (!text.empty()) return text;
    const nlohmann::json& id = post.is_object() && post.contains("id") ? post["id"] : nlohmann::json();
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number_integer()) return id.dump();
    return {};
}

// Timeline objects that are no post: ads of every kind, carousels.
bool IsPost(const nlohmann::json& object) {
    if (!object.is_object()) return false;
    const nlohmann::json& type = FieldOf(object, "object_type", "objectType");
    return type.is_null() || TextOf(type) == "post";
}

// The widest media object with an address; equal widths keep the first.
void ListImageBlock(const nlohmann::json& block, std::vector<TAnswerImage>& images) {
    const nlohmann::json& media = FieldOf(block, "media", "media");
    if (!media.is_array()) return;
    const nlohmann::json* widest = nullptr;
    for (const nlohmann::json& item : media) {
        if (!item.is_object() || TextOf(FieldOf(item, "url", "url")).empty()) continue;
        if (!widest || NumberOf(FieldOf(item, "width", "width")) > NumberOf(FieldOf(*widest, "width", "width")))
            widest = &item;
    }
    if (!widest) return;
    const nlohmann::json& original = FieldOf(*widest, "has_original_dimensions", "hasOriginalDimensions");
    images.push_back({TextOf(FieldOf(*widest, "url", "url")), NumberOf(FieldOf(*widest, "width", "width")),
                      NumberOf(FieldOf(*widest, "height", "height")), original.is_boolean() && original.get<bool>()});
}

// Text read by media mode's rules, in its place among the post's images.
void ReadText(const std::string& text, std::vector<TAnswerImage>& images) {
    if (text.empty()) return;
    ForEachMediaMatch(text, [&images](std::string_view match) { images.push_back({DecodeFoundAddress(match)}); });
}

void ReadContent(const nlohmann::json& content, std::vector<TAnswerImage>& images) {
    if (!content.is_array()) return;
    for (const nlohmann::json& block : content) {
        const std::string type = TextOf(FieldOf(block, "type", "type"));
        if (type == "image") ListImageBlock(block, images);
        else if (type == "text") ReadText(TextOf(FieldOf(block, "text", "text")), images);
    }
}

// Older posts keep their images in HTML.
void ReadHtml(const nlohmann::json& post, std::vector<TAnswerImage>& images) {
    for (const char* key : {"body", "regular-body", "caption"})
        if (post.contains(key)) ReadText(TextOf(post[key]), images);
}

}  // namespace

int TNpfPosts::Read(const nlohmann::json& posts, std::vector<TAnswerImage>& images, const TPostFilter& filter,
                    bool* pastRange) {
    if (!posts.is_array()) return 0;
    int added = 0;
    for (const nlohmann::json& post : posts) {
        if (!IsPost(post)) continue;
        const std::string id = IdOf(post);
        // The pinned post comes first and again in its place.
        if (!id.empty() && !Seen.insert(id).second) continue;
        ++added;
        const TPostVerdict verdict = filter.JudgeNpfPost(post);
        const nlohmann::json& pinned = FieldOf(post, "is_pinned", "isPinned");
        if (pastRange && !(pinned.is_boolean() && pinned.get<bool>())) *pastRange = verdict == TPostVerdict::Older;
        if (verdict != TPostVerdict::Take) continue;
        ReadContent(FieldOf(post, "content", "content"), images);
        ReadHtml(post, images);
        const nlohmann::json& trail = FieldOf(post, "trail", "trail");
        if (!trail.is_array()) continue;
        // A broken trail item (broken_blog_name, no post) may still hold content.
        for (const nlohmann::json& item : trail) {
            ReadContent(FieldOf(item, "content", "content"), images);
            ReadHtml(item, images);
        }
    }
    return added;
}

}  // namespace gleanwright
