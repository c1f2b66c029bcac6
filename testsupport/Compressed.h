// A body compressed as a server sends it, for the decoding tests.
#pragma once

#include <zlib.h>

#include <string>

namespace gleanwright::testing {

// text compressed as windowBits says: 15 + 16 gzip, 15 deflate (zlib).
inline std::string Compressed(const std::string& text, int windowBits = 15 + 16) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace gleanwright::testing
