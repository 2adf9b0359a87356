#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The catalogue password in the desktop's secret store (Secret Service or KWallet on Linux, the
// Credential Manager on Windows, the Keychain on macOS), never in the settings file. A store
// that does not answer within TimeoutMs counts as absent, so that a headless session without
// one never holds the start up; the caller then asks the user and keeps the answer in memory.
class PasswordStore : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Found, NotFound, Unavailable };
    using ReadCallback = std::function<void(Outcome outcome, const QString &password)>;

    static constexpr int TimeoutMs = 3000;
    // The service name the entries are filed under.
    static constexpr const char *Service = "Velora";

    explicit PasswordStore(QObject *parent = nullptr);

    // The entry for key (user and server). The callback runs exactly once, never after the
    // store is destroyed, and never before read() returns.
    void read(const QString &key, ReadCallback callback);
    // Stores or replaces the entry; a failure is logged only.
    void write(const QString &key, const QString &password);
    // The key of a user on a server.
    static QString keyFor(const QString &user, const QString &server);
    // False where no secret store can answer at all (no session bus on Linux): no need to wait.
    static bool mayAnswer();
};
