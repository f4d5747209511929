#ifndef QRCODEDIALOG_H
#define QRCODEDIALOG_H

#include <QDialog>
#include <QString>

class PaintWidget;
class PhoneSession;
class QTimer;

namespace Ui {
class QRCodeDialog;
}

// Shows "ZORVA" + a fresh pairing token as a QR code until the phone connects. The token is
// fetched when the code area is built, every two minutes, and on a click on the code; each
// token shown lets a phone in for the phone session's token lifetime from then.
class QRCodeDialog : public QDialog
{
    Q_OBJECT
public:
    // What exec() returns when the user goes on without the phone.
    static constexpr int WithoutPhone = QDialog::Accepted + 1;

    explicit QRCodeDialog(PhoneSession &phone, QWidget *parent = nullptr);
    ~QRCodeDialog() override;

    // Offers "暂不连接手机", which ends the dialog with WithoutPhone; not offered otherwise.
    void offerWithoutPhone();

public slots:
    void doGetNetToken();
    void replyResult(QString bodyStr, QString tag);
    void phoneConnect();
    void openHelp();
    void refreshCode();
    void doCreateCode();

private:
    Ui::QRCodeDialog *ui;
    PhoneSession &phone;
    PaintWidget *paintWidget = nullptr;
    QTimer *refreshTimer = nullptr;
};

#endif // QRCODEDIALOG_H
