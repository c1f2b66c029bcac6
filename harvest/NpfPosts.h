// Posts in the service's Neue Post Format, as its web app and API give them
// (the state's camelCase and the API's snake_case alike): each post read once
// by its id, ads passed over; every image block of the post's own content
// and of each trail item listed once, at its widest media object (a GIF's
// poster, its still frame, is not an image of the post); the addresses in
// text blocks and older posts' HTML found by media mode's rules, in their place.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

#include "PageSource.h"
#include "PostFilter.h"

namespace gleanwright {

class TNpfPosts {
public:
    // posts: a timeline's objects or an answer's posts. Adds the new posts'
    // images to images; returns how many posts were new. An engine error
    // (ERegExpr) in a post's text goes on to the caller.
    // Only the posts filter takes are listed; pastRange: the last post that
    // is not pinned is older than the filter's range.
    int Read(const nlohmann::json& posts, std::vector<TAnswerImage>& images, const TPostFilter& filter = {},
             bool* pastRange = nullptr);

private:
    std::unordered_set<std::string> Seen;  // ids of posts read
};

}  // namespace gleanwright
