// A blog of fixed answers on the local server, standing in as the proxy, and
// a view that keeps what a run lists and notes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Harvest.h"
#include "TestServer.h"

namespace gleanwright::testing {

class TListView : public THarvestView {
public:
    std::string Count = "2";
    std::vector<std::string> Links;
    std::vector<std::string> Notes;
    std::string BlogNameText() override { return "someblog"; }
    std::string PageCountText() override { return Count; }
    void AddLink(std::string_view link) override { Links.emplace_back(link); }
    void ReplaceLink(int index, std::string_view link) override { Links.at(std::size_t(index)) = link; }
    void ShowCount(int) override {}
    void ShowNote(std::string_view note) override { Notes.emplace_back(note); }
};

// An address to its body; any other is not found.
struct TFixedSite {
    std::map<std::string, std::string> Pages;
    TTestServer Server{[this](const std::string& url, httplib::Response& response) {
        const auto found = Pages.find(url);
        if (found == Pages.end()) response.status = 404;
        else response.set_content(found->second, "text/html");
    }};
    TProxyEnv Proxy{Server.Address()};
};

// The file's lines, CR LF each.
inline std::string Lines(const std::vector<std::string>& links) {
    std::string text;
    for (const std::string& link : links) text += link + "\r\n";
    return text;
}

}  // namespace gleanwright::testing
