// Run by test_menubar_view inside an Xvfb with xfce4-panel on a private session bus: the
// tray item speaks StatusNotifierItem to the panel's watcher there.
#include "TrayDesk.h"
#include "Waiting.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The items the panel's watcher knows, as it names them.
QStringList registeredItems() {
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                           QDBusConnection::sessionBus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

bool registeredByUs() {
    // An entry is "bus name/object path" or a bare bus name; ours is owned by this process
    // (Qt's tray talks over a connection of its own).
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (const QString& item : registeredItems()) {
        const QString name = item.section(QLatin1Char('/'), 0, 0);
        if (!name.isEmpty() && bus->servicePid(name).value() == uint(getpid()))
            return true;
    }
    return false;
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

// Qt looks for a watcher once, when the first tray icon is made: main waits for the panel's.
bool watcherUp = false;

class TraySni : public ::testing::Test, public TrayDesk {
protected:
    void SetUp() override {
        if (!watcherUp)
            GTEST_SKIP() << "no StatusNotifierItem watcher on the bus";
        connectMenuBar();
    }
};

TEST_F(TraySni, TheItemRegistersWithTheWatcherAndAClickOnThePanelOpensThePopover) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_TRUE(waitFor([] { return registeredByUs(); }, 15000))
        << "registered: " << registeredItems().join(QStringLiteral(", ")).toStdString();
    // No XEmbed window of ours: the panel draws the icon itself.
    EXPECT_FALSE(tray.trayIcon()->geometry().isValid() && tray.trayIcon()->geometry().x() > 0);

    const int strip = qEnvironmentVariableIntValue("BRISKO_PANEL_HEIGHT");
    std::optional<QPoint> icon;
    ASSERT_TRUE(waitFor(
        [&] {
            icon = iconOnPanel(strip > 0 ? strip : 28);
            return icon.has_value();
        },
        10000))
        << "the panel shows no icon";
    shot("sni-panel");
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(icon->x()),
                                                  QString::number(icon->y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return popover.isVisible(); }, 10000))
        << "the panel's activation did not open the popover";
    // Hung from where the click was, below the panel and inside the screen.
    const QRect at = popover.geometry();
    EXPECT_GE(at.top(), icon->y());
    EXPECT_LE(at.left(), icon->x());
    EXPECT_GE(at.right(), icon->x());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(at));
    shot("sni-popover");
    QTest::keyClick(popover.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !popover.isVisible(); }, 5000));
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
