// A body sent compressed (Content-Encoding gzip or deflate), decoded as it
// arrives and checked to its end: a stream cut short or damaged is a failed
// download, never a shorter page taken for the whole one.
#pragma once

#include <zlib.h>

#include <functional>
#include <string>
#include <string_view>

namespace gleanwright {

// What the downloads ask for in Accept-Encoding: only what this decodes.
inline constexpr const char* AcceptedEncodings = "gzip, deflate";

class TBodyDecoder {
public:
    using TSink = std::function<bool(const char* data, std::size_t size)>;

    TBodyDecoder() = default;
    ~TBodyDecoder();
    TBodyDecoder(const TBodyDecoder&) = delete;
    TBodyDecoder& operator=(const TBodyDecoder&) = delete;

    // encoding: the answer's Content-Encoding, absent or "identity" for a
    // plain body. False for an encoding it cannot decode.
    bool Start(std::string_view encoding);
    // Hands the decoded bytes of data to sink. False when the data is damaged
    // or sink refused bytes (SinkFailed says which).
    bool Feed(const char* data, std::size_t size, const TSink& sink);
    // After the last byte: whether the compressed stream was complete.
    bool Complete() const { return !Inflating || Ended; }
    bool SinkFailed() const { return SinkRefused; }
    // "gzip", "deflate", or the encoding it did not know.
    const std::string& Encoding() const { return Name; }

private:
    bool Restart(int windowBits);

    std::string Name;
    z_stream Stream{};
    bool Inflating = false;
    bool Ended = false;        // the stream (its last member) reached its end
    bool Trailing = false;     // bytes after the last gzip member, passed over
    bool RawDeflate = false;   // "deflate" sent without its zlib wrapper
    bool Started = false;      // some compressed byte has been decoded
    bool SinkRefused = false;
};

}  // namespace gleanwright
