// Run by test_menubar_view inside an Xvfb with xfce4-panel on a private session bus: the
// tray item speaks StatusNotifierItem to the panel's watcher there.
#include "TrayDesk.h"
#include "Waiting.h"
#include "menubar/view/StatusNotifierItem.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The items the panel's watcher knows, as it names them.
QStringList registeredItems() {
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                           QDBusConnection::sessionBus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("BRISKO_MENUBAR_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + ".png");
}

// Where the panel drew our icon: the first column of the panel's strip that differs from
// its background, at the strip's middle height.
std::optional<QPoint> iconOnPanel(int stripHeight) {
    const QImage strip =
        QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 400, stripHeight).toImage();
    if (strip.isNull())
        return std::nullopt;
    const int y = stripHeight / 2;
    const QRgb background = strip.pixel(strip.width() - 1, y);
    for (int x = 0; x < strip.width(); ++x) {
        if (strip.pixel(x, y) != background)
            return QPoint(x + 8, y);
    }
    return std::nullopt;
}

// The item the panel's watcher knows that is ours: its bus name and object path.
std::optional<std::pair<QString, QString>> ourItem() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (const QString& item : registeredItems()) {
        const QString name = item.section(QLatin1Char('/'), 0, 0);
        const QString path = item.contains(QLatin1Char('/'))
                                 ? QLatin1Char('/') + item.section(QLatin1Char('/'), 1)
                                 : QStringLiteral("/StatusNotifierItem");
        if (!name.isEmpty() && bus->servicePid(name).value() == uint(getpid()))
            return std::pair{name, path};
    }
    return std::nullopt;
}

QVariant itemProperty(const std::pair<QString, QString>& item, const QString& name) {
    QDBusInterface properties(item.first, item.second,
                              QStringLiteral("org.freedesktop.DBus.Properties"),
                              QDBusConnection::sessionBus());
    const QDBusMessage reply =
        properties.call(QStringLiteral("Get"), QStringLiteral("org.kde.StatusNotifierItem"), name);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// One item of the exported menu as a host reads it.
struct HostMenuItem {
    int id = 0;
    QVariantMap properties;
    QList<HostMenuItem> children;
    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    const HostMenuItem* child(const QString& label) const {
        for (const HostMenuItem& c : children)
            if (c.label() == label)
                return &c;
        return nullptr;
    }
};

HostMenuItem readLayout(const QDBusArgument& arg) {
    HostMenuItem item;
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        item.children.push_back(readLayout(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    return item;
}

// The whole menu, asked for as a host asks when it shows the menu; none on an error.
std::optional<HostMenuItem> hostMenu(const std::pair<QString, QString>& item) {
    const QString path = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return std::nullopt;
    QDBusInterface menu(item.first, path, QStringLiteral("com.canonical.dbusmenu"),
                        QDBusConnection::sessionBus());
    const QDBusMessage reply = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return std::nullopt;
    return readLayout(reply.arguments().at(1).value<QDBusArgument>());
}

// Qt looks for a watcher once, when the first tray icon is made: main waits for the panel's.
bool watcherUp = false;

class TraySni : public ::testing::Test, public TrayDesk {
protected:
    void SetUp() override {
        if (!watcherUp)
            GTEST_SKIP() << "no StatusNotifierItem watcher on the bus";
        // The panel's status tray restarts now and then after an item it was reading went
        // away (the last test's): a tray made meanwhile would start without the panel.
        ASSERT_TRUE(waitFor(
            [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher); },
            20000))
            << "the panel's watcher left the bus";
        connectMenuBar();
        ASSERT_TRUE(waitFor([&] { return (item = ourItem()).has_value(); }, 15000))
            << "registered: " << registeredItems().join(QStringLiteral(", ")).toStdString();
        const int strip = qEnvironmentVariableIntValue("BRISKO_PANEL_HEIGHT");
        panelHeight = strip > 0 ? strip : 28;
        ASSERT_TRUE(waitFor(
            [&] {
                icon = iconOnPanel(panelHeight);
                return icon.has_value();
            },
            10000))
            << "the panel shows no icon";
    }

    // Clicks the icon where the panel shows it now until `done` holds: a panel still laying out
    // its icons (or building its menu from ours) on a loaded machine can lose a first click, and
    // a user clicks again. Escape puts away whatever the lost click opened.
    bool clickIconUntil(const char* button, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (const std::optional<QPoint> now = iconOnPanel(panelHeight))
                icon = now;
            QProcess::execute(QStringLiteral("xdotool"),
                              {"mousemove", QString::number(icon->x()), QString::number(icon->y()),
                               "click", button});
            if (waitFor(done, 4000))
                return true;
            QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"});
            QTest::qWait(1000);
        }
        return false;
    }

    std::optional<std::pair<QString, QString>> item;
    std::optional<QPoint> icon;
    int panelHeight = 28;
};

TEST_F(TraySni, TheItemCarriesOurNameAndAClickOnThePanelOpensThePopover) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    // The host lists the item by its title, where it hides items or lists them.
    EXPECT_EQ(itemProperty(*item, QStringLiteral("Title")).toString(), "Brisko");
    EXPECT_EQ(tray().trayIcon(), nullptr) << "no XEmbed icon beside the exported one";
    shot("sni-panel");
    ASSERT_TRUE(clickIconUntil("1", [&] { return popover().isVisible(); }))
        << "the panel's activation did not open the popover";
    // No icon geometry here: hung from where the click was, below the panel, on the screen.
    const QRect at = popover().geometry();
    EXPECT_GE(at.top(), panelHeight);
    EXPECT_LE(at.left(), icon->x());
    EXPECT_GE(at.right(), icon->x());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(at));
    shot("sni-popover");
    QTest::keyClick(popover().windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !popover().isVisible(); }, 5000));
}

TEST_F(TraySni, TheExportedMenuHoldsItsItemsWheneverTheHostAsksAndMarksTheCurrentCat) {
    // Asked straight away, as a host does when it builds its menu: nothing has been shown.
    std::optional<HostMenuItem> menu = hostMenu(*item);
    ASSERT_TRUE(menu.has_value());
    QStringList labels;
    for (const HostMenuItem& c : menu->children)
        labels << c.label();
    EXPECT_EQ(labels, (QStringList{"Nori is guarding", "", "Start focus", "Change cat", "",
                                   "Settings…", "Quit Brisko"}));
    const auto checkedCats = [&](const HostMenuItem& m) {
        QStringList on;
        if (const HostMenuItem* cats = m.child(QStringLiteral("Change cat")))
            for (const HostMenuItem& cat : cats->children)
                if (cat.properties.value(QStringLiteral("toggle-state")).toInt() == 1)
                    on << cat.label();
        return on;
    };
    EXPECT_EQ(checkedCats(*menu), QStringList{"Nori"});
    // A pick elsewhere moves the mark; a session changes the items.
    settings.setBreed(QStringLiteral("tux"));
    focus.start(25);
    controller().refresh();
    menu = hostMenu(*item);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(checkedCats(*menu), QStringList{"Tux"});
    EXPECT_TRUE(menu->child(QStringLiteral("Stop focus (25:00 left)")));
    focus.stop(false);
}

TEST_F(TraySni, ARightClickOnThePanelShowsOurMenuAndItsItemsWork) {
    StatusNotifierItem* exported = tray().notifierItem();
    ASSERT_TRUE(exported);
    // A user's right click comes after the panel has read the menu; the panel builds its own
    // from what it read a moment later.
    ASSERT_TRUE(waitFor([&] { return exported->hostReads() > 0; }, 10000));
    QTest::qWait(1000);
    QSignalSpy opened(exported, &StatusNotifierItem::menuOpened);
    const bool ours = clickIconUntil("3", [&] { return !opened.isEmpty(); });
    shot("sni-menu");
    ASSERT_TRUE(ours) << "the panel showed another menu than ours";
    // From the bottom: "Quit Brisko", then "Settings…".
    QProcess::execute(QStringLiteral("xdotool"), {"key", "Up", "Up", "Return"});
    EXPECT_TRUE(waitFor([&] { return !settingsOpened.isEmpty(); }, 5000));
    EXPECT_EQ(settingsOpened, QStringList{"-"});
}

TEST_F(TraySni, TheIconReadsOnTheDarkPanel) {
    // Away from the icon: the panel lights a button under the pointer.
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "640", "400"});
    QTest::qWait(500);
    const QImage strip =
        QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 400, panelHeight).toImage();
    ASSERT_FALSE(strip.isNull());
    const QColor background = strip.pixelColor(strip.width() - 1, panelHeight / 2);
    // Where the head is, some pixels stand well apart from the panel: its rim and its eyes.
    int apart = 0;
    for (int y = 0; y < panelHeight; ++y)
        for (int x = std::max(0, icon->x() - 12); x < std::min(strip.width(), icon->x() + 24); ++x)
            apart += std::abs(strip.pixelColor(x, y).lightness() - background.lightness()) >= 100;
    EXPECT_GE(apart, 25) << "panel lightness " << background.lightness();
    shot("sni-icon-dark-panel");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    watcherUp =
        QDBusConnection::sessionBus().isConnected() &&
        waitFor(
            [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher); },
            20000);
    return RUN_ALL_TESTS();
}
