#include "BodyDecoder.h"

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

}  // namespace

TBodyDecoder::~TBodyDecoder() {
    if (Inflating) inflateEnd(&Stream);
}

bool TBodyDecoder::Restart(int windowBits) {
    if (Inflating) inflateEnd(&Stream);
    Stream = z_stream{};
    Inflating = inflateInit2(&Stream, windowBits) == Z_OK;
    Ended = false;
    return Inflating;
}

bool TBodyDecoder::Start(std::string_view encoding) {
    Name = LowerAscii(TrimControls(encoding));
    if (Name.empty() || Name == "identity") return true;
    if (Name == "gzip" || Name == "x-gzip") return Restart(GzipWindow);
    if (Name == "deflate") return Restart(ZlibWindow);
    return false;
}

bool TBodyDecoder::Feed(const char* data, std::size_t size, const TSink& sink) {
    if (!Inflating) {
        SinkRefused = !sink(data, size);
        return !SinkRefused;
    }
    char out[16384];
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    Stream.avail_in = static_cast<uInt>(size);
    while (Stream.avail_in > 0 && !Trailing) {
        if (Ended) {
            // Another gzip member may follow (concatenated streams are one body);
            // anything else after a whole member is padding, as browsers take it.
            if (Name == "deflate") return false;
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
        if (status == Z_DATA_ERROR && Name == "deflate" && !Started && !RawDeflate) {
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
        if (produced > 0 && !sink(out, produced)) {
            SinkRefused = true;
            return false;
        }
        if (status == Z_STREAM_END) Ended = true;
        else if (status == Z_BUF_ERROR && produced == 0) break;  // wants more input
    }
    return true;
}

}  // namespace gleanwright
