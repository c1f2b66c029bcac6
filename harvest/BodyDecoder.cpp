#include "BodyDecoder.h"

#include <zlib.h>

#include <algorithm>

#include "TextRules.h"

namespace gleanwright {

namespace {

constexpr int GzipWindow = 15 + 16;
constexpr int ZlibWindow = 15;
constexpr int RawWindow = -15;

// A gzip member begins 1f 8b; one byte of it may come alone.
bool StartsGzipMember(const Bytef* data, uInt size) {
    return data[0] == 0x1f && (size < 2 || data[1] == 0x8b);
}

// "gzip, deflate" as the codings' names, lower case, without blanks or
// empty elements; identity, which changes nothing, left out.
std::vector<std::string> CodingNames(std::string_view encoding) {
    std::vector<std::string> names;
    for (std::size_t from = 0; from <= encoding.size();) {
        const std::size_t comma = std::min(encoding.find(',', from), encoding.size());
        std::string name = LowerAscii(TrimControls(encoding.substr(from, comma - from)));
        if (!name.empty() && name != "identity") names.push_back(std::move(name));
        from = comma + 1;
    }
    return names;
}

}  // namespace

// One coding's stream, inflated with zlib.
class TBodyDecoder::TStage {
public:
    explicit TStage(bool deflate) : Deflate(deflate) {}
    ~TStage() {
        if (Inflating) inflateEnd(&Stream);
    }
    TStage(const TStage&) = delete;
    TStage& operator=(const TStage&) = delete;

    bool Begin() { return Restart(Deflate ? ZlibWindow : GzipWindow); }
    bool Complete() const { return Ended; }
    bool Feed(const char* data, std::size_t size, const TSink& sink);

private:
    bool Restart(int windowBits) {
        if (Inflating) inflateEnd(&Stream);
        Stream = z_stream{};
        Inflating = inflateInit2(&Stream, windowBits) == Z_OK;
        Ended = false;
        return Inflating;
    }

    const bool Deflate;
    z_stream Stream{};
    bool Inflating = false;
    bool Ended = false;       // the stream (its last member) reached its end
    bool Trailing = false;    // bytes after the last gzip member, passed over
    bool RawDeflate = false;  // "deflate" sent without its zlib wrapper
    bool Started = false;     // some compressed byte has been decoded
};

bool TBodyDecoder::TStage::Feed(const char* data, std::size_t size, const TSink& sink) {
    char out[16384];
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    Stream.avail_in = static_cast<uInt>(size);
    while (Stream.avail_in > 0 && !Trailing) {
        if (Ended) {
            // Another gzip member may follow (concatenated streams are one body);
            // anything else after a whole member is padding, as browsers take it.
            if (Deflate) return false;
            if (!StartsGzipMember(Stream.next_in, Stream.avail_in)) {
                Trailing = true;
                break;
            }
            if (inflateReset(&Stream) != Z_OK) return false;
            Ended = false;
        }
        Stream.next_out = reinterpret_cast<Bytef*>(out);
        Stream.avail_out = sizeof out;
        const Bytef* input = Stream.next_in;
        const uInt left = Stream.avail_in;
        const int status = inflate(&Stream, Z_NO_FLUSH);
        if (status == Z_DATA_ERROR && Deflate && !Started && !RawDeflate) {
            // Some servers send "deflate" as a bare stream: read it so from its start.
            RawDeflate = true;
            if (!Restart(RawWindow)) return false;
            Stream.next_in = const_cast<Bytef*>(input);
            Stream.avail_in = left;
            continue;
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        Started = true;
        const std::size_t produced = sizeof out - Stream.avail_out;
        // What follows may be another stage, which says for itself whether
        // the final sink refused.
        if (produced > 0 && !sink(out, produced)) return false;
        if (status == Z_STREAM_END) Ended = true;
        else if (status == Z_BUF_ERROR && produced == 0) break;  // wants more input
    }
    return true;
}

TBodyDecoder::TBodyDecoder() = default;
TBodyDecoder::~TBodyDecoder() = default;

bool TBodyDecoder::Start(std::string_view encoding) {
    const std::vector<std::string> names = CodingNames(encoding);
    Name.clear();
    for (const std::string& name : names) Name += (Name.empty() ? "" : ", ") + name;
    if (names.size() > MaxCodings) return false;
    // The last coding applied is the first undone.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (*name != "gzip" && *name != "x-gzip" && *name != "deflate") return false;
        Stages.push_back(std::make_unique<TStage>(*name == "deflate"));
        if (!Stages.back()->Begin()) return false;
    }
    return true;
}

bool TBodyDecoder::Feed(const char* data, std::size_t size, const TSink& sink) {
    return FeedFrom(0, data, size, sink);
}

bool TBodyDecoder::FeedFrom(std::size_t stage, const char* data, std::size_t size, const TSink& sink) {
    if (stage == Stages.size()) {
        SinkRefused = !sink(data, size);
        return !SinkRefused;
    }
    // One pointer captured: small enough for std::function to hold in place.
    const auto next = [&](const char* out, std::size_t length) { return FeedFrom(stage + 1, out, length, sink); };
    return Stages[stage]->Feed(data, size, [&next](const char* out, std::size_t length) { return next(out, length); });
}

bool TBodyDecoder::Complete() const {
    for (const auto& stage : Stages)
        if (!stage->Complete()) return false;
    return true;
}

}  // namespace gleanwright
