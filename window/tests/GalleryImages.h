// The gallery tests' image server, used as the proxy: each address answers a
// small PNG of its own colour, except that an address holding "gone" answers
// 404, "broken" answers bytes that are no image, "huge" answers a header that
// claims 16000×16000 pixels, and "nosmall" has no smaller size (its
// "s250x400" answers 404).
#pragma once

#include "TestServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

#include <cstdint>
#include <string>

namespace gleanwright::testing {

inline std::string PngOf(const std::string& url) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Md5);
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(quint8(hash[0]), quint8(hash[1]), quint8(hash[2])));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// A bitmap file's headers for width x height pixels of 24 bits, and a few of them.
inline std::string HugeBitmap(std::uint32_t width, std::uint32_t height) {
    std::string bmp;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp += char((value >> (8 * i)) & 0xff);
    };
    bmp += "BM";
    put(54 + 64, 4), put(0, 4), put(54, 4);                  // file header: size, reserved, pixels' offset
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2);  // info header
    put(0, 4), put(0, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    return bmp + std::string(64, '\x7f');
}

inline void ServeGalleryImage(const std::string& url, httplib::Response& response) {
    const auto has = [&](const char* part) { return url.find(part) != std::string::npos; };
    if (has("gone") || (has("nosmall") && has("/s250x400/")))
        response.status = 404;
    else if (has("broken"))
        response.set_content("these bytes are no image", "image/png");
    else if (has("huge"))
        response.set_content(HugeBitmap(16000, 16000), "image/bmp");
    else
        response.set_content(PngOf(url), "image/png");
}

}  // namespace gleanwright::testing
