// The window's keyboard and multimedia keys, the list of shortcuts, and the tray icon with
// closing to the tray; local WAV songs, no catalogue server.
#include "keyboardshortcuts.h"
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "musicplayer.h"
#include "prefs_windowkit.h"
#include "wavwriter.h"
#include "windowcatalogue.h"
#include "windowtext.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WindowKit;
using namespace WindowTest;

namespace {

constexpr int SongMs = 12000; // longer than two seek steps either way
// Seeks of 5000 ms from here land on 11000 or 1000, both inside the 12000 ms song.
constexpr int StartMs = 6000;
// Used as a strict bound, so a target of 6000 accepts positions from 5851 to 6149.
constexpr qint64 PositionSlackMs = 150;

} // namespace

// Each test opens a fresh MainWindow on cleared settings, with a ModalBoxCloser running. The three
// WAV songs are written once for the whole run and shared by every test.
class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void spaceTogglesOutsideTextFields_data();
    void spaceTogglesOutsideTextFields();
    void heldSpaceTogglesOnce();
    void arrowsSeek_data();
    void arrowsSeek();
    void seekPastTheEndIsTheNextSong();
    void ctrlArrowsSkip_data();
    void ctrlArrowsSkip();
    void ctrlUpDownSetTheVolume_data();
    void ctrlUpDownSetTheVolume();
    void ctrlFFocusesTheSearchBox();
    void ctrlLTogglesTheLyricsPage();
    void mediaKeys_data();
    void mediaKeys();
    void keysOfOtherWindowsAreLeftAlone();
    void shortcutListInBothLanguages();

private:
    void openWindow();
    // The window's first MusicPlayer child; only valid once openWindow has run.
    MusicPlayer *player() { return m_window->findChild<MusicPlayer *>(); }
    QWidget *focusOn(const char *name);
    // Starts entry `index` of the three songs and holds it paused at `positionMs`.
    void startPausedAt(int index, qint64 positionMs);
    QSlider *volumeSlider();

    std::unique_ptr<ModalBoxCloser> m_closer;
    std::unique_ptr<MainWindow> m_window;
    // Lives for the whole run, so the songs written in initTestCase stay on disk for every test.
    QTemporaryDir m_dir;
    QList<Song> m_songs;
};

void TestControls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QStringList titles { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") };
    for (const QString &title : titles) {
        const QString path = m_dir.filePath(title + QStringLiteral(".wav"));
        QVERIFY(writeWav(path, SongMs, 8000, false));
        Song song;
        song.id = -1;
        song.title = title;
        song.artist = QStringLiteral("Ann");
        // Whole seconds: 12000 ms gives 12.
        song.duration = SongMs / 1000;
        song.filePath = path;
        m_songs.append(song);
    }
}

void TestControls::init()
{
    // Cleared before the closer starts and before any window exists, so each window starts from
    // empty settings and an empty library store.
    clearSettings();
    m_closer = std::make_unique<ModalBoxCloser>();
    m_closer->start();
}

void TestControls::cleanup()
{
    // The window goes first, so the closer is still running while the window is destroyed.
    m_window.reset();
    m_closer.reset();
}

void TestControls::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->activateWindow();
    // Keys are sent only after the window is active; keysOfOtherWindowsAreLeftAlone relies on
    // another window taking that role.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

QWidget *TestControls::focusOn(const char *name)
{
    auto *target = widget<QWidget>(m_window.get(), name);
    if (!target)
        return nullptr;
    target->setFocus(Qt::OtherFocusReason);
    // Focus is confirmed rather than assumed, so a hidden or unfocusable widget gives null, which
    // the tests check before sending keys.
    return QApplication::focusWidget() == target ? target : nullptr;
}

void TestControls::startPausedAt(int index, qint64 positionMs)
{
    // Sequential mode lets a seek past the end and Ctrl+Right move to the next entry.
    player()->setPlayMode(MusicPlayer::Sequential);
    player()->setPlaylist(m_songs);
    player()->play(index);
    // A position and a duration above zero show the media is loaded and playing, so the pause and
    // the seek below act on it.
    QTRY_VERIFY(player()->position() > 0 && player()->duration() > 0);
    player()->pause();
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PausedState);
    player()->setPosition(positionMs);
    QTRY_VERIFY(qAbs(player()->position() - positionMs) < PositionSlackMs);
}

QSlider *TestControls::volumeSlider()
{
    const QList<QSlider *> sliders = m_window->findChildren<QSlider *>();
    for (QSlider *slider : sliders) {
        // The volume slider is recognised as the first vertical slider; null when there is none.
        if (slider->orientation() == Qt::Vertical)
            return slider;
    }
    return nullptr;
}

// ---- Keys ----

void TestControls::spaceTogglesOutsideTextFields_data()
{
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<bool>("toggles");
    // Rows give the object name to focus and whether Space should toggle playback there; in the
    // search box it is text.
    QTest::newRow("play button") << QByteArray("playBtn") << true;
    QTest::newRow("song list") << QByteArray("allSongsList") << true;
    QTest::newRow("queue list") << QByteArray("playlistList") << true;
    QTest::newRow("search box") << QByteArray("searchInput") << false;
}

void TestControls::spaceTogglesOutsideTextFields()
{
    QFETCH(QByteArray, focus);
    QFETCH(bool, toggles);
    openWindow();
    startPausedAt(0, StartMs);
    QWidget *target = focusOn(focus.constData());
    QVERIFY(target);

    QTest::keyClick(target, Qt::Key_Space);
    if (!toggles) {
        // The space was typed into the field; the 200 ms wait gives a wrong toggle time to show
        // before the state is checked.
        QCOMPARE(widget<QLineEdit>(m_window.get(), "searchInput")->text(), QStringLiteral(" "));
        QTest::qWait(200);
        QCOMPARE(player()->playbackState(), QMediaPlayer::PausedState);
        return;
    }
    // Continues where it was, not from the start; a focused button is not clicked as well.
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PlayingState);
    // At least 5850 ms shows playback resumed from 6000 rather than restarting at 0.
    QVERIFY(player()->position() >= StartMs - PositionSlackMs);
    QTest::keyClick(target, Qt::Key_Space);
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PausedState);
    // The second Space pauses again, and the song has not changed.
    QCOMPARE(player()->currentIndex(), 0);
}

void TestControls::heldSpaceTogglesOnce()
{
    openWindow();
    startPausedAt(0, StartMs);
    QWidget *target = focusOn("playBtn");
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Space);
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PlayingState);
    // The repeats of a held key neither toggle back nor reach the focused button.
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an autorepeat.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(target, &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &release);
    // A fixed wait, because the check is that nothing changes.
    QTest::qWait(200);
    QCOMPARE(player()->playbackState(), QMediaPlayer::PlayingState);
}

void TestControls::arrowsSeek_data()
{
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<qint64>("expected");
    // From 6000 ms, Right gives 11000 and Left gives 1000.
    QTest::newRow("right") << QByteArray("playlistList") << qint64(StartMs) << int(Qt::Key_Right)
                           << qint64(StartMs + 5000);
    QTest::newRow("left") << QByteArray("playlistList") << qint64(StartMs) << int(Qt::Key_Left)
                          << qint64(StartMs - 5000);
    // From 2000 ms, Left would reach -3000 and is expected to stop at 0.
    QTest::newRow("left stops at the start") << QByteArray("playBtn") << qint64(2000) << int(Qt::Key_Left) << qint64(0);
    QTest::newRow("search box keeps its arrows")
        << QByteArray("searchInput") << qint64(StartMs) << int(Qt::Key_Right) << qint64(StartMs);
    QTest::newRow("album grid keeps its arrows")
        << QByteArray("albumList") << qint64(StartMs) << int(Qt::Key_Left) << qint64(StartMs);
}

void TestControls::arrowsSeek()
{
    QFETCH(QByteArray, focus);
    QFETCH(qint64, from);
    QFETCH(int, key);
    QFETCH(qint64, expected);
    openWindow();
    // The album list is a grid of tiles once the catalogue load has answered (here: failed).
    auto *albums = widget<QListWidget>(m_window.get(), "albumList");
    // Waiting for icon mode makes the album list the grid that the "album grid" row means.
    QTRY_COMPARE(albums->viewMode(), QListView::IconMode);
    // Song 1 is paused in the middle of the three, so no seek here leaves the song list.
    startPausedAt(1, from);
    QWidget *target = focusOn(focus.constData());
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key));
    // When no seek is expected, the wait comes first; otherwise QTRY would pass at once, before a
    // wrong seek could land.
    if (expected == from)
        QTest::qWait(200);
    QTRY_VERIFY2(
        qAbs(player()->position() - expected) < PositionSlackMs, qPrintable(QString::number(player()->position())));
    // A seek keeps the song and its pause.
    QCOMPARE(player()->currentIndex(), 1);
    QCOMPARE(player()->playbackState(), QMediaPlayer::PausedState);
}

void TestControls::seekPastTheEndIsTheNextSong()
{
    openWindow();
    // At 10000 ms a 5000 ms step would reach 15000, past the 12000 ms end, so playback moves on to
    // song 1.
    startPausedAt(0, SongMs - 2000);
    QWidget *target = focusOn("playlistList");
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Right);
    QTRY_COMPARE(player()->currentIndex(), 1);
}

void TestControls::ctrlArrowsSkip_data()
{
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedIndex");
    // Starting from song 1: next gives 2 and previous gives 0.
    QTest::newRow("next") << QByteArray("playlistList") << int(Qt::Key_Right) << 2;
    QTest::newRow("previous") << QByteArray("playBtn") << int(Qt::Key_Left) << 0;
    QTest::newRow("next from the album grid") << QByteArray("albumList") << int(Qt::Key_Right) << 2;
    // Ctrl+arrows move by words in a text field.
    QTest::newRow("search box keeps them") << QByteArray("searchInput") << int(Qt::Key_Right) << 1;
}

void TestControls::ctrlArrowsSkip()
{
    QFETCH(QByteArray, focus);
    QFETCH(int, key);
    QFETCH(int, expectedIndex);
    openWindow();
    startPausedAt(1, StartMs);
    QWidget *target = focusOn(focus.constData());
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    // Same fixed wait as in arrowsSeek when the index must stay at 1.
    if (expectedIndex == 1)
        QTest::qWait(200);
    QTRY_COMPARE(player()->currentIndex(), expectedIndex);
}

void TestControls::ctrlUpDownSetTheVolume_data()
{
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // Steps of 5: 80 becomes 85 or 75, 98 stops at 100 and 3 stops at 0.
    QTest::newRow("up") << QByteArray("playlistList") << 80 << int(Qt::Key_Up) << 85;
    QTest::newRow("down") << QByteArray("playlistList") << 80 << int(Qt::Key_Down) << 75;
    QTest::newRow("up stops at full") << QByteArray("playBtn") << 98 << int(Qt::Key_Up) << 100;
    QTest::newRow("down stops at silence") << QByteArray("playBtn") << 3 << int(Qt::Key_Down) << 0;
    // Ctrl+Up is no editing key, so it changes the volume from the search box too.
    QTest::newRow("from the search box") << QByteArray("searchInput") << 50 << int(Qt::Key_Up) << 55;
}

void TestControls::ctrlUpDownSetTheVolume()
{
    QFETCH(QByteArray, focus);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, expected);
    openWindow();
    player()->setVolume(from);
    QWidget *target = focusOn(focus.constData());
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    // Compared right away: the volume changes during the key press itself.
    QCOMPARE(player()->volume(), expected);
    // The volume pop-up's slider follows.
    QVERIFY(volumeSlider());
    QCOMPARE(volumeSlider()->value(), expected);
}

void TestControls::ctrlFFocusesTheSearchBox()
{
    openWindow();
    auto *search = widget<QLineEdit>(m_window.get(), "searchInput");
    search->setText(QStringLiteral("old words"));
    QWidget *target = focusOn("playlistList");
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), search);
    // Typing replaces the last search.
    QCOMPARE(search->selectedText(), QStringLiteral("old words"));
}

void TestControls::ctrlLTogglesTheLyricsPage()
{
    openWindow();
    auto *stack = widget<QStackedWidget>(m_window.get(), "centralStack");
    auto *lyricsButton = widget<QPushButton>(m_window.get(), "lyricsToggleBtn");
    // Recorded so that the second Ctrl+L can be shown to return to this page.
    const int before = stack->currentIndex();
    // Also from the search box: Ctrl+L is no editing key.
    QWidget *target = focusOn("searchInput");
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(stack->currentIndex(), pageNumber(PageIndex::Lyrics));
    QVERIFY(lyricsButton->isChecked());
    // Sent to whatever holds focus after the page switch, which need not be the search box any
    // more.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(stack->currentIndex(), before);
    QVERIFY(!lyricsButton->isChecked());
}

void TestControls::mediaKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("playingBefore");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<int>("expectedIndex");
    // States are kept as ints so they fit the data table; -1 below is the index after a stop.
    const int playing = QMediaPlayer::PlayingState;
    const int paused = QMediaPlayer::PausedState;
    QTest::newRow("toggle while paused") << int(Qt::Key_MediaTogglePlayPause) << false << playing << 1;
    QTest::newRow("toggle while playing") << int(Qt::Key_MediaTogglePlayPause) << true << paused << 1;
    QTest::newRow("play while paused") << int(Qt::Key_MediaPlay) << false << playing << 1;
    QTest::newRow("play while playing") << int(Qt::Key_MediaPlay) << true << playing << 1;
    QTest::newRow("pause while playing") << int(Qt::Key_MediaPause) << true << paused << 1;
    QTest::newRow("pause while paused") << int(Qt::Key_MediaPause) << false << paused << 1;
    QTest::newRow("next") << int(Qt::Key_MediaNext) << true << playing << 2;
    QTest::newRow("previous") << int(Qt::Key_MediaPrevious) << true << playing << 0;
    QTest::newRow("stop") << int(Qt::Key_MediaStop) << true << int(QMediaPlayer::StoppedState) << -1;
}

void TestControls::mediaKeys()
{
    QFETCH(int, key);
    QFETCH(bool, playingBefore);
    QFETCH(int, expectedState);
    QFETCH(int, expectedIndex);
    openWindow();
    startPausedAt(1, StartMs);
    if (playingBefore) {
        // Rows that start playing resume song 1 first, then wait until it really plays.
        player()->resume();
        QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PlayingState);
    }
    // Created after the setup, so only songs started by the key itself are counted.
    QSignalSpy started(player(), &MusicPlayer::songStarted);
    // Media keys are taken whatever has the focus, a text field too.
    QWidget *target = focusOn("searchInput");
    QVERIFY(target);
    // QTest has no text for these keys; a press and a release as the keyboard sends them.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QTRY_COMPARE(int(player()->playbackState()), expectedState);
    QTRY_COMPARE(player()->currentIndex(), expectedIndex);
    // Checked again after 200 ms, so a state that flips back after the key is caught.
    QTest::qWait(200);
    QCOMPARE(int(player()->playbackState()), expectedState);
    // Play, pause and the toggle continue the song; they never start it again.
    if (expectedIndex == 1)
        QCOMPARE(started.count(), 0);
}

void TestControls::keysOfOtherWindowsAreLeftAlone()
{
    openWindow();
    startPausedAt(0, StartMs);
    // The shortcut list is made the active window, and the keys go to it rather than to the main
    // window.
    QDialog *list = KeyboardShortcuts::showList(m_window.get());
    QVERIFY(list);
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Right);
    QTest::qWait(200);
    QCOMPARE(player()->playbackState(), QMediaPlayer::PausedState);
    // Neither Space nor Right reached the player: still paused, still near 6000 ms.
    QVERIFY(qAbs(player()->position() - StartMs) < PositionSlackMs);
}

// ---- The list of shortcuts ----

void TestControls::shortcutListInBothLanguages()
{
    openWindow();
    // Texts of every label in the dialog named "shortcutsDialog"; an empty list while it is not
    // open.
    const auto shownTexts = [this] {
        QStringList texts;
        auto *dialog = m_window->findChild<QDialog *>(QStringLiteral("shortcutsDialog"));
        if (!dialog)
            return texts;
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels)
            texts.append(label->text());
        return texts;
    };

    // After cleared settings the menu is in Chinese, so the action is found by its Chinese text.
    QAction *chinese = menuAction(*m_window, QStringLiteral("快捷键"));
    QVERIFY(chinese);
    chinese->trigger();
    QStringList texts = shownTexts();
    for (const QString &expected : { QStringLiteral("空格"), QStringLiteral("播放/暂停"), QStringLiteral("Ctrl+F"),
             QStringLiteral("后退/前进 5 秒"), QStringLiteral("从播放列表中移除选中的歌曲"), QStringLiteral("媒体键") })
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    // A second time raises the list already open.
    chinese->trigger();
    // Triggering again leaves exactly one dialog.
    QCOMPARE(m_window->findChildren<QDialog *>(QStringLiteral("shortcutsDialog")).size(), 1);
    m_window->findChild<QDialog *>(QStringLiteral("shortcutsDialog"))->close();
    // Waits until the closed dialog is no longer a child of the window before the language
    // changes.
    QTRY_VERIFY(!m_window->findChild<QDialog *>(QStringLiteral("shortcutsDialog")));

    // The language is picked by the action's data "en", since its text may depend on the current
    // language.
    QAction *english = languageAction(*m_window, QStringLiteral("en"));
    QVERIFY(english);
    english->trigger();
    QAction *shortcuts = menuAction(*m_window, QStringLiteral("Keyboard Shortcuts"));
    QVERIFY(shortcuts);
    shortcuts->trigger();
    texts = shownTexts();
    for (const QString &expected : { QStringLiteral("Space"), QStringLiteral("Play/Pause"),
             QStringLiteral("Seek back/forward 5 seconds"), QStringLiteral("Media keys") })
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    // The window title follows the new language as well.
    QCOMPARE(m_window->findChild<QDialog *>(QStringLiteral("shortcutsDialog"))->windowTitle(),
        QStringLiteral("Keyboard Shortcuts"));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
