#pragma once

#include "keyboardshortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

// Windows only: the keyboard's media keys while another program has the focus. Registers them
// as system-wide hot keys of this thread and turns each press into the window's command; inside
// the window Qt's own key events carry them (KeyboardShortcuts). A key another program holds
// already is left to it, with one log line.
class WindowsMediaKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit WindowsMediaKeys(QObject *parent);
    ~WindowsMediaKeys() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void triggered(KeyboardShortcuts::Command command);

private:
    struct HotKey
    {
        int id;
        KeyboardShortcuts::Command command;
    };
    QList<HotKey> m_registered;
};
