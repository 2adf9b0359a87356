/*
 * Speaks a catalogue server's REST API over HTTP. Each operation builds a method URL with
 * authentication parameters, sends it through one QNetworkAccessManager and turns the JSON answer
 * into Song and Album records for a callback. Before the first real request the client must know
 * both the password and the server's API version. Until then requests queue in m_waiting while it
 * asks for a password and pings, and advance() flushes the queue once both are known. Each reply's
 * outcome is left in m_lastError for the handler to read, and server ids are mapped to small local
 * numbers used by the rest of the program.
 */
#include "subsonicclient.h"

#include "catalogueconfig.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QVersionNumber>

#include <algorithm>
#include <utility>

namespace {

// Set on requests that a catalogue refresh leaves running: play counts and the version ping.
const char *const KeepOnCancelProperty = "veloraKeepOnCancel";

// Codes of status "failed" that say the user could not be authenticated or authorised.
bool isLoginFailure(int code)
{
    // The range is inclusive, so 40 and 50 both count; a refusal in this band makes send() drop
    // the password and ask for it again.
    return code >= 40 && code <= 50;
}

// Ids are strings in the API; a server that sends numbers is read the same way.
QString idOf(const QJsonValue &value)
{
    // Numbers become integer text, e.g. 42 gives "42"; any other type (null, missing, object)
    // yields an empty id, which the number mapping then turns into 0.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return QString();
}

int intOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInt(0);
}

QString stringOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// "[mm:ss.xx]" for a time in milliseconds; minutes unbounded.
QString lrcStamp(qint64 ms)
{
    // Negative times, which an offset larger than a line's start can give, are shown as
    // [00:00.00]. For example, 83456 ms gives minutes 1, seconds 83 % 60 = 23 and hundredths 456 /
    // 10 = 45, so [01:23.45]; the last digit is truncated, not rounded.
    ms = qMax<qint64>(0, ms);
    return QStringLiteral("[%1:%2.%3]")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
}

} // namespace

SubsonicClient::SubsonicClient(const QString &user, const QString &password, QObject *parent)
    : CatalogueSource(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_user(user)
    , m_password(password)
    , m_sslConfiguration(CatalogueConfig::sslConfiguration())
    , m_limits { CatalogueConfig::baseUrl().toString(), CatalogueConfig::transferTimeoutMs(),
        CatalogueConfig::requestDeadlineMs(), CatalogueConfig::answerTimeoutMs() }
{
    // An empty password means advance() asks for one before the first request.
    m_passwordKnown = !password.isEmpty();
    m_restUrl = CatalogueConfig::baseUrl();
    // The REST path is appended to any path the base URL has: a base path /music gives
    // /music/rest/, and methodUrl() then adds e.g. getAlbum.view.
    m_restUrl.setPath(m_restUrl.path() + QStringLiteral("/rest/"));
    qDebug().noquote() << tr("Subsonic 客户端已初始化，服务器:") << m_limits.serverAddress << tr("用户:") << m_user;
    if (m_sslConfiguration.peerVerifyMode() == QSslSocket::VerifyNone)
        qWarning().noquote() << tr("已关闭证书验证，服务器身份未经核实");
}

SubsonicClient::~SubsonicClient()
{
    // Replies still running die with m_manager; make sure none of them reaches a handler first.
    const QList<QNetworkReply *> replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect(this);
}

// ---- Request building ----

bool SubsonicClient::supportsTokenAuth(const QString &version)
{
    // An empty or unparsable version gives a null number and so false; normalized() drops trailing
    // zeros, so "1.13.0" compares equal to 1.13 and passes, while "1.12" fails.
    const QVersionNumber number = QVersionNumber::fromString(version);
    return !number.isNull() && number.normalized() >= QVersionNumber(1, 13);
}

QUrlQuery SubsonicClient::authQuery(const QString &user, const QString &password, bool token, const QString &salt)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("u"), user);
    if (token) {
        // Token form: t is the hex MD5 of the password followed by the salt, and s carries the
        // salt so the server can repeat the hash; the password itself is not sent.
        const QByteArray hash = QCryptographicHash::hash((password + salt).toUtf8(), QCryptographicHash::Md5).toHex();
        query.addQueryItem(QStringLiteral("t"), QString::fromLatin1(hash));
        query.addQueryItem(QStringLiteral("s"), salt);
    } else {
        // Fallback form: the password's UTF-8 bytes as hex behind an enc: prefix, used when the
        // version does not support tokens.
        query.addQueryItem(
            QStringLiteral("p"), QStringLiteral("enc:") + QString::fromLatin1(password.toUtf8().toHex()));
    }
    query.addQueryItem(QStringLiteral("v"), QLatin1String(ProtocolVersion));
    query.addQueryItem(QStringLiteral("c"), QLatin1String(ClientName));
    query.addQueryItem(QStringLiteral("f"), QStringLiteral("json"));
    return query;
}

QString SubsonicClient::newSalt()
{
    // A fresh salt for each URL: the low 48 bits of a system random number as exactly 12 hex
    // digits, zero-padded, so 0x3f gives 00000000003f.
    const quint64 bits = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1").arg(bits & 0xFFFFFFFFFFFFULL, 12, 16, QLatin1Char('0'));
}

QUrl SubsonicClient::methodUrl(const QString &method, const QUrlQuery &parameters) const
{
    QUrl url = m_restUrl;
    url.setPath(url.path() + method + QStringLiteral(".view"));
    // Before the ping has answered (a song started from an earlier list) the hex password is
    // the form every server version accepts.
    QUrlQuery query = authQuery(m_user, m_password, supportsTokenAuth(m_serverVersion), newSalt());
    // Caller parameters follow the auth items; they are taken fully decoded so that the loop below
    // encodes each of them exactly once.
    const auto items = parameters.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items)
        query.addQueryItem(item.first, item.second);
    // Every reserved character encoded: a keyword with "&", "+" or "=" stays one value.
    QString encoded;
    const auto all = query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : all) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    // StrictMode takes the already percent-encoded text as it is instead of reinterpreting it.
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

// ---- Reply reading ----

SubsonicClient::Response SubsonicClient::readResponse(const QByteArray &body, const QString &serverAddress)
{
    Response response;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Anything that is not a JSON object with the wrapper object inside, such as an HTML error
    // page, is reported as Malformed.
    const QJsonValue inner = doc.isObject() ? doc.object().value(QLatin1String("subsonic-response")) : QJsonValue();
    if (!inner.isObject()) {
        response.error
            = { ApiError::Malformed, tr("%1 的回复不是 Subsonic 服务器的数据，请检查服务器地址").arg(serverAddress) };
        return response;
    }
    response.body = inner.toObject();
    if (response.body.value(QLatin1String("status")).toString() == QLatin1String("ok"))
        return response;
    const QJsonObject error = response.body.value(QLatin1String("error")).toObject();
    // A missing code reads as 0, which isLoginFailure() rejects, so such an answer counts as a
    // plain refusal.
    response.code = intOf(error, "code");
    QString message = stringOf(error, "message");
    if (message.isEmpty())
        message = tr("错误代码 %1").arg(response.code);
    response.error.kind = ApiError::Server;
    response.error.message = isLoginFailure(response.code) ? tr("无法登录服务器 %1: %2").arg(serverAddress, message)
                                                           : tr("服务器 %1 拒绝了请求: %2").arg(serverAddress, message);
    // Cleared so that handlers see an empty object on any API error and must consult the error to
    // learn why.
    response.body = QJsonObject();
    return response;
}

QJsonArray SubsonicClient::listOf(const QJsonValue &value)
{
    // A single object where a list is expected becomes a one-element array; anything else,
    // including a missing key, gives an empty array.
    if (value.isArray())
        return value.toArray();
    if (value.isObject())
        return QJsonArray { value };
    return {};
}

int SubsonicClient::songNumber(const QString &sourceId)
{
    // Numbers are handed out in order of first sight and kept for the client's life, so ids "a",
    // "b", "a" get 1, 2, 1. The reverse map lets songKey() turn a number back into the server id.
    // An empty id gets 0, which the list readers drop.
    if (sourceId.isEmpty())
        return 0;
    auto it = m_songNumbers.constFind(sourceId);
    if (it != m_songNumbers.constEnd())
        return it.value();
    const int number = static_cast<int>(m_songNumbers.size()) + 1;
    m_songNumbers.insert(sourceId, number);
    m_songIds.insert(number, sourceId);
    return number;
}

// Uses the same scheme as songNumber() but a separate sequence, so a song 1 and an album 1 may
// both exist.
int SubsonicClient::albumNumber(const QString &sourceId)
{
    if (sourceId.isEmpty())
        return 0;
    auto it = m_albumNumbers.constFind(sourceId);
    if (it != m_albumNumbers.constEnd())
        return it.value();
    const int number = static_cast<int>(m_albumNumbers.size()) + 1;
    m_albumNumbers.insert(sourceId, number);
    m_albumIds.insert(number, sourceId);
    return number;
}

Song SubsonicClient::songFromJson(const QJsonObject &child)
{
    Song song;
    song.sourceId = idOf(child.value(QLatin1String("id")));
    // Reading a song registers its own id and its album's id, so a listed song's album can later
    // be asked for by number even if that album was never listed.
    song.id = songNumber(song.sourceId);
    song.albumId = albumNumber(idOf(child.value(QLatin1String("albumId"))));
    song.title = stringOf(child, "title");
    song.artist = stringOf(child, "artist");
    song.duration = intOf(child, "duration");
    song.filePath = stringOf(child, "path"); // for the user's eyes; the media come through stream
    song.trackNumber = intOf(child, "track");
    song.genre = stringOf(child, "genre");
    song.playCount = intOf(child, "playCount");
    return song;
}

Album SubsonicClient::albumFromJson(const QJsonObject &album)
{
    Album record;
    record.sourceId = idOf(album.value(QLatin1String("id")));
    record.id = albumNumber(record.sourceId);
    record.name = stringOf(album, "name");
    // Some answers name the album under title instead of name; name wins when both are present.
    if (record.name.isEmpty())
        record.name = stringOf(album, "title");
    record.artist = stringOf(album, "artist");
    // The cover-art id is kept as given for coverUrl(); when it is absent, cover stays empty and
    // no cover URL is built.
    record.cover = idOf(album.value(QLatin1String("coverArt")));
    record.year = intOf(album, "year");
    record.songCount = intOf(album, "songCount");
    return record;
}

QString SubsonicClient::lyricsFromStructured(const QJsonObject &lyricsList)
{
    const QJsonArray sets = listOf(lyricsList.value(QLatin1String("structuredLyrics")));
    if (sets.isEmpty())
        return QString();
    // The first synced set wins; when none is synced the first set is used, and its lines come out
    // without time stamps.
    QJsonObject chosen = sets.first().toObject();
    for (const QJsonValue &set : sets) {
        if (set.toObject().value(QLatin1String("synced")).toBool()) {
            chosen = set.toObject();
            break;
        }
    }
    const bool synced = chosen.value(QLatin1String("synced")).toBool();
    // A positive offset shows the lines sooner.
    const qint64 offset = chosen.value(QLatin1String("offset")).toInteger();
    QStringList lines;
    for (const QJsonValue &value : listOf(chosen.value(QLatin1String("line")))) {
        const QJsonObject line = value.toObject();
        const QString text = stringOf(line, "value");
        // Example: a line starting at 5000 ms with offset 200 becomes [00:04.80] followed by its
        // text.
        if (synced)
            lines.append(lrcStamp(line.value(QLatin1String("start")).toInteger() - offset) + text);
        else
            lines.append(text);
    }
    // An empty line list yields an empty string, the same as no lyrics at all.
    return lines.join(QLatin1Char('\n'));
}

// ---- Sending ----

void SubsonicClient::call(
    const QString &method, const QUrlQuery &parameters, ResponseHandler handler, bool keepOnCancel)
{
    // Once both the password and the version are known, requests go out directly in call order;
    // otherwise they queue, so none is sent before the password and version are known.
    if (m_passwordKnown && !m_serverVersion.isEmpty()) {
        send(method, parameters, handler, keepOnCancel);
        return;
    }
    m_waiting.append({ method, parameters, std::move(handler), keepOnCancel });
    advance();
}

void SubsonicClient::advance()
{
    // The password is asked for before the ping, and the queue is sent only when both are known;
    // each step calls advance() again when it finishes.
    if (!m_passwordKnown) {
        askPassword();
        return;
    }
    if (m_serverVersion.isEmpty()) {
        if (!m_pinging)
            ping();
        return;
    }
    // The member is emptied before any send, so requests made later start a new queue.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &entry : waiting)
        send(entry.method, entry.parameters, entry.handler, entry.keepOnCancel);
}

void SubsonicClient::failWaiting(const ApiError &error)
{
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &entry : waiting) {
        // This is set before each handler because an earlier handler may issue a request that
        // overwrites m_lastError; every handler then sees this error with an empty body.
        m_lastError = error;
        if (entry.handler)
            entry.handler(QJsonObject());
    }
}

void SubsonicClient::askPassword()
{
    // Only one prompt runs at a time; requests arriving meanwhile just wait in the queue.
    if (m_askingPassword)
        return;
    if (!m_passwordRequest) {
        failWaiting({ ApiError::Server, tr("没有服务器 %1 的密码").arg(m_limits.serverAddress) });
        return;
    }
    m_askingPassword = true;
    // Tells the prompt whether the server refused the previous password, and resets the flag for
    // the next prompt.
    const bool refused = std::exchange(m_passwordRefused, false);
    // The prompt may answer after this client is gone; the guarded pointer makes such a late
    // answer do nothing, and the m_askingPassword check ignores a second answer.
    QPointer<SubsonicClient> self(this);
    m_passwordRequest(refused, [self](const QString &password) {
        if (!self || !self->m_askingPassword)
            return;
        self->m_askingPassword = false;
        // An empty answer counts as cancelling: every waiting request fails and the password stays
        // unknown, so the next request prompts again.
        if (password.isEmpty()) {
            self->failWaiting({ ApiError::Server, tr("没有输入服务器 %1 的密码").arg(self->m_limits.serverAddress) });
            return;
        }
        self->m_password = password;
        self->m_passwordKnown = true;
        // Bumping the generation marks replies sent with the old password, so their login failures
        // no longer unset this one.
        ++self->m_passwordGeneration;
        self->advance();
    });
}

void SubsonicClient::ping()
{
    // Set so that advance() does not start a second ping while this one runs.
    m_pinging = true;
    // Without credentials: the answer names the version even when it refuses, and the password
    // goes nowhere before the client knows how the server wants it.
    QUrl url = m_restUrl;
    url.setPath(url.path() + QStringLiteral("ping.view"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QLatin1String(ProtocolVersion));
    query.addQueryItem(QStringLiteral("c"), QLatin1String(ClientName));
    query.addQueryItem(QStringLiteral("f"), QStringLiteral("json"));
    url.setQuery(query);
    QNetworkRequest request(url);
    CatalogueConfig::prepareRequest(request, m_sslConfiguration, m_limits.transferTimeoutMs);
    QNetworkReply *reply = m_manager->get(request);
    // The ping survives cancelCatalogueRequests(), because the waiting requests depend on it.
    reply->setProperty(KeepOnCancelProperty, true);
    CatalogueConfig::limitReplySize(reply);
    CatalogueConfig::limitReplyTime(reply, m_limits.requestDeadlineMs);
    CatalogueConfig::limitAnswerTime(reply, m_limits.answerTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_pinging = false;
        ApiError error = ApiClient::replyError(reply, m_limits);
        // A refusal may come with an error status; its body still names the version.
        const QByteArray body = reply->readAll();
        const Response response = readResponse(body, m_limits.serverAddress);
        QString version;
        // The version is read from the raw body because readResponse() empties the body on an API
        // error; a malformed reply gives no version.
        if (!response.body.isEmpty() || response.error.kind == ApiError::Server) {
            const QJsonObject outer = QJsonDocument::fromJson(body).object();
            version
                = outer.value(QLatin1String("subsonic-response")).toObject().value(QLatin1String("version")).toString();
        }
        if (!version.isEmpty()) {
            m_serverVersion = version;
            qDebug().noquote() << tr("Subsonic 服务器 API 版本:") << version
                               << (supportsTokenAuth(version) ? tr("令牌认证") : tr("编码密码认证"));
        } else if (!error.failed()) {
            error = response.error.kind == ApiError::Malformed
                ? response.error
                : ApiError { ApiError::Malformed,
                      tr("%1 的回复不是 Subsonic 服务器的数据，请检查服务器地址").arg(m_limits.serverAddress) };
        }
        if (m_serverVersion.isEmpty()) {
            qDebug().noquote() << tr("连接 Subsonic 服务器失败:") << error.message;
            // Each waiting request fails with the ping's reason; the next request pings again.
            failWaiting(error);
            return;
        }
        // With the version known, this either asks for the password or flushes the queue.
        advance();
    });
}

void SubsonicClient::send(
    const QString &method, const QUrlQuery &parameters, const ResponseHandler &handler, bool keepOnCancel)
{
    QNetworkRequest request(methodUrl(method, parameters));
    CatalogueConfig::prepareRequest(request, m_sslConfiguration, m_limits.transferTimeoutMs);
    QNetworkReply *reply = m_manager->get(request);
    if (keepOnCancel)
        reply->setProperty(KeepOnCancelProperty, true);
    CatalogueConfig::limitReplySize(reply);
    CatalogueConfig::limitReplyTime(reply, m_limits.requestDeadlineMs);
    CatalogueConfig::limitAnswerTime(reply, m_limits.answerTimeoutMs);
    // Captured so the handler can tell whether the password it was sent with is still the current
    // one.
    const int generation = m_passwordGeneration;
    connect(reply, &QNetworkReply::finished, this, [this, reply, method, handler, generation] {
        // Scheduled before the handler: the handler may destroy this client and the reply with it.
        reply->deleteLater();
        QJsonObject body;
        m_lastError = ApiClient::replyError(reply, m_limits);
        // An error status may still carry the API's own answer, which says more.
        const Response response = readResponse(reply->readAll(), m_limits.serverAddress);
        // A transport failure keeps the error from replyError() unless the body still holds an API
        // error, which then replaces it in the branch below.
        if (reply->error() != QNetworkReply::NoError && response.error.kind != ApiError::Server) {
            qDebug().noquote() << tr("Subsonic 请求失败:") << method << ApiClient::replyFailureReason(reply);
        } else {
            m_lastError = response.error;
            if (response.error.failed())
                qDebug().noquote() << tr("Subsonic 请求失败:") << method << response.error.message;
            body = response.body;
            // A password the user gave and the server refused is asked again at the next request.
            if (isLoginFailure(response.code) && m_passwordRequest && generation == m_passwordGeneration
                && m_passwordKnown) {
                m_passwordKnown = false;
                m_passwordRefused = true;
            }
        }
        // The handler always runs, with an empty body on any failure; it reads m_lastError to
        // learn why.
        if (handler)
            handler(body);
    });
}

void SubsonicClient::cancelCatalogueRequests()
{
    const QList<QNetworkReply *> replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        // Finished replies are left to their own handlers, and those marked to be kept (the ping,
        // play counts and lyrics requests) keep running.
        if (reply->isFinished() || reply->property(KeepOnCancelProperty).toBool())
            continue;
        // Disconnected first: abort() emits finished at once, and the handler must not run.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Queued requests without the keep mark are dropped without their handlers being called.
    m_waiting.erase(
        std::remove_if(m_waiting.begin(), m_waiting.end(), [](const Waiting &w) { return !w.keepOnCancel; }),
        m_waiting.end());
}

// ---- Catalogue operations ----

void SubsonicClient::getAlbums(AlbumsCallback callback)
{
    collectAlbumPages(0, {}, std::move(callback));
}

// Pages are fetched one after another, each from the previous page's handler, and a short page
// ends the walk. A catalogue of 2.5 pages takes offsets 0, PageSize and 2×PageSize, while one of
// exactly 2 pages needs a third, empty request. A failure on any page gives the callback an empty
// list, dropping what was collected.
void SubsonicClient::collectAlbumPages(int offset, QList<Album> collected, AlbumsCallback callback)
{
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("type"), QStringLiteral("alphabeticalByName"));
    parameters.addQueryItem(QStringLiteral("size"), QString::number(PageSize));
    parameters.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    call(QStringLiteral("getAlbumList2"), parameters,
        [this, offset, collected = std::move(collected), callback = std::move(callback)](
            const QJsonObject &response) mutable {
            if (m_lastError.failed()) {
                if (callback)
                    callback({});
                return;
            }
            const QJsonArray rows
                = listOf(response.value(QLatin1String("albumList2")).toObject().value(QLatin1String("album")));
            for (const QJsonValue &row : rows) {
                const Album album = albumFromJson(row.toObject());
                // Albums without a server id are numbered 0 and skipped.
                if (album.id > 0)
                    collected.append(album);
            }
            if (rows.size() >= PageSize) {
                collectAlbumPages(offset + PageSize, std::move(collected), std::move(callback));
                return;
            }
            qDebug().noquote() << tr("已加载") << collected.size() << tr("个专辑");
            if (callback)
                callback(collected);
        });
}

void SubsonicClient::getSongs(int albumId, SongsCallback callback)
{
    // Zero or a negative number means no album: the songs of the whole catalogue are returned
    // instead.
    if (albumId <= 0) {
        getAllSongs(std::move(callback));
        return;
    }
    const QString key = albumKey(albumId);
    // A number this client never handed out is answered at once with an empty list and a cleared
    // error, without a request.
    if (key.isEmpty()) {
        m_lastError = ApiError();
        if (callback)
            callback({});
        return;
    }
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("id"), key);
    // Failures are not checked here: an empty body simply yields an empty list, and m_lastError
    // tells the caller why.
    call(QStringLiteral("getAlbum"), parameters, [this, callback = std::move(callback)](const QJsonObject &response) {
        QList<Song> songs;
        for (const QJsonValue &row :
            listOf(response.value(QLatin1String("album")).toObject().value(QLatin1String("song")))) {
            const Song song = songFromJson(row.toObject());
            if (song.id > 0)
                songs.append(song);
        }
        if (callback)
            callback(songs);
    });
}

// The API has no list of every song: an empty search3 query matches them all, page by page.
void SubsonicClient::getAllSongs(SongsCallback callback)
{
    collectSongPages(0, {}, std::move(callback));
}

void SubsonicClient::collectSongPages(int offset, QList<Song> collected, SongsCallback callback)
{
    QUrlQuery parameters;
    // The query is sent with an empty value, and with artistCount and albumCount at 0 the answer
    // holds only songs.
    parameters.addQueryItem(QStringLiteral("query"), QString());
    parameters.addQueryItem(QStringLiteral("artistCount"), QStringLiteral("0"));
    parameters.addQueryItem(QStringLiteral("albumCount"), QStringLiteral("0"));
    parameters.addQueryItem(QStringLiteral("songCount"), QString::number(PageSize));
    parameters.addQueryItem(QStringLiteral("songOffset"), QString::number(offset));
    call(QStringLiteral("search3"), parameters,
        [this, offset, collected = std::move(collected), callback = std::move(callback)](
            const QJsonObject &response) mutable {
            if (m_lastError.failed()) {
                if (callback)
                    callback({});
                return;
            }
            const QJsonArray rows
                = listOf(response.value(QLatin1String("searchResult3")).toObject().value(QLatin1String("song")));
            for (const QJsonValue &row : rows) {
                const Song song = songFromJson(row.toObject());
                if (song.id > 0)
                    collected.append(song);
            }
            if (rows.size() >= PageSize) {
                collectSongPages(offset + PageSize, std::move(collected), std::move(callback));
                return;
            }
            qDebug().noquote() << tr("已加载") << collected.size() << tr("首歌曲");
            if (callback)
                callback(collected);
        });
}

void SubsonicClient::search(const QString &keyword, SongsCallback callback)
{
    // Only the first page of matches is asked for, at most PageSize songs, with no further paging.
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("query"), keyword);
    parameters.addQueryItem(QStringLiteral("artistCount"), QStringLiteral("0"));
    parameters.addQueryItem(QStringLiteral("albumCount"), QStringLiteral("0"));
    parameters.addQueryItem(QStringLiteral("songCount"), QString::number(PageSize));
    call(QStringLiteral("search3"), parameters, [this, callback = std::move(callback)](const QJsonObject &response) {
        QList<Song> songs;
        const QJsonArray rows
            = listOf(response.value(QLatin1String("searchResult3")).toObject().value(QLatin1String("song")));
        for (const QJsonValue &row : rows) {
            const Song song = songFromJson(row.toObject());
            if (song.id > 0)
                songs.append(song);
        }
        if (callback)
            callback(songs);
    });
}

void SubsonicClient::getSong(int songId, SongCallback callback)
{
    const QString key = songKey(songId);
    if (key.isEmpty()) {
        m_lastError = ApiError();
        if (callback)
            callback(Song());
        return;
    }
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("id"), key);
    call(QStringLiteral("getSong"), parameters, [this, callback = std::move(callback)](const QJsonObject &response) {
        const QJsonValue child = response.value(QLatin1String("song"));
        const Song song = child.isObject() ? songFromJson(child.toObject()) : Song();
        if (callback)
            callback(song);
    });
}

void SubsonicClient::getArtistRanking(RankingCallback callback)
{
    // There is no such chart here: the answer is empty at once, and the error is cleared so
    // callers do not report a failure.
    m_lastError = ApiError();
    if (callback)
        callback({});
}

void SubsonicClient::getSongRanking(RankingCallback callback)
{
    m_lastError = ApiError();
    if (callback)
        callback({});
}

bool SubsonicClient::offersChart(Chart chart) const
{
    // Only the album chart is backed by a request; the artist and song rankings answer empty.
    return chart == Chart::Albums;
}

void SubsonicClient::getAlbumRanking(AlbumsCallback callback)
{
    QUrlQuery parameters;
    // Albums in the server's frequent ordering, one page only.
    parameters.addQueryItem(QStringLiteral("type"), QStringLiteral("frequent"));
    parameters.addQueryItem(QStringLiteral("size"), QString::number(PageSize));
    call(QStringLiteral("getAlbumList2"), parameters,
        [this, callback = std::move(callback)](const QJsonObject &response) {
            QList<Album> albums;
            const QJsonArray rows
                = listOf(response.value(QLatin1String("albumList2")).toObject().value(QLatin1String("album")));
            for (const QJsonValue &row : rows) {
                const Album album = albumFromJson(row.toObject());
                if (album.id > 0)
                    albums.append(album);
            }
            if (callback)
                callback(albums);
        });
}

void SubsonicClient::countPlay(const Song &song)
{
    // The server id is preferred; a song without one is looked up by its local number, and an
    // unknown song is not counted and gets no error.
    const QString key = song.sourceId.isEmpty() ? songKey(song.id) : song.sourceId;
    if (key.isEmpty())
        return;
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("id"), key);
    parameters.addQueryItem(QStringLiteral("submission"), QStringLiteral("true"));
    // Sent without a handler and kept through a catalogue refresh; its outcome only lands in
    // m_lastError.
    call(QStringLiteral("scrobble"), parameters, ResponseHandler(), true);
}

void SubsonicClient::getLyrics(const Song &song, LyricsCallback callback)
{
    // m_structuredLyrics is below 0 while unknown, 0 when the server's extension list lacks
    // songLyrics, and 1 when it offers them.
    if (m_structuredLyrics >= 0) {
        askLyrics(song, std::move(callback));
        return;
    }
    // The extension list is asked once; lyrics asked for meanwhile wait for it.
    m_waitingForExtensions.append(
        [this, song, callback = std::move(callback)]() mutable { askLyrics(song, std::move(callback)); });
    // Only the first waiter sends the request; later ones are run by its handler.
    if (m_waitingForExtensions.size() > 1)
        return;
    // Kept through a catalogue refresh: lyrics waiting for it would wait for ever.
    call(
        QStringLiteral("getOpenSubsonicExtensions"), QUrlQuery(),
        [this](const QJsonObject &response) {
            // A failed or empty answer leaves 0, so lyrics fall back to the artist-and-title
            // method instead of waiting again.
            m_structuredLyrics = 0;
            for (const QJsonValue &extension : listOf(response.value(QLatin1String("openSubsonicExtensions")))) {
                if (stringOf(extension.toObject(), "name") == QLatin1String("songLyrics"))
                    m_structuredLyrics = 1;
            }
            const auto waiting = std::exchange(m_waitingForExtensions, {});
            for (const auto &ask : waiting)
                ask();
        },
        true);
}

void SubsonicClient::askLyrics(const Song &song, LyricsCallback callback)
{
    QUrlQuery parameters;
    // Structured lyrics are looked up by the server's song id and turned into timed text;
    // otherwise the older method is asked by artist and title.
    if (m_structuredLyrics == 1) {
        parameters.addQueryItem(QStringLiteral("id"), song.sourceId);
        call(
            QStringLiteral("getLyricsBySongId"), parameters,
            [callback = std::move(callback)](const QJsonObject &response) {
                if (callback)
                    callback(lyricsFromStructured(response.value(QLatin1String("lyricsList")).toObject()));
            },
            true);
        return;
    }
    parameters.addQueryItem(QStringLiteral("artist"), song.artist);
    parameters.addQueryItem(QStringLiteral("title"), song.title);
    call(
        QStringLiteral("getLyrics"), parameters,
        [callback = std::move(callback)](const QJsonObject &response) {
            if (callback)
                callback(response.value(QLatin1String("lyrics")).toObject().value(QLatin1String("value")).toString());
        },
        true);
}

// ---- Media ----

QUrl SubsonicClient::mediaUrl(const Song &song) const
{
    // The stream URL carries the auth parameters in its query, with a new salt each call, so the
    // media player can fetch it directly; an unknown song gives an empty URL.
    const QString key = song.sourceId.isEmpty() ? songKey(song.id) : song.sourceId;
    if (key.isEmpty())
        return QUrl();
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("id"), key);
    return methodUrl(QStringLiteral("stream"), parameters);
}

QUrl SubsonicClient::coverUrl(const Album &album, int sizePx) const
{
    if (album.cover.isEmpty())
        return QUrl();
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("id"), album.cover);
    // A zero or negative size sends no size parameter at all.
    if (sizePx > 0)
        parameters.addQueryItem(QStringLiteral("size"), QString::number(sizePx));
    return methodUrl(QStringLiteral("getCoverArt"), parameters);
}
