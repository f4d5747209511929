/*
 * Encodes text with libqrencode and paints the modules into an image pixel by pixel, adding the
 * white border itself because the library returns only the code.
 */
#include "QrPicture.h"

#include <memory>
#include <qrencode.h>

namespace {
const int quietModules = 4;

struct QRcodeDeleter
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
} // namespace

QImage QrPicture::of(const QString &text, int moduleSide)
{
    // Version 0 lets the library choose the smallest size that fits. Text it cannot encode gives a
    // null code, and so a null image.
    const std::unique_ptr<QRcode, QRcodeDeleter> code(
        QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code)
        return QImage();
    // A code 21 modules wide at 4 pixels each gives (21 + 8) * 4 = 116 pixels a side.
    const int side = (code->width + 2 * quietModules) * moduleSide;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // With 4-pixel modules, y = 15 gives row -1, still border, and y = 16 gives row 0.
            const int row = y / moduleSide - quietModules;
            const int column = x / moduleSide - quietModules;
            const bool inCode =
                row >= 0 && column >= 0 && row < code->width && column < code->width;
            // The low bit of each module's byte tells dark from light.
            if (inCode && code->data[row * code->width + column] & 1)
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return image;
}
