/*
 * Turns a list of MenuItem descriptions into a live QMenu and draws the round cat pictures some of
 * its rows carry. fillMenu walks the list, calls itself for submenus and connects the chosen
 * action to the caller's `perform`. Finished pictures are kept as icons for the whole run.
 */
#include "menubar/view/MenuBuilder.h"

#include "model/CatBreed.h"

#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QIcon avatarIcon(const QString& catID, bool checked) {
    // Twenty small pictures and one with the mark, drawn once per run.
    static QHash<QString, QIcon> cache;
    // The plain and the checked picture of one cat need separate entries, so the mark becomes part
    // of the key.
    const QString key = catID + (checked ? QStringLiteral("/checked") : QString());
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QPixmap pixmap = QPixmap::fromImage(menuAvatar(catID, 22, checked));
    return *cache.insert(key, QIcon(pixmap));
}

QString plain(QString title) {
    // A title is text, not a mnemonic: an "&" in a rule or cat name stays an "&".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QImage menuAvatar(const QString& catID, int side, bool checked) {
    QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = side * 2;
    drawCatAvatar(painter, catImage(catID, CatBreed::named(catID).name), QRectF(0, 0, s, s));
    if (checked) {
        // A white-rimmed green disc in the lower right corner with a white tick.
        const QRectF disc(s * 0.48, s * 0.48, s * 0.52, s * 0.52);
        // The rim's pen is centred on the ellipse's edge. Drawing the ellipse smaller by 0.03 of
        // the side, half the pen's width, keeps the rim inside the image.
        painter.setPen(QPen(Qt::white, s * 0.06));
        painter.setBrush(QColor(52, 199, 89));
        painter.drawEllipse(disc.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03));
        QPainterPath tick;
        tick.moveTo(disc.left() + disc.width() * 0.27, disc.top() + disc.height() * 0.52);
        tick.lineTo(disc.left() + disc.width() * 0.44, disc.top() + disc.height() * 0.69);
        tick.lineTo(disc.left() + disc.width() * 0.74, disc.top() + disc.height() * 0.34);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, s * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    painter.end();
    // Set after the painting, which works in real pixels. A side of 22 is drawn on 44 × 44 pixels
    // and then shown at 22 × 22.
    image.setDevicePixelRatio(2.0);
    return image;
}

void fillMenu(QMenu& menu, const MenuItems& items, std::function<void(const MenuItem&)> perform) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        // A row with a submenu only opens it: its own command, shortcut and avatar are not used.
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
            action->setIcon(avatarIcon(item.avatarCatID, item.checked));
        if (!item.shortcut.isEmpty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.shortcut.toUpper()));
        // The action keeps copies of `perform` and the item, since the caller's list may be gone
        // when the user chooses.
        if (item.command != MenuCommand::none)
            QObject::connect(action, &QAction::triggered, &menu,
                             [perform, item] { perform(item); });
    }
}
