// A body sent compressed (Content-Encoding gzip or deflate, or several of
// them stacked, "gzip, gzip"), decoded as it arrives and checked to its end:
// a stream cut short or damaged is a failed download, never a shorter page
// taken for the whole one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gleanwright {

// What the downloads ask for in Accept-Encoding: only what this decodes.
inline constexpr const char* AcceptedEncodings = "gzip, deflate";

class TBodyDecoder {
public:
    using TSink = std::function<bool(const char* data, std::size_t size)>;

    // More codings stacked on one body than any server has a reason to send;
    // each takes a buffer while a body is fed through.
    static constexpr std::size_t MaxCodings = 4;

    TBodyDecoder();
    ~TBodyDecoder();
    TBodyDecoder(const TBodyDecoder&) = delete;
    TBodyDecoder& operator=(const TBodyDecoder&) = delete;

    // encoding: the answer's Content-Encoding, the codings in the order they
    // were applied; absent or "identity" for a plain body. False for a coding
    // it cannot decode, or more than MaxCodings.
    bool Start(std::string_view encoding);
    // Hands the decoded bytes of data to sink. False when the data is damaged
    // or sink refused bytes (SinkFailed says which).
    bool Feed(const char* data, std::size_t size, const TSink& sink);
    // After the last byte: whether every compressed stream was complete.
    bool Complete() const;
    bool SinkFailed() const { return SinkRefused; }
    // "gzip", "gzip, deflate", or the encoding it did not know.
    const std::string& Encoding() const { return Name; }

    class TStage;  // one coding's decoder

private:
    bool FeedFrom(std::size_t stage, const char* data, std::size_t size, const TSink& sink);

    std::string Name;
    std::vector<std::unique_ptr<TStage>> Stages;  // the last coding applied first
    bool SinkRefused = false;
};

}  // namespace gleanwright
