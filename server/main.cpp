// velora-catalogue: import a music folder, serve it to players, or make the demo catalogue.
//   velora-catalogue import FOLDER [--db DATABASE]
//   velora-catalogue serve [--db DATABASE] [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]
//   velora-catalogue demo FOLDER [--song-ms N]
// DATABASE is a SQLite file or "postgresql://user:password@host:port/name".

#include "cataloguedatabase.h"
#include "catalogueimporter.h"
#include "catalogueserver.h"
#include "cataloguelisten.h"
#include "democatalogue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include <cstring>
#include <memory>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usageError(const QString &message)
{
    err() << "velora-catalogue: " << message << "\n"
          << "Usage: velora-catalogue import FOLDER [--db DATABASE]\n"
          << "       velora-catalogue serve [--db DATABASE] [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
          << "       velora-catalogue demo FOLDER [--song-ms N]\n";
    err().flush();
    return 2;
}

bool loadKey(const QString &path, QSslKey *key, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key \"%1\"").arg(path);
        return false;
    }
    const QByteArray pem = file.readAll();
    for (const QSsl::KeyAlgorithm algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa }) {
        QSslKey candidate(pem, algorithm, QSsl::Pem);
        if (!candidate.isNull()) {
            *key = candidate;
            return true;
        }
    }
    *error = QStringLiteral("\"%1\" holds no private key in PEM form (without a passphrase)").arg(path);
    return false;
}

int runImport(const QString &folder, const QString &location)
{
    CatalogueDatabase database;
    if (!database.open(location)) {
        err() << "velora-catalogue: cannot open the catalogue " << location << ": " << database.lastError() << "\n";
        return 1;
    }
    CatalogueImporter importer(&database);
    QObject::connect(&importer, &CatalogueImporter::progress, &importer, [](int done, int total) {
        out() << "progress: " << done << " of " << total << " files stored\n";
        out().flush();
    });
    CatalogueImporter::Report report;
    const bool imported = importer.importFolder(folder, &report);
    for (const QString &warning : std::as_const(report.warnings))
        err() << "warning: " << warning << "\n";
    if (!imported) {
        err() << "velora-catalogue: import failed: " << importer.lastError() << "\n";
        return 1;
    }
    out() << "Imported " << folder << " into " << location << ": " << report.added << " added, " << report.updated
          << " updated, " << report.unchanged << " unchanged, " << report.removed << " removed; " << report.albums
          << " albums.\n";
    return 0;
}

int runServe(const QString &location, const QString &listen, const QString &certPath, const QString &keyPath)
{
    QHostAddress address;
    quint16 port = 0;
    QString error;
    if (!CatalogueListen::parse(listen, &address, &port, &error))
        return usageError(error);
    if (certPath.isEmpty() != keyPath.isEmpty())
        return usageError(QStringLiteral("--tls-cert and --tls-key go together"));
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    QSslKey key;
    if (!certPath.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certPath, QSsl::Pem);
        if (certificates.isEmpty()) {
            err() << "velora-catalogue: no PEM certificate in " << certPath << "\n";
            return 1;
        }
        certificate = certificates.first();
        chain = certificates.mid(1);
        if (!loadKey(keyPath, &key, &error)) {
            err() << "velora-catalogue: " << error << "\n";
            return 1;
        }
    }

    CatalogueDatabase database;
    if (!database.open(location)) {
        err() << "velora-catalogue: cannot open the catalogue " << location << ": " << database.lastError() << "\n";
        return 1;
    }
    const QString root = database.mediaRoot();
    CatalogueServer server(&database);
    if (!server.start(address, port, certificate, key, chain)) {
        err() << "velora-catalogue: cannot listen on " << listen << ": " << server.errorString() << "\n";
        return 1;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    out() << "Serving " << (root.isEmpty() ? QStringLiteral("an empty catalogue (nothing imported yet)") : root)
          << " on " << (certificate.isNull() ? "http" : "https") << "://" << host << ':' << server.port() << "\n";
    out().flush();
    return QCoreApplication::exec();
}

int runDemo(const QString &folder, const QString &songMsText)
{
    int songMs = DemoCatalogue::DefaultSongMs;
    if (!songMsText.isEmpty()) {
        bool ok = false;
        songMs = songMsText.toInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--song-ms takes a whole number of milliseconds"));
    }
    DemoCatalogue demo;
    if (!demo.generate(folder, songMs)) {
        err() << "velora-catalogue: " << demo.lastError() << "\n";
        return 1;
    }
    out() << "Demo music written to " << folder << "\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Import may fall back to a media player for tags and the demo draws covers with text;
    // both want a GUI application, which needs no screen on the offscreen platform.
    const bool needsGui = argc > 1 && (std::strcmp(argv[1], "import") == 0 || std::strcmp(argv[1], "demo") == 0);
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(
        needsGui ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("velora-catalogue"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Velora catalogue server"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("import, serve or demo"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite file or postgresql:// address"),
        QStringLiteral("DATABASE"), CatalogueDatabase::defaultLocation());
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("address to serve on"),
        QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8765"));
    const QCommandLineOption certOption(
        QStringLiteral("tls-cert"), QStringLiteral("PEM certificate (chain)"), QStringLiteral("FILE"));
    const QCommandLineOption keyOption(
        QStringLiteral("tls-key"), QStringLiteral("PEM private key"), QStringLiteral("FILE"));
    const QCommandLineOption songMsOption(
        QStringLiteral("song-ms"), QStringLiteral("length of each demo song"), QStringLiteral("N"));
    parser.addOptions({ dbOption, listenOption, certOption, keyOption, songMsOption });
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return 0;
    }

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    auto onlyOptions = [&](const QList<QCommandLineOption> &allowed) {
        const QStringList given = parser.optionNames();
        for (const QString &name : given) {
            bool ok = false;
            for (const QCommandLineOption &option : allowed)
                ok = ok || option.names().contains(name);
            if (!ok)
                return QStringLiteral("--%1 does not apply to %2").arg(name, command);
        }
        return QString();
    };

    if (command == QLatin1String("import")) {
        if (args.size() != 2)
            return usageError(QStringLiteral("import takes one folder"));
        if (const QString bad = onlyOptions({ dbOption }); !bad.isEmpty())
            return usageError(bad);
        return runImport(args.at(1), parser.value(dbOption));
    }
    if (command == QLatin1String("serve")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("serve takes no folder; it serves the imported one"));
        if (const QString bad = onlyOptions({ dbOption, listenOption, certOption, keyOption }); !bad.isEmpty())
            return usageError(bad);
        return runServe(
            parser.value(dbOption), parser.value(listenOption), parser.value(certOption), parser.value(keyOption));
    }
    if (command == QLatin1String("demo")) {
        if (args.size() != 2)
            return usageError(QStringLiteral("demo takes one folder"));
        if (const QString bad = onlyOptions({ songMsOption }); !bad.isEmpty())
            return usageError(bad);
        return runDemo(args.at(1), parser.value(songMsOption));
    }
    return usageError(
        command.isEmpty() ? QStringLiteral("no command given") : QStringLiteral("unknown command \"%1\"").arg(command));
}
