/*
 * Finds or makes the private folder that holds the bridge's socket, and turns messages into
 * length-prefixed JSON frames and back. privateFolder and makePrivateFolder try the same places in
 * the same order, one only looking and the other creating; a note in the home folder links the two
 * when the folder has a random name. Incoming bytes collect in a FrameReader, and each payload it
 * cuts out goes to parseMessage, which builds its result with the same Message factories that
 * senders use. Going out, serializeMessage makes the payload and encodeFrame puts the length
 * before it.
 */
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/BrowserProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bridge {

namespace {

const QString kFolderName = QStringLiteral("brisko-desk");

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Whoever can write to a folder can swap what is in it: it has to be a real folder (not
// a link to one) of ours, or root's without room for others (or sticky, as /tmp is).
bool isSafeParent(const QString& path) {
    struct stat st {};
    // lstat reports a link as a link, so a link to a folder fails S_ISDIR here.
    if (lstat(encoded(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid == getuid())
        return true;
    // 0022 is the write permission of group and others. Root's 0755 passes, 0777 does not, and
    // 1777 does, since under the sticky bit users cannot rename or delete each other's entries.
    return st.st_uid == 0 && ((st.st_mode & 0022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// /tmp/brisko-desk-<uid>: a name that anyone can take before us.
QString sharedFolder(const FolderPlaces& places) {
    return places.tempDir + QStringLiteral("/brisko-desk-") + QString::number(getuid());
}

QString notePath(const FolderPlaces& places) {
    return places.homeDir + QStringLiteral("/.cache/brisko-desk/runtime-folder");
}

// The folder of our own that the note names: only one in the temporary folder, under
// our name, that is still ours and private.
std::optional<QString> notedFolder(const FolderPlaces& places) {
    // With an empty home the note's path would start at the root of the file system.
    if (places.homeDir.isEmpty())
        return std::nullopt;
    // O_NOFOLLOW refuses a link in the note's place, and O_NONBLOCK keeps the open from hanging on
    // a FIFO. The checks below use the open descriptor, so the file that is checked is the file
    // that is read.
    const int fd =
        open(encoded(notePath(places)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[4096];
    ssize_t n = -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 0022) == 0)
        n = read(fd, buffer, sizeof buffer);
    ::close(fd);
    // `n` is still -1 when a check failed. A full buffer may hold only part of the text and is
    // refused, and the closing newline shows that the note is complete: the longest path that can
    // be read has 4094 bytes.
    if (n <= 1 || n == ssize_t(sizeof buffer) || buffer[n - 1] != '\n')
        return std::nullopt;
    const QString folder = QFile::decodeName(QByteArray(buffer, n - 1));
    const QFileInfo info(folder);
    // For uid 1000 the name has to start with "brisko-desk-1000-" and lie directly in the
    // temporary folder. The note can outlive its folder, whose name someone else may have taken
    // since, so the owner and mode are looked at again each time.
    if (!info.isAbsolute() || QDir::cleanPath(info.path()) != QDir::cleanPath(places.tempDir) ||
        !info.fileName().startsWith(QFileInfo(sharedFolder(places)).fileName() + u'-') ||
        !isPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

// Creates the folders down to `dir` that are missing, each for us alone.
bool makeFolders(const QString& dir) {
    // The recursion ends at the root, which is its own parent.
    const QString parent = QFileInfo(dir).path();
    if (parent != dir && !QFileInfo::exists(parent) && !makeFolders(parent))
        return false;
    // EEXIST counts as success because another process may have made the folder in the meantime.
    // If something other than a folder is there, writeNote fails at its temporary file.
    return mkdir(encoded(dir).constData(), 0700) == 0 || errno == EEXIST;
}

bool writeNote(const FolderPlaces& places, const QString& folder) {
    const QString note = notePath(places);
    if (!makeFolders(QFileInfo(note).path()))
        return false;
    // The text goes to a temporary file beside the note, which is then renamed over it. Both are
    // in one folder, so the rename is atomic and a reader finds either the old note or the whole
    // new one.
    QByteArray temporary = encoded(note + QStringLiteral(".XXXXXX"));
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // notedFolder takes a note only with this newline at its end.
    const QByteArray text = encoded(folder) + '\n';
    // A short write counts as a failure, so a cut-off path never replaces a good note.
    const bool written = fchmod(fd, 0600) == 0 &&
                         write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    if (!written || rename(temporary.constData(), encoded(note).constData()) != 0) {
        unlink(temporary.constData());
        return false;
    }
    return true;
}

// Unlike isPrivateFolder this does not look at the mode: it is the folder made inside that has to
// be closed to others.
bool isOwnSessionFolder(const QString& path) {
    struct stat st {};
    return lstat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid();
}

QString homeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    // sysconf gives -1 when the system names no limit; 16384 bytes then serve as the buffer.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and only `found` tells the difference.
    // pw_dir points into `buffer`, so it is copied into a QString before the buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        return QFile::decodeName(found->pw_dir);
    return {};
}

// $XDG_RUNTIME_DIR when it is a folder of ours that we can write in. After su or sudo -E it
// can name another user's, and a missing one would be made by us wherever its parent
// lets us: either way we go on as if it were not set, and say so once.
QString usableRuntimeDir(const QString& dir) {
    if (dir.isEmpty())
        return {};
    struct stat st {};
    const QByteArray d = encoded(dir);
    // Kept apart from the other conditions only so that the warning can tell a missing folder from
    // an unsuitable one.
    const bool found = lstat(d.constData(), &st) == 0;
    if (QDir::isAbsolutePath(dir) && found && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        access(d.constData(), W_OK | X_OK) == 0)
        return dir;
    // The native host may look the folder up at every try, about once a second, so the warning has
    // to be held back. Only the last value is remembered: a different one is reported again. The
    // mutex guards `told` against calls from several threads.
    static QBasicMutex mutex;
    static QString told;
    const QMutexLocker lock(&mutex);
    if (told != dir) {
        told = dir;
        qWarning("brisko: XDG_RUNTIME_DIR (%s) is %s; going on as if it were not set",
                 qPrintable(dir), found ? "not a folder of ours" : "missing");
    }
    return {};
}

} // namespace

FolderPlaces FolderPlaces::ofThisProcess() {
    FolderPlaces places;
    places.runtimeDir = usableRuntimeDir(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // The program and a browser can be started with different environments; the
    // session's runtime folder is where both meet.
    places.sessionDir = QStringLiteral("/run/user/") + QString::number(getuid());
    // Qt takes $TMPDIR when it is set, else /tmp. A noted folder counts only when it lies directly
    // in this one.
    places.tempDir = QDir::tempPath();
    places.homeDir = homeFolder();
    return places;
}

QString privateFolder(const FolderPlaces& places) {
    // These two places are returned without looking whether the folder inside exists: the host may
    // ask before the program has made it, and makePrivateFolder would make it at the same path.
    if (!places.runtimeDir.isEmpty())
        return places.runtimeDir + u'/' + kFolderName;
    if (isOwnSessionFolder(places.sessionDir))
        return places.sessionDir + u'/' + kFolderName;
    // Ours as makePrivateFolder leaves it, or not made yet; else the note's.
    const QString shared = sharedFolder(places);
    // Both levels count. If the outer folder is private and the inner one is missing, this is
    // still the place, since the program will make it there. If the inner one exists but is not
    // private, the note is tried instead.
    const QString inShared = shared + u'/' + kFolderName;
    struct stat st {};
    if (isPrivateFolder(shared) &&
        (isPrivateFolder(inShared) || lstat(encoded(inShared).constData(), &st) != 0))
        return inShared;
    if (const auto noted = notedFolder(places))
        return *noted + u'/' + kFolderName;
    // With no note either, this is just the usual name to try, with no promise that anything is
    // there.
    return shared + u'/' + kFolderName;
}

std::optional<QString> makePrivateFolder(const FolderPlaces& places) {
    const auto ensured = [](const QString& folder) -> std::optional<QString> {
        if (ensurePrivateFolder(folder))
            return folder;
        return std::nullopt;
    };
    // A failure in the runtime or session folder ends the search with none instead of moving on to
    // /tmp: privateFolder stops at the same place and would never look further.
    if (!places.runtimeDir.isEmpty())
        return ensured(places.runtimeDir + u'/' + kFolderName);
    if (isOwnSessionFolder(places.sessionDir))
        return ensured(places.sessionDir + u'/' + kFolderName);

    // mkdir follows no link; what is there afterwards is looked at, not gone through.
    const QString shared = sharedFolder(places);
    const QByteArray sharedName = encoded(shared);
    // The result is ignored on purpose: whether the folder was made just now or was there before,
    // the lstat below decides if it can be used.
    mkdir(sharedName.constData(), 0700);
    struct stat st {};
    if (lstat(sharedName.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
        // privateFolder accepts the outer folder only without any access for others, so a looser
        // one of ours, such as 0755, has to be tightened or the host would pass it by.
        if ((st.st_mode & 0077) != 0)
            chmod(sharedName.constData(), 0700);
        if (auto folder = ensured(shared + u'/' + kFolderName))
            return folder;
    }

    // Someone else has the name (or something that is no folder of ours): a folder of
    // our own with a name nobody can guess, which the note in our home points to.
    if (const auto noted = notedFolder(places)) {
        if (auto folder = ensured(*noted + u'/' + kFolderName))
            return folder;
    }
    // mkdtemp creates the folder with mode 0700 and writes the chosen letters over the X's, so
    // `unique` holds the real name afterwards.
    QByteArray unique = encoded(shared + QStringLiteral("-XXXXXX"));
    if (!mkdtemp(unique.data()))
        return std::nullopt;
    const QString made = QFile::decodeName(unique);
    // Without the note no other process could learn the random name, so the folder is of no use
    // and is removed again while it is still empty.
    if (!writeNote(places, made)) {
        rmdir(unique.constData());
        return std::nullopt;
    }
    qWarning("brisko: %s is not ours; using %s instead", qPrintable(shared), qPrintable(made));
    return ensured(made + u'/' + kFolderName);
}

QString socketPath(const QString& folder) {
    return folder + QStringLiteral("/browser-bridge");
}

bool isPrivateFolder(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    // 0077 covers all permissions of group and others: 0700 passes, while 0750 and even 0711 fail.
    // A link fails too, as lstat does not follow it.
    return lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0077) == 0;
}

bool ensurePrivateFolder(const QString& path) {
    // The folder above first: a folder made through a link would already be elsewhere.
    const QString parent = QFileInfo(path).path();
    const QByteArray up = encoded(parent);
    struct stat st {};
    // Only the direct parent is made, and only when it is missing; if anything above that is
    // missing too, mkdir fails and the check below refuses.
    if (lstat(up.constData(), &st) != 0 && errno == ENOENT)
        mkdir(up.constData(), 0700); // the runtime folder's fallback in /tmp may be missing too
    if (!isSafeParent(parent))
        return false;
    const QByteArray p = encoded(path);
    // An existing entry is no error yet, but it may be a link, a file or another user's folder, so
    // it is examined next.
    if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // chmod follows links, so it has to come after the check that this is a real folder of ours.
    if ((st.st_mode & 0077) != 0 && chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

// The kernel recorded these values when the connection was set up, so the pid is that of the
// process at that moment, which may have ended since.
std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return PeerCredentials{cred.uid, cred.pid};
}

QByteArray encodeFrame(const QByteArray& payload) {
    // The payload "{}" becomes 02 00 00 00 7b 7d on a little-endian machine. No limit is applied
    // here; the FrameReader at the other end refuses a frame that is too long for it.
    const auto length = static_cast<uint32_t>(payload.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(payload);
    return frame;
}

void FrameReader::append(const char* data, qsizetype size) {
    // After a breach there is no telling where the next frame starts, so later bytes are dropped
    // and the buffer does not grow again.
    if (!m_failed)
        m_buffer.append(data, size);
}

// One append can bring several frames, so callers repeat this until it returns none, and then ask
// failed() whether that means waiting or dropping the connection.
std::optional<QByteArray> FrameReader::next() {
    if (m_failed || m_buffer.size() < qsizetype(sizeof(uint32_t)))
        return std::nullopt;
    uint32_t length = 0;
    // Copied out because the buffer's start need not be aligned for a uint32_t.
    std::memcpy(&length, m_buffer.constData(), sizeof length);
    // Checked as soon as the four length bytes are in, so an oversized frame is refused before its
    // payload is collected. With a limit of 65536, a length of 65536 passes and 65537 fails.
    if (length == 0 || qsizetype(length) > m_maxFrame) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // A length of 6 makes 10 bytes in all; if 13 have arrived, the last 3 stay as the start of the
    // next frame.
    const qsizetype total = qsizetype(sizeof length) + qsizetype(length);
    if (m_buffer.size() < total)
        return std::nullopt;
    QByteArray payload = m_buffer.mid(sizeof length, length);
    m_buffer.remove(0, total);
    return payload;
}

QString ourExtension(const QString& bundleID) {
    const LinuxBrowser* browser = linuxBrowser(bundleID);
    // A hello built with this empty result does not get through parseMessage, which wants an
    // extension.
    if (!browser)
        return {};
    return QString::fromLatin1(browser->hostManifest == HostManifestKind::allowedExtensions
                                   ? kFirefoxExtensionId
                                   : kExtensionOrigin);
}

Message Message::hello(QString bundleID, qint64 pid, QString extension) {
    Message m;
    m.type = Type::Hello;
    // This has to come before the next line, which moves bundleID away.
    m.extension = extension.isEmpty() ? ourExtension(bundleID) : std::move(extension);
    m.bundleID = std::move(bundleID);
    m.pid = pid;
    return m;
}

// Fields that do not belong to the kind of message keep their defaults here and in the other
// factories, so comparing two messages with == gives a meaningful result.
Message Message::request(qint64 id, Op op) {
    Message m;
    m.type = Type::Request;
    m.id = id;
    m.op = op;
    return m;
}

Message Message::closeRequest(qint64 id, std::optional<qint64> tabID) {
    Message m = request(id, Op::Close);
    m.tabID = tabID;
    return m;
}

Message Message::openRequest(qint64 id, QString url) {
    Message m = request(id, Op::Open);
    m.url = std::move(url);
    return m;
}

Message Message::readAnswer(qint64 id, std::optional<TabAnswer> tab) {
    Message m;
    m.type = Type::Answer;
    m.id = id;
    // The op of an answer is not sent as such: serializeMessage uses it to choose the key, and
    // parseMessage sets it again from the key it finds.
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

Message Message::openAnswer(qint64 id, bool opened) {
    Message m;
    m.type = Type::Answer;
    m.id = id;
    m.op = Op::Open;
    m.opened = opened;
    return m;
}

Message Message::focus(bool focused) {
    Message m;
    m.type = Type::Focus;
    m.focused = focused;
    return m;
}

namespace {

// JSON's string at `i` (its opening quote), decoded; `i` ends past the closing quote.
QString readString(const QByteArray& json, qsizetype& i) {
    const qsizetype start = ++i;
    bool escaped = false;
    while (i < json.size() && json[i] != '"') {
        if (json[i] == '\\') {
            escaped = true;
            ++i; // the escaped character, a quote among them
        }
        ++i;
    }
    const QByteArray raw = json.mid(start, i - start);
    ++i;
    if (!escaped)
        return QString::fromUtf8(raw);
    // Qt's parser decodes the escapes, so that "type" and "typ\u0065" are one key.
    return QJsonDocument::fromJson("[\"" + raw + "\"]").array().at(0).toString();
}

// Qt keeps the last of two equal keys and says nothing: a message that says two things
// at once is to be refused, not read as one of them. `json` is valid JSON.
bool hasDuplicateKeys(const QByteArray& json) {
    // One entry for each object or array that is still open. Every object has its own key set, so
    // the two "id" keys in {"id":7,"tab":{"id":41}} do not clash.
    struct Container {
        bool object;
        bool expectKey;
        QSet<QString> keys;
    };
    std::vector<Container> open;
    for (qsizetype i = 0; i < json.size();) {
        const char c = json[i];
        // Strings are consumed whole, so braces and commas inside them do not count as structure.
        if (c == '"') {
            const QString text = readString(json, i);
            // In {"a":"b","a":1} the first "a" is stored and expectKey goes off, so "b" passes as
            // a value; the comma turns it on again and the second "a" is found in the set.
            if (!open.empty() && open.back().object && open.back().expectKey) {
                if (open.back().keys.contains(text))
                    return true;
                open.back().keys.insert(text);
                open.back().expectKey = false;
            }
            continue;
        }
        if (c == '{')
            open.push_back({true, true, {}});
        else if (c == '[')
            open.push_back({false, false, {}});
        else if ((c == '}' || c == ']') && !open.empty())
            open.pop_back();
        else if (c == ',' && !open.empty() && open.back().object)
            open.back().expectKey = true;
        ++i;
    }
    return false;
}

bool hasExactKeys(const QJsonObject& object, QStringList keys) {
    // Both lists are sorted, so the order of keys in the message does not matter, but one too many
    // or too few makes them differ.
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
    // 7.0 passes and 7.5 does not. 2^53 + 1 would round to 2^53, which is still above kMaxId and
    // so is refused. The range is checked before the cast because converting a double that does
    // not fit is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        return std::nullopt;
    return static_cast<qint64>(d);
}

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// An address as it may travel: not too long, no control characters.
std::optional<QString> address(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    // The length is counted in UTF-16 units, and exactly kMaxUrlLength passes. An empty text
    // passes too, since the extension sends that for an address that is too long.
    if (text.size() > kMaxUrlLength || hasControlCharacters(text))
        return std::nullopt;
    return text;
}

// Browsers number their tabs from 0 or 1 up; never more than a JSON number holds exactly.
std::optional<qint64> tabNumber(const QJsonValue& value) {
    return wholeNumber(value, 0, kMaxId);
}

std::optional<TabAnswer> parseTab(const QJsonObject& object) {
    QStringList keys{QStringLiteral("url"), QStringLiteral("index"), QStringLiteral("count"),
                     QStringLiteral("focused")};
    // The id may be left out, but once present it joins the expected keys and has to be valid:
    // "id":null refuses the whole tab.
    const bool withID = object.contains(QLatin1String("id"));
    if (withID)
        keys << QStringLiteral("id");
    if (!hasExactKeys(object, keys))
        return std::nullopt;
    const auto url = address(object.value(QLatin1String("url")));
    const auto index = wholeNumber(object.value(QLatin1String("index")), 1, 1000000);
    const auto count = wholeNumber(object.value(QLatin1String("count")), 1, 1000000);
    const QJsonValue focused = object.value(QLatin1String("focused"));
    const auto tabID = withID ? tabNumber(object.value(QLatin1String("id"))) : std::nullopt;
    // Positions count from 1, so 5 of 5 passes and 6 of 5 does not. The upper bound of 1000000
    // makes the casts to int below lossless.
    if (!url || !index || !count || !focused.isBool() || *index > *count || (withID && !tabID))
        return std::nullopt;
    return TabAnswer{*url, int(*index), int(*count), focused.toBool(), tabID};
}

bool isWebAddress(const QString& text) {
    return text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://"));
}

} // namespace

std::optional<Message> parseMessage(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // The duplicate check comes last because it relies on the payload being valid JSON.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        hasDuplicateKeys(payload))
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing type, or one that is no string, becomes an empty text that matches none of the
    // branches below.
    const QString type = object.value(QLatin1String("type")).toString();

    if (type == QLatin1String("hello")) {
        if (!hasExactKeys(object, {QStringLiteral("type"), QStringLiteral("bundleID"),
                                   QStringLiteral("pid"), QStringLiteral("extension")}))
            return std::nullopt;
        const QJsonValue bundle = object.value(QLatin1String("bundleID"));
        const auto pid = wholeNumber(object.value(QLatin1String("pid")), 1, 0x7fffffff);
        const QJsonValue extension = object.value(QLatin1String("extension"));
        if (!bundle.isString() || !pid || !isBridgedBundleID(bundle.toString()) ||
            !extension.isString() || extension.toString().isEmpty() ||
            extension.toString().size() > 256 || hasControlCharacters(extension.toString()))
            return std::nullopt;
        return Message::hello(bundle.toString(), *pid, extension.toString());
    }

    if (type == QLatin1String("focus")) {
        const QJsonValue focused = object.value(QLatin1String("focused"));
        if (!hasExactKeys(object, {QStringLiteral("type"), QStringLiteral("focused")}) ||
            !focused.isBool())
            return std::nullopt;
        return Message::focus(focused.toBool());
    }

    // Hello and focus carry no id and are dealt with above; everything from here on needs one. Ids
    // start at 1, so the default 0 of a Message is never a valid id on the wire.
    const auto id = wholeNumber(object.value(QLatin1String("id")), 1, kMaxId);
    if (!id)
        return std::nullopt;

    if (type == QLatin1String("request")) {
        const QStringList plain{QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("op")};
        const QString op = object.value(QLatin1String("op")).toString();
        // A read with any extra key falls through to the refusal at the end of this branch.
        if (op == QLatin1String("read") && hasExactKeys(object, plain))
            return Message::request(*id, Op::Read);
        if (op == QLatin1String("close")) {
            if (hasExactKeys(object, plain))
                return Message::closeRequest(*id, std::nullopt);
            // Reached only when the keys are more than the plain three. Tab 0 is a valid number,
            // while "tab":null is refused instead of being taken for the active tab.
            const auto tab = tabNumber(object.value(QLatin1String("tab")));
            if (!hasExactKeys(object, QStringList(plain) << QStringLiteral("tab")) || !tab)
                return std::nullopt;
            return Message::closeRequest(*id, tab);
        }
        if (op == QLatin1String("open")) {
            const auto url = address(object.value(QLatin1String("url")));
            // An empty address gets through address() but fails isWebAddress.
            if (!hasExactKeys(object, QStringList(plain) << QStringLiteral("url")) || !url ||
                !isWebAddress(*url))
                return std::nullopt;
            return Message::openRequest(*id, *url);
        }
        return std::nullopt;
    }

    if (type == QLatin1String("answer")) {
        // An answer does not name its op; the third key tells it: "tab" for read, "closed" for
        // close, "opened" for open. Whether that fits the request with this id is for the caller
        // to check.
        if (hasExactKeys(object,
                         {QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("tab")})) {
            const QJsonValue tab = object.value(QLatin1String("tab"));
            // Null is a proper answer, meaning that there is no window, whereas a tab object that
            // does not parse refuses the whole message.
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
        if (hasExactKeys(
                object, {QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("opened")})) {
            const QJsonValue opened = object.value(QLatin1String("opened"));
            if (!opened.isBool())
                return std::nullopt;
            return Message::openAnswer(*id, opened.toBool());
        }
    }
    return std::nullopt;
}

// Nothing is validated here: a message outside the schema is written as it stands and refused by
// the reader's parseMessage. Numbers go out as doubles, exact up to kMaxId. QJsonObject sorts its
// keys, so a read request becomes {"id":7,"op":"read","type":"request"}.
QByteArray serializeMessage(const Message& message) {
    QJsonObject object;
    switch (message.type) {
    case Message::Type::Hello:
        object.insert(QStringLiteral("type"), QStringLiteral("hello"));
        object.insert(QStringLiteral("bundleID"), message.bundleID);
        object.insert(QStringLiteral("pid"), double(message.pid));
        object.insert(QStringLiteral("extension"), message.extension);
        break;
    case Message::Type::Request:
        object.insert(QStringLiteral("type"), QStringLiteral("request"));
        object.insert(QStringLiteral("id"), double(message.id));
        switch (message.op) {
        case Op::Read:
            object.insert(QStringLiteral("op"), QStringLiteral("read"));
            break;
        case Op::Close:
            object.insert(QStringLiteral("op"), QStringLiteral("close"));
            // Without a tab the key is left out entirely, as parseMessage would refuse a null
            // here.
            if (message.tabID)
                object.insert(QStringLiteral("tab"), double(*message.tabID));
            break;
        case Op::Open:
            object.insert(QStringLiteral("op"), QStringLiteral("open"));
            object.insert(QStringLiteral("url"), message.url);
            break;
        }
        break;
    case Message::Type::Answer:
        object.insert(QStringLiteral("type"), QStringLiteral("answer"));
        object.insert(QStringLiteral("id"), double(message.id));
        if (message.op == Op::Close) {
            object.insert(QStringLiteral("closed"), message.closed);
        } else if (message.op == Op::Open) {
            object.insert(QStringLiteral("opened"), message.opened);
        } else if (message.tab) {
            QJsonObject tab;
            tab.insert(QStringLiteral("url"), message.tab->url);
            tab.insert(QStringLiteral("index"), message.tab->index);
            tab.insert(QStringLiteral("count"), message.tab->count);
            tab.insert(QStringLiteral("focused"), message.tab->focused);
            // Left out when unknown, which parseTab accepts.
            if (message.tab->tabID)
                tab.insert(QStringLiteral("id"), double(*message.tab->tabID));
            object.insert(QStringLiteral("tab"), tab);
        } else {
            // The null has to be written out: an answer without any "tab" key matches none of the
            // three shapes in parseMessage.
            object.insert(QStringLiteral("tab"), QJsonValue::Null);
        }
        break;
    case Message::Type::Focus:
        object.insert(QStringLiteral("type"), QStringLiteral("focus"));
        object.insert(QStringLiteral("focused"), message.focused);
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace bridge
