#include "platform/linux/JsonPreferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kText = QStringLiteral("text");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kBool = QStringLiteral("bool");
const QString kData = QStringLiteral("data");

// JSON has no NaN or infinity; those doubles are written as text.
QJsonValue encodeDouble(double d) {
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return d;
}

std::optional<double> decodeDouble(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    const QString s = v.toString();
    if (s == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (s == u"inf")
        return std::numeric_limits<double>::infinity();
    if (s == u"-inf")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

QJsonObject encode(const PrefValue& value) {
    if (const auto* s = std::get_if<QString>(&value))
        return {{kText, *s}};
    if (const auto* i = std::get_if<qint64>(&value))
        return {{kInt, *i}};
    if (const auto* d = std::get_if<double>(&value))
        return {{kDouble, encodeDouble(*d)}};
    if (const auto* b = std::get_if<bool>(&value))
        return {{kBool, *b}};
    return {{kData, QString::fromLatin1(std::get<QByteArray>(value).toBase64())}};
}

// One stored entry: a value, a well-formed entry of a type this build does not know,
// or damage.
struct Decoded {
    enum class Kind { Value, Foreign, Damaged };
    Kind kind = Kind::Damaged;
    PrefValue value;
};

Decoded decode(const QJsonValue& entry) {
    const Decoded damaged;
    if (!entry.isObject())
        return damaged;
    const QJsonObject o = entry.toObject();
    if (o.size() != 1)
        return damaged;
    const QString tag = o.begin().key();
    const QJsonValue v = o.begin().value();
    const auto value = [](PrefValue p) { return Decoded{Decoded::Kind::Value, std::move(p)}; };
    if (tag == kText)
        return v.isString() ? value(v.toString()) : damaged;
    if (tag == kInt) {
        // Whole numbers within 64 bits come back exactly; anything else is damage.
        const qint64 a = v.toInteger(0);
        return v.isDouble() && a == v.toInteger(1) ? value(a) : damaged;
    }
    if (tag == kDouble) {
        const auto d = decodeDouble(v);
        return d ? value(*d) : damaged;
    }
    if (tag == kBool)
        return v.isBool() ? value(v.toBool()) : damaged;
    if (tag == kData) {
        if (!v.isString())
            return damaged;
        auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
        return r ? value(std::move(*r)) : damaged;
    }
    // A later version's type: not ours to read, nor to throw away.
    return Decoded{Decoded::Kind::Foreign, {}};
}

// Reads a regular file of at most `limit` bytes without ever blocking on what the path
// names: a pipe or a device there is refused before a byte is read. A link to a
// regular file is followed, as the writer follows it too.
struct FileRead {
    enum class Outcome { Read, Missing, Refused };
    Outcome outcome = Outcome::Refused;
    QByteArray bytes;
    QString why;
};

FileRead readRegularFile(const QString& path, qint64 limit) {
    FileRead result;
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&result](const char* what) {
        result.why = QString::fromLatin1(what) + QString::fromLocal8Bit(strerror(errno));
        return result;
    };
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // No file, or no folder for it yet.
        if (errno == ENOENT || errno == ENOTDIR) {
            result.outcome = FileRead::Outcome::Missing;
            return result;
        }
        return failed("cannot be read: ");
    }
    // A device is not even opened; what was opened is checked again.
    if (!S_ISREG(st.st_mode)) {
        result.why = QStringLiteral("is not a regular file");
        return result;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed("cannot be read: ");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.why = QStringLiteral("is not a regular file");
        return result;
    }
    const QString tooLarge = QStringLiteral("is larger than %1 bytes").arg(limit);
    if (st.st_size > limit) {
        ::close(fd);
        result.why = tooLarge;
        return result;
    }
    // The size can change under us: read at most one byte past the limit to tell.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit)
                break;
            bytes.resize(std::min<qsizetype>(limit + 1, std::max<qsizetype>(4096, have * 2)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n > 0) {
            have += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed("cannot be read: ");
            ::close(fd);
            return result;
        }
        break;
    }
    ::close(fd);
    if (have > limit) {
        result.why = tooLarge;
        return result;
    }
    bytes.truncate(have);
    result.outcome = FileRead::Outcome::Read;
    result.bytes = std::move(bytes);
    return result;
}

// A few keys for the log, quoted and cut short: a damaged file can hold anything.
QString namesOf(const QStringList& keys) {
    constexpr qsizetype kShown = 5;
    constexpr qsizetype kLength = 64;
    QStringList shown;
    for (qsizetype i = 0; i < std::min(keys.size(), kShown); ++i) {
        const QString& k = keys[i];
        shown << u'"' + (k.size() > kLength ? k.left(kLength) + u'\u2026' : k) + u'"';
    }
    QString text = shown.join(QStringLiteral(", "));
    if (keys.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(keys.size() - kShown);
    return text;
}

// Creates the missing folders down to `dir`, each readable by the user only.
bool makePrivatePath(const QString& dir) {
    QStringList missing;
    QString d = QDir::cleanPath(dir);
    while (!d.isEmpty() && !QFileInfo::exists(d)) {
        missing.prepend(d);
        const QString parent = QFileInfo(d).path();
        if (parent == d)
            break;
        d = parent;
    }
    for (const QString& m : missing) {
        if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && !QFileInfo(m).isDir())
            return false;
    }
    return QFileInfo(dir).isDir();
}
} // namespace

JsonPreferences::JsonPreferences(const QString& path, QObject* parent)
    : Preferences(parent), m_path(path) {
    load();
}

JsonPreferences::~JsonPreferences() {
    flush();
}

QString JsonPreferences::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

std::optional<PrefValue> JsonPreferences::value(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void JsonPreferences::setValue(const QString& key, const PrefValue& value) {
    m_values.insert(key, value);
    m_foreign.remove(key);
    markDirty();
    emit changed(key);
}

void JsonPreferences::remove(const QString& key) {
    const bool had = m_values.remove(key) > 0 || m_foreign.contains(key);
    m_foreign.remove(key);
    if (had)
        markDirty();
    emit changed(key);
}

void JsonPreferences::flush() {
    if (m_dirty)
        save();
}

void JsonPreferences::markDirty() {
    m_dirty = true;
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    // A start stores a dozen values and a drag two: one rewrite when the turn is over.
    // The call goes with this object, so a store that is gone has flushed already.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_saveQueued = false;
            flush();
        },
        Qt::QueuedConnection);
}

void JsonPreferences::load() {
    const FileRead file = readRegularFile(m_path, kMaxFileSize);
    if (file.outcome == FileRead::Outcome::Missing)
        return;
    if (file.outcome == FileRead::Outcome::Refused) {
        setAside(file.why);
        return;
    }

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        setAside(error.error != QJsonParseError::NoError ? error.errorString()
                                                         : QStringLiteral("not a JSON object"));
        return;
    }
    QHash<QString, PrefValue> values;
    QJsonObject foreign;
    QStringList damaged;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        Decoded d = decode(*it);
        switch (d.kind) {
        case Decoded::Kind::Value:
            values.insert(it.key(), std::move(d.value));
            break;
        case Decoded::Kind::Foreign:
            foreign.insert(it.key(), *it);
            break;
        case Decoded::Kind::Damaged:
            // One damaged entry costs that entry only. It stays in the file as it came
            // until the program stores a value of its own under that key.
            foreign.insert(it.key(), *it);
            damaged << it.key();
            break;
        }
    }
    m_values = std::move(values);
    m_foreign = std::move(foreign);
    if (!damaged.isEmpty())
        qWarning().noquote() << "Preferences file" << m_path << "- unreadable"
                             << (damaged.size() == 1 ? "entry" : "entries") << namesOf(damaged)
                             << "left as it is and not used; the rest is read";
}

bool JsonPreferences::setAside(const QString& why) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss");
    const QString base = m_path + QStringLiteral(".bad-") + stamp;
    const QByteArray from = QFile::encodeName(m_path);
    // The entry itself moves, whatever it is (a link, a pipe, a folder); an earlier copy
    // is never replaced.
    for (int n = 0; n < 100; ++n) {
        const QString target = n == 0 ? base : base + u'-' + QString::number(n);
        const QByteArray to = QFile::encodeName(target);
        int moved =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: look first, then move.
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0) {
                errno = EEXIST;
            } else {
                moved = ::rename(from.constData(), to.constData());
            }
        }
        if (moved == 0) {
            qWarning().noquote() << "Preferences file" << m_path << why << "- moved to" << target
                                 << "and starting from the defaults";
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    m_readOnly = true;
    qWarning().noquote() << "Preferences file" << m_path << why
                         << "- it could not be moved aside, so it is left as it is and changes"
                            " are kept for this run only";
    return false;
}

void JsonPreferences::save() {
    m_dirty = false;
    if (m_readOnly)
        return;

    auto fail = [this](const QString& why) {
        if (!m_lastSaveFailed)
            qWarning().noquote() << "Cannot write preferences to" << m_path << ":" << why;
        m_lastSaveFailed = true;
    };

    if (!makePrivatePath(QFileInfo(m_path).path())) {
        fail(QStringLiteral("cannot create its folder"));
        return;
    }

    QJsonObject root = m_foreign;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        root.insert(it.key(), encode(*it));

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
        return;
    }
    // The temporary file becomes the store: make it private before anything is in it.
    if (::fchmod(file.handle(), 0600) != 0) {
        file.cancelWriting();
        fail(QStringLiteral("cannot restrict its permissions"));
        return;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        fail(file.errorString());
        return;
    }
    if (m_lastSaveFailed)
        qInfo().noquote() << "Preferences written to" << m_path << "again";
    m_lastSaveFailed = false;
}
