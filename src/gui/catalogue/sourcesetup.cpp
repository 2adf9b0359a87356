/*
 * Builds the catalogue source. The result is a plain ApiClient unless the configuration names a
 * Subsonic server. A SubsonicClient takes its password from the environment when one is given
 * there; otherwise it calls a callback whenever it needs one. That callback tries the password
 * store first, asks the user in a dialog only when the store has no usable entry, and hands the
 * result to the client's answer function.
 */
#include "sourcesetup.h"

#include "apiclient.h"
#include "catalogueconfig.h"
#include "passwordstore.h"
#include "subsonicclient.h"
#include "windowtext.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace {

// Asks the user for the password in a modal box over window; empty when cancelled.
QString askPassword(QWidget *window, const QString &user, const QString &server, bool refused)
{
    const QString prompt = refused ? WindowText::tr("服务器 %1 拒绝了用户 %2 的密码，请重新输入:").arg(server, user)
                                   : WindowText::tr("请输入服务器 %1 上用户 %2 的密码:").arg(server, user);
    bool ok = false;
    const QString password
        = QInputDialog::getText(window, WindowText::tr("登录音乐服务器"), prompt, QLineEdit::Password, QString(), &ok);
    // Cancel gives an empty string, the same as confirming an empty field.
    return ok ? password : QString();
}

} // namespace

CatalogueSource *makeCatalogueSource(QWidget *window)
{
    if (CatalogueConfig::serverKind() != CatalogueConfig::ServerKind::Subsonic)
        return new ApiClient(window);

    const QString user = CatalogueConfig::serverUser();
    const QString given = CatalogueConfig::serverPasswordFromEnvironment();
    auto *client = new SubsonicClient(user, given, window);
    if (!given.isEmpty())
        return client;

    // The store is a child of the client, so it lives as long as the callback that captures it.
    auto *store = new PasswordStore(client);
    const QString server = CatalogueConfig::baseUrl().toString();
    const QString key = PasswordStore::keyFor(user, server);
    // The QPointer becomes null if the window is destroyed; the dialog is then skipped and an
    // empty password is answered.
    QPointer<QWidget> owner(window);
    client->setPasswordRequest([store, key, owner, user, server](bool refused, SubsonicClient::PasswordAnswer answer) {
        const auto ask = [store, key, owner, user, server, answer](bool again, bool keep) {
            const QString password = owner ? askPassword(owner, user, server, again) : QString();
            if (keep && !password.isEmpty())
                store->write(key, password);
            answer(password);
        };
        // A refused password is asked again at once: the stored one is the one refused.
        if (refused) {
            ask(true, PasswordStore::mayAnswer());
            return;
        }
        store->read(key, [ask, answer](PasswordStore::Outcome outcome, const QString &password) {
            // A found but empty entry counts as missing. A newly typed password is written back
            // only when the store reported NotFound, not after its other outcomes.
            if (outcome == PasswordStore::Outcome::Found && !password.isEmpty())
                answer(password);
            else
                ask(false, outcome == PasswordStore::Outcome::NotFound);
        });
    });
    return client;
}
