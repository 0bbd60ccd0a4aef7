/*
 * Puts a tray item and its menu on D-Bus through the StatusNotifierItem and DBusMenu interfaces.
 * The small structs and stream operators give the messages their wire form, and two virtual
 * objects answer a host's calls from the owner's current state. The menu comes from a callback and
 * is flattened into a node list where a node's index is its id; each later rebuild is compared
 * with the list before it, and the difference goes out as a signal. Clicks and openings are
 * answered first and acted on later from the event loop. Signals are dropped until publish() has
 * succeeded.
 */
#include "menubar/view/StatusNotifierItem.h"

#include "menubar/view/MenuBuilder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QPointer>
#include <QtEndian>

#include <unistd.h>

namespace sni {

// An icon at one size: ARGB32 in network byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    // Rows follow one another without padding, four bytes a pixel: a 22 by 22 picture takes 1936
    // bytes.
    QByteArray bytes;
};
using Pixmaps = QList<Pixmap>;

// Goes out as (sa(iiay)ss), the type the item's introspection declares, so the order of the fields
// counts.
struct ToolTip {
    QString iconName;
    Pixmaps images;
    QString title;
    QString text;
};

// One item of an exported menu with its children, as DBusMenu's GetLayout sends it.
struct Layout {
    int id = 0;
    QVariantMap properties;
    QList<Layout> children;
};

// One entry of the GetGroupProperties answer and of the ItemsPropertiesUpdated signal, with the
// signature (ia{sv}).
struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};
using ItemPropertiesList = QList<ItemProperties>;

struct RemovedProperties {
    int id = 0;
    QStringList names;
};
using RemovedPropertiesList = QList<RemovedProperties>;

// One entry of EventGroup's argument, (isvu). The handler uses only the id and the name, but all
// four fields have to be read to reach the next entry.
struct Event {
    int id = 0;
    QString name;
    QDBusVariant data;
    uint timestamp = 0;
};
using EventList = QList<Event>;

} // namespace sni

// These let QVariant and QtDBus carry the structs. The macro has to stand at global scope, which
// is why the namespace is closed here and opened again below.
Q_DECLARE_METATYPE(sni::Pixmap)
Q_DECLARE_METATYPE(sni::ToolTip)
Q_DECLARE_METATYPE(sni::Layout)
Q_DECLARE_METATYPE(sni::ItemProperties)
Q_DECLARE_METATYPE(sni::RemovedProperties)
Q_DECLARE_METATYPE(sni::Event)

namespace sni {

// The order of the fields here is the wire signature, (iiay). The reader below must take them in
// the same order, as in each pair of operators that follows.
QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.bytes;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.bytes;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.images << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.images >> t.title >> t.text;
    a.endStructure();
    return a;
}

// A D-Bus signature cannot refer to itself, so each child travels inside a variant. That makes the
// type (ia{sv}av) at every depth, and wrapping a child comes back to this operator.
QDBusArgument& operator<<(QDBusArgument& a, const Layout& l) {
    a.beginStructure();
    a << l.id << l.properties;
    // The element type is named up front, so an item without children still sends a well-formed
    // empty array of variants.
    a.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const Layout& child : l.children)
        a << QDBusVariant(QVariant::fromValue(child));
    a.endArray();
    a.endStructure();
    return a;
}
// Children are appended, so `l` should come in with an empty list.
const QDBusArgument& operator>>(const QDBusArgument& a, Layout& l) {
    a.beginStructure();
    a >> l.id >> l.properties;
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        // The cast runs this same operator on the child and so reads the whole tree below it.
        l.children.push_back(qdbus_cast<Layout>(child.variant()));
    }
    a.endArray();
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ItemProperties& p) {
    a.beginStructure();
    a << p.id << p.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ItemProperties& p) {
    a.beginStructure();
    a >> p.id >> p.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const RemovedProperties& p) {
    a.beginStructure();
    a << p.id << p.names;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, RemovedProperties& p) {
    a.beginStructure();
    a >> p.id >> p.names;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const Event& e) {
    a.beginStructure();
    a << e.id << e.name << e.data << e.timestamp;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Event& e) {
    a.beginStructure();
    a >> e.id >> e.name >> e.data >> e.timestamp;
    a.endStructure();
    return a;
}

// QtDBus must know a type before a value of it can be sent. The work sits in the initialiser of a
// static, so it runs once however many items are made.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<Pixmaps>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<Layout>();
        qDBusRegisterMetaType<ItemProperties>();
        qDBusRegisterMetaType<ItemPropertiesList>();
        qDBusRegisterMetaType<RemovedProperties>();
        qDBusRegisterMetaType<RemovedPropertiesList>();
        qDBusRegisterMetaType<Event>();
        qDBusRegisterMetaType<EventList>();
        return true;
    }();
    Q_UNUSED(done);
}

// Turns each picture into the byte form that IconPixmap carries, keeping the order of the list.
Pixmaps pixmapsOf(const QList<QImage>& images) {
    Pixmaps out;
    for (const QImage& image : images) {
        // After this each pixel is one 32-bit value, 0xAARRGGBB, whatever format the picture came
        // in.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        Pixmap p{argb.width(), argb.height(), {}};
        // The width is widened before multiplying, so the product is not worked out in int.
        p.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
        auto* to = reinterpret_cast<quint32*>(p.bytes.data());
        for (int y = 0; y < argb.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
            // Swapping puts alpha first in memory on any machine. On a little-endian one
            // 0x80FF0000 lies as 00 00 FF 80 and is written as 80 FF 00 00, that is A, R, G, B.
            for (int x = 0; x < argb.width(); ++x)
                *to++ = qToBigEndian(row[x]);
        }
        out.push_back(p);
    }
    return out;
}

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace sni

// One entry of the flat menu. Its id is its own index in m_nodes and `children` holds ids too, so
// an id from the host can be looked up directly once its range is checked.
struct StatusNotifierItem::Node {
    int id = 0;
    QList<int> children;
    QVariantMap properties;
    // Kept so that a click can hand the program its own description of the item. The root has a
    // default one.
    MenuItem item;
};

namespace {

// Encodes in memory: the buffer writes straight into `bytes`, which is declared first and so
// outlives it.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Translates one menu item into DBusMenu's property names. A key that does not apply is left out,
// so a separator has nothing but its type.
QVariantMap propertiesOf(const MenuItem& item) {
    QVariantMap p;
    if (item.kind == MenuItem::Kind::separator) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return p;
    }
    // DBusMenu reads "_" as the mnemonic's mark; a title is text.
    QString label = item.title;
    // A title "a_b" is sent as "a__b", which the host shows as "a_b" again.
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    p.insert(QStringLiteral("label"), label);
    // Sent for true and false alike, so that switching an item off is a changed value which
    // menuMayHaveChanged() can see and pass on.
    p.insert(QStringLiteral("enabled"), item.enabled);
    if (item.checkable) {
        p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        // An unticked item says 0 instead of dropping the key, for the same reason: the change
        // must show when old and new values are compared.
        p.insert(QStringLiteral("toggle-state"), item.checked ? 1 : 0);
    }
    if (!item.submenu.isEmpty())
        p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (!item.avatarCatID.isEmpty()) {
        // Twenty small pictures, made once per run.
        static QHash<QString, QByteArray> cache;
        // The id alone is the key, so a picture stays as first drawn until the program ends.
        // Without the cache each rebuild of the menu would draw and encode it again.
        auto it = cache.constFind(item.avatarCatID);
        if (it == cache.constEnd())
            it = cache.insert(item.avatarCatID, png(menuAvatar(item.avatarCatID, 11, false)));
        p.insert(QStringLiteral("icon-data"), *it);
    }
    return p;
}

// An empty list of names asks for everything. A name the item lacks is skipped without an error:
// asking a separator for "label" gives an empty map.
QVariantMap only(const QVariantMap& all, const QStringList& names) {
    if (names.isEmpty())
        return all;
    QVariantMap out;
    for (const QString& name : names)
        if (all.contains(name))
            out.insert(name, all.value(name));
    return out;
}

} // namespace

// The item's object: its properties, the clicks the host passes on, and introspection.
class StatusNotifierItem::ItemObject : public QDBusVirtualObject {
public:
    // Only a reference is kept. The item owns this object and takes it off the bus in its
    // destructor before freeing it.
    explicit ItemObject(StatusNotifierItem& item) : m_item(item) {}

    // The types declared here must agree with the values that properties() returns, so a change to
    // one needs the same change in the other.
    QString introspect(const QString&) const override {
        return QStringLiteral(R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml");
    }

    // Built anew for each request, so a host that reads after NewIcon or NewToolTip gets the
    // present state.
    QVariantMap properties() const {
        sni::ToolTip tip;
        // The first line becomes the title and everything after it the text: "Focus\n12 min\nof
        // 25" gives "Focus" and "12 min\nof 25". Without a line break the text is empty.
        tip.title = m_item.m_toolTip.section(QLatin1Char('\n'), 0, 0);
        // The text may be read as markup.
        tip.text = m_item.m_toolTip.section(QLatin1Char('\n'), 1).toHtmlEscaped();
        // The icon goes out as pixels only, with IconName left empty. ItemIsMenu is false so that
        // a host reports a plain click through Activate instead of just opening the menu.
        return {
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), QCoreApplication::applicationName()},
            {QStringLiteral("Title"), m_item.m_title},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconThemePath"), QString()},
            {QStringLiteral("Menu"),
             QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kMenuPath)))},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(sni::pixmapsOf(m_item.m_icons))},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(sni::Pixmaps())},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(sni::Pixmaps())},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(tip)},
        };
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (message.interface() == sni::kProperties)
            return answerProperties(message, connection, properties(), sni::kItemInterface);
        // D-Bus allows a call without an interface, so an empty one is accepted here. Returning
        // false leaves it to QtDBus to answer with an error.
        if (message.interface() != sni::kItemInterface && !message.interface().isEmpty())
            return false;
        // Answered first: what a click starts may take a while.
        connection.send(message.createReply());
        // The signal is emitted on a later turn of the event loop, and the item may be gone by
        // then; the pointer is null in that case.
        QPointer<StatusNotifierItem> item(&m_item);
        auto later = [item](void (StatusNotifierItem::*signal)()) {
            QMetaObject::invokeMethod(
                item,
                [item, signal] {
                    if (item)
                        emit(item.data()->*signal)();
                },
                Qt::QueuedConnection);
        };
        // The click's coordinates are not passed on. Other members, Scroll among them, have had
        // their empty reply and do nothing more.
        if (member == QLatin1String("Activate"))
            later(&StatusNotifierItem::activated);
        else if (member == QLatin1String("SecondaryActivate"))
            later(&StatusNotifierItem::secondaryActivated);
        else if (member == QLatin1String("ContextMenu"))
            later(&StatusNotifierItem::contextMenuRequested);
        return true;
    }

    // Answers the standard property calls for either object. It is static and takes the values and
    // the interface name as arguments, so MenuObject can use it as well.
    static bool answerProperties(const QDBusMessage& message, const QDBusConnection& connection,
                                 const QVariantMap& all, const QString& interface) {
        const QVariantList args = message.arguments();
        const QString asked = args.value(0).toString();
        // An empty interface name is taken to mean this object's own; only a different one is
        // refused.
        if (!asked.isEmpty() && asked != interface) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, asked));
            return true;
        }
        if (message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        // The value is wrapped in a QDBusVariant because Get has to return a variant, not the bare
        // type.
        if (message.member() == QLatin1String("Get")) {
            const QString name = args.value(1).toString();
            if (!all.contains(name)) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                return true;
            }
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
            return true;
        }
        // Whatever is neither GetAll nor Get ends here, Set included, since every property is
        // read-only.
        connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, message.member()));
        return true;
    }

private:
    StatusNotifierItem& m_item;
};

// The menu's object: the layout and properties from the program's description, and the
// host's events.
class StatusNotifierItem::MenuObject : public QDBusVirtualObject {
public:
    explicit MenuObject(StatusNotifierItem& item) : m_item(item) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps" direction="out"/>
    <arg type="a(ias)" name="removedProps" direction="out"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision" direction="out"/>
    <arg type="i" name="parent" direction="out"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id" direction="out"/>
    <arg type="u" name="timestamp" direction="out"/>
  </signal>
</interface>
)xml");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // Version is written `3u` because the introspection declares it unsigned; a plain 3 would
        // go out as a signed integer.
        if (message.interface() == sni::kProperties)
            return ItemObject::answerProperties(
                message, connection,
                {{QStringLiteral("Version"), 3u},
                 {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                 {QStringLiteral("Status"), QStringLiteral("normal")},
                 {QStringLiteral("IconThemePath"), QStringList()}},
                sni::kMenuInterface);
        if (message.interface() != sni::kMenuInterface && !message.interface().isEmpty())
            return false;
        if (member == QLatin1String("GetLayout")) {
            // Asked at any time, not only after AboutToShow: always the menu as it is now.
            m_item.menuMayHaveChanged();
            // The arguments are checked after the rebuild, because ids are positions in the list
            // and the list may just have changed length.
            const int parent = args.value(0).toInt();
            const int depth = args.value(1).toInt();
            const QStringList names = args.value(2).toStringList();
            if (parent < 0 || parent >= m_item.m_nodes.size()) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                         QStringLiteral("no such item")));
                return true;
            }
            // The revision is read after the rebuild too, so it belongs to the very layout sent
            // with it.
            connection.send(message.createReply(
                {QVariant(m_item.m_revision), QVariant::fromValue(layout(parent, depth, names))}));
            return true;
        }
        if (member == QLatin1String("GetGroupProperties")) {
            ++m_item.m_hostReads;
            m_item.menuMayHaveChanged();
            const QDBusArgument idsArg = args.value(0).value<QDBusArgument>();
            QList<int> ids;
            // The ids may come as a ready list or as a still marshalled argument, and each form is
            // unpacked in its own way.
            if (args.value(0).canConvert<QList<int>>())
                ids = args.value(0).value<QList<int>>();
            else
                idsArg >> ids;
            const QStringList names = args.value(1).toStringList();
            // Ids out of range are left out of the answer without failing the whole call.
            sni::ItemPropertiesList out;
            for (int id : ids)
                if (id >= 0 && id < m_item.m_nodes.size())
                    out.push_back({id, only(m_item.m_nodes[id].properties, names)});
            // No ids at all means every node, the root included.
            if (ids.isEmpty())
                for (const Node& node : m_item.m_nodes)
                    out.push_back({node.id, only(node.properties, names)});
            connection.send(message.createReply(QVariant::fromValue(out)));
            return true;
        }
        if (member == QLatin1String("GetProperty")) {
            // Reads the nodes as last built, without asking the program for the menu again.
            const int id = args.value(0).toInt();
            const QString name = args.value(1).toString();
            // The range tests come first, so the node is looked up only when the id is valid.
            if (id < 0 || id >= m_item.m_nodes.size() ||
                !m_item.m_nodes[id].properties.contains(name)) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, name));
                return true;
            }
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(m_item.m_nodes[id].properties.value(name)))));
            return true;
        }
        if (member == QLatin1String("Event")) {
            // The reply leaves before the event is handled, so the host does not wait on it.
            connection.send(message.createReply());
            event(args.value(0).toInt(), args.value(1).toString());
            return true;
        }
        if (member == QLatin1String("EventGroup")) {
            sni::EventList events;
            args.value(0).value<QDBusArgument>() >> events;
            QList<int> errors;
            // Collects the ids that match no node, for the reply. Id 0 is the root and counts as
            // known.
            for (const sni::Event& e : events)
                if (e.id < 0 || e.id >= m_item.m_nodes.size())
                    errors.push_back(e.id);
            connection.send(message.createReply(QVariant::fromValue(errors)));
            // The whole list can go through, since event() ignores a click on an unknown id by
            // itself.
            for (const sni::Event& e : events)
                event(e.id, e.name);
            return true;
        }
        if (member == QLatin1String("AboutToShow")) {
            const uint before = m_item.m_revision;
            m_item.menuMayHaveChanged();
            // The revision moves only when the menu's shape changes. A label that merely reads
            // differently gives false here and goes out as a property signal instead.
            connection.send(message.createReply(QVariant(m_item.m_revision != before)));
            // Only the root counts as the menu opening; a submenu that unfolds emits nothing.
            if (args.value(0).toInt() == 0)
                opened();
            return true;
        }
        if (member == QLatin1String("AboutToShowGroup")) {
            QList<int> ids;
            if (args.value(0).canConvert<QList<int>>())
                ids = args.value(0).value<QList<int>>();
            else
                args.value(0).value<QDBusArgument>() >> ids;
            // menuOpened is queued, so it still comes after the reply below.
            if (ids.contains(0))
                opened();
            const uint before = m_item.m_revision;
            m_item.menuMayHaveChanged();
            QList<int> updates;
            // A change of shape is reported for the root alone, which stands for the whole menu.
            if (m_item.m_revision != before)
                updates.push_back(0);
            connection.send(message.createReply(
                {QVariant::fromValue(updates), QVariant::fromValue(QList<int>())}));
            return true;
        }
        return false;
    }

private:
    // Copies a node and `depth` levels below it: 0 gives the node alone, 1 adds its direct
    // children, and a negative depth stays at -1 and takes everything. The id must be in range,
    // which GetLayout checks; the ids followed from there come from the nodes themselves.
    sni::Layout layout(int id, int depth, const QStringList& names) const {
        const Node& node = m_item.m_nodes[id];
        sni::Layout out{id, only(node.properties, names), {}};
        if (depth != 0)
            for (int child : node.children)
                out.children.push_back(layout(child, depth < 0 ? -1 : depth - 1, names));
        return out;
    }

    // Reached both from AboutToShow for the root and from its "opened" event, so a host that sends
    // both causes two menuOpened signals for one opening.
    void opened() {
        QPointer<StatusNotifierItem> owner(&m_item);
        QMetaObject::invokeMethod(
            owner,
            [owner] {
                if (owner)
                    emit owner->menuOpened();
            },
            Qt::QueuedConnection);
    }

    void event(int id, const QString& name) {
        if (id == 0 && name == QLatin1String("opened")) {
            opened();
            return;
        }
        // Id 0 is refused as well, since the root is not something to click.
        if (name != QLatin1String("clicked") || id <= 0 || id >= m_item.m_nodes.size())
            return;
        // A copy, because the nodes may be rebuilt before the queued call runs, and the same id
        // could then mean another item.
        const MenuItem item = m_item.m_nodes[id].item;
        // The host's view may lag behind, so what can be clicked is decided here: not a separator,
        // a disabled item or the parent of a submenu.
        if (item.kind != MenuItem::Kind::item || !item.enabled || !item.submenu.isEmpty())
            return;
        // After the reply, from the event loop: quitting inside a D-Bus call is no good.
        QPointer<StatusNotifierItem> owner(&m_item);
        QMetaObject::invokeMethod(
            owner,
            [owner, item] {
                if (owner && owner->m_perform)
                    owner->m_perform(item);
            },
            Qt::QueuedConnection);
    }

    StatusNotifierItem& m_item;
};

// Prepares everything but touches no bus; publish() does that. The menu callback already runs in
// here, so whatever it uses must be ready before the item is made.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString title,
                                       std::function<MenuItems()> menu,
                                       std::function<void(const MenuItem&)> perform,
                                       QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_title(std::move(title)), m_menu(std::move(menu)),
      m_perform(std::move(perform)) {
    sni::registerTypes();
    static int count = 0;
    // The counter keeps several items of one process apart: the second in process 4711 is
    // "org.kde.StatusNotifierItem-4711-2".
    m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++count);
    m_itemObject = std::make_unique<ItemObject>(*this);
    m_menuObject = std::make_unique<MenuObject>(*this);
    // Done last, as it needs m_menu; from here on the list holds at least the root.
    rebuildNodes();
}

StatusNotifierItem::~StatusNotifierItem() {
    // The objects must leave the bus before they are freed, or a late call would reach a dead one.
    // If publish() never succeeded there is nothing to take back.
    if (m_published) {
        m_bus.unregisterObject(QString::fromLatin1(kItemPath));
        m_bus.unregisterObject(QString::fromLatin1(kMenuPath));
        m_bus.unregisterService(m_service);
    }
}

bool StatusNotifierItem::watcherPresent(const QDBusConnection& bus) {
    // A bus that is not connected has no interface object, so this test must come before the
    // question below.
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)).value();
}

// Calling it again after success changes nothing and returns true. Each failing step undoes the
// ones before it, so a later attempt starts afresh.
bool StatusNotifierItem::publish() {
    if (m_published)
        return true;
    if (!m_bus.isConnected())
        return false;
    if (!m_bus.registerVirtualObject(QString::fromLatin1(kItemPath), m_itemObject.get()))
        return false;
    if (!m_bus.registerVirtualObject(QString::fromLatin1(kMenuPath), m_menuObject.get())) {
        m_bus.unregisterObject(QString::fromLatin1(kItemPath));
        return false;
    }
    // The name is claimed after both objects are in place, so whoever finds the name also finds
    // them.
    if (!m_bus.registerService(m_service)) {
        m_bus.unregisterObject(QString::fromLatin1(kItemPath));
        m_bus.unregisterObject(QString::fromLatin1(kMenuPath));
        return false;
    }
    m_published = true;
    // Follows the watcher's name as it changes hands, for instance when the desktop's panel
    // restarts.
    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty owner means the watcher has gone. A new one knows nothing of this item,
                // so it is told again.
                if (!owner.isEmpty())
                    registerWithWatcher();
                emit watcherChanged(!owner.isEmpty());
            });
    // Comes after the connection above, so a watcher that appears in between is not missed.
    registerWithWatcher();
    return true;
}

// The answer is not waited for. With no watcher running the call comes to nothing, and the owner
// change registers the item later.
void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QStringLiteral("/StatusNotifierWatcher"),
        QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    m_bus.asyncCall(call);
}

void StatusNotifierItem::emitSignal(const QString& path, const QString& interface,
                                    const QString& name, const QVariantList& arguments) {
    // Before publishing there is nobody to tell. The state is stored all the same and is read
    // through the properties later.
    if (!m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    m_bus.send(signal);
}

// The signal carries no picture; it only tells the host to read IconPixmap again. Every call sends
// one, even with the same images.
void StatusNotifierItem::setIcon(const QList<QImage>& images) {
    m_icons = images;
    emitSignal(QString::fromLatin1(kItemPath), sni::kItemInterface, QStringLiteral("NewIcon"));
}

void StatusNotifierItem::setToolTip(const QString& toolTip) {
    // An unchanged text sends nothing, so this may be called as often as is handy.
    if (toolTip == m_toolTip)
        return;
    m_toolTip = toolTip;
    emitSignal(QString::fromLatin1(kItemPath), sni::kItemInterface, QStringLiteral("NewToolTip"));
}

// Numbers the menu depth first from the root, 0. With A holding B and C, followed by D, the ids
// are A 1, B 2, C 3 and D 4, and the root's children are 1 and 4. An item added early therefore
// shifts every id after it.
void StatusNotifierItem::rebuildNodes() {
    m_nodes.clear();
    m_nodes.push_back(
        Node{0, {}, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}, {}});
    // A std::function, because the lambda has to call itself for submenus.
    std::function<void(int, const MenuItems&)> add = [&](int parent, const MenuItems& items) {
        for (const MenuItem& item : items) {
            const int id = int(m_nodes.size());
            m_nodes.push_back(Node{id, {}, propertiesOf(item), item});
            // The parent is looked up by index each time; a reference to it could dangle once
            // push_back moves the list.
            m_nodes[parent].children.push_back(id);
            add(id, item.submenu);
        }
    };
    // Without a callback the menu is just the root.
    if (m_menu)
        add(0, m_menu());
}

// Fetches the menu again and tells the host what differs, in one of two ways: LayoutUpdated when
// items came, went or moved in the tree, ItemsPropertiesUpdated when only their values changed. It
// may send its signal before the reply to the call that led here.
void StatusNotifierItem::menuMayHaveChanged() {
    // QList shares its data, so this costs little, and the old nodes survive the clearing in
    // rebuildNodes().
    const QList<Node> before = m_nodes;
    rebuildNodes();
    bool sameShape = before.size() == m_nodes.size();
    // Runs only while the sizes match, so both indexes are valid. The type is compared too, since
    // an item that turns into a separator needs a new layout even though the ids stay the same.
    for (qsizetype i = 0; sameShape && i < m_nodes.size(); ++i)
        sameShape = before[i].children == m_nodes[i].children &&
                    before[i].properties.value(QStringLiteral("type")) ==
                        m_nodes[i].properties.value(QStringLiteral("type"));
    // Parent 0 marks the whole menu as outdated. The host then asks for the layout, which brings
    // the properties along, so no property signal is needed.
    if (!sameShape) {
        ++m_revision;
        emitSignal(QString::fromLatin1(kMenuPath), sni::kMenuInterface,
                   QStringLiteral("LayoutUpdated"), {QVariant(m_revision), QVariant(0)});
        return;
    }
    // The clock in "Stop focus (…)" changes every second: only what changed goes out.
    sni::ItemPropertiesList updated;
    // Both lists have the same length here, so the old node at `i` is there to compare with.
    for (qsizetype i = 0; i < m_nodes.size(); ++i) {
        QVariantMap changed;
        const QVariantMap& now = m_nodes[i].properties;
        // A key the old node lacked reads as an invalid value and so counts as changed. When a
        // label goes from "Stop focus (12:00)" to "Stop focus (11:59)", the map holds only that
        // label.
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            if (before[i].properties.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        if (!changed.isEmpty())
            updated.push_back({int(i), changed});
    }
    // A rebuild that finds nothing different stays silent.
    if (!updated.isEmpty())
        emitSignal(
            QString::fromLatin1(kMenuPath), sni::kMenuInterface,
            QStringLiteral("ItemsPropertiesUpdated"),
            {QVariant::fromValue(updated), QVariant::fromValue(sni::RemovedPropertiesList())});
}
