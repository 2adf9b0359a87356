// A large local library: the time from start to a visible window and to every row listed, the
// resident memory, the cost of a preference change, a rescan and a first scan of every file with
// the longest stall of the event loop meanwhile, and one removal.
//
// Usage: bench_startup [files]   (default 10000)
// Runs headless with private settings and data folders; the real user's are never touched.
// The library is prepared first (hard links of one tagged file, spread over folders of 1,000,
// and a library store that holds them); the start itself is measured in a fresh process, so
// nothing of the preparation is in the figures.

#include "librarystore.h"
#include "localmusicmanager.h"
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "prefs_windowkit.h"
#include "settings.h"
#include "tagprobe.h"
#include "wavwriter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr int FilesPerFolder = 1000;

// One short tagged FLAC (or, without ffmpeg, a bare WAV) under many names: the cost measured is
// the program's, not the variety of the files.
QString makeSample(const QString &dir)
{
    const QString flac = dir + QStringLiteral("/sample.flac");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=8000:cl=mono"),
            QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-metadata"), QStringLiteral("title=Sample"),
            QStringLiteral("-metadata"), QStringLiteral("artist=Bench"), QStringLiteral("-metadata"),
            QStringLiteral("album=Numbers"), flac });
    if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 && QFile::exists(flac))
        return flac;

    const QString wav = dir + QStringLiteral("/sample.wav");
    // 0.1 s of 8 kHz 16-bit mono silence.
    if (!writeWav(wav, 100, 8000, false))
        return QString();
    return wav;
}

// A hard link keeps the disk small; where there are none, a copy.
bool linkOrCopy(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
#endif
    return QFile::copy(from, to);
}

// Runs the event loop as the program does until done() holds. QTest::qWaitFor sleeps 10 ms
// between its turns, which would add 10 ms to every file of a scan that reads one file per turn.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // done() may turn true without another event to wake the loop
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The longest time the event loop went without a turn, while it runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
            ++m_turns;
        });
    }
    void start()
    {
        m_longest = 0;
        m_turns = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return double(m_longest) / 1e6; }
    qint64 turns() const { return m_turns; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_turns = 0;
};

void line(const char *what, qint64 ms)
{
    std::printf("%-52s %8lld ms\n", what, static_cast<long long>(ms));
}

} // namespace

// The measured start: a new process whose library store holds the prepared library.
int measure(int argc, char *argv[], int files, const QString &music)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeloraPlayer"));
    // Answers every modal box (the catalogue load fails: no server runs here).
    ModalBoxCloser closer;
    closer.start();

    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    const qint64 constructed = clock.elapsed();
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    auto *manager = window.findChild<LocalMusicManager *>();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed\n");
    const qint64 visible = clock.elapsed();
    waitFor([&] { return list->count() == files; });
    const qint64 listed = clock.elapsed();
    // Let the page settle (nothing is read again: every stamp matches).
    QTest::qWait(200);

    line("constructor:", constructed);
    line("start to visible window (goal < 500):", visible);
    std::printf("%-52s %8lld ms\n", qPrintable(QStringLiteral("start to all %1 rows listed (goal < 2000):").arg(files)),
        static_cast<long long>(listed));
    std::printf("%-52s %8ld MB\n", "resident memory, all rows listed (goal < 200):", residentKb() / 1024);
    std::printf("%-52s %8lld\n", "library entries:", static_cast<long long>(manager->musicFiles().size()));

    // A preference change: the setting written through the menu, then the settings file synced.
    QAction *autoPlay = WindowKit::menuAction(window, QStringLiteral("启动程序自动播放"));
    QAction *theme = WindowKit::menuAction(window, QStringLiteral("浅色主题"));
    qint64 worstPref = 0;
    for (int i = 0; i < 4 && autoPlay; ++i) {
        clock.restart();
        autoPlay->trigger();
        Settings().sync();
        worstPref = qMax(worstPref, clock.elapsed());
    }
    line("preference change + settings sync, worst of 4 (< 50):", worstPref);
    qint64 worstTheme = 0;
    for (int i = 0; i < 2 && theme; ++i) {
        clock.restart();
        theme->trigger();
        Settings().sync();
        worstTheme = qMax(worstTheme, clock.elapsed());
    }
    line("theme switch (restyles the window), worst of 2:", worstTheme);
    std::printf(
        "%-52s %8lld KB\n", "settings file:", static_cast<long long>(QFileInfo(Settings().fileName()).size() / 1024));
    std::fflush(stdout);

    // A rescan of the same folder: every file known, none read again.
    StallMeter stall;
    bool finished = false;
    QObject::connect(manager, &LocalMusicManager::scanFinished, &app, [&finished] { finished = true; });
    window.setFolderChooser([music](QWidget *) { return music; });
    stall.start();
    clock.restart();
    QMetaObject::invokeMethod(&window, "selectMusicFolder");
    waitFor([&] { return finished; });
    const qint64 rescanned = clock.elapsed();
    waitFor([&] { return list->count() == files; });
    const qint64 relisted = clock.elapsed();
    stall.stop();
    line("rescan, nothing changed: scan finished", rescanned);
    line("rescan, nothing changed: rows listed again", relisted);
    std::printf("%-52s %8.1f ms (%lld turns)\n", "rescan: longest event-loop stall (goal < 16):", stall.longestMs(),
        static_cast<long long>(stall.turns()));
    std::fflush(stdout);

    // A first scan: the library cleared, every file read.
    window.findChild<QPushButton *>(QStringLiteral("clearLocalBtn"))->click();
    finished = false;
    stall.start();
    clock.restart();
    window.findChild<QPushButton *>(QStringLiteral("scanLocalBtn"))->click();
    waitFor([&] { return finished; });
    const qint64 scanned = clock.elapsed();
    waitFor([&] { return list->count() == files; });
    const qint64 scannedListed = clock.elapsed();
    stall.stop();
    line("first scan, every file read: scan finished", scanned);
    line("first scan: rows listed", scannedListed);
    std::printf("%-52s %8.1f ms (%lld turns)\n", "first scan: longest event-loop stall (goal < 16):", stall.longestMs(),
        static_cast<long long>(stall.turns()));
    std::printf("%-52s %8ld MB\n", "resident memory after the scans:", residentKb() / 1024);

    // Remove the first row through the page's context menu.
    QTimer menuDriver;
    QObject::connect(&menuDriver, &QTimer::timeout, &app, [&menuDriver] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuDriver.stop();
        auto *remove = menu->findChild<QAction *>(QStringLiteral("localRemoveAction"));
        menu->close();
        if (remove)
            remove->trigger();
    });
    menuDriver.start(1);
    clock.restart();
    emit list->customContextMenuRequested(list->visualItemRect(list->item(0)).center());
    waitFor([&] { return list->count() == files - 1; });
    line("remove one row: listed again", clock.elapsed());
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc > 3 && QByteArray(argv[1]) == "--measure")
        return measure(argc, argv, QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));

    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    if (files < 2) {
        std::fprintf(stderr, "usage: bench_startup [files]   (at least 2)\n");
        return 2;
    }

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    if (qEnvironmentVariableIsEmpty("VELORA_SERVER_URL"))
        qputenv("VELORA_SERVER_URL", "http://127.0.0.1:9");
    // The program's own debug lines would dominate the figures on a terminal.
    qputenv("QT_LOGGING_RULES", "default.debug=false");

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeloraPlayer"));
    const QString music = home.filePath(QStringLiteral("music"));
    const QString sample = makeSample(home.path());
    if (sample.isEmpty()) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }
    const ProbeResult tags = probeAudioFile(sample);
    const LibraryStore::FileStamp stamp = LibraryStore::stampOf(sample);
    const QString suffix = QFileInfo(sample).suffix();
    QList<LocalMusicFile> library;
    library.reserve(files);
    for (int i = 0; i < files; ++i) {
        const QString folder = music + QStringLiteral("/%1").arg(i / FilesPerFolder, 3, 10, QLatin1Char('0'));
        if (i % FilesPerFolder == 0)
            QDir().mkpath(folder);
        const QString name = QStringLiteral("%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(suffix);
        const QString path = folder + u'/' + name;
        if (!linkOrCopy(sample, path)) {
            std::fprintf(stderr, "cannot link the sample file\n");
            return 1;
        }
        LocalMusicFile file;
        file.filePath = path;
        file.fileName = name;
        // Titles of their own, as a real library has.
        file.title = tags.title + QStringLiteral(" %1").arg(i);
        file.artist = tags.artist;
        file.album = tags.album;
        file.duration = tags.duration;
        file.fileType = suffix;
        file.fileSize = stamp.size;
        file.modifiedMs = stamp.modifiedMs;
        library.append(file);
    }
    {
        LibraryStore store;
        if (store.open(LibraryStore::defaultPath()).status == LibraryStore::OpenStatus::Failed
            || !store.replaceAll(library)) {
            std::fprintf(stderr, "cannot write the library store: %s\n", qPrintable(store.lastError()));
            return 1;
        }
    }
    QSettings(QStringLiteral("Velora"), QStringLiteral("VeloraPlayer"))
        .setValue(QStringLiteral("localMusic/scanPath"), music);
    std::printf("stored library: %d %s files (hard links), store %lld KB\n", files, qPrintable(suffix),
        static_cast<long long>(QFileInfo(LibraryStore::defaultPath()).size() / 1024));

    // The tag reading alone, for comparison (the file is in the page cache from here on, as it
    // is for the measured start).
    QElapsedTimer clock;
    clock.start();
    const int probes = qMin(files, 2000);
    for (int i = 0; i < probes; ++i)
        probeAudioFile(library.at(i).filePath);
    std::printf("reading the tags of one file alone:                   %8.3f ms\n", double(clock.elapsed()) / probes);
    std::fflush(stdout);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--measure"), QString::number(files), music });
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the measured start failed\n");
        return 1;
    }
    return 0;
}
