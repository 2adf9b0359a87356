/*
 * Maps each setting to a key in one QSettings store and converts values on the way. Plain
 * preferences are read with a default when their key is absent. The saved play session and the
 * local library are handed back as raw variants or lists for their readers to check. Session
 * values share one group so that a single remove clears them, and the local library is written as
 * a list of per-file maps plus a count.
 */
#include "settings.h"

#include <QVariant>
#include <QVariantMap>

namespace {

const QString AutoStartKey = QStringLiteral("autoStart");
const QString AutoPlayKey = QStringLiteral("autoPlay");
const QString DarkModeKey = QStringLiteral("darkMode");
const QString LanguageKey = QStringLiteral("language");
const QString DefaultLanguage = QStringLiteral("zh");
const QString CloseToTrayKey = QStringLiteral("closeToTray");

// Every session key below starts with this group name; removeStoredSession() relies on that to
// erase them all with one call.
const QString SessionGroup = QStringLiteral("session");
const QString SessionVersionKey = QStringLiteral("session/version");
const QString SessionQueueKey = QStringLiteral("session/queue");
const QString SessionCurrentKey = QStringLiteral("session/currentIndex");
const QString SessionPositionKey = QStringLiteral("session/positionMs");
const QString SessionVolumeKey = QStringLiteral("session/volume");
const QString SessionPlayModeKey = QStringLiteral("session/playMode");

const QString ScanPathKey = QStringLiteral("localMusic/scanPath");
const QString MusicFilesKey = QStringLiteral("localMusic/musicFiles");
const QString FileCountKey = QStringLiteral("localMusic/fileCount");

// Turns one file record into the map stored per entry; these key names are what readers of
// storedLocalFiles() must look up.
QVariantMap toStoredMap(const LocalMusicFile &file)
{
    QVariantMap map;
    map.insert(QStringLiteral("filePath"), file.filePath);
    map.insert(QStringLiteral("fileName"), file.fileName);
    map.insert(QStringLiteral("title"), file.title);
    map.insert(QStringLiteral("artist"), file.artist);
    map.insert(QStringLiteral("album"), file.album);
    map.insert(QStringLiteral("duration"), file.duration);
    map.insert(QStringLiteral("fileType"), file.fileType);
    return map;
}

} // namespace

// Each instance opens the store by the same organisation and application names, so all instances
// read and write one set of values.
Settings::Settings()
    : m_store(QStringLiteral("Velora"), QStringLiteral("VeloraPlayer"))
{
}

bool Settings::autoStart() const
{
    return m_store.value(AutoStartKey, false).toBool();
}

void Settings::setAutoStart(bool enabled)
{
    m_store.setValue(AutoStartKey, enabled);
}

bool Settings::autoPlay() const
{
    return m_store.value(AutoPlayKey, false).toBool();
}

void Settings::setAutoPlay(bool enabled)
{
    m_store.setValue(AutoPlayKey, enabled);
}

bool Settings::darkMode() const
{
    return m_store.value(DarkModeKey, false).toBool();
}

void Settings::setDarkMode(bool enabled)
{
    m_store.setValue(DarkModeKey, enabled);
}

// An absent key yields DefaultLanguage; a stored value is returned as written, without checking
// that it is a known code.
QString Settings::language() const
{
    return m_store.value(LanguageKey, DefaultLanguage).toString();
}

void Settings::setLanguage(const QString &code)
{
    m_store.setValue(LanguageKey, code);
}

bool Settings::closeToTray() const
{
    return m_store.value(CloseToTrayKey, false).toBool();
}

void Settings::setCloseToTray(bool enabled)
{
    m_store.setValue(CloseToTrayKey, enabled);
}

// Only the version key counts: a session holding that key but missing other values still reports
// true, and storedSession() gives invalid variants for the gaps.
bool Settings::hasStoredSession() const
{
    return m_store.contains(SessionVersionKey);
}

Settings::StoredSession Settings::storedSession() const
{
    StoredSession session;
    // Values are returned unconverted; an absent key gives an invalid QVariant, not a default.
    session.version = m_store.value(SessionVersionKey);
    session.queue = m_store.value(SessionQueueKey).toByteArray();
    session.currentIndex = m_store.value(SessionCurrentKey);
    session.positionMs = m_store.value(SessionPositionKey);
    session.volume = m_store.value(SessionVolumeKey);
    session.playMode = m_store.value(SessionPlayModeKey);
    return session;
}

void Settings::setStoredSession(
    int version, const QByteArray &queue, int currentIndex, qint64 positionMs, int volume, int playMode)
{
    m_store.setValue(SessionVersionKey, version);
    m_store.setValue(SessionQueueKey, queue);
    m_store.setValue(SessionCurrentKey, currentIndex);
    m_store.setValue(SessionPositionKey, positionMs);
    m_store.setValue(SessionVolumeKey, volume);
    m_store.setValue(SessionPlayModeKey, playMode);
}

// Removing the group name drops every key beneath it, which covers all six keys written by
// setStoredSession().
void Settings::removeStoredSession()
{
    m_store.remove(SessionGroup);
}

QString Settings::localScanPath() const
{
    return m_store.value(ScanPathKey, QString()).toString();
}

void Settings::setLocalScanPath(const QString &path)
{
    m_store.setValue(ScanPathKey, path);
}

QVariant Settings::storedLocalFileCount() const
{
    return m_store.value(FileCountKey);
}

QVariantList Settings::storedLocalFiles() const
{
    return m_store.value(MusicFilesKey).toList();
}

// The count is written next to the list so a reader can compare the two; it is converted to
// qlonglong from the list's size type.
void Settings::setStoredLocalLibrary(const QList<LocalMusicFile> &files)
{
    QVariantList list;
    list.reserve(files.size());
    for (const LocalMusicFile &file : files)
        list.append(toStoredMap(file));
    m_store.setValue(MusicFilesKey, list);
    m_store.setValue(FileCountKey, qlonglong(files.size()));
}

// Leaves the scan path in place; only the file list and its count go.
void Settings::removeStoredLocalLibrary()
{
    m_store.remove(MusicFilesKey);
    m_store.remove(FileCountKey);
}

// Gives the store key for each connection setting; a value outside the enumerators falls through
// the switch and yields an empty name.
QString Settings::catalogueKeyName(CatalogueKey key)
{
    switch (key) {
    case CatalogueKey::ServerUrl:
        return QStringLiteral("server/baseUrl");
    case CatalogueKey::TrustedCertificates:
        return QStringLiteral("server/trustedCertificates");
    case CatalogueKey::SkipCertificateCheck:
        return QStringLiteral("server/skipCertificateCheck");
    case CatalogueKey::TransferTimeoutMs:
        return QStringLiteral("server/transferTimeoutMs");
    case CatalogueKey::RequestDeadlineMs:
        return QStringLiteral("server/requestDeadlineMs");
    case CatalogueKey::AnswerTimeoutMs:
        return QStringLiteral("server/answerTimeoutMs");
    case CatalogueKey::ServerKind:
        return QStringLiteral("server/kind");
    case CatalogueKey::ServerUser:
        return QStringLiteral("server/user");
    }
    return QString();
}

// An absent key reads as an empty string, so callers cannot tell an unset value from one set to
// empty.
QString Settings::catalogueValue(CatalogueKey key) const
{
    return m_store.value(catalogueKeyName(key)).toString();
}

// QSettings otherwise writes lazily; calling this before status() makes the status reflect this
// write.
void Settings::sync()
{
    m_store.sync();
}

QSettings::Status Settings::status() const
{
    return m_store.status();
}

QString Settings::fileName() const
{
    return m_store.fileName();
}
