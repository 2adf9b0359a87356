#pragma once

#include "cataloguesource.h"
#include "models.h"

#include <QJsonArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The client of the project's own catalogue contract. Every operation sends one GET and returns at once; its
// callback runs exactly once with the result, or with an empty result when anything failed
// (transport, TLS, HTTP status, timeout, oversized or malformed body). Nothing is queued,
// retried or cached. Callbacks never run after the client is destroyed. While a callback runs,
// lastError() says why its result is empty (kind None when the request succeeded).
class ApiClient : public CatalogueSource
{
    Q_OBJECT

public:
    using AlbumsCallback = ::AlbumsCallback;
    using SongsCallback = ::SongsCallback;
    using SongCallback = ::SongCallback;
    using RankingCallback = ::RankingCallback;

    explicit ApiClient(QObject *parent = nullptr);
    ~ApiClient() override;

    void getAlbums(AlbumsCallback callback) override;
    void getSongs(int albumId, SongsCallback callback) override;
    void getAllSongs(SongsCallback callback) override;
    // The keyword is sent as it stands (callers trim it), UTF-8 percent-encoded.
    void search(const QString &keyword, SongsCallback callback) override;
    void getSong(int songId, SongCallback callback) override;
    void getArtistRanking(RankingCallback callback) override;
    void getSongRanking(RankingCallback callback) override;
    // Fire and forget; only a failure is logged.
    void incrementPlayCount(int songId);
    void countPlay(const Song &song) override { incrementPlayCount(song.id); }

    const ApiError &lastError() const override { return m_lastError; }
    void cancelCatalogueRequests() override;

    // The media folder + the song's file path, or the album's cover path (never scaled).
    QUrl mediaUrl(const Song &song) const override;
    QUrl coverUrl(const Album &album, int sizePx) const override;

    // What a client's failure messages name: its server and the limits of its requests.
    struct ReplyLimits
    {
        QString serverAddress;
        int transferTimeoutMs = 0;
        int requestDeadlineMs = 0;
        int answerTimeoutMs = 0;
    };
    // Why a finished reply failed at the transport or HTTP level (kind None when it did not),
    // shared with the other catalogue clients so that every source words failures alike.
    static ApiError replyError(const QNetworkReply *reply, const ReplyLimits &limits);
    // The short reason of a failed reply for the log.
    static QString replyFailureReason(const QNetworkReply *reply);

private:
    // What a list operation logs; empty texts are not logged.
    struct ListTexts
    {
        QLatin1String key; // the object key that may hold the rows
        QString failure;
        QString response;
        QString unit;
    };

    QNetworkReply *sendGet(const QString &query);
    // Error log and rows of a finished list reply; no rows when it failed.
    QJsonArray readRows(QNetworkReply *reply, const ListTexts &texts);
    void logSummary(const ListTexts &texts, qsizetype count) const;
    ApiError transportError(const QNetworkReply *reply) const;
    QString failureReason(const QNetworkReply *reply) const;
    ApiError malformedError() const;
    void parseSongsAside(const QByteArray &body, const ListTexts &texts, const SongsCallback &callback);

    QNetworkAccessManager *m_manager = nullptr;
    QString m_baseUrl; // the endpoint address: base address + "/music/api.php"
    // Read once: every request of m_manager must carry the same TLS settings.
    QSslConfiguration m_sslConfiguration;
    int m_transferTimeoutMs = 0;
    int m_requestDeadlineMs = 0;
    int m_answerTimeoutMs = 0;
    QString m_serverAddress; // scheme, host and port, for messages
    ApiError m_lastError;
};
