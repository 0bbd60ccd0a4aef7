#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <unistd.h>

// What a test's own Chromium runs with: a fresh profile of its own, none of Google's services,
// every host resolved to the test's page server and its certificate taken, and our extension
// loaded when asked.
inline QStringList testChromiumArguments(const QString& profile, bool withExtension,
                                         const QSize& window) {
    QStringList args{
        QStringLiteral("--user-data-dir=") + profile,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--disable-quic"),
        QStringLiteral("--host-resolver-rules=MAP * 127.0.0.1"),
        QStringLiteral("--ignore-certificate-errors"),
        QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height())};
    if (geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    if (withExtension)
        args << QStringLiteral("--load-extension=" BRISKO_SOURCE_DIR
                               "/resources/browser-extension");
    return args;
}
