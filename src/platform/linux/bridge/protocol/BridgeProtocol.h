#pragma once

// The browser bridge's wire format, shared by the program and the native-messaging host.
// Plain QtCore: the host links it without the rest of the program.
//
// Frames are a 4-byte length in native byte order and then that many bytes of UTF-8 JSON,
// both between the browser and the host (the browser's own framing) and between the host
// and the program. Every message is one object of a fixed shape:
//
//   host -> program   {"type":"hello","bundleID":"org.chromium.Chromium","pid":1234,
//                      "extension":"chrome-extension://ijhceackebhgapoicbocldaobefeeomb/"}
//                                                  the extension the browser started it for
//   program -> host   {"type":"request","id":7,"op":"read"}
//                     {"type":"request","id":8,"op":"close","tab":41}   the tab that was read;
//                                                  without "tab", the active one
//                     {"type":"request","id":9,"op":"open","url":"https://..."}
//   host -> extension the same request, with the host's own id
//   extension -> host {"type":"answer","id":7,"tab":{"url":"https://...","index":2,
//                      "count":5,"focused":true,"id":41}}   or "tab":null when there is no
//                                                  window
//                     {"type":"answer","id":8,"closed":true}   false: that tab is not the
//                                                  active one any more
//                     {"type":"answer","id":9,"opened":true}
//   host -> program   the same answer, with the program's id
//   extension -> host {"type":"focus","focused":true}    whenever its last focused normal
//                     window gains or loses the keyboard focus
//   host -> program   the same report, and the last one again after each hello
//
// Anything else is refused and the connection dropped.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace bridge {

inline constexpr char kHostName[] = "desk.brisko.bridge";
// Our extension as Chromium's family knows it: its id (from the public key in its
// manifest) and its origin, which the browser hands the host.
inline constexpr char kExtensionId[] = "ijhceackebhgapoicbocldaobefeeomb";
inline constexpr char kExtensionOrigin[] = "chrome-extension://ijhceackebhgapoicbocldaobefeeomb/";
// As Firefox knows it: the id its manifest gives, which Firefox hands the host.
inline constexpr char kFirefoxExtensionId[] = "bridge@brisko.desk";

// How our extension names itself to the host of that browser: its origin or its id, by the
// kind of host description the browser reads. Empty for a browser outside the table.
QString ourExtension(const QString& bundleID);

// Frames the program accepts from a host, and the host from the program.
inline constexpr qsizetype kMaxProgramFrame = 64 * 1024;
// Frames the host accepts from the browser.
inline constexpr qsizetype kMaxBrowserFrame = 1024 * 1024;
// The longest address carried; the extension sends "" for longer ones.
inline constexpr qsizetype kMaxUrlLength = 16384;
// Request ids stay exact in a JSON number.
inline constexpr qint64 kMaxId = (qint64(1) << 53) - 1;

// Where the private folder can be: the session's runtime folder, else the shared
// temporary folder (which any local user can write to), with a note in our home of a
// folder of our own there when another user took the usual name first.
struct FolderPlaces {
    QString runtimeDir; // $XDG_RUNTIME_DIR when it is a folder of ours; else empty
    QString sessionDir; // /run/user/<uid>
    QString tempDir;    // /tmp
    QString homeDir;    // holds the note
    static FolderPlaces ofThisProcess();
};

// Our private folder, and the socket in it: $XDG_RUNTIME_DIR/brisko-desk, else
// /run/user/<uid>/brisko-desk, else /tmp/brisko-desk-<uid>/brisko-desk, else the one
// that the note names. Only looks: the native host finds the program's folder this way.
QString privateFolder(const FolderPlaces& places = FolderPlaces::ofThisProcess());
QString socketPath(const QString& folder);
// The program's side: finds the private folder, making what is missing, and falls back
// to a folder of our own with a unique name (and the note) when the usual one in /tmp
// is another user's or not a folder. None when nothing works.
std::optional<QString>
makePrivateFolder(const FolderPlaces& places = FolderPlaces::ofThisProcess());

// Creates `path` with mode 0700 when missing (and its parent); true when it is a folder
// of ours that only we can enter (a looser mode on our own folder is tightened), in a
// folder (not a link) that nobody but us or root can change.
bool ensurePrivateFolder(const QString& path);
// True when `path` is a folder owned by us with no access for anyone else. Nothing changed.
bool isPrivateFolder(const QString& path);

// The uid of the process at the other end of a connected AF_UNIX socket, and its pid.
struct PeerCredentials {
    uint32_t uid = 0;
    int64_t pid = 0;
};
std::optional<PeerCredentials> peerCredentials(int fd);

QByteArray encodeFrame(const QByteArray& payload);

// Collects bytes and cuts them into frames. A length over the limit (or zero) is a
// breach: the reader stays failed and the connection is to be dropped.
class FrameReader {
public:
    explicit FrameReader(qsizetype maxFrame) : m_maxFrame(maxFrame) {}

    void append(const char* data, qsizetype size);
    // The next whole frame's payload, or none while it is incomplete or after a breach.
    std::optional<QByteArray> next();
    bool failed() const { return m_failed; }
    // Bytes that have arrived but are not yet a whole frame.
    qsizetype pending() const { return m_buffer.size(); }

private:
    qsizetype m_maxFrame;
    QByteArray m_buffer;
    bool m_failed = false;
};

enum class Op { Read, Close, Open };

struct TabAnswer {
    QString url;
    int index = 1;
    int count = 1;
    bool focused = false;
    // The browser's own id of the tab (an extension of an older version sends none).
    std::optional<qint64> tabID;
    friend bool operator==(const TabAnswer&, const TabAnswer&) = default;
};

struct Message {
    enum class Type { Hello, Request, Answer, Focus };
    Type type = Type::Hello;

    // Hello
    QString bundleID;
    qint64 pid = 0;
    QString extension; // the origin or id the browser started the host for

    // Request and answer
    qint64 id = 0;
    Op op = Op::Read; // request; for an answer, which request it answers
    // Close: the tab to close, when it is still the active one; none: the active one.
    std::optional<qint64> tabID;
    // Open: the address, a web address.
    QString url;

    // Answer to a read: the tab, or none when the browser has no normal window.
    std::optional<TabAnswer> tab;
    // Answer to a close, and to an open.
    bool closed = false;
    bool opened = false;

    // Focus: the browser's last focused normal window has the keyboard focus.
    bool focused = false;

    // Without `extension`, ours for that browser.
    static Message hello(QString bundleID, qint64 pid, QString extension = {});
    static Message request(qint64 id, Op op);
    static Message closeRequest(qint64 id, std::optional<qint64> tabID);
    static Message openRequest(qint64 id, QString url);
    static Message readAnswer(qint64 id, std::optional<TabAnswer> tab);
    static Message closeAnswer(qint64 id, bool closed);
    static Message openAnswer(qint64 id, bool opened);
    static Message focus(bool focused);

    friend bool operator==(const Message&, const Message&) = default;
};

// Parses one frame's payload against the fixed schema; none for anything else
// (not JSON, another shape, extra, missing or repeated keys, wrong types, out-of-range
// numbers, a bundle identifier outside the browser table, control characters in an
// address, an address to open that is no web address).
std::optional<Message> parseMessage(const QByteArray& payload);
QByteArray serializeMessage(const Message& message);

} // namespace bridge
