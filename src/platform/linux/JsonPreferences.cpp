#include "platform/linux/JsonPreferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <cmath>
#include <limits>

#include <sys/stat.h>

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

std::optional<PrefValue> decode(const QJsonValue& entry) {
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject o = entry.toObject();
    if (o.size() != 1)
        return std::nullopt;
    const QString tag = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (tag == kText && v.isString())
        return PrefValue(v.toString());
    if (tag == kInt && v.isDouble()) {
        // Whole numbers within 64 bits come back exactly; anything else is damage.
        const qint64 a = v.toInteger(0);
        if (a == v.toInteger(1))
            return PrefValue(a);
        return std::nullopt;
    }
    if (tag == kDouble) {
        if (const auto d = decodeDouble(v))
            return PrefValue(*d);
        return std::nullopt;
    }
    if (tag == kBool && v.isBool())
        return PrefValue(v.toBool());
    if (tag == kData && v.isString()) {
        const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (r)
            return PrefValue(*r);
    }
    return std::nullopt;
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
    save();
    emit changed(key);
}

void JsonPreferences::remove(const QString& key) {
    if (m_values.remove(key) > 0)
        save();
    emit changed(key);
}

void JsonPreferences::load() {
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        setAside(QStringLiteral("cannot be read: ") + file.errorString());
        return;
    }

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        setAside(error.error != QJsonParseError::NoError ? error.errorString()
                                                         : QStringLiteral("not a JSON object"));
        return;
    }
    QHash<QString, PrefValue> values;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        auto v = decode(*it);
        if (!v) {
            setAside(QStringLiteral("unreadable entry \"%1\"").arg(it.key()));
            return;
        }
        values.insert(it.key(), std::move(*v));
    }
    m_values = std::move(values);
}

bool JsonPreferences::setAside(const QString& why) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss");
    const QString base = m_path + QStringLiteral(".bad-") + stamp;
    // QFile::rename never replaces an existing file, so an earlier copy stays.
    for (int n = 0; n < 100; ++n) {
        const QString target = n == 0 ? base : base + u'-' + QString::number(n);
        if (QFileInfo::exists(target))
            continue;
        if (QFile::rename(m_path, target)) {
            qWarning().noquote() << "Preferences file" << m_path << why << "- moved to" << target
                                 << "and starting from the defaults";
            return true;
        }
        break;
    }
    m_readOnly = true;
    qWarning().noquote() << "Preferences file" << m_path << why
                         << "- it could not be moved aside, so it is left as it is and changes"
                            " are kept for this run only";
    return false;
}

void JsonPreferences::save() {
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

    QJsonObject root;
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
