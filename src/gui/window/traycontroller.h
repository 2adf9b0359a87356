#pragma once

#include "models.h"

#include <QObject>
#include <QString>

class MusicPlayer;
class QAction;
class QCloseEvent;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The icon in the desktop's notification area: the song that plays as its tool tip, a menu
// (play/pause, previous, next, show the window, quit) and a click that brings the window back.
// Owns the icon only where the desktop has a tray; the menu and the close decision exist either
// way, so the window behaves the same and a test can drive them without a tray.
class TrayController : public QObject
{
    Q_OBJECT

public:
    // `trayAvailable` is what the desktop offers (QSystemTrayIcon::isSystemTrayAvailable()).
    TrayController(MusicPlayer *player, QWidget *window, bool trayAvailable);
    ~TrayController() override;

    // "title - artist" for a song, the program's name when nothing plays.
    static QString toolTipFor(const Song &song);
    // Closing hides the window only when the user asked for it and there is a tray to return from.
    static bool hidesOnClose(bool closeToTray, bool trayAvailable) { return closeToTray && trayAvailable; }

    bool isAvailable() const { return m_available; }
    void setCloseToTray(bool enabled) { m_closeToTray = enabled; }
    // Hides the window and ignores the event when closing goes to the tray; false: close as usual.
    bool handleClose(QCloseEvent *event);
    // Shows, restores and raises the window, wherever it was.
    void showWindow();

    QMenu *menu() const { return m_menu; }
    QString toolTip() const { return m_toolTip; }
    void retranslate();

signals:
    void playPauseRequested();
    void previousRequested();
    void nextRequested();
    // Quit from the tray menu: the program ends, whatever closing the window would do.
    void quitRequested();

private:
    void follow();

    MusicPlayer *m_player;
    QWidget *m_window;
    bool m_available;
    bool m_closeToTray = false;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu;
    QAction *m_playPauseAction;
    QAction *m_previousAction;
    QAction *m_nextAction;
    QAction *m_showAction;
    QAction *m_quitAction;
    QString m_toolTip;
};
