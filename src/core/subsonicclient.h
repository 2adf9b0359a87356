#pragma once

#include "apiclient.h"
#include "cataloguesource.h"
#include "models.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The catalogue of a server speaking the Subsonic API (and its OpenSubsonic extensions), offered
// through the same operations as the own contract. The server's string ids are kept in
// sourceId; each record gets a numeric stand-in, stable for the life of this client, so that the
// pages and the player treat these records like any other. The server's API version is asked
// once (ping) before the first request: it decides between token authentication (1.13.0 and
// later) and the hex-encoded password. Failures of the API (status "failed") give the same empty
// results as transport failures, with the server's own message in lastError().
class SubsonicClient : public CatalogueSource
{
    Q_OBJECT

public:
    // Rows asked for per page of a list; a shorter page is the last one.
    static constexpr int PageSize = 500;
    // The name this client gives itself to the server (the "c" parameter).
    static constexpr const char *ClientName = "Velora";
    // The API version this client speaks: the lowest whose calls it uses.
    static constexpr const char *ProtocolVersion = "1.8.0";

    SubsonicClient(const QString &user, const QString &password, QObject *parent = nullptr);

    // Asked for the password when the client was made without one, before the first request and
    // again after the server refused it (refused true). The answer may come later; an empty one
    // fails the waiting requests, and the next request asks again.
    using PasswordAnswer = std::function<void(const QString &password)>;
    using PasswordRequest = std::function<void(bool refused, PasswordAnswer answer)>;
    void setPasswordRequest(PasswordRequest request) { m_passwordRequest = std::move(request); }
    ~SubsonicClient() override;

    void getAlbums(AlbumsCallback callback) override;
    void getSongs(int albumId, SongsCallback callback) override;
    void getAllSongs(SongsCallback callback) override;
    void search(const QString &keyword, SongsCallback callback) override;
    void getSong(int songId, SongCallback callback) override;
    // The server keeps no artist or song chart: both answer empty at once.
    void getArtistRanking(RankingCallback callback) override;
    void getSongRanking(RankingCallback callback) override;
    void getAlbumRanking(AlbumsCallback callback) override;
    bool offersChart(Chart chart) const override;
    // A submission scrobble: the server counts one play.
    void countPlay(const Song &song) override;
    void getLyrics(const Song &song, LyricsCallback callback) override;

    const ApiError &lastError() const override { return m_lastError; }
    void cancelCatalogueRequests() override;

    QUrl mediaUrl(const Song &song) const override;
    QUrl coverUrl(const Album &album, int sizePx) const override;

    // The server's API version once its ping has answered; empty before.
    QString serverVersion() const { return m_serverVersion; }

    // ---- Request building and reply reading, public for their tests ----

    // True for "1.13.0" and later: the first version that knows token authentication.
    static bool supportsTokenAuth(const QString &version);
    // The authentication and format parameters of one request: u, then t (md5 of password and
    // salt) and s with tokens, else p ("enc:" and the password's UTF-8 bytes in hex); v, c, f=json.
    static QUrlQuery authQuery(const QString &user, const QString &password, bool token, const QString &salt);
    // A fresh random salt: 12 lower-case hex digits.
    static QString newSalt();
    // BASE + "/rest/" + method + ".view", with the parameters and authentication of one request.
    QUrl methodUrl(const QString &method, const QUrlQuery &parameters) const;

    // The "subsonic-response" object of a reply body. A body that is not one sets a Malformed
    // error; status "failed" sets a Server error with the server's message and code.
    struct Response
    {
        QJsonObject body;
        ApiError error;
        int code = 0; // the server's error code for status "failed"
    };
    static Response readResponse(const QByteArray &body, const QString &serverAddress);
    // A list the reply may hold as an array, a single object, or not at all.
    static QJsonArray listOf(const QJsonValue &value);

    // Records from the server's JSON; the ids are mapped to this client's stand-ins.
    Song songFromJson(const QJsonObject &child);
    Album albumFromJson(const QJsonObject &album);
    // The stand-in for a server id (0 for an empty id); the same id always gives the same one.
    int songNumber(const QString &sourceId);
    int albumNumber(const QString &sourceId);

    // An LRC text from OpenSubsonic structured lyrics (the first synchronised set, else the first
    // set as plain lines).
    static QString lyricsFromStructured(const QJsonObject &lyricsList);

private:
    using ResponseHandler = std::function<void(const QJsonObject &response)>;
    // Sends method once the server's version is known; the handler runs once, with the
    // response object, or with an empty object and lastError() set when anything failed.
    void call(const QString &method, const QUrlQuery &parameters, ResponseHandler handler, bool keepOnCancel = false);
    void send(const QString &method, const QUrlQuery &parameters, const ResponseHandler &handler, bool keepOnCancel);
    void ping();
    // Sends what waits once the password and the server's version are known, or gets them first.
    void advance();
    void askPassword();
    // Every waiting request fails with error.
    void failWaiting(const ApiError &error);
    // Each page of a paged list, one after the other, until a short page.
    void collectSongPages(int offset, QList<Song> collected, SongsCallback callback);
    void collectAlbumPages(int offset, QList<Album> collected, AlbumsCallback callback);
    void askLyrics(const Song &song, LyricsCallback callback);
    QString songKey(int songId) const { return m_songIds.value(songId); }
    QString albumKey(int albumId) const { return m_albumIds.value(albumId); }

    struct Waiting
    {
        QString method;
        QUrlQuery parameters;
        ResponseHandler handler;
        bool keepOnCancel = false;
    };

    QNetworkAccessManager *m_manager = nullptr;
    QUrl m_restUrl; // base address + "/rest/"
    QString m_user;
    QString m_password;
    QSslConfiguration m_sslConfiguration;
    ApiClient::ReplyLimits m_limits;
    ApiError m_lastError;
    QString m_serverVersion;
    bool m_pinging = false;
    PasswordRequest m_passwordRequest;
    bool m_passwordKnown = true;
    bool m_askingPassword = false;
    bool m_passwordRefused = false;
    // Bumped by each new password: an answer to an older one does not undo it.
    int m_passwordGeneration = 0;
    QList<Waiting> m_waiting; // requests held back until the ping answers
    // Set once the extension list has answered: -1 unknown, 0 no, 1 yes.
    int m_structuredLyrics = -1;
    QList<std::function<void()>> m_waitingForExtensions;
    QHash<QString, int> m_songNumbers;
    QHash<int, QString> m_songIds;
    QHash<QString, int> m_albumNumbers;
    QHash<int, QString> m_albumIds;
};
