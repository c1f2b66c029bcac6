// Which file of the download folder holds which image: the names given in
// this run and the record of earlier runs, so that an image saved before is
// not fetched again and a different image never takes its name. Everything
// is looked up and written relative to the folder's descriptor, and no
// symbolic link in it is followed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "Fd.h"

namespace gleanwright {

// The record in the folder, one "NAME<TAB>ADDRESS" line per saved image. Its
// leading dot keeps it apart from every image name (SafeFileName).
inline constexpr std::string_view ImageRecordName = ".gleanwright-images";

struct TNameChoice {
    enum class TKind { Fetch, AlreadySaved, SeenThisRun } Kind;
    std::string Name;
};

// Not thread-safe: its owner serialises the calls.
class TImageNames {
public:
    // folder: the download folder's open descriptor, kept open by the caller.
    // Opens (or makes) the record and reads it. Throws THarvestError naming
    // folderName when the record cannot be opened, a symbolic link included.
    TImageNames(int folder, const std::string& folderName);

    // The same address always gets the same name (SeenThisRun after the first
    // time): the recorded one when an earlier run saved it (AlreadySaved while
    // that file is still there; a name some other entry took since is given
    // up), else its safe name, numbered " (2)", " (3)" past names that are
    // recorded for another address, given in this run or held by any entry
    // of the folder.
    TNameChoice Choose(const std::string& address);
    // The image under way as name holds something else than name's ending
    // says (ending, e.g. ".png"): the name it is saved under instead, by the
    // same rules; the address keeps it from now on.
    std::string Retype(const std::string& address, const std::string& name, std::string_view ending);
    // An address whose name has no ending (the blog's "/photo/1280/…" size)
    // that redirected to finalUrl: named from finalUrl instead, numbered past
    // taken names as Choose does. Otherwise name stays.
    std::string Redirected(const std::string& address, const std::string& name, const std::string& finalUrl);
    // Whether address is known by name, recorded or given this run.
    bool Holds(const std::string& name, const std::string& address) const;
    // address is a larger size of the image given name: the same name from
    // now on, and seen this run.
    void Alias(const std::string& address, const std::string& name);
    // The image is complete under name: recorded for the next run (a name
    // recorded again holds the later address; the earlier one stays known as
    // a smaller size of it, so a later run fetches neither again). False with
    // errno set when the record could not be written.
    bool Saved(const std::string& address, const std::string& name);

private:
    bool Taken(const std::string& name) const;
    std::string Give(const std::string& address, const std::string& base);  // numbered past taken names

    int Folder;
    TFd Record;
    std::map<std::string, std::string> NameOf;  // address -> name, recorded or given
    std::set<std::string> Names;                // every name in NameOf, and those a retype gave up
    std::set<std::string> ThisRun;              // addresses chosen for
};

}  // namespace gleanwright
