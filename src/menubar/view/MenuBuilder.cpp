/*
 * Turns a list of menu items into Qt actions, calling itself for submenus. Choosing an entry hands
 * its item to the perform closure, so the meaning of a command stays with the caller. Items are
 * added to what the menu already holds, so a caller that refills one clears it first.
 */
#include "menubar/view/MenuBuilder.h"

#include "model/CatBreed.h"

#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon avatarIcon(const QString& catID) {
    // Twenty small pictures, drawn once per run.
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(catID);
    if (it != cache.constEnd())
        return *it;
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawCatAvatar(painter, catImage(catID, CatBreed::named(catID).name), QRectF(0, 0, 44, 44));
    // Drawing must end before the pixmap is copied into the icon. The ratio is set afterwards, so
    // the 44 pixel coordinates hold while drawing and the result shows 22 points wide.
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return *cache.insert(catID, QIcon(pixmap));
}

QString plain(QString title) {
    // A title is text, not a mnemonic: an "&" in a rule or cat name stays an "&".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void fillMenu(QMenu& menu, const MenuItems& items, std::function<void(const MenuItem&)> perform) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        // An item with children becomes a submenu and nothing else: its command, check mark,
        // picture and shortcut are not used.
        if (!item.submenu.isEmpty()) {
            QMenu* sub = menu.addMenu(plain(item.title));
            sub->setEnabled(item.enabled);
            fillMenu(*sub, item.submenu, perform);
            continue;
        }
        QAction* action = menu.addAction(plain(item.title));
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        if (!item.avatarCatID.isEmpty())
            action->setIcon(avatarIcon(item.avatarCatID));
        if (!item.shortcut.isEmpty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.shortcut.toUpper()));
        // The item is captured by value, as the list may be a temporary that is gone when the
        // entry is triggered.
        if (item.command != MenuCommand::none)
            QObject::connect(action, &QAction::triggered, &menu,
                             [perform, item] { perform(item); });
    }
}
