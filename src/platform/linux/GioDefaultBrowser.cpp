#include "platform/linux/GioDefaultBrowser.h"

#include "platform/linux/LinuxBrowsers.h"

#include <QFileInfo>

#include <algorithm>

// GLib names a struct member `signals`, which Qt's keyword would rename.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace {

QString view(std::string_view text) {
    return toQString(text);
}

// The table browser a program file or command starts.
std::optional<QString> bundleIDForProgram(const QString& program) {
    const QString base = QFileInfo(program).fileName();
    if (base.isEmpty())
        return std::nullopt;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        for (std::string_view c : filled(b.commands)) {
            if (view(c) == base)
                return view(b.bundleID);
        }
        for (std::string_view l : filled(b.launchers)) {
            if (view(l) == program || QFileInfo(view(l)).fileName() == base)
                return view(b.bundleID);
        }
    }
    return std::nullopt;
}

std::optional<QString> bundleIDForFlatpak(const QString& app) {
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        if (!b.flatpakApp.empty() && app.compare(view(b.flatpakApp), Qt::CaseInsensitive) == 0)
            return view(b.bundleID);
    }
    return std::nullopt;
}

bool isOption(const QString& arg) {
    return arg.startsWith(QLatin1Char('-'));
}

// The first argument from `i` on that is no option; options of env that take a value skip
// it too.
qsizetype firstOperand(const QStringList& args, qsizetype i, const QStringList& withValue = {}) {
    while (i < args.size() && isOption(args[i])) {
        if (withValue.contains(args[i]))
            ++i;
        ++i;
    }
    return i;
}

struct GObjectFree {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AppInfo = std::unique_ptr<GAppInfo, GObjectFree>;

std::optional<DefaultWebHandler> handlerFor(GAppInfo* app) {
    if (!app)
        return std::nullopt;
    DefaultWebHandler handler;
    const char* name = g_app_info_get_display_name(app);
    const char* id = g_app_info_get_id(app);
    const QString desktopID = id ? QString::fromUtf8(id) : QString();
    handler.displayName = name ? QString::fromUtf8(name) : QString();
    if (handler.displayName.isEmpty() && desktopID.endsWith(QLatin1String(".desktop")))
        handler.displayName = desktopID.chopped(8);
    // The command line as the entry has it, split the way its quoting rules say.
    QStringList arguments;
    if (const char* line = g_app_info_get_commandline(app)) {
        int argc = 0;
        char** argv = nullptr;
        if (g_shell_parse_argv(line, &argc, &argv, nullptr)) {
            for (int i = 0; i < argc; ++i)
                arguments << QString::fromUtf8(argv[i]);
            g_strfreev(argv);
        }
    }
    handler.bundleID = GioDefaultBrowser::bundleIDForCommand(arguments, desktopID);
    return handler;
}

} // namespace

std::optional<QString> GioDefaultBrowser::bundleIDForCommand(const QStringList& arguments,
                                                             const QString& desktopID) {
    QStringList args = arguments;
    // Field codes stand for what is opened, not for the program.
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const QString& a) {
                                  return a.size() == 2 && a.startsWith(QLatin1Char('%'));
                              }),
               args.end());
    qsizetype i = 0;
    for (;;) {
        if (i >= args.size())
            break;
        const QString program = QFileInfo(args[i]).fileName();
        if (program == QLatin1String("env")) {
            // env [-i] [-u NAME] [NAME=VALUE]... PROGRAM
            i = firstOperand(args, i + 1,
                             {QStringLiteral("-u"), QStringLiteral("--unset"), QStringLiteral("-C"),
                              QStringLiteral("--chdir")});
            while (i < args.size() && args[i].contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        if (program == QLatin1String("firejail")) {
            i = firstOperand(args, i + 1);
            continue;
        }
        if (program == QLatin1String("flatpak") && i + 1 < args.size() &&
            args[i + 1] == QLatin1String("run")) {
            const qsizetype app = firstOperand(args, i + 2);
            if (app < args.size())
                return bundleIDForFlatpak(args[app]);
            return std::nullopt;
        }
        if (program == QLatin1String("snap") && i + 1 < args.size() &&
            args[i + 1] == QLatin1String("run")) {
            const qsizetype app = firstOperand(args, i + 2);
            if (app < args.size())
                return bundleIDForProgram(QStringLiteral("/snap/bin/") +
                                          args[app].section(QLatin1Char('.'), 0, 0));
            return std::nullopt;
        }
        if (auto id = bundleIDForProgram(args[i]))
            return id;
        break;
    }
    // A wrapper of its own: the entry's name may still say which browser it is
    // ("org.chromium.Chromium.desktop", a snap's "chromium_chromium.desktop").
    QString entry = desktopID;
    if (entry.endsWith(QLatin1String(".desktop")))
        entry.chop(8);
    if (entry.isEmpty())
        return std::nullopt;
    if (auto id = bundleIDForFlatpak(entry))
        return id;
    return bundleIDForProgram(entry.section(QLatin1Char('_'), 0, 0));
}

std::optional<DefaultWebHandler> GioDefaultBrowser::handlerForEntry(const QString& desktopID) {
    const QByteArray id = desktopID.toUtf8();
    AppInfo app(G_APP_INFO(g_desktop_app_info_new(id.constData())));
    return handlerFor(app.get());
}

std::optional<DefaultWebHandler> GioDefaultBrowser::httpsHandler() const {
    AppInfo app(g_app_info_get_default_for_uri_scheme("https"));
    return handlerFor(app.get());
}
