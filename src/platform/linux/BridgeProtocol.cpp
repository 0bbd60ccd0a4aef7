/*
 * Defines what travels between the program and a browser's host: where the socket lives, who is at
 * the other end, how bytes are cut into frames and which JSON messages count as valid. Bytes go
 * through FrameReader::append and next to give whole payloads, which parseMessage turns into a
 * Message or rejects; serializeMessage followed by encodeFrame does the reverse. Parsing is
 * strict, so code behind it can rely on the ranges and key sets checked here. The folder functions
 * make and test the directory that holds the socket.
 */
#include "platform/linux/BridgeProtocol.h"

#include "platform/linux/BrowserProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bridge {

// For user 1000 with no XDG_RUNTIME_DIR this gives /run/user/1000/brisko-desk when that runtime
// folder exists and is theirs, else brisko-desk-1000/brisko-desk under the temporary folder. It
// only works out the path and creates nothing.
QString privateFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        // The program and a browser can be started with different environments; the
        // session's runtime folder is where both meet.
        const QString session = QStringLiteral("/run/user/") + QString::number(getuid());
        struct stat st {};
        if (stat(QFile::encodeName(session).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == getuid())
            runtime = session;
        else
            runtime =
                QDir::tempPath() + QStringLiteral("/brisko-desk-") + QString::number(getuid());
    }
    return runtime + QStringLiteral("/brisko-desk");
}

QString socketPath(const QString& folder) {
    return folder + QStringLiteral("/browser-bridge");
}

// Uses lstat, so a symbolic link fails even when it leads to a private folder. Mask 0077 picks the
// group and other bits: 0700 passes, 0750 leaves 0050 and fails.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    return lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0077) == 0;
}

bool ensurePrivateFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    // An existing entry counts as success here because its type and owner are checked below.
    if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        // The runtime folder's fallback in /tmp may be missing too.
        const QByteArray parent = QFile::encodeName(QFileInfo(path).path());
        if (mkdir(parent.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // Whoever owns the folder above can swap ours for another: it must be us (or root).
    struct stat up {};
    const QByteArray parent = QFile::encodeName(QFileInfo(path).path());
    if (stat(parent.constData(), &up) != 0 || (up.st_uid != getuid() && up.st_uid != 0))
        return false;
    // A folder of ours that is too open is tightened, not refused: 0755 & 0077 is 0055, so it
    // becomes 0700.
    if ((st.st_mode & 0077) != 0 && chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

// The kernel records these when the peer connects, so they do not depend on anything the peer
// sends. The pid is later compared with the one in its hello.
std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return PeerCredentials{cred.uid, cred.pid};
}

// A frame is a four-byte length in the machine's own byte order, then the payload: 5 bytes of
// payload make a 9-byte frame.
QByteArray encodeFrame(const QByteArray& payload) {
    const auto length = static_cast<uint32_t>(payload.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(payload);
    return frame;
}

// After a bad length nothing marks where the next frame starts, so later bytes are discarded.
void FrameReader::append(const char* data, qsizetype size) {
    if (!m_failed)
        m_buffer.append(data, size);
}

// Gives one frame a call, so callers loop until it is empty; empty means either that more bytes
// are needed or that the stream failed, which failed() tells apart. With a length of 5 and 7 bytes
// buffered in all, it waits, because 9 are needed.
std::optional<QByteArray> FrameReader::next() {
    if (m_failed || m_buffer.size() < qsizetype(sizeof(uint32_t)))
        return std::nullopt;
    uint32_t length = 0;
    std::memcpy(&length, m_buffer.constData(), sizeof length);
    // Checked before waiting for the payload, so an oversized length is refused as soon as its
    // four bytes arrive.
    if (length == 0 || qsizetype(length) > m_maxFrame) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    const qsizetype total = qsizetype(sizeof length) + qsizetype(length);
    if (m_buffer.size() < total)
        return std::nullopt;
    QByteArray payload = m_buffer.mid(sizeof length, length);
    m_buffer.remove(0, total);
    return payload;
}

Message Message::hello(QString bundleID, qint64 pid) {
    Message m;
    m.type = Type::Hello;
    m.bundleID = std::move(bundleID);
    m.pid = pid;
    return m;
}

Message Message::request(qint64 id, Op op) {
    Message m;
    m.type = Type::Request;
    m.id = id;
    m.op = op;
    return m;
}

Message Message::readAnswer(qint64 id, std::optional<TabAnswer> tab) {
    Message m;
    m.type = Type::Answer;
    m.id = id;
    m.op = Op::Read;
    m.tab = std::move(tab);
    return m;
}

Message Message::closeAnswer(qint64 id, bool closed) {
    Message m;
    m.type = Type::Answer;
    m.id = id;
    m.op = Op::Close;
    m.closed = closed;
    return m;
}

namespace {

// Both lists are sorted, so key order is free but a missing or an extra key fails.
bool hasExactKeys(const QJsonObject& object, QStringList keys) {
    QStringList actual = object.keys();
    actual.sort();
    keys.sort();
    return actual == keys;
}

// A JSON number that is a whole number within [low, high].
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 low, qint64 high) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range test comes before the cast, because converting a double that qint64 cannot hold is
    // undefined. 3.0 passes as 3; 3.5 fails.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// BridgeScriptRunner joins address, index and count with line breaks, so a line break inside an
// address would shift those lines.
bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

std::optional<TabAnswer> parseTab(const QJsonObject& object) {
    if (!hasExactKeys(object, {QStringLiteral("url"), QStringLiteral("index"),
                               QStringLiteral("count"), QStringLiteral("focused")}))
        return std::nullopt;
    const QJsonValue url = object.value(QLatin1String("url"));
    const auto index = wholeNumber(object.value(QLatin1String("index")), 1, 1000000);
    const auto count = wholeNumber(object.value(QLatin1String("count")), 1, 1000000);
    const QJsonValue focused = object.value(QLatin1String("focused"));
    // Index counts from 1, so tab 3 of 3 passes and tab 4 of 3 fails.
    if (!url.isString() || !index || !count || !focused.isBool() || *index > *count)
        return std::nullopt;
    const QString text = url.toString();
    if (text.size() > kMaxUrlLength || hasControlCharacters(text))
        return std::nullopt;
    return TabAnswer{text, int(*index), int(*count), focused.toBool()};
}

} // namespace

// Checks syntax first, then type, then the exact keys and ranges for it; anything else gives
// nothing, which BrowserBridge treats as a reason to drop the connection.
std::optional<Message> parseMessage(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString type = object.value(QLatin1String("type")).toString();

    if (type == QLatin1String("hello")) {
        if (!hasExactKeys(object, {QStringLiteral("type"), QStringLiteral("bundleID"),
                                   QStringLiteral("pid")}))
            return std::nullopt;
        const QJsonValue bundle = object.value(QLatin1String("bundleID"));
        const auto pid = wholeNumber(object.value(QLatin1String("pid")), 1, 0x7fffffff);
        if (!bundle.isString() || !pid || !isBridgedBundleID(bundle.toString()))
            return std::nullopt;
        return Message::hello(bundle.toString(), *pid);
    }

    // Hello has returned by now; the two remaining types both need an id of at least 1.
    const auto id = wholeNumber(object.value(QLatin1String("id")), 1, kMaxId);
    if (!id)
        return std::nullopt;

    if (type == QLatin1String("request")) {
        if (!hasExactKeys(object,
                          {QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("op")}))
            return std::nullopt;
        const QString op = object.value(QLatin1String("op")).toString();
        if (op == QLatin1String("read"))
            return Message::request(*id, Op::Read);
        if (op == QLatin1String("close"))
            return Message::request(*id, Op::Close);
        return std::nullopt;
    }

    if (type == QLatin1String("answer")) {
        if (hasExactKeys(object,
                         {QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("tab")})) {
            const QJsonValue tab = object.value(QLatin1String("tab"));
            // A null tab is a valid answer meaning no window, unlike a missing tab, which fails
            // the key check.
            if (tab.isNull())
                return Message::readAnswer(*id, std::nullopt);
            if (!tab.isObject())
                return std::nullopt;
            auto parsed = parseTab(tab.toObject());
            if (!parsed)
                return std::nullopt;
            return Message::readAnswer(*id, std::move(parsed));
        }
        if (hasExactKeys(
                object, {QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("closed")})) {
            const QJsonValue closed = object.value(QLatin1String("closed"));
            if (!closed.isBool())
                return std::nullopt;
            return Message::closeAnswer(*id, closed.toBool());
        }
    }
    return std::nullopt;
}

// Writes just the keys parseMessage expects for each type, so the two must change together.
QByteArray serializeMessage(const Message& message) {
    QJsonObject object;
    switch (message.type) {
    case Message::Type::Hello:
        object.insert(QStringLiteral("type"), QStringLiteral("hello"));
        object.insert(QStringLiteral("bundleID"), message.bundleID);
        object.insert(QStringLiteral("pid"), double(message.pid));
        break;
    case Message::Type::Request:
        object.insert(QStringLiteral("type"), QStringLiteral("request"));
        object.insert(QStringLiteral("id"), double(message.id));
        object.insert(QStringLiteral("op"),
                      message.op == Op::Read ? QStringLiteral("read") : QStringLiteral("close"));
        break;
    case Message::Type::Answer:
        object.insert(QStringLiteral("type"), QStringLiteral("answer"));
        object.insert(QStringLiteral("id"), double(message.id));
        if (message.op == Op::Close) {
            object.insert(QStringLiteral("closed"), message.closed);
        } else if (message.tab) {
            QJsonObject tab;
            tab.insert(QStringLiteral("url"), message.tab->url);
            tab.insert(QStringLiteral("index"), message.tab->index);
            tab.insert(QStringLiteral("count"), message.tab->count);
            tab.insert(QStringLiteral("focused"), message.tab->focused);
            object.insert(QStringLiteral("tab"), tab);
        } else {
            // The key is written even without a tab, since the parser tells a read answer from a
            // close answer by its keys.
            object.insert(QStringLiteral("tab"), QJsonValue::Null);
        }
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace bridge
