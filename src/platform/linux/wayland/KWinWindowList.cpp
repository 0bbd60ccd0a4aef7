/*
 * Loads a script into KWin that sends the window list back over D-Bus as JSON, and turns the last
 * such report into WindowInfo entries on request. The constructor exports this object, writes the
 * script to a temporary file and has KWin load and run it. From then on the script calls
 * windows(), which keeps the text, and onScreenWindows() parses it through fromReport(). The
 * destructor takes the script out of KWin again.
 */
#include "platform/linux/wayland/KWinWindowList.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
constexpr int kCallTimeoutMs = 2000;

// The script's body; @SERVICE@ is our own bus name, checked to be one before it goes in.
const char* const kScript = R"(
(function () {
    var service = "@SERVICE@";
    var pending = false;
    var timer = new QTimer();
    timer.singleShot = true;
    timer.interval = 50;
    function onScreen(w) {
        return w.normalWindow && !w.minimized &&
            (w.onAllDesktops || w.desktop === workspace.currentDesktop);
    }
    function send() {
        pending = false;
        // Top of the stack first; each window knows its place in it.
        var order = workspace.clientList().slice();
        order.sort(function (a, b) { return b.stackingOrder - a.stackingOrder; });
        var list = [];
        for (var i = 0; i < order.length; ++i) {
            var w = order[i];
            if (!onScreen(w))
                continue;
            var g = w.frameGeometry || w.geometry;
            var entry = {pid: w.pid, x: g.x, y: g.y, width: g.width, height: g.height,
                         active: w.active, above: w.keepAbove};
            if (w.active)
                list.unshift(entry);
            else
                list.push(entry);
        }
        callDBus(service, "@PATH@", "desk.brisko.KWinWindows", "windows", JSON.stringify(list));
    }
    function later() {
        if (pending)
            return;
        pending = true;
        timer.start();
    }
    timer.timeout.connect(send);
    function watch(w) {
        w.frameGeometryChanged.connect(later);
        w.stackingOrderChanged.connect(later);
    }
    var all = workspace.clientList();
    for (var i = 0; i < all.length; ++i)
        watch(all[i]);
    workspace.clientAdded.connect(function (w) { watch(w); later(); });
    workspace.clientRemoved.connect(later);
    workspace.clientActivated.connect(later);
    workspace.clientMinimized.connect(later);
    workspace.clientUnminimized.connect(later);
    workspace.currentDesktopChanged.connect(later);
    send();
})();
)";

// Without a running QGuiApplication or a primary screen the origin is 0,0, which leaves KWin's
// coordinates unshifted.
QPointF qtPrimaryOrigin() {
    const QScreen* primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return primary ? QPointF(primary->geometry().topLeft()) : QPointF();
}

} // namespace

KWinWindowList::KWinWindowList(QDBusConnection bus, std::function<QPointF()> primaryOrigin,
                               QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_primaryOrigin(std::move(primaryOrigin)),
      m_file(QDir::tempPath() + QStringLiteral("/brisko-kwin-XXXXXX.js")) {
    if (!m_primaryOrigin)
        m_primaryOrigin = qtPrimaryOrigin;
    m_loaded = load();
}

KWinWindowList::~KWinWindowList() {
    unload();
}

// Fills in where the script sends its reports. In the script, the first change starts a 50 ms
// timer and further changes are absorbed until it fires, so dragging a window does not cause a
// call per step. The active window is moved to the head of the list, whatever its place in the
// stack.
QString KWinWindowList::script(const QString& service) {
    return QString::fromLatin1(kScript)
        .replace(QLatin1String("@SERVICE@"), service)
        .replace(QLatin1String("@PATH@"), QLatin1String(kObjectPath));
}

// The steps depend on their order: the object is exported before the script runs, because the
// script sends its first report at once, and a failure after the export takes it back.
bool KWinWindowList::load() {
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(kKWin))
        return false;
    // Our own unique name, which the bus gave us: nothing else goes into the script.
    const QString service = m_bus.baseService();
    // A name such as :1.42 passes; a well-known name with letters does not. The digits, colon and
    // dot cannot end the string literal the name is put into.
    static const QRegularExpression uniqueName(QStringLiteral("^:[0-9]+\\.[0-9]+$"));
    if (!uniqueName.match(service).hasMatch())
        return false;
    // Exporting scriptable slots alone keeps the other members of this object off the bus.
    if (!m_bus.registerObject(QLatin1String(kObjectPath), this,
                              QDBusConnection::ExportScriptableSlots))
        return false;
    // KWin opens the file by its name from another process, so the text must have left our buffer
    // before loadScript is called.
    if (!m_file.open() || m_file.write(script(service).toUtf8()) < 0 || !m_file.flush()) {
        m_bus.unregisterObject(QLatin1String(kObjectPath));
        return false;
    }
    // The process id keeps two running instances from unloading each other's script.
    m_pluginName = QStringLiteral("brisko-desk-windows-%1").arg(QCoreApplication::applicationPid());
    // One of ours left from before (a crash) would keep the name: it goes first.
    m_bus.call(QDBusMessage::createMethodCall(kKWin, QStringLiteral("/Scripting"), kScripting,
                                              QStringLiteral("unloadScript"))
                   << m_pluginName,
               QDBus::Block, kCallTimeoutMs);
    const QDBusReply<int> id =
        m_bus.call(QDBusMessage::createMethodCall(kKWin, QStringLiteral("/Scripting"), kScripting,
                                                  QStringLiteral("loadScript"))
                       << m_file.fileName() << m_pluginName,
                   QDBus::Block, kCallTimeoutMs);
    if (!id.isValid() || id.value() < 0) {
        m_bus.unregisterObject(QLatin1String(kObjectPath));
        return false;
    }
    const QDBusReply<void> run =
        m_bus.call(QDBusMessage::createMethodCall(
                       kKWin, QStringLiteral("/Scripting/Script%1").arg(id.value()),
                       QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")),
                   QDBus::Block, kCallTimeoutMs);
    // Where the script's own run call fails, the Scripting object is asked to start instead.
    if (!run.isValid()) {
        m_bus.call(QDBusMessage::createMethodCall(kKWin, QStringLiteral("/Scripting"), kScripting,
                                                  QStringLiteral("start")),
                   QDBus::Block, kCallTimeoutMs);
    }
    return true;
}

// Does nothing if load() failed, since that has already cleaned up. The script goes before the
// object it reports to.
void KWinWindowList::unload() {
    if (!m_loaded)
        return;
    m_loaded = false;
    m_bus.call(QDBusMessage::createMethodCall(kKWin, QStringLiteral("/Scripting"), kScripting,
                                              QStringLiteral("unloadScript"))
                   << m_pluginName,
               QDBus::Block, kCallTimeoutMs);
    m_bus.unregisterObject(QLatin1String(kObjectPath));
}

void KWinWindowList::windows(const QString& json) {
    // Only KWin itself may tell us where windows are.
    if (!calledFromDBus())
        return;
    // A message carries its sender's unique name, so it is compared with the current owner of
    // org.kde.KWin and not with that name itself.
    const QString kwin = m_bus.interface()->serviceOwner(kKWin);
    if (kwin.isEmpty() || message().service() != kwin)
        return;
    // The text is kept unparsed, so a later reading uses the primary screen's origin as it is
    // then.
    m_json = json;
    emit reported();
}

// Text that is no JSON array gives nullopt, while an empty array gives an empty list, meaning no
// windows. The order of the report is kept.
std::optional<QList<WindowInfo>> KWinWindowList::fromReport(const QString& json,
                                                            QPointF primaryOrigin) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<WindowInfo> windows;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        // A value that is no object reads as an empty one, gets pid 0 and is skipped like an entry
        // without a pid.
        const qint64 pid = entry.value(QLatin1String("pid")).toInteger(0);
        if (pid <= 0)
            continue;
        WindowInfo info;
        info.ownerPid = pid;
        // Windows kept above others get layer 3, so tests for ordinary windows at layer 0, like
        // that in FallbackWindowList, pass them over.
        info.layer = entry.value(QLatin1String("above")).toBool(false) ? 3 : 0;
        // A missing or non-numeric value stays unset, so it cannot be mistaken for a real 0.
        const auto number = [&](const char* key) -> std::optional<double> {
            const QJsonValue v = entry.value(QLatin1String(key));
            return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
        };
        info.x = number("x");
        info.y = number("y");
        info.width = number("width");
        info.height = number("height");
        // Makes positions relative to the primary screen: with its origin at 1920,0 a window at x
        // 2000 ends up at 80.
        if (info.x)
            *info.x -= primaryOrigin.x();
        if (info.y)
            *info.y -= primaryOrigin.y();
        windows.append(info);
    }
    return windows;
}

// Before the first report, and after one that cannot be parsed, the list is empty.
QList<WindowInfo> KWinWindowList::onScreenWindows() const {
    if (m_json.isEmpty())
        return {};
    return fromReport(m_json, m_primaryOrigin()).value_or(QList<WindowInfo>{});
}
