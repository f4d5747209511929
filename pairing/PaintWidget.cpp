/*
 * Encodes the stored text anew at each paint and reports left clicks through a signal.
 */
#include "PaintWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <qrencode.h>

PaintWidget::PaintWidget(QWidget *parent) : QWidget(parent) {}

void PaintWidget::setText(const QString &text)
{
    m_text = text;
    update();
}

void PaintWidget::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setBrush(Qt::black);
    const QByteArray bytes = m_text.toUtf8();
    QRcode *code = QRcode_encodeString(bytes.constData(), 1, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code)
        return;
    const int n = code->width > 0 ? code->width : 1;
    // Integer division keeps modules whole: 200 pixels over 29 modules give 6 each, so 174 are
    // drawn and 26 stay blank.
    const qreal w = width() / n;
    const qreal h = height() / n;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // fillRect leaves the pen out, so a dark module covers exactly w x h pixels.
            if (code->data[r * n + c] & 1)
                painter.fillRect(QRectF(int(c * w), int(r * h), w, h), painter.brush());
        }
    }
    QRcode_free(code);
}

void PaintWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit onClikced();
    // Ignored even after the signal, so the parent widget gets the press too.
    event->ignore();
}
