// An image file decoded at thumbnail size, never beyond a size limit: the
// header's dimensions are judged before any pixel is decoded, and the decoder
// itself has an allocation limit, so a hostile image cannot exhaust memory.
#pragma once

#include <QImage>
#include <QString>

inline constexpr int MaxThumbnailSide = 128;    // a thumbnail fits this square
inline constexpr qint64 MaxImagePixels = 32'000'000;  // the largest image the header may claim

struct TDecodedThumbnail {
    QImage Image;   // null on failure
    QString Cause;  // on failure: what was wrong, for the user
};

// fileName decoded to fit a side x side square, its shape kept.
TDecodedThumbnail DecodeThumbnail(const QString& fileName, int side);
