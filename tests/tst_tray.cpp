// The tray icon's tool tip, menu and close decision, driven without a desktop tray, and the
// window's behaviour around it: closing to the tray, Quit from its menu, the preference.
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "musicplayer.h"
#include "prefs_windowkit.h"
#include "settings.h"
#include "traycontroller.h"
#include "wavwriter.h"
#include "windowtext.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WindowKit;

namespace {

// Each generated song lasts 3000 ms, which initTestCase stores as a duration of 3 seconds.
constexpr int SongMs = 3000;

// Builds a Song with only id, title and artist set; the tool tip rows use id -1 for local songs
// and a positive id for a catalogue song.
Song song(int id, const QString &title, const QString &artist)
{
    Song result;
    result.id = id;
    result.title = title;
    result.artist = artist;
    return result;
}

// Looks up an action by object name among the menu's children; a null menu gives null, so the
// callers' QVERIFY reports the failure.
QAction *trayAction(QMenu *menu, const char *name)
{
    return menu ? menu->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
}

// Separators are skipped, so the comparisons list only the visible entries in menu order.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// A window that leaves its close to the tray, as the main window does.
class TrayWindow : public QWidget
{
public:
    // Left null means every close goes through the default handling.
    TrayController *controller = nullptr;

protected:
    // A true result from handleClose means the controller has taken the close and hidden the
    // window; otherwise the normal close runs.
    void closeEvent(QCloseEvent *event) override
    {
        if (!controller || !controller->handleClose(event))
            QWidget::closeEvent(event);
    }
};

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolTip_data();
    void toolTip();
    void closeDecision_data();
    void closeDecision();
    void closeToTrayHidesAndTheMenuBringsBack();
    void menuDrivesThePlayerAndFollowsIt();
    void menuInBothLanguages();

    void withoutTrayThePreferenceIsDisabledAndCloseQuits();
    void preferenceIsStored();
    void quitFromTheMenuClosesWithoutAQuestion();

private:
    void openWindow();
    // Both helpers search the window's children on each call, so they work only after openWindow.
    TrayController *tray() { return m_window->findChild<TrayController *>(); }
    MusicPlayer *player() { return m_window->findChild<MusicPlayer *>(); }

    std::unique_ptr<ModalBoxCloser> m_closer;
    std::unique_ptr<MainWindow> m_window;
    // Holds the generated WAV files for the whole test case.
    QTemporaryDir m_dir;
    QList<Song> m_songs;
};

void TestTray::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Writes two 3-second WAV files at 8000 Hz, Alpha and Beta, both by Ann, as local songs with
    // id -1.
    for (const QString &title : { QStringLiteral("Alpha"), QStringLiteral("Beta") }) {
        const QString path = m_dir.filePath(title + QStringLiteral(".wav"));
        QVERIFY(writeWav(path, SongMs, 8000, false));
        Song entry = song(-1, title, QStringLiteral("Ann"));
        entry.duration = SongMs / 1000;
        entry.filePath = path;
        m_songs.append(entry);
    }
}

void TestTray::init()
{
    // Settings are cleared so the stored close-to-tray preference starts off; quit on last window
    // closed is set again because hiding to the tray switches it off.
    clearSettings();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    m_closer = std::make_unique<ModalBoxCloser>();
    // Every question box that appears is answered Yes.
    m_closer->setAnswer(QMessageBox::Yes);
    m_closer->start();
}

void TestTray::cleanup()
{
    m_window.reset();
    m_closer.reset();
}

void TestTray::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// ---- The controller alone ----

void TestTray::toolTip_data()
{
    QTest::addColumn<Song>("song");
    QTest::addColumn<QString>("expected");
    QTest::newRow("catalogue song") << song(7, QStringLiteral("Rain"), QStringLiteral("Bo")) << "Rain - Bo";
    QTest::newRow("local song") << song(-1, QStringLiteral("Demo"), QStringLiteral("Me")) << "Demo - Me";
    QTest::newRow("no artist: no dangling dash") << song(-1, QStringLiteral("Demo"), QString()) << "Demo";
    // An empty Song, with nothing playing, falls back to the application name.
    QTest::newRow("nothing plays") << Song() << WindowText::appName();
}

void TestTray::toolTip()
{
    QFETCH(Song, song);
    QFETCH(QString, expected);
    QCOMPARE(TrayController::toolTipFor(song), expected);
}

void TestTray::closeDecision_data()
{
    QTest::addColumn<bool>("closeToTray");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("hides");
    QTest::newRow("preference on, tray") << true << true << true;
    QTest::newRow("preference on, no tray") << true << false << false;
    QTest::newRow("preference off, tray") << false << true << false;
    QTest::newRow("preference off, no tray") << false << false << false;
}

void TestTray::closeDecision()
{
    QFETCH(bool, closeToTray);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, hides);
    // Of the four rows only preference on with a tray present hides the window.
    QCOMPARE(TrayController::hidesOnClose(closeToTray, trayAvailable), hides);

    // The same decision on a real close event, with a stand-in window.
    QWidget window;
    MusicPlayer player;
    TrayController controller(&player, &window, trayAvailable);
    controller.setCloseToTray(closeToTray);
    window.show();
    QCloseEvent event;
    // The event starts accepted, so the check shows that handleClose ignores it exactly when it
    // hides the window and leaves it accepted otherwise.
    event.accept();
    QCOMPARE(controller.handleClose(&event), hides);
    QCOMPARE(event.isAccepted(), !hides);
    QCOMPARE(window.isVisible(), !hides);
}

void TestTray::closeToTrayHidesAndTheMenuBringsBack()
{
    TrayWindow window;
    MusicPlayer player;
    TrayController controller(&player, &window, true);
    window.controller = &controller;
    controller.setCloseToTray(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // close returns false because the controller ignored the event and hid the window instead.
    QVERIFY(!window.close());
    QVERIFY(!window.isVisible());
    // While hidden, a message box closing elsewhere must not end the program.
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

    // Minimizing before hiding checks that Show also clears the minimized state.
    window.showMinimized();
    window.hide();
    QAction *show = trayAction(controller.menu(), "trayShowAction");
    QVERIFY(show);
    show->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    // Showing the window again turns quit on last window closed back on.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
}

void TestTray::menuDrivesThePlayerAndFollowsIt()
{
    QWidget window;
    MusicPlayer player;
    // Built with no tray available, yet the menu and its actions still exist and can be triggered.
    TrayController controller(&player, &window, false);
    QCOMPARE(controller.toolTip(), WindowText::appName());

    QSignalSpy playPause(&controller, &TrayController::playPauseRequested);
    QSignalSpy previous(&controller, &TrayController::previousRequested);
    QSignalSpy next(&controller, &TrayController::nextRequested);
    QSignalSpy quit(&controller, &TrayController::quitRequested);
    // Triggering each action once must emit exactly one of the matching requests.
    for (const char *name : { "trayPlayPauseAction", "trayPreviousAction", "trayNextAction", "trayQuitAction" }) {
        QAction *action = trayAction(controller.menu(), name);
        QVERIFY2(action, name);
        action->trigger();
    }
    QCOMPARE(playPause.count(), 1);
    QCOMPARE(previous.count(), 1);
    QCOMPARE(next.count(), 1);
    QCOMPARE(quit.count(), 1);

    // The tool tip and the play/pause entry follow what the player does.
    player.setPlaylist(m_songs);
    // Index 1 is Beta, so the tool tip becomes "Beta - Ann".
    player.play(1);
    QTRY_COMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(controller.toolTip(), QStringLiteral("Beta - Ann"));
    // The play/pause entry's text switches with the playback state, while pausing leaves the tool
    // tip on the current song.
    QCOMPARE(trayAction(controller.menu(), "trayPlayPauseAction")->text(), QStringLiteral("暂停"));
    player.pause();
    QTRY_COMPARE(trayAction(controller.menu(), "trayPlayPauseAction")->text(), QStringLiteral("播放"));
    QCOMPARE(controller.toolTip(), QStringLiteral("Beta - Ann"));
    // Clearing the playlist returns the tool tip to the application name.
    player.clearPlaylist();
    QTRY_COMPARE(controller.toolTip(), WindowText::appName());
}

void TestTray::menuInBothLanguages()
{
    openWindow();
    QMenu *menu = tray()->menu();
    // Five entries in the default language, in menu order; separators are not counted.
    QCOMPARE(actionTexts(menu),
        QStringList({ QStringLiteral("播放"), QStringLiteral("上一首"), QStringLiteral("下一首"),
            QStringLiteral("显示窗口"), QStringLiteral("退出") }));
    QAction *english = languageAction(*m_window, QStringLiteral("en"));
    QVERIFY(english);
    // The same menu object is relabelled in place, so the pointer taken before the switch still
    // shows the new texts.
    english->trigger();
    QCOMPARE(actionTexts(menu),
        QStringList({ QStringLiteral("Play"), QStringLiteral("Previous"), QStringLiteral("Next"),
            QStringLiteral("Show Window"), QStringLiteral("Quit") }));
    QCOMPARE(tray()->toolTip(), QStringLiteral("Velora"));
    QAction *preference = menuAction(*m_window, QStringLiteral("Close to Tray"));
    QVERIFY(preference);
    // The explanatory tool tip is checked only when no tray is available.
    if (!tray()->isAvailable())
        QCOMPARE(preference->toolTip(), QStringLiteral("This desktop has no system tray: closing the window quits"));
}

// ---- In the window ----

void TestTray::withoutTrayThePreferenceIsDisabledAndCloseQuits()
{
    // Runs only where no system tray exists.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has a tray");
    // Stored before the window opens, so the window reads it at start.
    Settings().setCloseToTray(true);
    openWindow();
    QVERIFY(!tray()->isAvailable());
    QAction *preference = menuAction(*m_window, QStringLiteral("关闭窗口时最小化到托盘"));
    QVERIFY(preference);
    QVERIFY(!preference->isEnabled());
    QVERIFY(preference->isChecked());
    QVERIFY(!preference->toolTip().isEmpty());

    // Without a tray the stored preference changes nothing: the question comes and Yes closes.
    m_closer->clear();
    QVERIFY(m_window->close());
    QCOMPARE(m_closer->count(), 1);
    QVERIFY(!m_window->isVisible());
}

void TestTray::preferenceIsStored()
{
    openWindow();
    QAction *preference = menuAction(*m_window, QStringLiteral("关闭窗口时最小化到托盘"));
    QVERIFY(preference);
    QVERIFY(!preference->isChecked());
    QVERIFY(!Settings().closeToTray());
    // Enabled by hand because no tray exists headless; triggering still stores the choice.
    preference->setEnabled(true); // headless there is no tray; the storing is the same
    // Each trigger toggles the stored value and reports it in the status bar.
    preference->trigger();
    QVERIFY(Settings().closeToTray());
    QCOMPARE(statusText(*m_window), QStringLiteral("关闭窗口时将最小化到托盘"));
    preference->trigger();
    QVERIFY(!Settings().closeToTray());

    // Stored directly, then a new window must show the entry already checked.
    Settings().setCloseToTray(true);
    m_window.reset();
    openWindow();
    QVERIFY(menuAction(*m_window, QStringLiteral("关闭窗口时最小化到托盘"))->isChecked());
}

void TestTray::quitFromTheMenuClosesWithoutAQuestion()
{
    openWindow();
    player()->setPlaylist(m_songs);
    player()->play(0);
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PlayingState);
    // The count is reset so that 0 after Quit shows that no question box appeared; the player must
    // still stop.
    m_closer->clear();
    QAction *quit = trayAction(tray()->menu(), "trayQuitAction");
    QVERIFY(quit);
    quit->trigger();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_closer->count(), 0);
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::StoppedState);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
