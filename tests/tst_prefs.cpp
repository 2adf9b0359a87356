/*
 * Drives a real MainWindow against a local HTTP server that serves a two-song catalogue and two
 * generated WAV files, and checks the settings menu: stylesheet switching, the login autostart
 * entry and its quoting, auto-play after the catalogue loads, the product page and the About
 * dialog. initTestCase builds the media, starts the server, publishes its address in an
 * environment variable, routes https links to openUrl and starts the box closer. init then clears
 * the settings, the autostart entry, the closer's record and the opened links before every test,
 * so each test starts like a fresh installation. Preferences are read back through QSettings, and
 * the autostart entry through AutoStart's static helpers.
 */
#include "autostart.h"
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "musicplayer.h"
#include "prefs_windowkit.h"
#include "testhttpserver.h"
#include "wavwriter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <algorithm>

using namespace WindowKit;

namespace {

// Reads a resource or file as UTF-8. A path that cannot be opened yields an empty string, which is
// why freshInstallation also checks that the applied sheet is not empty, so two missing resources
// cannot compare equal.
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The settings menu: its four preferences, the themes, start at login, auto-play, About and
// the product page.
class TestPrefs : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's browser.
    void openUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshInstallation();
    void themeToggleAppliesSheetAndSaysSo_data();
    void themeToggleAppliesSheetAndSaysSo();

    void autoStartEntryAppearsAndDisappears();
    void autoStartFailureIsReportedAndNotStored();
    void startDoesNotTouchTheAutoStartEntry();
    void autoStartEntryFollowsTheRunningCopy();
    void execArgumentQuoting_data();
    void execArgumentQuoting();
    void windowsRunValueIsQuoted();

    void storedAutoPlayPlaysAfterTheCatalogueLoads();
    void catalogueReloadDoesNotInterruptPlayback();
    void autoPlayToggle_data();
    void autoPlayToggle();

    void productPageOpens();
    void aboutBox();

private:
    // A window whose catalogue has loaded from the test server.
    bool waitForCatalogue(MainWindow &window);

    // Holds both WAV files for the whole run; QTemporaryDir removes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    TestHttpServer m_server;
    // Path of the three-second file. It is served as long.wav and reused in autoPlayToggle as a
    // local song that outlasts each check.
    QString m_localWav;
    // Every URL that QDesktopServices handed to openUrl since the last init.
    QList<QUrl> m_openedUrls;
    // Started for the whole run and stopped only around aboutBox, where the poller does the
    // closing itself; autoStartFailureIsReportedAndNotStored reads its count and texts.
    ModalBoxCloser m_closer;
};

void TestPrefs::initTestCase()
{
    // These names choose where the default QSettings store lives, so every test reads and writes
    // the store under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeloraPlayer"));
    QVERIFY(m_dir.isValid());
    const QString media = m_dir.filePath(QStringLiteral("short.wav"));
    // A 300 ms file for the first catalogue song, whose listed duration is 1.
    QVERIFY(writeWav(media, 300));
    m_localWav = m_dir.filePath(QStringLiteral("long.wav"));
    // A 3000 ms file, so playback of it is still running while the checks poll.
    QVERIFY(writeWav(m_localWav, 3000, 8000, false));

    // Two songs in catalogue order. waitForCatalogue waits for exactly this count, and the
    // auto-play tests expect First at index 0 and Second at index 1.
    const QByteArray songs = QJsonDocument(QJsonArray {
                                               QJsonObject { { "id", 1 }, { "album_id", 0 }, { "title", "First" },
                                                   { "artist", "A" }, { "duration", 1 }, { "file_path", "short.wav" } },
                                               QJsonObject { { "id", 2 }, { "album_id", 0 }, { "title", "Second" },
                                                   { "artist", "B" }, { "duration", 3 }, { "file_path", "long.wav" } },
                                           })
                                 .toJson();
    // Media paths are matched first. Any other request is answered by its action query item, with
    // an empty JSON array for everything except getSongs, so other catalogue calls succeed with
    // nothing.
    m_server.setHandler([songs, media, longMedia = m_localWav](const TestHttpServer::Request &request) {
        if (request.url.path() == QLatin1String("/music/short.wav"))
            return TestHttpServer::file(media, "audio/wav");
        if (request.url.path() == QLatin1String("/music/long.wav"))
            return TestHttpServer::file(longMedia, "audio/wav");
        const QString action = QUrlQuery(request.url).queryItemValue(QStringLiteral("action"));
        if (action == QLatin1String("getSongs"))
            return TestHttpServer::json(songs);
        return TestHttpServer::json("[]");
    });
    QVERIFY(m_server.start());
    // Every window in these tests is built after this line, so the address is already in place for
    // each of them.
    qputenv("VELORA_SERVER_URL", m_server.baseUrl().toString().toUtf8());
    // Routes https links to openUrl instead of a browser, so productPageOpens can inspect the
    // address. The name given here must match a slot, since it is invoked through the meta-object
    // system.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    m_closer.start();
}

void TestPrefs::init()
{
    // clearSettings comes from the test helpers. Together with removing the entry, it means every
    // test starts with no stored keys, which freshInstallation relies on.
    clearSettings();
    QFile::remove(AutoStart::desktopEntryPath());
    m_closer.clear();
    m_openedUrls.clear();
}

void TestPrefs::cleanup()
{
    // Also removed after each test, so an entry written by one test does not carry over to the
    // next.
    QFile::remove(AutoStart::desktopEntryPath());
}

bool TestPrefs::waitForCatalogue(MainWindow &window)
{
    auto *songs = window.findChild<QListWidget *>(QStringLiteral("allSongsList"));
    // Polls for up to ten seconds until both catalogue songs are listed. It returns false on
    // timeout so callers can QVERIFY it.
    return QTest::qWaitFor([songs] { return songs->count() == 2; }, 10000);
}

void TestPrefs::freshInstallation()
{
    MainWindow window;
    // With no darkMode key stored, default.css is applied while the window is built.
    QCOMPARE(qApp->styleSheet(), resourceText(QStringLiteral(":/qss/default.css")));
    QVERIFY(!qApp->styleSheet().isEmpty());

    // Actions are found by their visible text, so renaming a label in the window breaks these
    // lookups.
    QAction *autoStart = menuAction(window, QStringLiteral("开机自启动"));
    QAction *autoPlay = menuAction(window, QStringLiteral("启动程序自动播放"));
    QAction *theme = menuAction(window, QStringLiteral("浅色主题"));
    QVERIFY(autoStart && autoPlay && theme);
    QVERIFY(!autoStart->isChecked());
    QVERIFY(!autoPlay->isChecked());
    QVERIFY(!theme->isChecked());
    // With no language stored, the zh entry is the checked one.
    QVERIFY(languageAction(window, QStringLiteral("zh"))->isChecked());
    QVERIFY(!languageAction(window, QStringLiteral("en"))->isChecked());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("selectFolderBtn"))->text(), QStringLiteral("选择目录"));

    // The menu behind the settings button, in its order.
    auto *menuButton = window.findChild<QToolButton *>(QStringLiteral("menuBtn"));
    QVERIFY(menuButton->menu());
    // InstantPopup means a click opens the menu at once, with no separate arrow to press.
    QCOMPARE(menuButton->popupMode(), QToolButton::InstantPopup);
    QStringList entries;
    // Separators are recorded as a dash, so the expected list also fixes where they sit.
    for (QAction *action : menuButton->menu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(entries,
        (QStringList { QStringLiteral("开机自启动"), QStringLiteral("启动程序自动播放"),
            QStringLiteral("关闭窗口时最小化到托盘"), QStringLiteral("-"), QStringLiteral("浅色主题"),
            QStringLiteral("语言"), QStringLiteral("-"), QStringLiteral("快捷键"), QStringLiteral("关于维洛拉") }));

    // Nothing is written until the user toggles something.
    QSettings settings;
    // Building the window and reading its defaults must not create any of these keys.
    for (const char *key : { "autoStart", "autoPlay", "darkMode", "language" })
        QVERIFY2(!settings.contains(QLatin1String(key)), key);
}

void TestPrefs::themeToggleAppliesSheetAndSaysSo_data()
{
    // stored is written to darkMode before the window exists. In the rows, false starts on
    // default.css and true starts on white.css, and the theme action's checked state equals
    // stored.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("sheetBefore");
    QTest::addColumn<QString>("sheetAfter");
    QTest::addColumn<QString>("message");
    // The message names the sheet that is now applied: white.css is the light one.
    QTest::newRow("dark to light") << false << QStringLiteral(":/qss/default.css") << QStringLiteral(":/qss/white.css")
                                   << QStringLiteral("已切换到浅色主题");
    QTest::newRow("light to dark") << true << QStringLiteral(":/qss/white.css") << QStringLiteral(":/qss/default.css")
                                   << QStringLiteral("已切换到深色主题");
}

void TestPrefs::themeToggleAppliesSheetAndSaysSo()
{
    QFETCH(bool, stored);
    QFETCH(QString, sheetBefore);
    QFETCH(QString, sheetAfter);
    QFETCH(QString, message);
    QSettings().setValue(QStringLiteral("darkMode"), stored);
    MainWindow window;
    QCOMPARE(qApp->styleSheet(), resourceText(sheetBefore));
    QAction *theme = menuAction(window, QStringLiteral("浅色主题"));
    QCOMPARE(theme->isChecked(), stored);

    // trigger() toggles a checkable action and emits its signals, as a menu click would.
    theme->trigger();
    QCOMPARE(theme->isChecked(), !stored);
    QCOMPARE(qApp->styleSheet(), resourceText(sheetAfter));
    QCOMPARE(statusText(window), message);
    QCOMPARE(QSettings().value(QStringLiteral("darkMode")).toBool(), !stored);
    // Guards against both resources reading back the same text, which would let the sheet
    // comparisons pass without any switch.
    QVERIFY(resourceText(sheetBefore) != resourceText(sheetAfter));
}

void TestPrefs::autoStartEntryAppearsAndDisappears()
{
    const QString entry = AutoStart::desktopEntryPath();
    // The path is built from XDG_CONFIG_HOME; this comparison fails if the helper resolves it any
    // other way.
    QCOMPARE(entry, QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/autostart/velora.desktop"));
    MainWindow window;
    QAction *autoStart = menuAction(window, QStringLiteral("开机自启动"));

    autoStart->trigger();
    QVERIFY(autoStart->isChecked());
    QCOMPARE(statusText(window), QStringLiteral("已开启开机自启动"));
    QVERIFY(QSettings().value(QStringLiteral("autoStart")).toBool());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.close();
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Velora")));
    // The program path goes through the same quoting the helper exposes, so a path with blanks or
    // quotes stays one argument.
    QVERIFY(lines.contains(
        QStringLiteral("Exec=") + AutoStart::quoteExecArgument(QCoreApplication::applicationFilePath())));
    QVERIFY(AutoStart::isEnabled());

    autoStart->trigger();
    QVERIFY(!autoStart->isChecked());
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!AutoStart::isEnabled());
    QCOMPARE(statusText(window), QStringLiteral("已关闭开机自启动"));
    QVERIFY(!QSettings().value(QStringLiteral("autoStart")).toBool());
}

void TestPrefs::autoStartFailureIsReportedAndNotStored()
{
    // A plain file where the autostart folder belongs: the entry cannot be written.
    const QString folder = QFileInfo(AutoStart::desktopEntryPath()).absolutePath();
    // Any real folder is cleared first, since QFile cannot create a file where a directory stands.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    MainWindow window;
    QAction *autoStart = menuAction(window, QStringLiteral("开机自启动"));
    // Cleared after construction, so only a box raised by the failed toggle is counted, not one
    // raised while the window starts.
    m_closer.clear();
    autoStart->trigger();
    // Removed right after the toggle, so the blocking file is gone even when a check below fails.
    QFile::remove(folder);

    QVERIFY(!autoStart->isChecked());
    QVERIFY(!QSettings().contains(QStringLiteral("autoStart")));
    QCOMPARE(m_closer.count(), 1);
    QVERIFY(m_closer.texts().first().startsWith(QStringLiteral("无法设置开机自启动: ")));
    // The message names the folder that could not be written.
    QVERIFY(m_closer.texts().first().contains(folder));
}

void TestPrefs::startDoesNotTouchTheAutoStartEntry()
{
    QSettings().setValue(QStringLiteral("autoStart"), true);
    {
        MainWindow window;
        QVERIFY(menuAction(window, QStringLiteral("开机自启动"))->isChecked());
    }
    // Checked after the window's scope ends, so anything it does while closing is covered too; a
    // stored true alone must not create the file.
    QVERIFY(!QFile::exists(AutoStart::desktopEntryPath()));
}

// An entry left by another copy (the build, before an install) is moved to the copy that runs.
void TestPrefs::autoStartEntryFollowsTheRunningCopy()
{
    // Writes an entry for another program path; Done is the status expected when the write
    // succeeds.
    QVERIFY(AutoStart::setEnabled(true, QStringLiteral("/old/build/velora")).status == AutoStart::Status::Done);
    QCOMPARE(AutoStart::registeredProgram(), QStringLiteral("/old/build/velora"));
    QSettings().setValue(QStringLiteral("autoStart"), true);
    {
        MainWindow window;
        QVERIFY(menuAction(window, QStringLiteral("开机自启动"))->isChecked());
    }
    // With the setting on, starting the window rewrites the entry for the running executable.
    QCOMPARE(AutoStart::registeredProgram(), QCoreApplication::applicationFilePath());

    // Switched off in the settings: the entry is the user's business, nothing is rewritten.
    QVERIFY(AutoStart::setEnabled(true, QStringLiteral("/old/build/velora")).status == AutoStart::Status::Done);
    QSettings().setValue(QStringLiteral("autoStart"), false);
    {
        MainWindow window;
    }
    QCOMPARE(AutoStart::registeredProgram(), QStringLiteral("/old/build/velora"));
}

void TestPrefs::execArgumentQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    // Every path is wrapped in double quotes, even one without blanks.
    QTest::newRow("plain") << QStringLiteral("/usr/bin/velora") << QStringLiteral("\"/usr/bin/velora\"");
    QTest::newRow("blanks") << QStringLiteral("/opt/My Music/velora") << QStringLiteral("\"/opt/My Music/velora\"");
    // Each of these three characters gets one backslash, which the value escaping then doubles, so
    // the file holds two backslashes before each.
    QTest::newRow("quote, dollar, backtick")
        << QStringLiteral("/a\"b$c`d") << QStringLiteral("\"/a\\\\\"b\\\\$c\\\\`d\"");
    // A literal backslash takes four in the file: one escape for the quoting, doubled by the
    // string escaping of the value.
    QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\"");
    // A percent sign is doubled instead of being escaped with a backslash.
    QTest::newRow("percent") << QStringLiteral("/100%/velora") << QStringLiteral("\"/100%%/velora\"");
    // A line break becomes a backslash followed by n, so the Exec line stays a single line.
    QTest::newRow("line break") << QStringLiteral("/a\nb") << QStringLiteral("\"/a\\nb\"");
}

void TestPrefs::execArgumentQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QCOMPARE(AutoStart::quoteExecArgument(path), quoted);
    // Read back as written: the start-up check compares the entry's program with this one.
    QCOMPARE(AutoStart::unquoteExecArgument(AutoStart::quoteExecArgument(path)), path);
    // The entry never breaks into a second line, whatever the path.
    QCOMPARE(
        AutoStart::desktopEntryText(path).count(u'\n'), AutoStart::desktopEntryText(QStringLiteral("/x")).count(u'\n'));
}

void TestPrefs::windowsRunValueIsQuoted()
{
    // Unquoted, a path with blanks would start "C:/Program" with arguments.
    const QString value = AutoStart::windowsRunValue(QStringLiteral("C:/Program Files/Velora/velora.exe"));
    // Only the quotes are added. Between them is exactly the path as converted by
    // QDir::toNativeSeparators.
    QVERIFY(value.startsWith(u'"'));
    QVERIFY(value.endsWith(u'"'));
    QCOMPARE(
        value.mid(1, value.size() - 2), QDir::toNativeSeparators(QStringLiteral("C:/Program Files/Velora/velora.exe")));
}

void TestPrefs::storedAutoPlayPlaysAfterTheCatalogueLoads()
{
    // Auto-play starts only once the catalogue is in, so the test waits for the list before
    // looking at the player.
    QSettings().setValue(QStringLiteral("autoPlay"), true);
    MainWindow window;
    auto *player = window.findChild<MusicPlayer *>();
    QVERIFY(menuAction(window, QStringLiteral("启动程序自动播放"))->isChecked());
    QVERIFY(waitForCatalogue(window));
    // QTRY polls because the playlist may be set some time after the list is filled.
    QTRY_COMPARE(player->playlist().size(), 2);
    QCOMPARE(player->currentIndex(), 0);
    QCOMPARE(player->currentSong().title, QStringLiteral("First"));
    QCOMPARE(statusText(window), QStringLiteral("自动播放: First"));
    // Stops the song so no playback runs on into the next test.
    player->stop();
}

void TestPrefs::catalogueReloadDoesNotInterruptPlayback()
{
    QSettings().setValue(QStringLiteral("autoPlay"), true);
    MainWindow window;
    auto *player = window.findChild<MusicPlayer *>();
    QVERIFY(waitForCatalogue(window));
    QTRY_COMPARE(player->currentSong().title, QStringLiteral("First"));
    // Switching to the second song sets up the state the reload must keep: index 1, not the
    // auto-play start at index 0.
    player->play(1);
    QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(player->currentSong().title, QStringLiteral("Second"));

    // The logo reloads the catalogue; the auto-play check after it must leave the music alone.
    m_server.clearRequests();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("logo")), Qt::LeftButton);
    QTRY_VERIFY(std::any_of(m_server.requests().cbegin(), m_server.requests().cend(),
        [](const auto &request) { return request.url.query().contains(QLatin1String("getSongs")); }));
    QVERIFY(waitForCatalogue(window));
    // Gives any late auto-play step a short time to act before checking that nothing changed.
    QTest::qWait(100);
    QCOMPARE(player->currentSong().title, QStringLiteral("Second"));
    QCOMPARE(player->currentIndex(), 1);
    player->stop();
}

void TestPrefs::autoPlayToggle_data()
{
    // When busy, the local three-second file is playing before the toggle, and the toggle must not
    // replace it.
    QTest::addColumn<bool>("busy");
    QTest::newRow("nothing playing") << false;
    QTest::newRow("something playing") << true;
}

void TestPrefs::autoPlayToggle()
{
    QFETCH(bool, busy);
    MainWindow window;
    auto *player = window.findChild<MusicPlayer *>();
    QVERIFY(waitForCatalogue(window));
    // With auto-play off, the catalogue loads but nothing is queued.
    QVERIFY(player->playlist().isEmpty());
    Song local;
    local.id = -1;
    local.title = QStringLiteral("Local");
    local.artist = QStringLiteral("Me");
    local.filePath = m_localWav;
    if (busy) {
        player->setPlaylist({ local });
        player->play(0);
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    }

    QAction *autoPlay = menuAction(window, QStringLiteral("启动程序自动播放"));
    autoPlay->trigger();
    QVERIFY(QSettings().value(QStringLiteral("autoPlay")).toBool());
    if (busy) {
        // Busy: only the setting is stored, and the single local song stays queued as the current
        // one.
        QCOMPARE(player->playlist().size(), 1);
        QCOMPARE(player->currentSong().title, QStringLiteral("Local"));
        QCOMPARE(statusText(window), QStringLiteral("已开启开机自动播放"));
    } else {
        // Idle: switching it on queues the two catalogue songs and starts the first one at once.
        QCOMPARE(player->playlist().size(), 2);
        QCOMPARE(player->currentIndex(), 0);
        QCOMPARE(player->currentSong().title, QStringLiteral("First"));
        QCOMPARE(statusText(window), QStringLiteral("开始播放: First"));
    }

    // Switching it off only stores and says so.
    const int queued = int(player->playlist().size());
    autoPlay->trigger();
    QVERIFY(!QSettings().value(QStringLiteral("autoPlay")).toBool());
    QCOMPARE(statusText(window), QStringLiteral("已关闭开机自动播放"));
    QCOMPARE(player->playlist().size(), queued);
    player->stop();
}

void TestPrefs::productPageOpens()
{
    MainWindow window;
    // One click hands exactly one https link, with path /music, to openUrl.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("addBtn")), Qt::LeftButton);
    QCOMPARE(m_openedUrls.size(), 1);
    QCOMPARE(m_openedUrls.first().scheme(), QStringLiteral("https"));
    QCOMPARE(m_openedUrls.first().path(), QStringLiteral("/music"));
    QCOMPARE(statusText(window), QStringLiteral("正在打开网页..."));
}

void TestPrefs::aboutBox()
{
    MainWindow window;
    // The closer is stopped so the About dialog stays open for the poller; it is started again
    // after the trigger.
    m_closer.stop();
    QString title;
    QSize size;
    QStringList texts;
    bool external = false;
    QTimer poller;
    poller.setInterval(10);
    // Every 10 ms the poller looks at the active modal widget. It records the dialog it finds and
    // rejects it, which ends the modal loop that the trigger below runs in.
    connect(&poller, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // A QMessageBox is also a QDialog, so it has to be caught and dismissed before the general
        // dialog branch records it.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->reject(); // a catalogue error of the start, not ours
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        size = dialog->size();
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // Labels that show a picture are recorded as a marker instead of their text.
            if (!label->pixmap().isNull())
                texts.append(QStringLiteral("[picture]"));
            else
                texts.append(label->text());
            external = external || label->openExternalLinks();
        }
        dialog->reject();
    });
    poller.start();
    // The checks below rely on the dialog running modally inside this call and being closed by the
    // poller before the call returns.
    menuAction(window, QStringLiteral("关于维洛拉"))->trigger();
    poller.stop();
    m_closer.start();

    QCOMPARE(title, QStringLiteral("关于维洛拉"));
    // The dialog is expected at a fixed size of 300 by 200.
    QCOMPARE(size, QSize(300, 200));
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(0), QStringLiteral("[picture]"));
    QCOMPARE(texts.at(1), QStringLiteral("维洛拉 v1.0.0"));
    // The third label carries an https link, and at least one label must open links externally.
    QVERIFY(texts.at(2).contains(QStringLiteral("<a href=\"https://")));
    QVERIFY(external);
}

// Creates the application object that the widgets need and runs every private slot in declaration
// order.
QTEST_MAIN(TestPrefs)
#include "tst_prefs.moc"
