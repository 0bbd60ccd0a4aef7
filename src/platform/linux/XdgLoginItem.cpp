/*
 * Starts the program at login through a desktop entry in the user's autostart folder, and reads
 * that entry back to tell whether it would work. execValue() builds the Exec value with argument
 * quoting inside and string escapes outside; reading takes these off in reverse, first
 * unescapeValue() in readEntry(), then execArguments() and execProgram(). The two directions must
 * stay in step, because registerItem() ends by asking isEnabled() about the file it has just
 * written. fail() keeps a sentence for the user in m_failure, which registering and unregistering
 * clear first.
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
    // An empty argument needs quotes too, or it would vanish when the value is split at spaces.
    return arg.isEmpty();
}

// The string-level escapes of a desktop entry value, undone.
QString unescapeValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        // Both characters are used up together, so two backslashes and an s give a backslash and
        // an s, not a backslash and a space.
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
            // An unknown escape is kept whole. The backslash in \$ belongs to the quoting and is
            // taken off later by execArguments().
            out += c;
            out += n;
        }
    }
    return out;
}

// `found` tells that the file could be opened; `exec` stays unset when the main group has no Exec
// key, which differs from an empty one.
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
            // Other groups, such as those of desktop actions, can have an Exec of their own, which
            // must not replace the main one.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no "=" or with nothing before it. The split is at the first "=", so a
        // value may contain more of them.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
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
    // A folder given to the constructor wins over the environment and is used as it is.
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

// Order matters here: "%" is doubled, then the argument is quoted, then "env " goes in front,
// outside the quotes so that its space still separates, and last the backslashes are doubled.
// /opt/a$b/run becomes "/opt/a\$b/run" in quotes and is written as "/opt/a\\$b/run"; /opt/50%/run
// becomes env /opt/50%%/run. Relative paths and line breaks are refused, as an entry is read line
// by line.
std::optional<QString> XdgLoginItem::execValue(const QString& program) {
    if (!QDir::isAbsolutePath(program) || program.contains(QLatin1Char('\n')) ||
        program.contains(QLatin1Char('\r')))
        return std::nullopt;
    const bool percent = program.contains(QLatin1Char('%'));
    // env would take the path for a variable of its own.
    if (percent && program.contains(QLatin1Char('=')))
        return std::nullopt;
    QString arg = program;
    // A lone "%" would read as a field code.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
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
    // GLib checks that the first argument names a program before it turns "%%" back into
    // "%", and finds none: env is that program, and starts ours.
    if (percent)
        arg.prepend(QStringLiteral("env "));
    // The value as a whole is a string: its backslashes are escaped once more.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

namespace {
// The arguments of an Exec value whose string escapes are undone: split at spaces, each
// quoted one unquoted. None when a quote is left open.
std::optional<QStringList> execArguments(const QString& value) {
    QStringList out;
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        QString arg;
        // A quote counts only at the start of an argument; further in, it is an ordinary
        // character.
        if (value[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            for (; i < value.size(); ++i) {
                const QChar c = value[i];
                // The character after a backslash is taken as it is, so an escaped quote does not
                // close the argument.
                if (c == QLatin1Char('\\') && i + 1 < value.size()) {
                    arg += value[++i];
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    ++i;
                    break;
                } else {
                    arg += c;
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            while (i < value.size() && value[i] != QLatin1Char(' '))
                arg += value[i++];
        }
        out.append(arg);
    }
    return out;
}
} // namespace

// Gives the program an Exec value would start: env A=1 /opt/50%%/run gives /opt/50%/run.
std::optional<QString> XdgLoginItem::execProgram(const QString& value) {
    // `value` has had its string escapes undone already.
    const auto args = execArguments(value.trimmed());
    if (!args || args->isEmpty())
        return std::nullopt;
    qsizetype at = 0;
    const QString first = args->first();
    if (first == QLatin1String("env") || first.endsWith(QLatin1String("/env"))) {
        at = 1;
        // Passes over env's options and variables to reach the program. An argument with "="
        // counts as a variable, which is why execValue() refuses a path that has both "%" and "=".
        while (at < args->size() &&
               ((*args)[at].contains(QLatin1Char('=')) || (*args)[at].startsWith(QLatin1Char('-'))))
            ++at;
        // env with no program after it starts nothing of ours.
        if (at >= args->size())
            return std::nullopt;
    }
    QString out = (*args)[at];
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
    const QFileInfo info(*program);
    // The test is on the program the entry names, not on m_program. A bare name is not looked up
    // in PATH and counts as not enabled.
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

// Returns false so that callers can record the reason and leave in one statement.
bool XdgLoginItem::fail(const QString& why) {
    m_failure = why;
    return false;
}

namespace {
// A path as the user knows it: the home folder as "~".
QString shown(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash keeps /home/me2 from being shortened when the home folder is /home/me.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// The first folder of `path` and above that is there but is no folder, if one is.
QString notAFolder(const QString& path) {
    // Climbs from the deepest folder up. Missing ones are passed over, since mkpath() can make
    // them.
    for (QFileInfo at(path); !at.filePath().isEmpty() && at.filePath() != QLatin1String("/");
         at = QFileInfo(at.path())) {
        if (at.exists() && !at.isDir())
            return at.filePath();
        // A relative path ends at ".", which is its own parent; without this the loop would not
        // end.
        if (at.path() == at.filePath())
            break;
    }
    return {};
}
} // namespace

bool XdgLoginItem::registerItem() {
    m_failure.clear();
    const auto exec = execValue(m_program);
    if (!exec)
        return fail(QStringLiteral("The program's path, %1, can't be written in a desktop entry.")
                        .arg(shown(m_program)));
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    // Asked before mkpath(), whose plain failure could not name the file that is in the way.
    if (const QString file = notAFolder(folder); !file.isEmpty())
        return fail(QStringLiteral("%1 is a file, not a folder.").arg(shown(file)));
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("%1 can't be made.").arg(shown(folder)));
    // A link at our path is replaced, not written through to what it points at.
    const QFileInfo there(path);
    if (there.isSymLink() && !QFile::remove(path))
        return fail(QStringLiteral("%1 can't be replaced.").arg(shown(path)));
    // The text goes to a temporary file that takes the entry's place at commit(), so a failed
    // write leaves an earlier regular file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(
            QStringLiteral("%1 can't be written: %2.").arg(shown(folder), file.errorString()));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Brisko\n"
                                        "Comment=Keeps you out of endless-scroll pages\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(*exec);
    file.write(text.toUtf8());
    // commit() also fails when an earlier write did, so the result of write() needs no check of
    // its own.
    if (!file.commit())
        return fail(
            QStringLiteral("%1 can't be written: %2.").arg(shown(folder), file.errorString()));
    // Reading the entry back also catches a program that is missing or not executable.
    if (!isEnabled())
        return fail(QStringLiteral("%1 was written but would not start Brisko.").arg(shown(path)));
    return true;
}

bool XdgLoginItem::unregisterItem() {
    m_failure.clear();
    const QString path = entryPath();
    const QFileInfo there(path);
    // exists() follows links and is false for one whose target is gone, so the link itself is
    // asked about too. With nothing there, unregistering succeeds.
    if ((there.exists() || there.isSymLink()) && !QFile::remove(path))
        return fail(QStringLiteral("%1 can't be removed.").arg(shown(path)));
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}
