#ifndef PROGRESSDIALOG_H
#define PROGRESSDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class ProgressDialog;
}

// A small window with a text and a progress bar, shown beside the window that does the work.
class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget *parent = nullptr);
    ~ProgressDialog() override;

public slots:
    void updateProgress(int pos);
    void setMax(int max);
    void progressOne();
    void setInfo(QString info);
    void setTitle(QString name);
    // Keeps the completed hundreds of the bar and replaces the rest with progress.
    void progressSum(int progress);
    int getMax();

private:
    Ui::ProgressDialog *ui;
};

#endif // PROGRESSDIALOG_H
