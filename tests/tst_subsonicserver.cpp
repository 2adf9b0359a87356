#include "mainwindow.h"

#include "modalboxcloser.h"
#include "musicplayer.h"
#include "windowcatalogue.h"
#include "windowtext.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace WindowTest;

namespace {

// This user and password are registered with supysonic-cli in initTestCase and sent by ask; the
// window gets the same pair through the environment, except in aRefusedLoginIsSaidOnThePages.
constexpr const char *User = "alice";
constexpr const char *Password = "sesame";

} // namespace

// The window against a real Subsonic server started on 127.0.0.1 for this test (Debian's
// supysonic served by waitress), over a folder of tiny tagged songs written here.
class TestSubsonicServer : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase and cleanupTestCase run once and own the server process; init and cleanup run
    // around each test and build and destroy the per-test objects.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each test opens its own window and polls with 30-second timeouts, because listing, cover
    // fetching and streaming all reach the server asynchronously.
    void albumsSongsAndCoversAreShown();
    void anAlbumPlaysAndTheServerCountsIt();
    void searchFindsSongs();
    void lyricsComeFromTheServer();
    void chartsShowTheMostPlayedAlbums();
    void aRefusedLoginIsSaidOnThePages();

private:
    // Returns true only when the program finishes within two minutes with a normal exit and code
    // 0; otherwise it logs the command and its output and returns false.
    bool run(const QString &program, const QStringList &arguments);
    // Produces one tiny silent FLAC file through ffmpeg carrying the given tags; returns false if
    // ffmpeg fails.
    bool writeSong(const QString &path, const QString &title, const QString &artist, const QString &album, int track,
        const QString &lyrics = QString());
    // The "subsonic-response" object of one request of the test's own, with the right password.
    QJsonObject ask(const QString &method, const QUrlQuery &parameters = QUrlQuery());
    // Replaces any previous window, so each test starts from a freshly loaded library.
    void openWindow();
    // The album the server last counted a play of; empty before any.
    QString recentAlbum();

    // Holds music, home, config, database, cache and socket, so the server keeps nothing outside
    // it; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // The system environment with HOME moved into m_dir; used both by the cli runs and by the
    // server.
    QProcessEnvironment m_environment;
    // Started in initTestCase and kept running for every test; stopped in cleanupTestCase.
    QProcess m_server;
    QUrl m_baseUrl;
    QString m_cli;
    // Declared before m_window, but cleanup resets the window first, so the window is gone before
    // the closer is.
    std::unique_ptr<ModalBoxCloser> m_closer;
    std::unique_ptr<MainWindow> m_window;
};

bool TestSubsonicServer::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setWorkingDirectory(m_dir.path());
    // Merged channels let the failure message carry both standard output and error output in one
    // readAll.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A timeout, a crash or a nonzero exit code all count as failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << process.readAll();
        return false;
    }
    return true;
}

bool TestSubsonicServer::writeSong(const QString &path, const QString &title, const QString &artist,
    const QString &album, int track, const QString &lyrics)
{
    // anullsrc yields silence; 8000 Hz mono for 0.5 seconds keeps each file small and quick to
    // scan and stream.
    QStringList arguments { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"),
        QStringLiteral("0.5") };
    // The lyrics tag is always written, and is empty when the caller passes none; only the Beta
    // song gets real lyrics.
    const QStringList tags { QStringLiteral("title=") + title, QStringLiteral("artist=") + artist,
        QStringLiteral("album=") + album, QStringLiteral("track=") + QString::number(track),
        QStringLiteral("lyrics=") + lyrics };
    for (const QString &tag : tags)
        arguments << QStringLiteral("-metadata") << tag;
    // The output path comes last, after the FLAC codec choice, as ffmpeg expects of its output
    // argument.
    arguments << QStringLiteral("-c:a") << QStringLiteral("flac") << path;
    return run(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), arguments);
}

void TestSubsonicServer::initTestCase()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("supysonic-server"));
    m_cli = QStandardPaths::findExecutable(QStringLiteral("supysonic-cli"));
    // QSKIP here skips the whole test case, so no test runs without supysonic or ffmpeg.
    if (server.isEmpty() || m_cli.isEmpty())
        QSKIP("supysonic is not installed (scripts/install-deps.sh installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(m_dir.isValid());

    // Two albums; the first with a red cover beside its songs.
    const QString music = m_dir.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(music + QStringLiteral("/Alpha")));
    QVERIFY(QDir().mkpath(music + QStringLiteral("/Beta")));
    // Two songs share Alpha Album (tracks 1 and 2) and one is on Beta Album with a timed lyric
    // line; the tests therefore expect 2 albums and 3 songs.
    QVERIFY(writeSong(music + QStringLiteral("/Alpha/01.flac"), QStringLiteral("Alpha One"), QStringLiteral("Ann"),
        QStringLiteral("Alpha Album"), 1));
    QVERIFY(writeSong(music + QStringLiteral("/Alpha/02.flac"), QStringLiteral("Alpha Two"), QStringLiteral("Ann"),
        QStringLiteral("Alpha Album"), 2));
    QVERIFY(writeSong(music + QStringLiteral("/Beta/01.flac"), QStringLiteral("Beta Song"), QStringLiteral("Bob"),
        QStringLiteral("Beta Album"), 1, QStringLiteral("[00:00.10]Beta line")));
    // The 64 by 64 red image lies beside the Alpha songs; albumsSongsAndCoversAreShown samples the
    // centre of the tile for red.
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::red);
    QVERIFY(cover.save(music + QStringLiteral("/Alpha/cover.png")));

    // Everything the server keeps lives in the temporary folder. This version reads its settings
    // from "supysonic.conf" in the working folder (after /etc and the home folder, which is ours).
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QString config = m_dir.filePath(QStringLiteral("supysonic.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The database is SQLite in the temporary folder, the web interface and the folder watcher are
    // off, so the library holds only what the explicit scan below finds.
    file.write(QStringLiteral("[base]\ndatabase_uri = sqlite:///%1\n"
                              "[webapp]\ncache_dir = %2\nmount_webui = no\nlog_level = WARNING\n"
                              "[daemon]\nsocket = %3\nrun_watcher = no\n")
                   .arg(m_dir.filePath(QStringLiteral("supysonic.db")), m_dir.filePath(QStringLiteral("cache")),
                       m_dir.filePath(QStringLiteral("daemon.sock")))
                   .toUtf8());
    file.close();
    m_environment = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary folder so no settings from the real home folder are read.
    m_environment.insert(QStringLiteral("HOME"), home);
    // The user and the folder must exist before the scan, and all three runs finish before the
    // server starts, so the server opens an already filled library.
    QVERIFY(run(m_cli,
        { QStringLiteral("user"), QStringLiteral("add"), QLatin1String(User), QStringLiteral("-p"),
            QLatin1String(Password) }));
    QVERIFY(run(m_cli, { QStringLiteral("folder"), QStringLiteral("add"), QStringLiteral("music"), music }));
    QVERIFY(run(m_cli, { QStringLiteral("folder"), QStringLiteral("scan"), QStringLiteral("music") }));

    // Listening on port 0 makes the system pick a free port; the probe closes at the end of the
    // block so the server can bind that port.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    m_baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    m_server.setProcessEnvironment(m_environment);
    m_server.setWorkingDirectory(m_dir.path());
    // Forwarded channels send the server's own output to the test's output.
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    m_server.start(server,
        { QStringLiteral("-S"), QStringLiteral("waitress"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
            QStringLiteral("-p"), QString::number(port) });
    QVERIFY(m_server.waitForStarted());
    // Polls ping until it answers ok or the server process has exited, for up to 60 seconds; the
    // following compare then tells a dead server apart from a ready one.
    QTRY_VERIFY_WITH_TIMEOUT(
        ask(QStringLiteral("ping")).value(QLatin1String("status")).toString() == QLatin1String("ok")
            || m_server.state() != QProcess::Running,
        60000);
    QCOMPARE(m_server.state(), QProcess::Running);

    // Set only after the server answers, and before any test builds a MainWindow, so every window
    // starts against the ready server.
    qputenv("VELORA_SERVER_KIND", "subsonic");
    qputenv("VELORA_SERVER_URL", m_baseUrl.toString().toUtf8());
    qputenv("VELORA_SERVER_USER", User);
}

void TestSubsonicServer::cleanupTestCase()
{
    // Asks the server to stop first, then kills it if it has not exited after 10 seconds.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

void TestSubsonicServer::init()
{
    // Restored before each test because aRefusedLoginIsSaidOnThePages overwrites it with a wrong
    // password.
    qputenv("VELORA_SERVER_PASSWORD", Password);
    m_closer = std::make_unique<ModalBoxCloser>();
    m_closer->start();
}

void TestSubsonicServer::cleanup()
{
    // The window goes before the closer.
    m_window.reset();
    m_closer.reset();
}

QJsonObject TestSubsonicServer::ask(const QString &method, const QUrlQuery &parameters)
{
    // Builds /rest/<method>.view with the plain password and JSON output; for example ask("ping")
    // requests /rest/ping.view?u=alice&p=sesame&v=1.8.0&c=test&f=json.
    QUrl url = m_baseUrl;
    url.setPath(QStringLiteral("/rest/") + method + QStringLiteral(".view"));
    QUrlQuery query = parameters;
    query.addQueryItem(QStringLiteral("u"), QLatin1String(User));
    query.addQueryItem(QStringLiteral("p"), QLatin1String(Password));
    query.addQueryItem(QStringLiteral("v"), QStringLiteral("1.8.0"));
    query.addQueryItem(QStringLiteral("c"), QStringLiteral("test"));
    query.addQueryItem(QStringLiteral("f"), QStringLiteral("json"));
    url.setQuery(query);
    // A local event loop blocks until the reply finishes; the reply is read before deleteLater
    // takes effect, because deletion waits for the event loop.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    // A body that is not JSON, as before the server listens, gives an empty object, so the ping
    // check fails and QTRY tries again.
    return QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("subsonic-response")).toObject();
}

QString TestSubsonicServer::recentAlbum()
{
    QUrlQuery recent;
    recent.addQueryItem(QStringLiteral("type"), QStringLiteral("recent"));
    // Asks for the recently played albums; the first entry's name is returned.
    const QJsonArray albums = ask(QStringLiteral("getAlbumList2"), recent)
                                  .value(QLatin1String("albumList2"))
                                  .toObject()
                                  .value(QLatin1String("album"))
                                  .toArray();
    return albums.isEmpty() ? QString() : albums.first().toObject().value(QLatin1String("name")).toString();
}

void TestSubsonicServer::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestSubsonicServer::albumsSongsAndCoversAreShown()
{
    openWindow();
    QListWidget *albums = list(m_window.get(), "albumList");
    QListWidget *songs = list(m_window.get(), "allSongsList");
    QTRY_COMPARE_WITH_TIMEOUT(albums->count(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(songs->count(), 3, 30000);
    QStringList names;
    // The tool tip's first line is taken as the album name; the albums are expected in the order
    // Alpha, then Beta.
    for (int row = 0; row < albums->count(); ++row)
        names << albums->item(row)->toolTip().section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(names, (QStringList { "Alpha Album", "Beta Album" }));
    QStringList titles = rowTexts(songs);
    // Sorting makes the check independent of list order: "Alpha One" < "Alpha Two" < "Beta Song",
    // so rows 0 and 2 hold the first and last song.
    titles.sort();
    QCOMPARE(titles.size(), 3);
    QVERIFY2(titles.at(0).startsWith(QLatin1String("Alpha One - Ann")), qPrintable(titles.at(0)));
    QVERIFY2(titles.at(2).startsWith(QLatin1String("Beta Song - Bob")), qPrintable(titles.at(2)));
    // The cover, through getCoverArt, rounded into the tile.
    QTRY_COMPARE_WITH_TIMEOUT(
        albums->item(0)->icon().pixmap(QSize(100, 100)).toImage().pixelColor(50, 50), QColor(Qt::red), 30000);
    QVERIFY(albums->item(1)->icon().pixmap(QSize(100, 100)).toImage().pixelColor(50, 50) != QColor(Qt::red));
}

void TestSubsonicServer::anAlbumPlaysAndTheServerCountsIt()
{
    // Slots run in declaration order and the previous test plays nothing, so the server has no
    // recent album yet.
    QCOMPARE(recentAlbum(), QString());
    openWindow();
    QListWidget *albums = list(m_window.get(), "albumList");
    QTRY_COMPARE_WITH_TIMEOUT(albums->count(), 2, 30000);
    MusicPlayer *player = m_window->findChild<MusicPlayer *>();
    // Alpha Album is the first tile and holds two songs, hence the playlist size of 2 and Alpha
    // One as the current song.
    emit albums->itemDoubleClicked(albums->item(0));
    QTRY_COMPARE_WITH_TIMEOUT(player->playlist().size(), 2, 30000);
    QCOMPARE(player->currentSong().title, QStringLiteral("Alpha One"));
    QVERIFY(!player->currentSong().sourceId.isEmpty());
    // The server streamed it and counts the play: its recently played list names the album.
    QTRY_COMPARE_WITH_TIMEOUT(recentAlbum(), QStringLiteral("Alpha Album"), 30000);
    // Either playback is running or the half-second first song has already ended and the player
    // has moved on.
    QTRY_VERIFY_WITH_TIMEOUT(
        player->playbackState() == QMediaPlayer::PlayingState || player->currentIndex() > 0, 30000);
}

void TestSubsonicServer::searchFindsSongs()
{
    openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(list(m_window.get(), "allSongsList")->count(), 3, 30000);
    auto *input = widget<QLineEdit>(m_window.get(), "searchInput");
    input->setText(QStringLiteral("Beta"));
    // Return starts the search; of the three titles only "Beta Song" contains "Beta", so exactly
    // one result is expected.
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(list(m_window.get(), "resultsList")).size(), 1, 30000);
    QVERIFY(rowTexts(list(m_window.get(), "resultsList")).first().startsWith(QLatin1String("Beta Song - Bob")));
}

void TestSubsonicServer::lyricsComeFromTheServer()
{
    openWindow();
    QListWidget *songs = list(m_window.get(), "allSongsList");
    QTRY_COMPARE_WITH_TIMEOUT(songs->count(), 3, 30000);
    const QStringList rows = rowTexts(songs);
    // The song order is not fixed, so the Beta row is found by a regular expression matched
    // against the whole row text; the cast narrows the qsizetype index.
    const int beta = static_cast<int>(rows.indexOf(QRegularExpression(QStringLiteral("Beta Song.*"))));
    QVERIFY(beta >= 0);
    emit songs->itemDoubleClicked(songs->item(beta));
    // The lyrics page names the song only when it has lyrics to show.
    QTRY_COMPARE_WITH_TIMEOUT(
        widget<QLabel>(m_window.get(), "lyricsTitle")->text(), QStringLiteral("Beta Song"), 30000);
}

void TestSubsonicServer::chartsShowTheMostPlayedAlbums()
{
    openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(list(m_window.get(), "albumList")->count(), 2, 30000);
    // Clicking the Charts tab fills the ranking list from the server.
    QTest::mouseClick(tab(m_window.get(), pageNumber(PageIndex::Charts)), Qt::LeftButton);
    QListWidget *chart = list(m_window.get(), "rankingList");
    QTRY_COMPARE_WITH_TIMEOUT(chart->count(), 2, 30000);
    // In the server's order of most played; the artist and song charts are not offered.
    QUrlQuery frequent;
    // The expected rows come from the server's own frequent list, e.g. "1. Alpha Album - Ann" when
    // the earlier test's play put Alpha Album first.
    frequent.addQueryItem(QStringLiteral("type"), QStringLiteral("frequent"));
    QStringList expected;
    const QJsonArray albums = ask(QStringLiteral("getAlbumList2"), frequent)
                                  .value(QLatin1String("albumList2"))
                                  .toObject()
                                  .value(QLatin1String("album"))
                                  .toArray();
    for (int i = 0; i < albums.size(); ++i) {
        const QJsonObject album = albums.at(i).toObject();
        expected << QStringLiteral("%1. %2 - %3")
                        .arg(i + 1)
                        .arg(album.value(QLatin1String("name")).toString(),
                            album.value(QLatin1String("artist")).toString());
    }
    QCOMPARE(rowTexts(chart), expected);
    // With this server only the album chart exists, so the chart kind selector stays hidden.
    QVERIFY(widget<QComboBox>(m_window.get(), "rankingTypeSelector")->isHidden());
    MusicPlayer *player = m_window->findChild<MusicPlayer *>();
    // The chart rows equal expected, so the Beta Album index in expected is also its row in the
    // chart.
    const int beta = static_cast<int>(expected.indexOf(QRegularExpression(QStringLiteral(".*Beta Album.*"))));
    QVERIFY(beta >= 0);
    emit chart->itemDoubleClicked(chart->item(beta));
    QTRY_COMPARE_WITH_TIMEOUT(player->currentSong().title, QStringLiteral("Beta Song"), 30000);
}

void TestSubsonicServer::aRefusedLoginIsSaidOnThePages()
{
    // Set before the window is built so it signs in with the wrong password; init restores the
    // right one for the next test.
    qputenv("VELORA_SERVER_PASSWORD", "not the password");
    openWindow();
    for (const char *name : { "albumNoticeText", "songsNoticeText" }) {
        auto *text = widget<QLabel>(m_window.get(), name);
        QTRY_VERIFY_WITH_TIMEOUT(text->text().contains(QLatin1String("Wrong username or password")), 30000);
        // Both notices must also name the server's address.
        QVERIFY2(text->text().contains(m_baseUrl.toString()), qPrintable(text->text()));
    }
    // After the refusal neither list gains any items.
    QCOMPARE(list(m_window.get(), "albumList")->count(), 0);
    QCOMPARE(list(m_window.get(), "allSongsList")->count(), 0);
}

QTEST_MAIN(TestSubsonicServer)
#include "tst_subsonicserver.moc"
