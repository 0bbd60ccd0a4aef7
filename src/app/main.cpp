#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/DeskCat.h"
#include "app/DeskMenuBar.h"
#include "app/DeskSettingsWindow.h"
#include "app/MainMenu.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "cat/CatController.h"
#include "guard/BrowserScript.h"
#include "guard/DeskCore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourFlow.h"
#include "onboarding/view/WelcomeTour.h"
#include "platform/Preferences.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
// Kept for the life of the process.
AppDelegate* g_delegate = nullptr;
// We turned Qt's OpenGL off ourselves.
bool g_withoutOpenGl = false;

// Qt's logging configuration files rank below a program's own rules: where one exists, the
// user may have spoken about the engine's categories, and the program keeps out.
bool hasLoggingConfigFile() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (QString& folder : folders)
        folder += QStringLiteral("/QtProject");
    folders << QLibraryInfo::path(QLibraryInfo::DataPath);
    for (const QString& folder : folders)
        if (QFile::exists(folder + QStringLiteral("/qtlogging.ini")))
            return true;
    return false;
}

// Chromium's switches for the web engine. The user's own, from QTWEBENGINE_CHROMIUM_FLAGS or
// the command line, stay as they are; ours are added only where the user gave none.
void addEngineSwitch(int argc, char** argv, const char* name, const char* withValue) {
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray given = QByteArray("--") + name;
    bool present = flags.split(' ').contains(given) || flags.contains(given + '=');
    for (int i = 1; i < argc && !present; ++i)
        present = given == argv[i] || QByteArray(argv[i]).startsWith(given + '=');
    if (!present)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                (flags.isEmpty() ? QByteArray() : flags + ' ') + "--" + withValue);
}

// A render node we may open is a GPU to draw with; without one Mesa draws in software.
bool hasGpu() {
    const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!software.isEmpty() && software != "0" && software != "false")
        return false;
    const QDir dri(QStringLiteral("/dev/dri"));
    for (const QString& node : dri.entryList({QStringLiteral("renderD*")}, QDir::System))
        if (access(QFile::encodeName(dri.filePath(node)).constData(), R_OK | W_OK) == 0)
            return true;
    return false;
}

// Without a GPU, Qt Quick's OpenGL path sends every frame of the page through Mesa's software
// rasteriser and its thread per core; Qt Quick's own software path shows the same bitmaps for
// a fraction of that. Only where the user chose nothing.
void preferSoftwareDrawing() {
    if (hasGpu())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Whatever still draws with Mesa does it for one small window.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "1");
    // Drawn in software from end to end, nothing needs OpenGL: without it Mesa and LLVM stay
    // out of the program (some 50 MiB).
    if (qgetenv("QT_QUICK_BACKEND") == "software" &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND") &&
        qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        g_withoutOpenGl = true;
    }
}

// Without OpenGL on purpose, Qt and the engine each say at start that they found none.
QtMessageHandler g_nextHandler = nullptr;
void dropNoOpenGlNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_withoutOpenGl && type == QtWarningMsg &&
        (text.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
         text.startsWith(QLatin1String("No suitable graphics backend found"))))
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

void prepareWebEngine(int argc, char** argv) {
    preferSoftwareDrawing();
    if (g_withoutOpenGl)
        g_nextHandler = qInstallMessageHandler(dropNoOpenGlNotices);
    // Without a GPU, Chromium's own GL runs on Mesa's software rasteriser for nothing: its
    // software compositor hands Qt the same bitmaps, and the program keeps about 40 MiB less.
    if (!hasGpu())
        addEngineSwitch(argc, argv, "disable-gpu", "disable-gpu");
    // The engine's sandbox refuses to run as root; users' runs keep it. As a switch, not
    // QTWEBENGINE_DISABLE_SANDBOX, which has the engine say so at every start.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        addEngineSwitch(argc, argv, "no-sandbox", "no-sandbox");
    // The engine tells at every start how it set up its graphics and which switches it passed
    // on, and Chromium logs its own passing trouble: neither is the user's business. Rules
    // from QT_LOGGING_RULES and QT_LOGGING_CONF outrank the program's own.
    addEngineSwitch(argc, argv, "log-level", "log-level=3");
    if (!hasLoggingConfigFile())
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

int runApplication(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Brisko needs an X11 desktop, and no display is set (DISPLAY is "
                             "empty). Start it from your desktop session.\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    prepareWebEngine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName(QStringLiteral("brisko-desk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRISKO_VERSION));

    QApplication app(argc, argv);
    // Qt adds it to every window title that does not already end in it.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brisko"));
    app.setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Role::Secondary:
        // What the running one does with it: its settings window, once there is one.
        std::fprintf(stderr, "Brisko is already running; it shows its settings.\n");
        return 0;
    case SingleInstance::Role::Failed:
        qWarning("brisko: could not check for a running copy; starting anyway");
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    // The services first, then the shared objects over them; they go in the reverse order.
    auto platform = std::make_unique<LinuxPlatform>();
    auto core = std::make_unique<DeskCore>(platform->services());
    platform->startBridge();
    const QUrl help = LinuxPlatform::automationHelpPage();
    if (!help.isEmpty())
        core->script().setAutomationSettingsAddress(help.toString());

    AppDelegate::Services services = AppDelegate::Services::from(*core);
    DeskCore* desk = core.get();
    services.makeCat = [desk] { return makeDeskCat(*desk); };
    auto delegate = std::make_unique<AppDelegate>(std::move(services));
    g_delegate = delegate.get();
    auto welcome = makeWelcomeTour(*desk, delegate->windowHooks());
    delegate->showWelcome = [tour = welcome.get()] { tour->show(); };
    // The tray item, its popover and the toast, made at their step of the launch.
    auto menuBar = std::make_unique<DeskMenuBar>(*delegate, *core);
    buildMainMenu();

    // The settings window, made the first time it is asked for, after the launch.
    auto settingsWindow = std::make_unique<DeskSettingsWindow>(*delegate, *core);

    UnixSignals signalRouter;
    QObject::connect(&signalRouter, &UnixSignals::received, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate.get(), [desk] {
        g_delegate->applicationWillTerminate();
        // What the quit changed is on disk even if a later step of the
        // shutdown goes wrong.
        desk->platform().preferences->flush();
    });
    QObject::connect(&instance, &SingleInstance::reopenRequested, delegate.get(),
                     [] { g_delegate->applicationShouldHandleReopen(); });
    QTimer::singleShot(0, delegate.get(), [] { g_delegate->applicationDidFinishLaunching(); });

    const int code = app.exec();
    settingsWindow.reset();
    // Web views and windows go before the application object does.
    welcome.reset();
    menuBar.reset();
    delegate.reset();
    g_delegate = nullptr;
    // Then the shared objects, and the services: the preferences store writes out what the
    // quit changed (the session's time among it) as it goes.
    core.reset();
    platform.reset();
    return code;
}
} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> code = handleCommandLine(argc, argv))
        return *code;
    return runApplication(argc, argv);
}
