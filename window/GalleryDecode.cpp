/*
 * Turns an image file into a thumbnail or a cause to show, judging the header's size first and
 * scaling while decoding.
 */
#include "GalleryDecode.h"

#include <QImageReader>

namespace {

// Beyond this the decoder refuses to allocate, whatever the header says.
constexpr int AllocationLimitMb = 128;

TDecodedThumbnail Failed(QString cause) { return {QImage(), std::move(cause)}; }

}  // namespace

TDecodedThumbnail DecodeThumbnail(const QString& fileName, int side) {
    QImageReader::setAllocationLimit(AllocationLimitMb);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return Failed(QString("not an image (%1)").arg(reader.errorString()));
    // Multiplied in 64 bits, since the product of two int sides can overflow an int.
    if (qint64(size.width()) * size.height() > MaxImagePixels)
        return Failed(QString("image too large to show (%1×%2 pixels)").arg(size.width()).arg(size.height()));
    // For side 128, 4000×3000 becomes 128×96; 10000×10 would come to 128×0, so each side is kept
    // at 1 or more.
    if (size.width() > side || size.height() > side)  // never enlarged
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) return Failed(QString("the image cannot be read (%1)").arg(reader.errorString()));
    return {image, {}};
}
