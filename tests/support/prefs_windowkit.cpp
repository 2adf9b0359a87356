/*
 * Test helpers that drive the player's main window and its stored state from outside.
 * writeTaggedAudio makes silent FLAC files with one ffmpeg run. clearSettings and
 * clearLibraryStore wipe the QSettings store and the library store files. storedLibrary reads the
 * library back through a LibraryStore of its own. The menu helpers find actions by text, or by
 * data among grouped actions. triggerRowMenu opens a row's context menu by emitting the list's
 * request signal, answers the menu from a polling timer, and retries when no menu appeared.
 */
#include "prefs_windowkit.h"

#include "librarystore.h"
#include "mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace WindowKit {

bool writeTaggedAudio(const QList<TaggedAudio> &files)
{
    // With nothing to write, ffmpeg is not started and the call counts as a success.
    if (files.isEmpty())
        return true;
    // "-y" overwrites existing files without asking, and the single anullsrc input at 8000 Hz mono
    // is shared by every output added below.
    QStringList args { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=8000:cl=mono") };
    for (const TaggedAudio &file : files) {
        // Options placed before each path apply to that output only, so each file gets its own
        // length: seconds = 3 adds "-t 3".
        args << QStringLiteral("-t") << QString::number(file.seconds) << QStringLiteral("-c:a")
             << QStringLiteral("flac");
        if (!file.title.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("title=") + file.title;
        if (!file.artist.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("artist=") + file.artist;
        if (!file.album.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("album=") + file.album;
        args << QStringLiteral("-f") << QStringLiteral("flac") << file.path;
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // Fails when ffmpeg cannot start, runs longer than 60 seconds, crashes or exits nonzero; its
    // stderr is logged for the test output.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

void clearLibraryStore()
{
    const QString path = LibraryStore::defaultPath();
    const QFileInfo info(path);
    // Takes every file in the store's folder whose name starts with the store's file name, so
    // files named after the store with any suffix are removed with it.
    const QStringList files = QDir(info.absolutePath()).entryList({ info.fileName() + u'*' }, QDir::Files);
    for (const QString &name : files)
        QFile::remove(info.absolutePath() + u'/' + name);
}

QList<LocalMusicFile> storedLibrary(bool *opened)
{
    QList<LocalMusicFile> files;
    // Cleared first, so *opened reads false on every early return below.
    if (opened)
        *opened = false;
    // A missing store gives an empty list without opening anything.
    if (!QFileInfo::exists(LibraryStore::defaultPath()))
        return files;
    LibraryStore store;
    const LibraryStore::OpenReport report = store.open(LibraryStore::defaultPath());
    if (report.status != LibraryStore::OpenStatus::Opened)
        return files;
    if (opened)
        *opened = true;
    // Rows arrive in batches and are appended in arrival order.
    store.read([&files](const QList<LocalMusicFile> &batch) { files += batch; });
    return files;
}

QStringList storedLibraryPaths()
{
    QStringList paths;
    for (const LocalMusicFile &file : storedLibrary())
        paths.append(file.filePath);
    return paths;
}

void clearSettings()
{
    QSettings settings(QStringLiteral("Velora"), QStringLiteral("VeloraPlayer"));
    // Synced at once so the cleared state is on disk before the library store goes and the next
    // window reads the settings.
    settings.clear();
    settings.sync();
    clearLibraryStore();
}

QAction *menuAction(MainWindow &window, const QString &text)
{
    // Exact text match against every action among the window's descendants; the first match wins,
    // and null means no such action.
    const QList<QAction *> actions = window.findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QAction *languageAction(MainWindow &window, const QString &code)
{
    // Only actions that belong to an action group are searched, comparing their data as a string,
    // e.g. "en".
    const QList<QActionGroup *> groups = window.findChildren<QActionGroup *>();
    for (QActionGroup *group : groups) {
        const QList<QAction *> actions = group->actions();
        for (QAction *action : actions) {
            if (action->data().toString() == code)
                return action;
        }
    }
    return nullptr;
}

// One attempt; false in *shown when the menu closed before it could be answered (a modal
// box of the failing catalogue load closes open pop-ups).
static bool triggerRowMenuOnce(
    QListWidget *list, QListWidgetItem *item, const QString &entry, bool *seen, QString *statusAfter)
{
    bool found = false;
    bool shown = false;
    QTimer poller;
    poller.setInterval(10);
    // Every 10 ms the poller looks for an active popup menu; the first one found stops polling and
    // counts as shown. A matching entry is triggered only after its menu is closed. Without a
    // match the menu is just closed.
    QObject::connect(&poller, &QTimer::timeout, &poller, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        poller.stop();
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->text() == entry) {
                found = true;
                menu->close();
                action->trigger();
                // Read right after the trigger, before later events can replace the status line.
                if (statusAfter)
                    *statusAfter = statusText(*list->window());
                return;
            }
        }
        menu->close();
    });
    poller.start();
    // If the row's centre does not hit this item, the attempt ends without writing *seen, so the
    // caller's seen stays false and it tries again.
    const QPoint pos = list->visualItemRect(item).center();
    if (list->itemAt(pos) != item)
        return false;
    // The poller can only fire while an event loop runs inside this call; once it returns, polling
    // stops and shown tells whether a popup appeared meanwhile.
    emit list->customContextMenuRequested(pos);
    poller.stop();
    *seen = shown;
    return shown && found;
}

bool triggerRowMenu(QListWidget *list, int row, const QString &entry, QString *statusAfter)
{
    // At most three attempts; the first attempt that saw a menu ends the loop with its result, and
    // a missing row returns false at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Fetched anew: the page may rebuild its rows while a menu is open.
        QListWidgetItem *item = list->item(row);
        if (!item)
            return false;
        bool seen = false;
        const bool done = triggerRowMenuOnce(list, item, entry, &seen, statusAfter);
        if (seen)
            return done;
    }
    return false;
}

QStringList rowTexts(const QListWidget *list)
{
    QStringList texts;
    // Texts of all rows in row order; an empty list gives an empty result.
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

QString statusText(QWidget &window)
{
    // Looks up a QLabel object named "statusBar" anywhere below the widget; an empty string when
    // there is none.
    auto *label = window.findChild<QLabel *>(QStringLiteral("statusBar"));
    return label ? label->text() : QString();
}

} // namespace WindowKit
