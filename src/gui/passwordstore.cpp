/*
 * Reads and writes one password per key in the desktop's secret store through QtKeychain jobs that
 * delete themselves when done. A read answers its callback exactly once: a shared pending callback
 * is taken by whichever of the job's finished signal and a timeout comes first, and later answers
 * find it empty. Every answer is queued on this object, so none runs before read() returns or
 * after the store is gone.
 */
#include "passwordstore.h"

#include <QDebug>
#include <QTimer>

#include <memory>
#include <utility>

#include <qt6keychain/keychain.h>

PasswordStore::PasswordStore(QObject *parent)
    : QObject(parent)
{
}

QString PasswordStore::keyFor(const QString &user, const QString &server)
{
    // "user" and "host" give "user@host".
    return user + QLatin1Char('@') + server;
}

bool PasswordStore::mayAnswer()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The Secret Service and KWallet are reached over the session bus.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
    return true;
#endif
}

void PasswordStore::read(const QString &key, ReadCallback callback)
{
    // Shared by the job's answer and the timeout: whichever comes first answers, once.
    auto pending = std::make_shared<ReadCallback>(std::move(callback));
    // std::exchange empties the shared slot before the call, so the later of job and timeout
    // returns here.
    auto answer = [pending](Outcome outcome, const QString &password) {
        if (!*pending)
            return;
        const ReadCallback once = std::exchange(*pending, ReadCallback());
        once(outcome, password);
    };
    if (!mayAnswer()) {
        qDebug().noquote() << tr("没有可用的密钥存储");
        // Queued even when the answer is known now, so the callback still never runs inside
        // read().
        QTimer::singleShot(0, this, [answer] { answer(Outcome::Unavailable, QString()); });
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(Service), this);
    job->setAutoDelete(true);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [answer](QKeychain::Job *finished) {
        switch (finished->error()) {
        case QKeychain::NoError:
            answer(Outcome::Found, static_cast<QKeychain::ReadPasswordJob *>(finished)->textData());
            return;
        case QKeychain::EntryNotFound:
            answer(Outcome::NotFound, QString());
            return;
        // Any other job error is reported as Unavailable, like a missing store.
        default:
            qDebug().noquote() << tr("读取密钥存储失败:") << finished->errorString();
            answer(Outcome::Unavailable, QString());
            return;
        }
    });
    // Runs even after a finished job; by then the slot is empty and nothing happens.
    QTimer::singleShot(TimeoutMs, this, [answer] {
        qDebug().noquote() << tr("密钥存储没有应答");
        answer(Outcome::Unavailable, QString());
    });
    job->start();
}

void PasswordStore::write(const QString &key, const QString &password)
{
    // Without a store the password is dropped silently.
    if (!mayAnswer())
        return;
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(Service), this);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [](QKeychain::Job *finished) {
        if (finished->error() != QKeychain::NoError)
            qDebug().noquote() << tr("保存到密钥存储失败:") << finished->errorString();
    });
    job->start();
}
