#include "app/AppDelegate.h"
#include "app/DeskCat.h"
#include "app/LinuxPlatform.h"
#include "app/MainMenu.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "cat/CatController.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
// Kept for the life of the process.
AppDelegate* g_delegate = nullptr;

int runApplication(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Brisko needs an X11 desktop, and no display is set (DISPLAY is "
                             "empty). Start it from your desktop session.\n");
        return 1;
    }
    // The web engine's sandbox refuses to run as root; users' runs keep it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName(QStringLiteral("brisko-desk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRISKO_VERSION));

    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brisko for Mac"));
    app.setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::Failed:
        qWarning("brisko: could not check for a running copy; starting anyway");
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    auto platform = std::make_unique<LinuxPlatform>();
    platform->install();

    AppDelegate::Services services = AppDelegate::Services::fromPlatform();
    services.makeCat = makeDeskCat;
    auto delegate = std::make_unique<AppDelegate>(std::move(services));
    g_delegate = delegate.get();
    buildMainMenu();

    UnixSignals signalRouter;
    QObject::connect(&signalRouter, &UnixSignals::received, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate.get(),
                     [] { g_delegate->applicationWillTerminate(); });
    QObject::connect(&instance, &SingleInstance::reopenRequested, delegate.get(),
                     [] { g_delegate->applicationShouldHandleReopen(); });
    QTimer::singleShot(0, delegate.get(), [] { g_delegate->applicationDidFinishLaunching(); });

    const int code = app.exec();
    // Web views and windows go before the application object does.
    delegate.reset();
    g_delegate = nullptr;
    // Then the services: the preferences store writes out what the quit changed (the
    // session's time among it) as it goes.
    platform.reset();
    return code;
}
} // namespace

int main(int argc, char** argv) {
    return runApplication(argc, argv);
}
