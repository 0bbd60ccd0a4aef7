#include "menubar/view/TrayStatusItem.h"

#include "menubar/view/CatHead.h"
#include "menubar/view/MenuBuilder.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtDebug>

TrayStatusItem::TrayStatusItem(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()),
      m_tray(std::make_unique<QSystemTrayIcon>()) {
    m_tray->setContextMenu(m_menu.get());
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qInfo("brisko: no system tray on this desktop; right-click the cat for its menu");
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                m_clickedAt = QCursor::pos();
                if (!m_controller)
                    return;
                const bool control =
                    QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
                if (reason == QSystemTrayIcon::Trigger)
                    m_controller->clicked(control);
                // A Context click shows the menu by itself (XEmbed); nothing more to do.
            });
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

bool TrayStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // Only a change of the head's colour is worth a new icon: every new icon is a round
    // trip to the tray, and styled widgets send palette changes while they polish.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange &&
        headColourFor(QGuiApplication::palette()) != m_colour)
        redrawIcon();
    return QObject::eventFilter(watched, event);
}

TrayStatusItem::~TrayStatusItem() {
    m_tray->hide();
}

void TrayStatusItem::bind(MenuBarController* controller) {
    m_controller = controller;
    if (!controller) {
        m_tray->hide();
        return;
    }
    redrawIcon();
    m_tray->show();
}

void TrayStatusItem::setIcon(const StatusIcon& icon) {
    m_icon = icon;
    redrawIcon();
}

void TrayStatusItem::redrawIcon() {
    const QColor colour = headColourFor(QGuiApplication::palette());
    m_colour = colour;
    QIcon icon;
    for (int side : {kIconSide, kIconSide * 2})
        icon.addPixmap(QPixmap::fromImage(statusIconImage(m_icon, colour, side)));
    m_tray->setIcon(icon);
}

void TrayStatusItem::setTitle(const QString&) {
    // A tray has no title beside the icon: the clock is drawn on the icon and written
    // in the tooltip.
}

void TrayStatusItem::setToolTip(const QString& toolTip) {
    m_tray->setToolTip(toolTip);
}

void TrayStatusItem::setAccessibleLabel(const QString&) {
    // A tray icon carries no accessible name of its own; the tooltip holds the sentence.
}

void TrayStatusItem::popUpMenu() {
    m_menu->popup(m_clickedAt.isNull() ? QCursor::pos() : m_clickedAt);
}

QRect TrayStatusItem::anchor() const {
    const QRect icon = m_tray->geometry();
    if (icon.isValid() && !icon.isEmpty())
        return icon;
    const QPoint at = m_clickedAt.isNull() ? QCursor::pos() : m_clickedAt;
    return QRect(at, QSize(1, 1));
}
