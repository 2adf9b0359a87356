/*
 * Tests SubsonicClient against a local TestHttpServer whose handler, answer(), acts as a fake
 * music server. Ping fails with a missing-parameter error but still reports m_version. Album and
 * song lists are generated page by page from m_albumCount and m_songCount, and m_fixed replaces
 * the reply of any named method. initTestCase starts the server once and points clients at it
 * through VELORA_SERVER_URL, and init resets the shared state before each test function and data
 * row. Each test drives a client, waits for its callbacks with QTRY_COMPARE, then inspects the
 * recorded requests through requestsFor() to check authentication, paging and ids.
 */
#include "subsonicclient.h"
#include "testhttpserver.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTimer>
#include <QTest>
#include <QUrlQuery>

#include <memory>

// The client against a fake Subsonic server on 127.0.0.1: the server answers ping with a
// configurable version, lists N albums and N songs in pages, and answers any method with a
// fixed body where the test sets one.
class TestSubsonicClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tokenAuthNeedsVersion_data();
    void tokenAuthNeedsVersion();
    void authQueryForms_data();
    void authQueryForms();
    void requestsAuthenticateAsTheServerAllows_data();
    void requestsAuthenticateAsTheServerAllows();
    void listsArePagedToTheEnd_data();
    void listsArePagedToTheEnd();
    void repliesAreRead_data();
    void repliesAreRead();
    void idsAreStableStandIns();
    void requestsNameServerIds_data();
    void requestsNameServerIds();
    void playCountSurvivesRefresh();
    void lyricsFollowTheExtensions_data();
    void lyricsFollowTheExtensions();
    void unreachableServerFailsEveryWaitingRequest();
    void passwordIsAskedWhenMissing_data();
    void passwordIsAskedWhenMissing();

private:
    static QByteArray ok(const QByteArray &inner, const QByteArray &version = "1.16.1");
    TestHttpServer::Response answer(const TestHttpServer::Request &request);
    QList<TestHttpServer::Request> requestsFor(const QString &method) const;
    static QString methodOf(const TestHttpServer::Request &request);

    // Records every request it receives, in arrival order, for requestsFor(); the handler set in
    // initTestCase reads the fields below on each request.
    TestHttpServer m_server;
    // Version string put into each ping reply; the client reads it there to choose token or
    // hex-password authentication.
    QByteArray m_version = "1.16.1";
    // Total albums getAlbumList2 can hand out, with ids al-0 up to al-(count-1); zero gives an
    // empty first page.
    int m_albumCount = 0;
    // Total songs search3 can hand out, with ids tr-0 up to tr-(count-1); each song's albumId
    // cycles through al-0, al-1 and al-2.
    int m_songCount = 0;
    // Checked first in answer(), so an entry here overrides every generated reply, ping included;
    // keys are bare method names as methodOf() returns them.
    QHash<QString, TestHttpServer::Response> m_fixed; // by method name
};

// Wraps a raw JSON fragment in an ok envelope without escaping it. With the default version,
// ok("\"a\": 1") gives {"subsonic-response": {"status": "ok", "version": "1.16.1", "a": 1}}, and
// an empty fragment drops the comma so the JSON stays valid.
QByteArray TestSubsonicClient::ok(const QByteArray &inner, const QByteArray &version)
{
    QByteArray body = R"({"subsonic-response": {"status": "ok", "version": ")" + version + "\"";
    if (!inner.isEmpty())
        body += ", " + inner;
    return body + "}}";
}

// Reduces a request path to its method name: "/sub/rest/getAlbumList2.view" loses everything up to
// the last slash, then the five-character suffix, leaving "getAlbumList2".
QString TestSubsonicClient::methodOf(const TestHttpServer::Request &request)
{
    QString path = request.url.path();
    // With no slash, lastIndexOf gives -1, so nothing is removed from the front.
    path.remove(0, path.lastIndexOf(QLatin1Char('/')) + 1);
    path.chop(5); // ".view"
    return path;
}

// Keeps the server's recording order, so first() and last() are the earliest and latest call of
// that method.
QList<TestHttpServer::Request> TestSubsonicClient::requestsFor(const QString &method) const
{
    QList<TestHttpServer::Request> found;
    for (const TestHttpServer::Request &request : m_server.requests()) {
        if (methodOf(request) == method)
            found.append(request);
    }
    return found;
}

// Default handler. The order of checks matters: fixed replies win, then ping, then the two paged
// list methods, and anything else, such as scrobble or getSong, gets an empty ok envelope.
TestHttpServer::Response TestSubsonicClient::answer(const TestHttpServer::Request &request)
{
    const QString method = methodOf(request);
    const QUrlQuery query(request.url);
    if (m_fixed.contains(method))
        return m_fixed.value(method);
    // Ping arrives without credentials and fails with code 10, yet its version is what the client
    // must pick up; requestsAuthenticateAsTheServerAllows relies on this.
    if (method == QLatin1String("ping"))
        return TestHttpServer::json(R"({"subsonic-response": {"status": "failed", "version": ")" + m_version
            + R"(", "error": {"code": 10, "message": "Required parameter is missing."}}})");
    // A missing size parses as 0 through toInt, which yields an empty page.
    const int size = query.queryItemValue(QStringLiteral("size"), QUrl::FullyDecoded).toInt();
    // Serves one page from offset. With 5 albums and size 2, offset 4 gives only al-4 and offset 6
    // gives an empty array. A page shorter than size is what tells the client the list has ended.
    if (method == QLatin1String("getAlbumList2")) {
        const int offset = query.queryItemValue(QStringLiteral("offset"), QUrl::FullyDecoded).toInt();
        QJsonArray albums;
        for (int i = offset; i < qMin(m_albumCount, offset + size); ++i)
            albums.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("al-%1").arg(i) },
                { QStringLiteral("name"), QStringLiteral("Album %1").arg(i) } });
        return TestHttpServer::json(ok(R"("albumList2": {"album": )" + QJsonDocument(albums).toJson() + "}"));
    }
    // Pages through songCount and songOffset instead of size and offset, with the same clipping as
    // the album page above.
    if (method == QLatin1String("search3")) {
        const int count = query.queryItemValue(QStringLiteral("songCount"), QUrl::FullyDecoded).toInt();
        const int offset = query.queryItemValue(QStringLiteral("songOffset"), QUrl::FullyDecoded).toInt();
        QJsonArray songs;
        for (int i = offset; i < qMin(m_songCount, offset + count); ++i)
            songs.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("tr-%1").arg(i) },
                { QStringLiteral("albumId"), QStringLiteral("al-%1").arg(i % 3) },
                { QStringLiteral("title"), QStringLiteral("Song %1").arg(i) } });
        return TestHttpServer::json(ok(R"("searchResult3": {"song": )" + QJsonDocument(songs).toJson() + "}"));
    }
    return TestHttpServer::json(ok(QByteArray()));
}

void TestSubsonicClient::initTestCase()
{
    // The server must be listening before baseUrl() is valid for the environment variable below.
    QVERIFY(m_server.start());
    // passwordIsAskedWhenMissing swaps this handler out for a while and puts the same lambda back
    // afterwards.
    m_server.setHandler([this](const TestHttpServer::Request &request) { return answer(request); });
    // Set before any client exists; clients read it when they are constructed. The "/sub" prefix
    // lets tests check that requests land under /sub/rest/.
    qputenv("VELORA_SERVER_URL", m_server.baseUrl().toString().toUtf8() + "/sub");
}

// Runs before each test function and before each data row, so the version, counts and fixed
// replies of one row never leak into the next; the handler is not reset here.
void TestSubsonicClient::init()
{
    m_server.clearRequests();
    m_version = "1.16.1";
    m_albumCount = 0;
    m_songCount = 0;
    m_fixed.clear();
}

// Token authentication is expected from 1.13 on, and a two-part version counts. Empty or
// non-numeric versions fall back to no token.
void TestSubsonicClient::tokenAuthNeedsVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("token");
    QTest::newRow("1.13.0") << "1.13.0" << true;
    QTest::newRow("1.13") << "1.13" << true;
    QTest::newRow("1.16.1") << "1.16.1" << true;
    QTest::newRow("2.0.0") << "2.0.0" << true;
    QTest::newRow("1.12.9") << "1.12.9" << false;
    QTest::newRow("1.10.2") << "1.10.2" << false;
    QTest::newRow("1.9") << "1.9" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a version") << "latest" << false;
}

void TestSubsonicClient::tokenAuthNeedsVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, token);
    QCOMPARE(SubsonicClient::supportsTokenAuth(version), token);
}

// Token rows expect t to be the MD5 hex of password followed by salt, as the second row computes,
// and no p. Hex rows expect p as "enc:" plus the hex of the password's UTF-8 bytes, and ignore the
// salt.
void TestSubsonicClient::authQueryForms_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("token");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("t");
    QTest::addColumn<QString>("p");
    // The worked example of the API's own documentation.
    QTest::newRow("token, documented example") << "sesame" << true << "c19b2d"
                                               << "26719a1196d2a940705a59634eb18eab" << QString();
    QTest::newRow("token, other salt") << "sesame" << true << "000000"
                                       << QString::fromLatin1(
                                              QCryptographicHash::hash("sesame000000", QCryptographicHash::Md5).toHex())
                                       << QString();
    // A salt is passed here, but authQueryForms only expects s when token is true, so the salt
    // must not leak into the hex form.
    QTest::newRow("hex") << "sesame" << false << "c19b2d" << QString() << "enc:736573616d65";
    // Reserved query characters must end up inside the hex, not left to URL escaping.
    QTest::newRow("hex, UTF-8 and reserved characters")
        << "密&=" << false << QString() << QString() << "enc:e5af86263d";
    // An empty password still yields a p item, just the bare prefix.
    QTest::newRow("hex, empty") << "" << false << QString() << QString() << "enc:";
}

// Calls the static authQuery directly, so no server is involved. queryItemValue returns an empty
// string for absent items, so hasQueryItem is what tells a missing p from an empty one.
void TestSubsonicClient::authQueryForms()
{
    QFETCH(QString, password);
    QFETCH(bool, token);
    QFETCH(QString, salt);
    QFETCH(QString, t);
    QFETCH(QString, p);
    const QUrlQuery query = SubsonicClient::authQuery(QStringLiteral("alice"), password, token, salt);
    QCOMPARE(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), QStringLiteral("alice"));
    QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), t);
    QCOMPARE(query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded), token ? salt : QString());
    QCOMPARE(query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded), p);
    QCOMPARE(query.hasQueryItem(QStringLiteral("p")), !token);
    QCOMPARE(query.queryItemValue(QStringLiteral("f"), QUrl::FullyDecoded), QStringLiteral("json"));
    QVERIFY(!query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded).isEmpty());
    QVERIFY(!query.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded).isEmpty());
}

void TestSubsonicClient::requestsAuthenticateAsTheServerAllows_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("token");
    QTest::newRow("1.16.1: token") << QByteArray("1.16.1") << true;
    QTest::newRow("1.13.0: token") << QByteArray("1.13.0") << true;
    QTest::newRow("1.10.2: hex password") << QByteArray("1.10.2") << false;
}

// Each row sets the ping version before the client is built. Both loads are queued before any
// reply, so the client must ping once, learn the version, then send both requests with the allowed
// credential form.
void TestSubsonicClient::requestsAuthenticateAsTheServerAllows()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, token);
    m_version = version;
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    int calls = 0;
    client.getAlbums([&calls](const QList<Album> &) { ++calls; });
    client.getAllSongs([&calls](const QList<Song> &) { ++calls; });
    // Spins the event loop until both callbacks have run, or fails after QTRY_COMPARE's default
    // timeout.
    QTRY_COMPARE(calls, 2);
    QCOMPARE(client.lastError().kind, ApiError::None);

    // One ping, without any credential, then the two requests.
    const auto pings = requestsFor(QStringLiteral("ping"));
    QCOMPARE(pings.size(), 1);
    const QUrlQuery pingQuery(pings.first().url);
    for (const char *secret : { "u", "p", "t", "s" })
        QVERIFY2(!pingQuery.hasQueryItem(QLatin1String(secret)), secret);
    QCOMPARE(client.serverVersion(), QString::fromLatin1(version));

    QStringList salts;
    for (const QString &method : { QStringLiteral("getAlbumList2"), QStringLiteral("search3") }) {
        const auto requests = requestsFor(method);
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().url.path().startsWith(QLatin1String("/sub/rest/")));
        const QUrlQuery query(requests.first().url);
        QCOMPARE(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), QStringLiteral("alice"));
        QCOMPARE(query.queryItemValue(QStringLiteral("f"), QUrl::FullyDecoded), QStringLiteral("json"));
        if (token) {
            const QString salt = query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
            // Salt must be at least six characters long.
            QVERIFY(salt.size() >= 6);
            QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded),
                QString::fromLatin1(
                    QCryptographicHash::hash(("sesame" + salt).toUtf8(), QCryptographicHash::Md5).toHex()));
            QVERIFY(!query.hasQueryItem(QStringLiteral("p")));
            salts << salt;
        } else {
            QCOMPARE(query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded), QStringLiteral("enc:736573616d65"));
            QVERIFY(!query.hasQueryItem(QStringLiteral("t")));
        }
    }
    // A fresh salt for every request.
    if (token)
        QVERIFY(salts.at(0) != salts.at(1));
}

// Each list must be requested at these offsets. A full page always triggers one more request, so
// "exactly a page" ends with an empty page at offset page, while page - 1 stops after the first.
// With page P, the 5P/2 row (integer division) asks at 0, P and 2P, and the last page holds the
// remaining half page.
void TestSubsonicClient::listsArePagedToTheEnd_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("offsets");
    const int page = SubsonicClient::PageSize;
    QTest::newRow("empty") << 0 << QList<int> { 0 };
    QTest::newRow("one") << 1 << QList<int> { 0 };
    QTest::newRow("one short of a page") << page - 1 << QList<int> { 0 };
    QTest::newRow("exactly a page") << page << QList<int> { 0, page };
    QTest::newRow("a page and one") << page + 1 << QList<int> { 0, page };
    QTest::newRow("two and a half pages") << page * 5 / 2 << QList<int> { 0, page, 2 * page };
}

// Albums and songs page concurrently against the same server. Checking the last item's id shows
// that the final short page was kept and in order.
void TestSubsonicClient::listsArePagedToTheEnd()
{
    QFETCH(int, count);
    QFETCH(QList<int>, offsets);
    m_albumCount = count;
    m_songCount = count;
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    QList<Album> albums;
    QList<Song> songs;
    int calls = 0;
    client.getAlbums([&](const QList<Album> &list) {
        albums = list;
        ++calls;
    });
    client.getAllSongs([&](const QList<Song> &list) {
        songs = list;
        ++calls;
    });
    QTRY_COMPARE(calls, 2);
    QCOMPARE(albums.size(), count);
    QCOMPARE(songs.size(), count);
    if (count > 0) {
        QCOMPARE(albums.last().sourceId, QStringLiteral("al-%1").arg(count - 1));
        QCOMPARE(songs.last().sourceId, QStringLiteral("tr-%1").arg(count - 1));
    }
    QList<int> albumOffsets;
    for (const auto &request : requestsFor(QStringLiteral("getAlbumList2"))) {
        const QUrlQuery query(request.url);
        QCOMPARE(
            query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded), QStringLiteral("alphabeticalByName"));
        QCOMPARE(query.queryItemValue(QStringLiteral("size"), QUrl::FullyDecoded).toInt(), SubsonicClient::PageSize);
        albumOffsets << query.queryItemValue(QStringLiteral("offset"), QUrl::FullyDecoded).toInt();
    }
    QList<int> songOffsets;
    for (const auto &request : requestsFor(QStringLiteral("search3"))) {
        const QUrlQuery query(request.url);
        QVERIFY(query.hasQueryItem(QStringLiteral("query")));
        // search3 must carry a query item that is present but empty, so the server lists every
        // song.
        QCOMPARE(query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QString());
        QCOMPARE(
            query.queryItemValue(QStringLiteral("songCount"), QUrl::FullyDecoded).toInt(), SubsonicClient::PageSize);
        songOffsets << query.queryItemValue(QStringLiteral("songOffset"), QUrl::FullyDecoded).toInt();
    }
    QCOMPARE(albumOffsets, offsets);
    QCOMPARE(songOffsets, offsets);
}

// Rows cover the reply parser through search(). A lone song may come as an object, numeric ids are
// accepted, a missing key means an empty list without error, a song without id is dropped and
// missing fields give an empty title. A failed status becomes Server, carrying the message or the
// code. Non-JSON or foreign JSON becomes Malformed, and a non-200 status becomes HttpStatus with
// the code.
void TestSubsonicClient::repliesAreRead_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("errorKind");
    QTest::addColumn<QString>("messagePart");

    const QStringList none;
    QTest::newRow("songs") << 200 << ok(R"("searchResult3": {"song": [{"id": "a", "title": "One", "duration": 61},
                                 {"id": "b", "title": "Two"}]})")
                           << QStringList { "One", "Two" } << int(ApiError::None) << QString();
    QTest::newRow("one song as an object") << 200 << ok(R"("searchResult3": {"song": {"id": "a", "title": "One"}})")
                                           << QStringList { "One" } << int(ApiError::None) << QString();
    QTest::newRow("numeric ids") << 200 << ok(R"("searchResult3": {"song": [{"id": 17, "title": "N"}]})")
                                 << QStringList { "N" } << int(ApiError::None) << QString();
    QTest::newRow("no songs key") << 200 << ok(R"("searchResult3": {})") << none << int(ApiError::None) << QString();
    QTest::newRow("no result at all") << 200 << ok(QByteArray()) << none << int(ApiError::None) << QString();
    QTest::newRow("a song without id is left out")
        << 200 << ok(R"("searchResult3": {"song": [{"title": "Ghost"}, {"id": "c", "title": "Real"}]})")
        << QStringList { "Real" } << int(ApiError::None) << QString();
    QTest::newRow("missing fields") << 200 << ok(R"("searchResult3": {"song": [{"id": "d"}]})")
                                    << QStringList { QString() } << int(ApiError::None) << QString();
    QTest::newRow("wrong login") << 200 << QByteArray(R"({"subsonic-response": {"status": "failed", "version": "1.16.1",
                          "error": {"code": 40, "message": "Wrong username or password"}}})")
                                 << none << int(ApiError::Server) << "Wrong username or password";
    QTest::newRow("failed without message")
        << 200 << QByteArray(R"({"subsonic-response": {"status": "failed", "error": {"code": 70}}})") << none
        << int(ApiError::Server) << "70";
    QTest::newRow("failed without error object") << 200 << QByteArray(R"({"subsonic-response": {"status": "failed"}})")
                                                 << none << int(ApiError::Server) << QString();
    QTest::newRow("not JSON") << 200 << QByteArray("<html>hello</html>") << none << int(ApiError::Malformed)
                              << QString();
    QTest::newRow("JSON of another API") << 200 << QByteArray(R"({"songs": []})") << none << int(ApiError::Malformed)
                                         << QString();
    QTest::newRow("HTTP 500") << 500 << ok(QByteArray()) << none << int(ApiError::HttpStatus) << "500";
}

// Only search3 is fixed, so the ping still comes from answer(). The callback must run exactly once
// even on failure. lastError() is read inside it, while it still describes this reply.
void TestSubsonicClient::repliesAreRead()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, titles);
    QFETCH(int, errorKind);
    QFETCH(QString, messagePart);
    m_fixed.insert(QStringLiteral("search3"), TestHttpServer::json(body, status));
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    QStringList seen;
    ApiError error;
    int calls = 0;
    client.search(QStringLiteral("o"), [&](const QList<Song> &songs) {
        ++calls;
        for (const Song &song : songs) {
            seen << song.title;
            // Every delivered song, numeric server id included, must have a positive local id and
            // a non-empty server id.
            QVERIFY(song.id > 0);
            QVERIFY(!song.sourceId.isEmpty());
        }
        error = client.lastError();
    });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(seen, titles);
    QCOMPARE(int(error.kind), errorKind);
    if (error.failed()) {
        // Every error message must name the server's host and port. An empty messagePart matches
        // any message, since contains() of an empty string is true.
        QVERIFY2(error.message.contains(m_server.baseUrl().authority()), qPrintable(error.message));
        QVERIFY2(error.message.contains(messagePart), qPrintable(error.message));
    }
}

// albumFromJson and songFromJson map server string ids to positive local integers. The same server
// id maps to the same integer, a song's albumId resolves to the integer of the album already read,
// and a song without albumId gets 0. coverArt, track and duration fill cover, trackNumber and
// duration.
void TestSubsonicClient::idsAreStableStandIns()
{
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    const Album album = client.albumFromJson(
        QJsonDocument::fromJson(R"({"id": "al-x", "name": "A", "coverArt": "cv-1", "songCount": 2, "year": 1999})")
            .object());
    const Song first = client.songFromJson(
        QJsonDocument::fromJson(R"({"id": "tr-1", "albumId": "al-x", "track": 3, "duration": 200})").object());
    const Song second = client.songFromJson(QJsonDocument::fromJson(R"({"id": "tr-2"})").object());
    const Song again = client.songFromJson(QJsonDocument::fromJson(R"({"id": "tr-1"})").object());
    QVERIFY(album.id > 0);
    QCOMPARE(album.sourceId, QStringLiteral("al-x"));
    QCOMPARE(album.cover, QStringLiteral("cv-1"));
    QCOMPARE(album.songCount, 2);
    QCOMPARE(album.year, 1999);
    QCOMPARE(first.albumId, album.id);
    QCOMPARE(first.trackNumber, 3);
    QCOMPARE(first.duration, 200);
    QVERIFY(first.id > 0 && second.id > 0 && first.id != second.id);
    QCOMPARE(again.id, first.id);
    QCOMPARE(second.albumId, 0);
}

void TestSubsonicClient::requestsNameServerIds_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("id");
    QTest::newRow("album songs") << "getSongs"
                                 << "getAlbum"
                                 << "al-7";
    QTest::newRow("one song") << "getSong"
                              << "getSong"
                              << "tr-7";
    QTest::newRow("media") << "media"
                           << "stream"
                           << "tr-7";
    QTest::newRow("cover") << "cover"
                           << "getCoverArt"
                           << "cv-7";
}

// Local ids have to be turned back into the server's string ids. getSongs asks getAlbum with the
// album's id, and getSong asks getSong. mediaUrl and coverUrl only build URLs, so those are
// checked without any request.
void TestSubsonicClient::requestsNameServerIds()
{
    QFETCH(QString, op);
    QFETCH(QString, method);
    QFETCH(QString, id);
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    const Album album
        = client.albumFromJson(QJsonDocument::fromJson(R"({"id": "al-7", "name": "A", "coverArt": "cv-7"})").object());
    const Song song = client.songFromJson(QJsonDocument::fromJson(R"({"id": "tr-7", "albumId": "al-7"})").object());
    int calls = 0;
    QUrl url;
    if (op == QLatin1String("getSongs"))
        client.getSongs(album.id, [&calls](const QList<Song> &) { ++calls; });
    else if (op == QLatin1String("getSong"))
        client.getSong(song.id, [&calls](const Song &) { ++calls; });
    else if (op == QLatin1String("media"))
        url = client.mediaUrl(song);
    else
        url = client.coverUrl(album, 100);
    // url stays empty only for the two operations that send a request; those wait for their
    // callback and take the recorded request's URL instead.
    if (url.isEmpty()) {
        QTRY_COMPARE(calls, 1);
        const auto requests = requestsFor(method);
        QCOMPARE(requests.size(), 1);
        url = requests.first().url;
    }
    QCOMPARE(url.path(), QStringLiteral("/sub/rest/%1.view").arg(method));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), id);
    // Media and cover URLs are fetched outside the client, so they must carry credentials
    // themselves.
    QCOMPARE(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), QStringLiteral("alice"));
    if (op == QLatin1String("cover"))
        QCOMPARE(query.queryItemValue(QStringLiteral("size"), QUrl::FullyDecoded), QStringLiteral("100"));
}

// cancelCatalogueRequests drops the queued album load before the ping has answered: its callback
// never runs and getAlbumList2 never goes out. The scrobble from countPlay still reaches the
// server with submission=true.
void TestSubsonicClient::playCountSurvivesRefresh()
{
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    const Song song = client.songFromJson(QJsonDocument::fromJson(R"({"id": "tr-9"})").object());
    int calls = 0;
    client.getAlbums([&calls](const QList<Album> &) { ++calls; });
    client.countPlay(song);
    // Before the ping has even answered: the load goes, the count stays.
    client.cancelCatalogueRequests();
    QTRY_COMPARE(requestsFor(QStringLiteral("scrobble")).size(), 1);
    const QUrlQuery query(requestsFor(QStringLiteral("scrobble")).first().url);
    QCOMPARE(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), QStringLiteral("tr-9"));
    QCOMPARE(query.queryItemValue(QStringLiteral("submission"), QUrl::FullyDecoded), QStringLiteral("true"));
    // Checked only after the scrobble arrived. The cancelled callback is not called even with an
    // empty list.
    QCOMPARE(calls, 0);
    QVERIFY(requestsFor(QStringLiteral("getAlbumList2")).isEmpty());
}

// The extension list decides the method. With songLyrics listed, lyrics come from
// getLyricsBySongId by id; with an empty list or a 404, they come from getLyrics by artist and
// title. Synced lines become [mm:ss.xx] text, and unsynced lines are joined with newlines.
void TestSubsonicClient::lyricsFollowTheExtensions_data()
{
    QTest::addColumn<QByteArray>("extensions");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("lyrics");

    const QByteArray withLyrics = ok(R"("openSubsonicExtensions": [{"name": "transcodeOffset", "versions": [1]},
                                                                   {"name": "songLyrics", "versions": [1]}])");
    // The unsynced entry comes first but the synced one is chosen. Start 61230 ms is 61.23 s,
    // written as [01:01.23].
    QTest::newRow("synchronised") << withLyrics << "getLyricsBySongId" << ok(R"("lyricsList": {"structuredLyrics": [
                 {"lang": "xxx", "synced": false, "line": [{"value": "plain"}]},
                 {"lang": "en", "synced": true, "line": [{"start": 0, "value": "first"},
                                                          {"start": 61230, "value": "second"}]}]})")
                                  << "[00:00.00]first\n[01:01.23]second";
    // The offset is subtracted: 200 - 500 is below zero and shows as [00:00.00], while 2500 - 500
    // = 2000 ms shows as [00:02.00].
    QTest::newRow("synchronised with offset")
        << withLyrics << "getLyricsBySongId"
        << ok(R"("lyricsList": {"structuredLyrics": [{"synced": true, "offset": 500,
                 "line": [{"start": 200, "value": "a"}, {"start": 2500, "value": "b"}]}]})")
        << "[00:00.00]a\n[00:02.00]b";
    QTest::newRow("unsynchronised only")
        << withLyrics << "getLyricsBySongId"
        << ok(R"("lyricsList": {"structuredLyrics": [{"synced": false, "line": [{"value": "x"}, {"value": "y"}]}]})")
        << "x\ny";
    QTest::newRow("none") << withLyrics << "getLyricsBySongId" << ok(R"("lyricsList": {})") << QString();
    QTest::newRow("no extension") << ok(R"("openSubsonicExtensions": [])") << "getLyrics"
                                  << ok(R"("lyrics": {"artist": "A", "title": "T", "value": "old style"})")
                                  << "old style";
    // This body does not start with '{', so it is served with status 404, and the client must fall
    // back to getLyrics.
    QTest::newRow("no extension list") << QByteArray("not found") << "getLyrics"
                                       << ok(R"("lyrics": {"value": "[00:01.00]timed"})") << "[00:01.00]timed";
}

// Two getLyrics calls for the same song: the extension list must be asked once and reused, while
// the lyrics method is asked each time.
void TestSubsonicClient::lyricsFollowTheExtensions()
{
    QFETCH(QByteArray, extensions);
    QFETCH(QString, method);
    QFETCH(QByteArray, reply);
    QFETCH(QString, lyrics);
    m_fixed.insert(QStringLiteral("getOpenSubsonicExtensions"),
        TestHttpServer::json(extensions, extensions.startsWith('{') ? 200 : 404));
    m_fixed.insert(method, TestHttpServer::json(reply));
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    const Song song
        = client.songFromJson(QJsonDocument::fromJson(R"({"id": "tr-3", "title": "T", "artist": "A"})").object());
    QStringList seen;
    client.getLyrics(song, [&seen](const QString &text) { seen << text; });
    client.getLyrics(song, [&seen](const QString &text) { seen << text; });
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen, (QStringList { lyrics, lyrics }));
    // The extension list is asked once.
    QCOMPARE(requestsFor(QStringLiteral("getOpenSubsonicExtensions")).size(), 1);
    const auto asked = requestsFor(method);
    QCOMPARE(asked.size(), 2);
    const QUrlQuery query(asked.first().url);
    if (method == QLatin1String("getLyricsBySongId")) {
        QCOMPARE(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), QStringLiteral("tr-3"));
    } else {
        QCOMPARE(query.queryItemValue(QStringLiteral("artist"), QUrl::FullyDecoded), QStringLiteral("A"));
        QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("T"));
    }
}

void TestSubsonicClient::unreachableServerFailsEveryWaitingRequest()
{
    // A port that was free a moment ago: nothing listens there.
    quint16 port = 0;
    {
        // Listening on port 0 lets the system choose a free port; the probe closes at the end of
        // this scope, so connections there are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    // The client reads the URL only while it is being built. The variable is restored right after,
    // so later tests keep the live server.
    qputenv("VELORA_SERVER_URL", "http://127.0.0.1:" + QByteArray::number(port));
    SubsonicClient client(QStringLiteral("alice"), QStringLiteral("sesame"));
    qputenv("VELORA_SERVER_URL", m_server.baseUrl().toString().toUtf8() + "/sub");
    QList<int> kinds;
    client.getAlbums([&](const QList<Album> &) { kinds << client.lastError().kind; });
    client.getAllSongs([&](const QList<Song> &) { kinds << client.lastError().kind; });
    QTRY_COMPARE(kinds.size(), 2);
    // Both queued loads must fail with Refused, not only the first: the failed connection reaches
    // every waiting request.
    QCOMPARE(kinds, (QList<int> { ApiError::Refused, ApiError::Refused }));
}

void TestSubsonicClient::passwordIsAskedWhenMissing_data()
{
    // An empty answer stands for the user cancelling the question.
    QTest::addColumn<QStringList>("answers"); // what the user gives at each question
    QTest::addColumn<QList<bool>>("refusedFlags"); // what each question said
    QTest::addColumn<int>("lastKind"); // the outcome of the last load
    QTest::addColumn<QString>("sentPassword"); // hex form of the password the last load sent

    QTest::newRow("given at once") << QStringList { "sesame" } << QList<bool> { false } << int(ApiError::None)
                                   << "enc:736573616d65";
    QTest::newRow("cancelled") << QStringList { QString() } << QList<bool> { false } << int(ApiError::Server)
                               << QString();
    QTest::newRow("refused, then right") << QStringList { "wrong", "sesame" } << QList<bool> { false, true }
                                         << int(ApiError::None) << "enc:736573616d65";
}

// Version 1.10.2 forces hex-password authentication, so p is visible in each query. The client
// starts with an empty password and must ask through setPasswordRequest. Each loop pass is one
// load of two requests that shares a single question. In "refused, then right" the first load is
// rejected and the second question carries refused=true.
void TestSubsonicClient::passwordIsAskedWhenMissing()
{
    QFETCH(QStringList, answers);
    QFETCH(QList<bool>, refusedFlags);
    QFETCH(int, lastKind);
    QFETCH(QString, sentPassword);
    m_version = "1.10.2";
    // Rejects any non-ping request with code 40 unless p is the hex form paired with sesame in the
    // data rows; accepted requests go on to answer().
    m_server.setHandler([this](const TestHttpServer::Request &request) {
        const QUrlQuery query(request.url);
        if (methodOf(request) != QLatin1String("ping")
            && query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded) != QLatin1String("enc:736573616d65"))
            return TestHttpServer::json(R"({"subsonic-response": {"status": "failed", "version": "1.10.2",
                                            "error": {"code": 40, "message": "Wrong username or password"}}})");
        return answer(request);
    });
    SubsonicClient client(QStringLiteral("alice"), QString());
    QList<bool> asked;
    client.setPasswordRequest([&](bool refused, const SubsonicClient::PasswordAnswer &give) {
        asked << refused;
        // value() returns an empty string past the end of answers, which counts as a cancel.
        const QString password = answers.value(asked.size() - 1);
        // Answered later, as a dialog or the secret store would.
        QTimer::singleShot(0, &client, [give, password] { give(password); });
    });
    ApiError last;
    for (int load = 0; load < answers.size(); ++load) {
        int calls = 0;
        client.getAlbums([&](const QList<Album> &) {
            ++calls;
            last = client.lastError();
        });
        client.getAllSongs([&](const QList<Song> &) { ++calls; });
        QTRY_COMPARE(calls, 2);
    }
    // The default handler is restored before any check, because a failing QCOMPARE returns early.
    m_server.setHandler([this](const TestHttpServer::Request &request) { return answer(request); });
    QCOMPARE(asked, refusedFlags);
    QCOMPARE(int(last.kind), lastKind);
    if (last.failed())
        QVERIFY2(last.message.contains(m_server.baseUrl().authority()), qPrintable(last.message));
    const auto sent = requestsFor(QStringLiteral("getAlbumList2"));
    // A cancelled question must stop the load before any getAlbumList2 is sent; otherwise the
    // latest load must have sent the expected password.
    if (sentPassword.isEmpty()) {
        QVERIFY(sent.isEmpty());
    } else {
        QCOMPARE(QUrlQuery(sent.last().url).queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded), sentPassword);
    }
}

// Runs with a QCoreApplication event loop, which the network replies and the QTRY waits need, and
// no GUI.
QTEST_GUILESS_MAIN(TestSubsonicClient)
#include "tst_subsonicclient.moc"
