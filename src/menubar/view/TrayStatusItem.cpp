#include "menubar/view/TrayStatusItem.h"

#include "menubar/StatusItemModel.h"
#include "menubar/view/CatHead.h"
#include "menubar/view/MenuBuilder.h"
#include "menubar/view/StatusNotifierItem.h"
#include "platform/Pointer.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtDebug>

TrayStatusItem::TrayStatusItem(Pointer* pointer, QObject* parent)
    : QObject(parent), m_pointer(pointer), m_menu(std::make_unique<QMenu>()) {
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        if (!m_controller)
            return;
        m_controller->menuWillOpen();
        QPointer<MenuBarController> controller = m_controller;
        fillMenu(*m_menu, m_controller->buildMenu(), [controller](const MenuItem& item) {
            if (controller)
                controller->perform(item);
        });
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        if (m_controller)
            m_controller->menuDidClose();
    });
    // The panel's colours may change with the desktop's theme.
    qGuiApp->installEventFilter(this);
}

TrayStatusItem::~TrayStatusItem() {
    if (m_tray)
        m_tray->hide();
}

bool TrayStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // Only a change of the head's colour is worth a new icon: every new icon is a round
    // trip to the tray, and styled widgets send palette changes while they polish.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange &&
        headColourFor(QGuiApplication::palette()) != m_colour)
        redrawIcon();
    return QObject::eventFilter(watched, event);
}

void TrayStatusItem::bind(MenuBarController* controller) {
    m_controller = controller;
    if (!controller) {
        if (m_tray)
            m_tray->hide();
        m_sni.reset();
        return;
    }
    useNotifierItem(StatusNotifierItem::watcherPresent(QDBusConnection::sessionBus()));
}

void TrayStatusItem::useNotifierItem(bool use) {
    if (use && !m_sni) {
        QPointer<MenuBarController> controller = m_controller;
        m_sni = std::make_unique<StatusNotifierItem>(
            QDBusConnection::sessionBus(), QString::fromUtf8(kStatusItemName),
            [controller] { return controller ? controller->buildMenu() : MenuItems(); },
            [controller](const MenuItem& item) {
                if (controller)
                    controller->perform(item);
            });
        connect(m_sni.get(), &StatusNotifierItem::activated, this, [this] { clicked(false); });
        connect(m_sni.get(), &StatusNotifierItem::contextMenuRequested, this,
                [this] { clicked(true); });
        connect(m_sni.get(), &StatusNotifierItem::watcherChanged, this, [this](bool present) {
            // The panel went away: an XEmbed tray may still be there.
            if (!present && m_controller)
                QMetaObject::invokeMethod(
                    this, [this] { useNotifierItem(false); }, Qt::QueuedConnection);
        });
        if (!m_sni->publish()) {
            qWarning("brisko: the tray's StatusNotifierItem could not go on the session bus");
            m_sni.reset();
            use = false;
        }
    }
    if (use) {
        if (m_tray)
            m_tray->hide();
        redrawIcon();
        m_sni->setToolTip(m_toolTip);
        m_sni->menuMayHaveChanged();
        return;
    }
    m_sni.reset();
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setContextMenu(m_menu.get());
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A Context click shows the menu by itself; a Trigger is ours.
                    if (reason == QSystemTrayIcon::Trigger)
                        clicked(QGuiApplication::queryKeyboardModifiers().testFlag(
                            Qt::ControlModifier));
                });
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            qInfo("brisko: no system tray on this desktop; right-click the cat for its menu");
        // A panel with a host that starts later takes the item over.
        auto* watcher = new QDBusServiceWatcher(
            QString::fromLatin1(StatusNotifierItem::kWatcherService), QDBusConnection::sessionBus(),
            QDBusServiceWatcher::WatchForRegistration, m_tray.get());
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            if (m_controller && !m_sni)
                useNotifierItem(true);
        });
    }
    redrawIcon();
    m_tray->setToolTip(m_toolTip);
    m_tray->show();
}

void TrayStatusItem::clicked(bool contextClick) {
    m_clickedAt = m_pointer ? m_pointer->position() : std::nullopt;
    if (m_controller)
        m_controller->clicked(contextClick);
}

void TrayStatusItem::setIcon(const StatusIcon& icon) {
    m_icon = icon;
    redrawIcon();
    menuMayHaveChanged();
}

QImage TrayStatusItem::iconImage() const {
    return statusIconImage(m_icon, headColourFor(QGuiApplication::palette()), kIconSide);
}

void TrayStatusItem::redrawIcon() {
    const QColor colour = headColourFor(QGuiApplication::palette());
    m_colour = colour;
    QList<QImage> images;
    for (int side : {kIconSide, kIconSide * 2})
        images.push_back(statusIconImage(m_icon, colour, side));
    if (m_sni) {
        m_sni->setIcon(images);
        return;
    }
    if (!m_tray)
        return;
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    m_tray->setIcon(icon);
}

void TrayStatusItem::setTitle(const QString&) {
    // A tray has no title beside the icon: the clock is drawn on the icon and written
    // in the tooltip.
}

void TrayStatusItem::setToolTip(const QString& toolTip) {
    m_toolTip = toolTip;
    if (m_sni)
        m_sni->setToolTip(toolTip);
    else if (m_tray)
        m_tray->setToolTip(toolTip);
    menuMayHaveChanged();
}

void TrayStatusItem::setAccessibleLabel(const QString&) {
    // A tray icon carries no accessible name of its own; the tooltip holds the sentence.
    // The sentence heads the menu, which the host may be showing.
    menuMayHaveChanged();
}

void TrayStatusItem::menuMayHaveChanged() {
    if (m_sni && m_controller)
        m_sni->menuMayHaveChanged();
}

void TrayStatusItem::popUpMenu() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    QPoint at = QCursor::pos();
    if (m_clickedAt && primary)
        at = qtFromGlobal({m_clickedAt->x, m_clickedAt->y, 0, 0}, QRectF(primary->geometry()))
                 .topLeft()
                 .toPoint();
    m_menu->popup(at);
}

PopoverAnchor TrayStatusItem::anchor() const {
    PopoverAnchor anchor;
    anchor.pointer = m_clickedAt;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!m_tray || !primary)
        return anchor;
    // Until the tray has embedded it, the icon's window sits at the origin.
    const QRect icon = m_tray->geometry();
    if (icon.isValid() && !icon.isEmpty() && icon.topLeft() != QPoint(0, 0))
        anchor.icon = globalFromQt(QRectF(icon), QRectF(primary->geometry()));
    return anchor;
}
