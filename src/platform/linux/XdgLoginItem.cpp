/*
 * Turns start at login on and off by writing, reading back and deleting one desktop entry in the
 * autostart folder. Nothing about the entry is cached: each query reads the disk again, so a
 * change made by the desktop's own settings shows at the next call. Writing encodes the program
 * path in two layers, quoting first and string escapes second, and reading has to undo them in the
 * opposite order: readEntry removes the string escapes, then execProgram the quotes and doubled
 * percent signs. Registering succeeds only when the saved entry also reads back as enabled.
 */
#include "platform/linux/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {
// Characters that make an argument need quotes in an Exec value.
bool needsQuotes(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : arg)
        if (reserved.contains(c))
            return true;
    return arg.isEmpty();
}

// The string-level escapes of a desktop entry value, undone.
QString unescapeValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has nothing to escape and is kept, which also keeps the
        // raw[++i] below in range.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw[++i];
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else {
            // An unknown escape keeps both characters: a `\$` has to reach execProgram whole,
            // since it belongs to the quoting layer.
            out += c;
            out += n;
        }
    }
    return out;
}

// What isEnabled needs from the file. `found` only says that it could be opened; `exec` stays
// empty when the main group has no Exec key.
struct Entry {
    bool found = false;
    bool hidden = false;
    bool disabled = false;
    std::optional<QString> exec;
};

Entry readEntry(const QString& path) {
    Entry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    entry.found = true;
    bool inMain = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as desktop actions, can have an Exec of their own, so keys count
            // only while the main group is the current one.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips a line without "=" (-1) and one with nothing before it (0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // When a key is repeated, the last one wins. The comparison is exact: "Hidden=True" does
        // not hide the entry.
        if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            entry.disabled = value == QLatin1String("false");
        else if (key == QLatin1String("Exec"))
            entry.exec = unescapeValue(value);
    }
    return entry;
}
} // namespace

XdgLoginItem::XdgLoginItem(QString program, QString configHome)
    : m_program(std::move(program)), m_configHome(std::move(configHome)) {}

QString XdgLoginItem::configHome() const {
    if (!m_configHome.isEmpty())
        return m_configHome;
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative path.
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString XdgLoginItem::entryPath() const {
    return configHome() + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

std::optional<QString> XdgLoginItem::execValue(const QString& program) {
    // A line break would end the Exec line and turn the rest of the path into a line of its own.
    if (!QDir::isAbsolutePath(program) || program.contains(QLatin1Char('\n')) ||
        program.contains(QLatin1Char('\r')))
        return std::nullopt;
    QString arg = program;
    // A lone "%" would read as a field code.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Quoting comes before the string escapes. For /opt/a$b it gives "/opt/a\$b", and the last
    // step doubles the backslash to "/opt/a\\$b"; reading takes the two steps back to /opt/a$b.
    if (needsQuotes(arg)) {
        QString quoted;
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The value as a whole is a string: its backslashes are escaped once more.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

std::optional<QString> XdgLoginItem::execProgram(const QString& value) {
    // `value` has had its string escapes undone already.
    const QString v = value.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    QString out;
    if (v.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < v.size(); ++i) {
            const QChar c = v[i];
            if (c == QLatin1Char('\\') && i + 1 < v.size()) {
                out += v[++i];
            } else if (c == QLatin1Char('"')) {
                break;
            } else {
                out += c;
            }
        }
        // The loop ran off the end, so the closing quote is missing. Text after a closing quote is
        // ignored, as only the program is wanted.
        if (i >= v.size())
            return std::nullopt;
    } else {
        out = v.section(QLatin1Char(' '), 0, 0);
    }
    // Undoes the doubling from execValue: /opt/50%% becomes /opt/50%.
    out.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return out;
}

bool XdgLoginItem::isEnabled() const {
    const Entry entry = readEntry(entryPath());
    if (!entry.found || entry.hidden || entry.disabled || !entry.exec)
        return false;
    const auto program = execProgram(*entry.exec);
    if (!program)
        return false;
    // An entry whose program has been moved, deleted or made non-executable counts as off.
    const QFileInfo info(*program);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

bool XdgLoginItem::registerItem() {
    const auto exec = execValue(m_program);
    if (!exec)
        return false;
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves an
    // earlier entry as it was. An error in write() also makes commit() fail, which is why only the
    // latter is checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Brisko\n"
                                        "Comment=Keeps you out of endless-scroll pages\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(*exec);
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    return isEnabled();
}

bool XdgLoginItem::unregisterItem() {
    const QString path = entryPath();
    // An entry that is already gone counts as success.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    return !QFileInfo::exists(path);
}
