// A fresh folder for one test, removed with its contents afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace gleanwright::testing {

class TTempFolder {
public:
    TTempFolder() {
        // mkdtemp overwrites the six X's in place, so it needs this writable string, which
        // afterwards holds the real folder name.
        std::string templ = (std::filesystem::temp_directory_path() / "gleanwright-test-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        Dir = templ;
    }
    ~TTempFolder() {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    // A copy's destructor would delete the folder while the other object still used it.
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string File(const std::string& name) const { return (Dir / name).string(); }
    const std::filesystem::path& Path() const { return Dir; }

private:
    std::filesystem::path Dir;
};

inline std::string ReadFile(const std::string& name) {
    // A file that can't be opened gives an empty string, just like an empty file.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace gleanwright::testing
