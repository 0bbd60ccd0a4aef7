/*
 * Draws the cat catalogue as a grid of self-painted cells and reports clicks. A click emits
 * picked() with the breed's ID and changes nothing on screen; the highlight moves when the owner
 * calls setSelection(), which passes the new state to every cell. Each cell then animates one
 * number from its current value to 0 or 1, and painting derives the fill, the border and the
 * picture's growth from it. Cells are kept in catalogue order, and setSelection() relies on
 * catGridIndex() counting in that same order.
 */
#include "settings/view/CatGrid.h"

#include "model/CatBreed.h"
#include "settings/PaneTexts.h"
#include "settings/view/Controls.h"

#include <QFontInfo>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {
class CatCell : public QAbstractButton {
public:
    CatCell(const CatBreed& cat, double cell, CatImageCache* images, QWidget* parent)
        : QAbstractButton(parent), m_cell(cell) {
        m_name = cat.name;
        // Without a cache every cell shows the shared silhouette.
        m_image = images ? images->image(cat.id, cat.name) : CatImageCache::silhouette();
        setToolTip(catCellHelp(cat.id));
        setAccessibleName(cat.name);
        setCursor(Qt::PointingHandCursor);
        // One of twenty choices: a screen reader hears a radio button, checked when chosen.
        setCheckable(true);
        setAutoExclusive(true);
        setFocusPolicy(Qt::TabFocus);
        // Matches the layout in paintEvent(): 3 pixels above the picture, 2 between picture and
        // name, 3 below the name. With a cell of 50 and a font 16 pixels high this gives 58 by 72.
        // Change both places together.
        setFixedSize(qRound(cell + 8), qRound(cell * 0.96 + 3 + 2 + fontMetrics().height() + 3));
        m_anim.setDuration(300);
        // OutBack runs past its end value before settling, so m_amount briefly leaves the range 0
        // to 1.
        m_anim.setEasingCurve(QEasingCurve::OutBack);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_amount = v.toDouble();
            update();
        });
    }
    void setSelected(bool selected) {
        if (isChecked() != selected) {
            // The chosen cell of exclusive buttons cannot be unchecked; no cell is chosen for
            // a cat the catalogue does not know.
            setAutoExclusive(false);
            // With exclusivity off, checking this cell does not uncheck the previous one;
            // CatGrid::setSelection() calls every cell, and the old one unchecks itself.
            setChecked(selected);
            setAutoExclusive(true);
        }
        if (selected == m_selected)
            return;
        m_selected = selected;
        m_anim.stop();
        // A cell that is not on screen jumps to its final look, so opening the pane does not play
        // the animation.
        if (!isVisible()) {
            m_amount = selected ? 1.0 : 0.0;
            update();
            return;
        }
        // Starts from the amount reached so far, so a choice reversed halfway does not jump.
        m_anim.setStartValue(m_amount);
        m_anim.setEndValue(selected ? 1.0 : 0.0);
        m_anim.start();
    }
    bool isSelected() const { return m_selected; }

protected:
    // A click picks; what is shown as chosen follows the stored choice (setSelected).
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (hasFocus())
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12);
        // The overshoot may enlarge the picture up to 1.2. On deselecting, the curve dips below 0,
        // which is cut off here.
        const double a = std::clamp(m_amount, 0.0, 1.2);
        QColor accent = accentColour();
        if (a > 0) {
            QColor fill = accent;
            // Opacity must stay within 0 to 1, so the overshoot is capped here; a chosen cell
            // settles at a 16 % fill.
            fill.setAlphaF(float(0.16 * std::min(a, 1.0)));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
            QColor edge = accent;
            edge.setAlphaF(float(std::min(a, 1.0)));
            p.setPen(QPen(edge, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
        }
        const QRectF picture(QRectF(rect()).center().x() - m_cell / 2, 3, m_cell, m_cell * 0.96);
        p.save();
        // A chosen picture is 4 % larger. Moving the origin to the picture's centre and back makes
        // it grow evenly on all sides.
        const double scale = 1.0 + 0.04 * a;
        p.translate(picture.center());
        p.scale(scale, scale);
        p.translate(-picture.center());
        QPainterPath clip;
        clip.addRoundedRect(picture, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(avatarBackground());
        p.drawPath(clip);
        if (!m_image.isNull()) {
            QSizeF s = m_image.size();
            s.scale(picture.size(), Qt::KeepAspectRatio);
            // Centred across but resting on the bottom edge. A 100 by 48 image in a 50 by 48
            // picture is drawn 50 by 24, with the free 24 pixels above it.
            const QRectF target(picture.center().x() - s.width() / 2, picture.bottom() - s.height(),
                                s.width(), s.height());
            p.setClipPath(clip);
            p.drawImage(target, m_image);
        }
        // Drops the clip and the scale, so the name below is neither cut nor enlarged.
        p.restore();
        const QFont f = nameFont();
        p.setFont(f);
        // Follows m_selected and not the animation, so the name changes colour at once.
        p.setPen(m_selected ? accent : palette().color(QPalette::WindowText));
        const QRectF nameRect(0, picture.bottom() + 2, width(), height() - picture.bottom() - 2);
        p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, shownName());
    }

public:
    // Two points below the grid's font (a font set in pixels is the owner's chosen size),
    // and smaller still, down to 8 pixels, for a name the cell is too narrow for: the cell
    // keeps its width and the name its one line.
    QFont nameFont() const {
        QFont f = font();
        if (f.pointSizeF() > 2)
            f.setPointSizeF(f.pointSizeF() - 2);
        const int room = width() - 4;
        // Each pass measures the current size and goes one pixel down if the name is too wide. The
        // last step sets 8 without measuring it, and shownName() cuts the name if it still does
        // not fit.
        for (int px = QFontInfo(f).pixelSize(); px > 8; --px) {
            if (QFontMetrics(f).horizontalAdvance(m_name) <= room)
                break;
            f.setPixelSize(px - 1);
        }
        return f;
    }
    QString shownName() const {
        return QFontMetrics(nameFont()).elidedText(m_name, Qt::ElideRight, width() - 4);
    }

private:
    double m_cell;
    QString m_name;
    QImage m_image;
    bool m_selected = false;
    // How far the cell is highlighted: 0 at rest, 1 when chosen.
    double m_amount = 0;
    QVariantAnimation m_anim;
};
} // namespace

// `columns` must be at least 1, as it is the divisor that places the cells.
CatGrid::CatGrid(int columns, double cell, CatImageCache* images, QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(8);
    const auto& all = CatBreed::all();
    for (int i = 0; i < all.size(); ++i) {
        auto* c = new CatCell(all[i], cell, images, this);
        const QString id = all[i].id;
        connect(c, &QAbstractButton::clicked, this, [this, id] { emit picked(id); });
        // With 5 columns, cell 7 lands in row 1, column 2, both counted from 0.
        grid->addWidget(c, i / columns, i % columns);
        m_cells << c;
    }
    setFixedWidth(qRound(catGridWidth(columns, cell)));
}

QString CatGrid::shownName(int index) const {
    // value() gives null for an index outside the list, which ends as an empty name. The cast
    // holds because the constructor puts nothing but CatCell objects in the list.
    const auto* c = static_cast<const CatCell*>(m_cells.value(index));
    return c ? c->shownName() : QString();
}

void CatGrid::setSelection(const QString& breedID) {
    m_selection = breedID;
    // An ID without an index matches no cell, so all of them are deselected. Nothing is emitted
    // here, because picked() hangs on clicked, which setChecked() does not send.
    const auto index = catGridIndex(breedID);
    for (int i = 0; i < m_cells.size(); ++i)
        static_cast<CatCell*>(m_cells[i])->setSelected(index && *index == i);
}
