// The pairing service's reply, from the bytes on the wire to the token the QR code shows.
#include "FuzzSupport.h"
#include "HttpProcessor.h"
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// A finished, successful reply carrying a fixed body.
class FixedReply : public QNetworkReply
{
public:
    explicit FixedReply(const QByteArray &body) : body(body)
    {
        // QIODevice reads nothing from a closed device, so without this the body would never reach
        // the processor.
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override
    {
        // Bytes in QIODevice's own buffer lie before offset but are still unread, and the base
        // class counts them: with all 10 bytes of a body buffered and 4 taken, this gives 0 + 6.
        return body.size() - offset + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // At the end of the body this is 0, so nothing is copied and offset never passes the
        // body's size.
        const qint64 n = qMin(maxSize, qint64(body.size()) - offset);
        std::memcpy(data, body.constData() + offset, size_t(n));
        offset += n;
        return n;
    }

private:
    const QByteArray body;
    qint64 offset = 0;
};

HttpProcessor *processor = nullptr;
bool refusalShown = false;
QString token;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    processor = new HttpProcessor(QCoreApplication::instance());
    QObject::connect(processor, &HttpProcessor::replyResult,
                     [](const QString &body) { token = parseToken(body, nullptr); });
    UserPrompt::setResponder([](const UserPrompt::Request &request) {
        FuzzSupport::require(request.kind == UserPrompt::Critical,
                             "a refused token request only shows an error box");
        refusalShown = true;
        return QString();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both outlive a call: a token left from the previous input would trip the check below at the
    // next refusal.
    refusalShown = false;
    token.clear();
    processor->finishedSlot(
        new FixedReply(QByteArray(reinterpret_cast<const char *>(data), int(size))));
    // deleteLater only posts an event and no event loop runs here, so objects given up that way
    // would pile up from input to input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FuzzSupport::require(!(refusalShown && !token.isEmpty()),
                         "a reply is either a token or a refusal, never both");
    return 0;
}
