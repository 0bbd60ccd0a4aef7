// Run by test_menubar_desks on each desk it builds, which BRISKO_DESK names: a tray at the
// bottom under lxqt-panel (StatusNotifierItem) or under trayer on the second of two screens.
#include "BundleIDs.h"
#include "TrayDesk.h"
#include "Waiting.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

void xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

std::string screensText() {
    std::string all;
    for (const QScreen* s : QGuiApplication::screens())
        all += text(s->geometry()) + " usable " + text(s->availableGeometry()) + "; ";
    return all;
}

// A picture of the whole desktop for a look by eye, when asked for.
void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("BRISKO_MENUBAR_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("import"),
                      {"-window", "root", dir + QLatin1Char('/') + name + ".png"});
}

bool apart(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) >
           48;
}

// Where a panel along the bottom, holding nothing but our icon at its right end, draws it: the
// box of the pixels of the rightmost screen's bottom strip that stand apart from the panel's
// background, which each row shows at its left end. In the desktop's coordinates.
std::optional<QRect> iconInBottomPanel(int panelHeight) {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QScreen* screen = QGuiApplication::screenAt(desktop.bottomRight());
    if (!screen)
        return std::nullopt;
    // Relative to the screen, as its grab takes them.
    const QRect strip(0, screen->geometry().height() - panelHeight, screen->geometry().width(),
                      panelHeight);
    const QImage image =
        screen->grabWindow(0, strip.x(), strip.y(), strip.width(), strip.height()).toImage();
    if (image.isNull())
        return std::nullopt;
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb background = image.pixel(0, y);
        for (int x = 0; x < image.width(); ++x)
            if (apart(image.pixel(x, y), background))
                box |= QRect(x, y, 1, 1);
    }
    if (box.isEmpty())
        return std::nullopt;
    return box.translated(strip.topLeft() + screen->geometry().topLeft());
}

class BottomTray : public ::testing::Test, public TrayDesk {
protected:
    void SetUp() override {
        desk = qEnvironmentVariable("BRISKO_DESK");
        if (desk.isEmpty())
            GTEST_SKIP() << "run by test_menubar_desks on a desk of its own";
        panelHeight = qEnvironmentVariableIntValue("BRISKO_PANEL_HEIGHT");
        // Qt looks for a StatusNotifierItem watcher once, when the first icon is made.
        if (panelHeight > 0) {
            ASSERT_TRUE(waitFor(
                [] {
                    return QDBusConnection::sessionBus().isConnected() &&
                           QDBusConnection::sessionBus().interface()->isServiceRegistered(
                               QStringLiteral("org.kde.StatusNotifierWatcher"));
                },
                20000))
                << "the panel's watcher is not on the bus";
        }
        ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
        connectMenuBar();
    }

    // The icon where the tray has it (an embedded one) or where the panel draws it (an
    // exported one), once it has stayed there for a moment: a tray settles under load.
    std::optional<QRect> settledIcon() {
        const auto now = [&]() -> std::optional<QRect> {
            if (QSystemTrayIcon* embedded = tray().trayIcon()) {
                // Until the tray has embedded it, the icon's window sits at the origin.
                const QRect at = embedded->geometry();
                if (!at.isValid() || at.topLeft() == QPoint(0, 0))
                    return std::nullopt;
                return at;
            }
            return iconInBottomPanel(panelHeight);
        };
        const std::optional<QRect> first = now();
        if (!first)
            return std::nullopt;
        QTest::qWait(300);
        return now() == first ? first : std::nullopt;
    }

    // Clicks the icon until the popover shows: a click that comes while the tray still lays
    // out its icons can be lost, and a user clicks again.
    bool clickOpensThePopover(QRect& icon) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::optional<QRect> at;
            if (!waitFor([&] { return (at = settledIcon()).has_value(); }, 10000))
                return false;
            icon = *at;
            xdotool({"mousemove", QString::number(icon.center().x()),
                     QString::number(icon.center().y()), "click", "1"});
            if (waitFor([&] { return popover().isVisible(); }, 4000))
                return true;
            xdotool({"key", "Escape"});
            QTest::qWait(1000);
        }
        return false;
    }

    QString desk;
    int panelHeight = 0;
};

TEST_F(BottomTray, ThePopoverOpensAboveTheIconWithinItsScreenAndStaysThereAsItGrows) {
    // A running browser we cannot see: its warning row comes after the opening.
    platform.workspace.install(kChromium);
    platform.automation.setCode(kChromium, AutomationError::wouldAsk);
    // The work area follows the tray's strut, which the window manager takes in a moment. Qt
    // takes it only on a desktop of one screen: with more, each screen is usable whole.
    if (QGuiApplication::screens().size() == 1) {
        ASSERT_TRUE(waitFor(
            [] {
                const QScreen* s = QGuiApplication::primaryScreen();
                return s->availableGeometry() != s->geometry();
            },
            10000))
            << "the tray reserves no strip: " << screensText();
    }
    QRect icon;
    if (!clickOpensThePopover(icon)) {
        shot(desk + QStringLiteral("-no-popover"));
        FAIL() << "no popover from a click on the icon";
    }
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    ASSERT_TRUE(screen) << "icon at " << text(icon);
    if (desk == QLatin1String("lxqt-two-monitors")) {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << screensText();
    }
    if (desk == QLatin1String("second-screen")) {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << screensText();
        EXPECT_NE(screen, QGuiApplication::primaryScreen()) << "icon at " << text(icon);
    }
    const QRect usable = screen->availableGeometry();

    const auto beside = [&](const char* when) {
        const QRect at = popover().geometry();
        SCOPED_TRACE(when);
        EXPECT_TRUE(usable.contains(at))
            << "popover " << text(at) << " outside the usable " << text(usable);
        EXPECT_LT(at.bottom(), icon.top()) << "popover " << text(at) << " icon " << text(icon);
        EXPECT_FALSE(at.intersects(icon));
        // A panel's whole strip stays clear, not only the icon in it.
        if (panelHeight > 0) {
            EXPECT_LE(at.bottom(), screen->geometry().bottom() - panelHeight)
                << "popover " << text(at) << " over the panel";
        }
        EXPECT_LE(at.left(), icon.center().x());
        EXPECT_GE(at.right(), icon.center().x());
    };
    beside("at its opening");
    shot(desk + QStringLiteral("-opened"));

    const int opened = popover().height();
    scheduler.runAllBackground();
    scheduler.runPending();
    ASSERT_TRUE(waitFor([&] { return popover().height() > opened; }, 5000)) << "no warning row";
    QTest::qWait(200);
    beside("grown");
    shot(desk + QStringLiteral("-grown"));

    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return !popover().isVisible(); }, 5000));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
