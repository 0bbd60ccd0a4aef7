#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char kProgram[] = "brisko-desk";

// QGuiApplication's and QApplication's own options, which Qt takes out of the arguments
// once the application object is made: with a value, then without.
constexpr const char* kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display",    "name",
    "title",       "geometry",           "style",         "stylesheet", "qmljsdebugger"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
}

} // namespace

std::optional<int> handleCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The web engine's switches follow this one; they are the engine's to read.
    const qsizetype engine = arguments.indexOf(QRegularExpression(
        QStringLiteral("^--webEngineArgs$"), QRegularExpression::CaseInsensitiveOption));
    if (engine > 0)
        arguments = arguments.first(engine);
    if (arguments.isEmpty())
        arguments << QString::fromLatin1(kProgram);

    QCommandLineParser parser;
    // Qt's options start with one dash: "-platform" is one option, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Brisko keeps you out of endless-scroll pages: a desk cat watches the tab in front,\n"
        "and when it shows a site you asked to be kept from, runs to the browser and swats\n"
        "the tab shut. It starts in the tray (without a tray, right-click the cat for its\n"
        "menu); started again while it runs, it shows its settings.\n"
        "\n"
        "Qt's own options (-platform, -display, -style, ...) are passed on to Qt."));
    // Our own help and version options: Qt's would add a --help-all that lists nothing here.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show these options and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const QString tryHelp = QStringLiteral("Try '%1 --help'.\n").arg(QLatin1String(kProgram));
    if (!parser.parse(arguments)) {
        print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), parser.errorText()) +
                          tryHelp);
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object Qt does not know the program's name yet.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QLatin1String(kProgram));
        print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(kProgram),
                                                    QStringLiteral(BRISKO_VERSION)));
        return 0;
    }
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        print(stderr, QStringLiteral("%1: unexpected argument '%2'; Brisko takes no files or "
                                     "addresses.\n")
                              .arg(QLatin1String(kProgram), extra.first()) +
                          tryHelp);
        return 2;
    }
    return std::nullopt;
}
