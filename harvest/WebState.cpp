/*
 * Digs a web app's JSON state out of an HTML page and reads the few fields the harvester needs.
 * ReadWebState calls ReadPageState, which finds where the state begins and passes the rest to
 * ReadLooseJson; that cuts out one bracketed value, turns JavaScript's undefined into null and
 * parses it. Lookups answer a missing key with a shared null and text of the wrong type with an
 * empty string, so nullopt is left to mean that no usable value was found.
 */
#include "WebState.h"

#include <cctype>

namespace gleanwright {

namespace {

constexpr std::string_view StateName = "___INITIAL_STATE___";

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// A bare undefined, not part of a longer name.
bool IsUndefinedAt(std::string_view text, std::size_t i) {
    constexpr std::string_view word = "undefined";
    // The characters on both sides are checked, so my_undefined and undefined2 stay as they are.
    const std::size_t end = i + word.size();
    return text.substr(i).starts_with(word) && (i == 0 || !IsNameChar(text[i - 1])) &&
           (end == text.size() || !IsNameChar(text[end]));
}

// One static null lets the lookups return a reference even when they find nothing.
const nlohmann::json& NullJson() {
    static const nlohmann::json null;
    return null;
}

// The value's text, with undefined made null, up to where its brackets
// close; JSON's own strings are passed over whole.
std::optional<std::string> LooseValueText(std::string_view text) {
    std::string out;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            // The character after a backslash is copied unseen, so an escaped quote does not end
            // the string and a bracket behind it is not counted.
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (IsUndefinedAt(text, i)) {
            out += "null";
            // With the loop's own ++i this makes nine, the length of the word.
            i += 8;
        } else {
            out += c;
            if (c == '{' || c == '[') ++depth;
            // Returns at the bracket that closes the first one, so script text behind the state,
            // such as a semicolon, is never parsed. A bare number or a text cut short reaches the
            // end and gives nullopt.
            if ((c == '}' || c == ']') && --depth <= 0) return out;
        }
    }
    return std::nullopt;
}

// Where the state's JSON begins in the page, in either form.
std::optional<std::size_t> StateStart(std::string_view page) {
    for (std::size_t at = page.find(StateName); at != std::string_view::npos; at = page.find(StateName, at + 1)) {
        // The name sits inside this tag only if the first ">" after the tag's start is also the
        // first one after the name. In the window form the script tag has closed before the name,
        // so the test fails and the second form is tried.
        const std::size_t tagStart = page.rfind('<', at);
        const std::size_t tagEnd = page.find('>', at);
        // <script … id="___INITIAL_STATE___" …>{…}</script>
        if (tagStart != std::string_view::npos && tagEnd != std::string_view::npos &&
            page.substr(tagStart, 7) == "<script" && page.find('>', tagStart) == tagEnd)
            return tagEnd + 1;
        // window['___INITIAL_STATE___'] = {…};
        const std::size_t equals = page.find_first_not_of(" \t\r\n'\"]", at + StateName.size());
        // Only blanks, quotes and "]" may stand between the name and its "="; after anything else
        // the search goes on to the name's next occurrence.
        if (equals != std::string_view::npos && page[equals] == '=') return equals + 1;
    }
    return std::nullopt;
}

// Follows the keys one level at a time, without copying. The result points into from, which must
// outlive it, or at the shared null once a key is missing or a level is no object.
const nlohmann::json& Path(const nlohmann::json& from, std::initializer_list<const char*> keys) {
    const nlohmann::json* at = &from;
    for (const char* key : keys) {
        if (!at->is_object()) return NullJson();
        const auto found = at->find(key);
        if (found == at->end()) return NullJson();
        at = &*found;
    }
    return *at;
}

}  // namespace

// The snake spelling wins wherever its key exists, even when it holds null; camel is tried only
// when that key is absent.
const nlohmann::json& FieldOf(const nlohmann::json& object, std::string_view snake, std::string_view camel) {
    if (!object.is_object()) return NullJson();
    for (std::string_view key : {snake, camel})
        if (const auto found = object.find(key); found != object.end()) return *found;
    return NullJson();
}

std::string TextOf(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::optional<nlohmann::json> ReadLooseJson(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return std::nullopt;
    const std::optional<std::string> value = LooseValueText(text.substr(start));
    if (!value) return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value, which becomes nullopt below.
    nlohmann::json parsed = nlohmann::json::parse(*value, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::optional<nlohmann::json> ReadPageState(std::string_view page) {
    const std::optional<std::size_t> start = StateStart(page);
    if (!start) return std::nullopt;
    std::optional<nlohmann::json> state = ReadLooseJson(page.substr(*start));
    if (!state || !state->is_object()) return std::nullopt;
    return state;
}

std::optional<TWebState> ReadWebState(std::string_view page) {
    const std::optional<nlohmann::json> state = ReadPageState(page);
    if (!state) return std::nullopt;
    TWebState read;
    read.Token = TextOf(Path(*state, {"apiFetchStore", "API_TOKEN"}));
    read.ApiUrl = TextOf(Path(*state, {"apiUrl"}));
    if (read.ApiUrl.empty()) read.ApiUrl = TextOf(Path(*state, {"apiFetchStore", "apiUrl"}));
    // Set only from a real boolean, so TWebApp can tell a state that says no from one that says
    // nothing.
    if (const nlohmann::json& in = Path(*state, {"isLoggedIn", "isLoggedIn"}); in.is_boolean()) read.LoggedIn = in.get<bool>();
    const nlohmann::json& timeline = Path(*state, {"PeeprRoute", "initialTimeline"});
    // An empty array still counts as a timeline; only a missing or malformed one leaves
    // HasTimeline unset.
    if (const nlohmann::json& objects = Path(timeline, {"objects"}); objects.is_array()) {
        read.HasTimeline = true;
        read.Posts = objects;
        read.NextHref = TextOf(Path(timeline, {"nextLink", "href"}));
    }
    return read;
}

}  // namespace gleanwright
