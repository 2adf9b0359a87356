/*
 * Builds the tray menu once, forwards its actions as request signals, and keeps the play/pause
 * label and tool tip in step with the player through follow. The icon is created only when a tray
 * is available and shows the same menu; without it the labels and tool tip text still update.
 * handleClose and showWindow work as a pair: hiding turns quitting on the last closed window off,
 * and showing turns it back on.
 */
#include "traycontroller.h"

#include "musicplayer.h"
#include "windowtext.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

TrayController::TrayController(MusicPlayer *player, QWidget *window, bool trayAvailable)
    : QObject(window)
    , m_player(player)
    , m_window(window)
    , m_available(trayAvailable)
    // No parent widget: the menu pops up from the tray, not over the window.
    , m_menu(new QMenu())
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    // Texts are set later by retranslate, so a change of language relabels the same actions.
    m_playPauseAction = m_menu->addAction(QString());
    m_playPauseAction->setObjectName(QStringLiteral("trayPlayPauseAction"));
    m_previousAction = m_menu->addAction(QString());
    m_previousAction->setObjectName(QStringLiteral("trayPreviousAction"));
    m_nextAction = m_menu->addAction(QString());
    m_nextAction->setObjectName(QStringLiteral("trayNextAction"));
    m_menu->addSeparator();
    m_showAction = m_menu->addAction(QString());
    m_showAction->setObjectName(QStringLiteral("trayShowAction"));
    m_quitAction = m_menu->addAction(QString());
    m_quitAction->setObjectName(QStringLiteral("trayQuitAction"));
    connect(m_playPauseAction, &QAction::triggered, this, &TrayController::playPauseRequested);
    connect(m_previousAction, &QAction::triggered, this, &TrayController::previousRequested);
    connect(m_nextAction, &QAction::triggered, this, &TrayController::nextRequested);
    connect(m_showAction, &QAction::triggered, this, &TrayController::showWindow);
    connect(m_quitAction, &QAction::triggered, this, &TrayController::quitRequested);

    if (m_available) {
        m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/logo.svg")), this);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The context menu opens by itself; any other click brings the window back.
            if (reason != QSystemTrayIcon::Context)
                showWindow();
        });
        m_icon->show();
    }

    // Both the song and the playback state feed the tool tip and the play/pause label, so either
    // change refreshes them.
    connect(m_player, &MusicPlayer::songChanged, this, &TrayController::follow);
    connect(m_player, &MusicPlayer::playbackStateChanged, this, &TrayController::follow);
    retranslate();
}

TrayController::~TrayController()
{
    // The icon goes before the menu it shows.
    delete m_icon;
    delete m_menu;
}

QString TrayController::toolTipFor(const Song &song)
{
    // An empty song (id 0) gives the program's name; a local file (id -1) shows its title like any
    // other song.
    if (song.id == 0)
        return WindowText::appName();
    if (song.artist.isEmpty())
        return song.title;
    // For title "Song" and artist "Band" this gives "Song - Band".
    return QStringLiteral("%1 - %2").arg(song.title, song.artist);
}

bool TrayController::handleClose(QCloseEvent *event)
{
    if (!hidesOnClose(m_closeToTray, m_available))
        return false;
    // Ignoring the event keeps the window alive; hide only takes it off the screen.
    event->ignore();
    // A message box closed while the window is away must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_window->hide();
    return true;
}

void TrayController::showWindow()
{
    // Undoes handleClose: once the window is back, closing the last window ends the program again.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    m_window->show();
    // Clears only the minimized flag, keeping others such as maximized, so the window returns as
    // it was.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
}

void TrayController::follow()
{
    // Only the playing state offers Pause; paused and stopped both offer Play.
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playPauseAction->setText(playing ? WindowText::tr("暂停") : WindowText::tr("播放"));
    m_toolTip = toolTipFor(m_player->currentSong());
    // Without a tray the tool tip is still kept in m_toolTip, where toolTip() reads it.
    if (m_icon)
        m_icon->setToolTip(m_toolTip);
}

void TrayController::retranslate()
{
    m_previousAction->setText(WindowText::tr("上一首"));
    m_nextAction->setText(WindowText::tr("下一首"));
    m_showAction->setText(WindowText::tr("显示窗口"));
    m_quitAction->setText(WindowText::tr("退出"));
    // The play/pause text depends on the playback state, so follow sets it along with the tool
    // tip.
    follow();
}
