#include "ResultFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "HarvestTexts.h"

namespace gleanwright {

TResultFile::TResultFile(std::string fileName) : Name(std::move(fileName)) {}

void TResultFile::Append(const std::vector<std::string>& lines) {
    errno = 0;
    if (!Out.is_open()) {
        Out.open(Name, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!Out) Fail();
    }
    for (const std::string& line : lines) {
        Out.write(line.data(), static_cast<std::streamsize>(line.size()));
        Out.write("\r\n", 2);
    }
    Out.flush();
    if (!Out) Fail();
}

void TResultFile::Fail() const {
    std::string message = "Can't write the result file \"" + Name + "\"";
    if (errno != 0) message += std::string(": ") + std::strerror(errno);
    throw THarvestError(message);
}

}  // namespace gleanwright
