#include "QrCodeReader.h"

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <memory>
#include <zbar.h>

// zbar's header puts its C interface into this namespace when compiled as C++.
using namespace zbar;

namespace {
struct ScannerDeleter
{
    void operator()(zbar_image_scanner_t *scanner) const { zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter
{
    void operator()(zbar_image_t *image) const { zbar_image_destroy(image); }
};

// zbar reads grey pixels row after row, without the padding QImage puts after each row.
QByteArray greyPixels(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels(grey.width() * grey.height(), Qt::Uninitialized);
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(pixels.data() + y * grey.width(), grey.constScanLine(y), size_t(grey.width()));
    return pixels;
}
} // namespace

QStringList QrCodeReader::read(const QImage &image)
{
    if (image.isNull())
        return {};
    const std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(
        zbar_image_scanner_create());
    // QR codes only: other symbologies find bar codes in noise.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    const QByteArray pixels = greyPixels(image);
    const std::unique_ptr<zbar_image_t, ImageDeleter> frame(zbar_image_create());
    zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(frame.get(), unsigned(image.width()), unsigned(image.height()));
    zbar_image_set_data(frame.get(), pixels.constData(), unsigned(pixels.size()), nullptr);
    QStringList texts;
    if (zbar_scan_image(scanner.get(), frame.get()) <= 0)
        return texts;
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(frame.get()); symbol;
         symbol = zbar_symbol_next(symbol))
        texts.append(QString::fromUtf8(zbar_symbol_get_data(symbol),
                                       int(zbar_symbol_get_data_length(symbol))));
    return texts;
}
