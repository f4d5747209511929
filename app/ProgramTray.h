#ifndef PROGRAMTRAY_H
#define PROGRAMTRAY_H

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

// The program's icon in the desktop's tray, where the desktop has one. Its menu asks to show
// the window, to lock and to quit (a click on the icon shows the window too). As the settings
// say, closing the window hides it here instead of ending the program, and minimising it
// locks the vault. Without a tray there is no icon, and closing the window ends the program.
class ProgramTray : public QObject
{
    Q_OBJECT
public:
    using Availability = std::function<bool()>;

    // Whether the desktop has a tray.
    static bool available();
    // Tests decide it, as an offscreen desktop has none; an empty function restores the
    // desktop's answer.
    static void setAvailability(Availability check);

    // Follows window's closing and minimising; the window must outlive the tray's use of it.
    explicit ProgramTray(QWidget *window, QObject *parent = nullptr);
    ~ProgramTray() override;

    // True while the window is hidden here, closed by the user.
    bool holdsWindow() const { return windowHeld; }
    // Tells of something on the desktop, as the window is out of sight.
    void notify(const QString &title, const QString &text, bool failure);

signals:
    void showRequested();
    void lockRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addMenuAction(const QString &text, const QString &name,
                           void (ProgramTray::*request)());
    void enableLock();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    bool hideOnClose(QEvent *event);
    void lockIfMinimized();

    QPointer<QWidget> window;
    std::unique_ptr<QMenu> menu;
    QAction *lockAction;
    QSystemTrayIcon icon;
    bool windowHeld = false;
};

#endif // PROGRAMTRAY_H
