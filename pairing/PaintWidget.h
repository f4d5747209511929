#ifndef PAINTWIDGET_H
#define PAINTWIDGET_H

#include <QString>
#include <QWidget>

// Draws its text as a QR code, anchored top-left, with whole-pixel modules and no quiet zone
// (the surrounding layout margins provide it).
class PaintWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PaintWidget(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void onClikced();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_text;
};

#endif // PAINTWIDGET_H
