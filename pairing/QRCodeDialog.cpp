/*
 * Keeps a QR code with a current pairing token on screen. A timer set by the constructor calls
 * doCreateCode(), which builds the code widget, starts the refresh timer and asks for the first
 * token; later requests come from that timer or a click. Answers arrive in replyResult(). The
 * phone session is held by reference and must outlive the dialog.
 */
#include "QRCodeDialog.h"
#include "ui_QRCodeDialog.h"

#include "HttpProcessor.h"
#include "PaintWidget.h"
#include "PhoneSession.h"
#include "Settings.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace {
const QString prepareSyncTag = QStringLiteral("prepareSync");
const QString codePrefix = QStringLiteral("ZORVA");
const int refreshIntervalMs = 120000;
} // namespace

QRCodeDialog::QRCodeDialog(PhoneSession &phone, QWidget *parent)
    : QDialog(parent), ui(new Ui::QRCodeDialog), phone(phone)
{
    ui->setupUi(this);
    // Built once the dialog is on screen, so exec() shows the window without waiting.
    QTimer::singleShot(100, this, &QRCodeDialog::doCreateCode);
    connect(ui->pbClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pbHelp, &QPushButton::clicked, this, &QRCodeDialog::openHelp);
    connect(ui->pbWithoutPhone, &QPushButton::clicked, this, [this] { done(WithoutPhone); });
    ui->pbWithoutPhone->hide();
}

QRCodeDialog::~QRCodeDialog()
{
    delete ui;
}

void QRCodeDialog::offerWithoutPhone()
{
    ui->pbWithoutPhone->show();
}

void QRCodeDialog::doCreateCode()
{
    // Meant to run once: a second call would add another code widget and timer.
    paintWidget = new PaintWidget(this);
    connect(paintWidget, &PaintWidget::onClikced, this, &QRCodeDialog::refreshCode);
    ui->layQRCode->addWidget(paintWidget);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &QRCodeDialog::refreshCode);
    refreshTimer->start(refreshIntervalMs);
    doGetNetToken();
}

void QRCodeDialog::doGetNetToken()
{
    // One processor per request: overlapping requests each report on their own.
    auto *processor = new HttpProcessor(this);
    connect(processor, &HttpProcessor::replyResult, this, &QRCodeDialog::replyResult);
    // Addresses hold only digits, dots and commas, so they need no JSON escaping.
    const QString body =
        QStringLiteral("{\"ip\":\"") + HttpProcessor::localIpAddresses() + QStringLiteral("\"}");
    processor->postJson(body, QStringLiteral("syncData/prepareSync"), prepareSyncTag);
}

void QRCodeDialog::refreshCode()
{
    doGetNetToken();
}

void QRCodeDialog::replyResult(QString bodyStr, QString tag)
{
    // There is no widget to draw on until doCreateCode() has run.
    if (tag != prepareSyncTag || !paintWidget)
        return;
    const QString token = parseToken(bodyStr, this);
    // The session learns the token before the code shows it, so a quick scan finds it known.
    if (!token.isEmpty())
        phone.addPairingToken(token);
    // Without a token the code holds the bare prefix, replacing the earlier one.
    paintWidget->setText(codePrefix + token);
}

void QRCodeDialog::phoneConnect()
{
    accept();
}

void QRCodeDialog::openHelp()
{
    QDesktopServices::openUrl(QUrl(Settings::helpUrl(), QUrl::TolerantMode));
}
