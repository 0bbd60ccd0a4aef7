/*
 * Holds the shared building blocks of the settings forms: icon tiles, a switch, a segmented
 * control, an eliding label, boxed sections and their rows, plus the fonts and colours they use.
 * The tiles and the switch keep their drawing in static functions that take a painter and a
 * rectangle, so the same look can be painted without creating a widget. Input controls separate
 * the two directions: a user's click is announced by a signal, while a value set from code just
 * changes the display. Rows are built by labelledRow() or switchRow() and become part of a form
 * once FormSection::addRow() takes them.
 */
#include "settings/view/Controls.h"

#include "settings/SiteTile.h"

#include <QApplication>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

std::optional<Symbol> symbolNamed(const QString& name) {
    // Built on the first call and kept. A name outside the table yields nullopt, and the painting
    // code below then leaves the glyph out.
    static const QHash<QString, Symbol> table{
        {QStringLiteral("gearshape.fill"), Symbol::gear},
        {QStringLiteral("pawprint.fill"), Symbol::pawprint},
        {QStringLiteral("hand.raised.fill"), Symbol::handRaised},
        {QStringLiteral("timer"), Symbol::timer},
        {QStringLiteral("safari.fill"), Symbol::compass},
        {QStringLiteral("lightbulb.fill"), Symbol::lightbulb},
        {QStringLiteral("arrow.up.right"), Symbol::arrowUpRight},
        {QStringLiteral("checkmark.circle.fill"), Symbol::checkmarkCircle},
        {QStringLiteral("minus.circle.fill"), Symbol::minusCircle},
        {QStringLiteral("plus"), Symbol::plus},
        {QStringLiteral("play.fill"), Symbol::play},
        {QStringLiteral("camera"), Symbol::camera},
        {QStringLiteral("music.note"), Symbol::musicNote},
        {QStringLiteral("bubble.left.fill"), Symbol::bubble},
        {QStringLiteral("bolt.fill"), Symbol::bolt},
        {QStringLiteral("tv.fill"), Symbol::tv},
        {QStringLiteral("globe"), Symbol::globe},
    };
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QFont systemFont(double points, QFont::Weight weight) {
    QFont f = QApplication::font();
    // Qt rejects a pixel size of zero or less, hence the floor of 1. Fractions are rounded: 12.5
    // becomes 13.
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setWeight(weight);
    return f;
}

QFont bodyFont(double change, QFont::Weight weight) {
    QFont f = QApplication::font();
    // A font whose size was set in pixels reports a point size of -1, so the change is applied to
    // its pixel size instead. Both branches stop at 1, as a large negative change could otherwise
    // give an invalid size.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, f.pointSizeF() + change));
    else
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() + change))));
    f.setWeight(weight);
    return f;
}

QColor secondaryColour() {
    QColor c = QApplication::palette().color(QPalette::WindowText);
    // Derived from the text colour, so it suits light and dark palettes. Callers that store it in
    // a widget's palette keep the colour of that moment.
    c.setAlphaF(0.55f);
    return c;
}

QColor accentColour() {
    return QColor(0, 122, 255);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = accentColour();
    ring.setAlphaF(0.75f);
    // The pen is centred on the rectangle's edge, so the ring reaches one pixel beyond `rect`;
    // callers have to leave that room or it is cut off.
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// ---- SymbolTile

SymbolTile::SymbolTile(const QString& symbol, const QColor& colour, double side, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_colour(colour), m_side(side) {
    // m_side is already set by the initialiser list, and sizeHint() depends on it.
    setFixedSize(sizeHint());
}

QSize SymbolTile::sizeHint() const {
    return QSize(qRound(m_side), qRound(m_side));
}

// Everything scales with the tile's width: a 20-pixel tile gets a corner radius of 5.4 and a glyph
// box of 11.96, that is 0.52 × 20 × 1.15. A symbol name without a drawing leaves the plain
// coloured square.
void SymbolTile::paintTile(QPainter& painter, const QRectF& r, const QString& symbol,
                           const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double radius = 0.27 * r.width();
    painter.drawRoundedRect(r, radius, radius);
    if (const auto s = symbolNamed(symbol)) {
        const double glyph = 0.52 * r.width() * 1.15;
        const QRectF g(r.center().x() - glyph / 2, r.center().y() - glyph / 2, glyph, glyph);
        Symbols::paint(painter, *s, g, Qt::white);
    }
    painter.restore();
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTile(p, QRectF(rect()), m_symbol, m_colour);
}

// ---- SiteIcon

SiteIcon::SiteIcon(const QString& pattern, double side, QWidget* parent)
    : QWidget(parent), m_pattern(pattern), m_side(side) {
    setFixedSize(sizeHint());
}

void SiteIcon::setPattern(const QString& pattern) {
    if (pattern == m_pattern)
        return;
    m_pattern = pattern;
    update();
}

QSize SiteIcon::sizeHint() const {
    return QSize(qRound(m_side), qRound(m_side));
}

// Looks up the tile for the pattern on each call and draws background first, then glyph. A letter
// takes precedence over a symbol; if the symbol name is unknown too, the bare background remains.
void SiteIcon::paintIcon(QPainter& painter, const QRectF& r, const QString& pattern) {
    const SiteTile tile = siteTile(pattern);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (tile.gradient.size() >= 2) {
        QLinearGradient g(r.bottomLeft(), r.topRight());
        // Spreads the colours evenly: three of them sit at 0, 0.5 and 1. The test for two or more
        // colours keeps the divisor above zero.
        for (int i = 0; i < tile.gradient.size(); ++i)
            g.setColorAt(double(i) / (tile.gradient.size() - 1), tile.gradient[i]);
        painter.setBrush(g);
    } else {
        painter.setBrush(tile.fill);
    }
    const double radius = 0.26 * r.width();
    painter.drawRoundedRect(r, radius, radius);
    // The glyph keeps its point size whatever the tile's side; a point is a pixel here.
    if (!tile.letter.isEmpty()) {
        QFont f = systemFont(tile.glyphSize, tile.blackWeight ? QFont::Black : QFont::ExtraBold);
        // Replaces the size systemFont() has just set, so only the family and weight come from
        // there. The default glyph size of 13 gives 15.6, rounded to 16 pixels.
        f.setPixelSize(qRound(tile.glyphSize * 1.2));
        painter.setFont(f);
        painter.setPen(tile.glyphColor);
        painter.drawText(r, Qt::AlignCenter, tile.letter);
    } else if (const auto s = symbolNamed(tile.symbol)) {
        // The box for a symbol is a little larger than a letter's font size: 13 gives 16.25.
        const double side = tile.glyphSize * 1.25;
        Symbols::paint(painter, *s,
                       QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side),
                       tile.glyphColor);
    }
    painter.restore();
}

void SiteIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintIcon(p, QRectF(rect()), m_pattern);
}

// ---- SwitchButton

SwitchButton::SwitchButton(QWidget* parent, bool small) : QAbstractButton(parent), m_small(small) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch but a mouse click does not focus it, so clicking does not bring up
    // the focus ring.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

QSize SwitchButton::sizeHint() const {
    // Room around the track for the focus ring.
    return trackSize() + QSize(6, 6);
}

QSize SwitchButton::trackSize() const {
    return m_small ? QSize(30, 18) : QSize(40, 24);
}

void SwitchButton::paintSwitch(QPainter& p, const QRectF& track, bool on, bool enabled,
                               bool focused) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor onColour = accentColour();
    QColor offColour(0, 0, 0, 40);
    if (!enabled) {
        onColour.setAlphaF(0.4f);
        offColour.setAlphaF(0.08f);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(on ? onColour : offColour);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 2 pixels from the track's edge. On a 40 by 24 track it is 20 wide and starts
    // at 2 when off and at 18 when on.
    const double d = track.height() - 4;
    const double x = on ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (focused)
        paintFocusRing(p, track.adjusted(-2.5, -2.5, 2.5, 2.5), (track.height() + 5) / 2);
    p.restore();
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF s = trackSize();
    // Centred, so a layout that makes the widget larger than its hint does not stretch the track.
    const QRectF track((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                       s.height());
    paintSwitch(p, track, isChecked(), isEnabled(), hasFocus());
}

// ---- SegmentedControl

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QPushButton(labels[i], this);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // One choice of several: a screen reader hears radio buttons.
        b->setAutoExclusive(true);
        b->setFocusPolicy(Qt::TabFocus);
        // The focused style has a border one pixel thicker and padding one pixel smaller, so a
        // segment keeps its size when focus arrives: 1 + 10 and 2 + 9 are both 11 across.
        b->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid rgba(0,0,0,40); padding: 3px 10px; "
                           "background: rgba(0,0,0,10); }"
                           "QPushButton:checked { background: white; border-color: rgba(0,0,0,70); "
                           "font-weight: 600; }"
                           "QPushButton:focus { border: 2px solid %1; padding: 2px 9px; }")
                .arg(accentColour().name()));
        // A click only: checking from the model is no pick.
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            // Runs before the signal, so a listener that asks selected() already gets the new
            // index. Clicking the segment that is already selected emits activated() again.
            setSelected(i);
            emit activated(i);
        });
        row->addWidget(b);
        m_segments << b;
    }
}

// Makes the segment at `index` the checked one and clears the others. An index outside the row
// matches none and so has the same effect as nullopt.
void SegmentedControl::setSelected(std::optional<int> index) {
    for (int i = 0; i < m_segments.size(); ++i) {
        // Keeps the buttons' toggled signals from reaching anyone while the row passes through
        // intermediate states.
        const QSignalBlocker block(m_segments[i]);
        // The checked one of exclusive buttons cannot be unchecked: for a stored value that
        // is none of the choices, none is.
        m_segments[i]->setAutoExclusive(false);
        m_segments[i]->setChecked(index && *index == i);
        m_segments[i]->setAutoExclusive(true);
    }
}

std::optional<int> SegmentedControl::selected() const {
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments[i]->isChecked())
            return i;
    return std::nullopt;
}

QAbstractButton* SegmentedControl::segment(int index) const {
    // Null for an index outside the row.
    return m_segments.value(index);
}

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The layout ignores the text's width. Otherwise the shortened text would itself influence the
    // width it is shortened to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    // Clears the tooltip left from the previous text; a caller that wants one has to set it after
    // this call.
    setToolTip(QString());
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    // Lets the label shrink to 20 pixels whatever its text; elide() uses the same 20 as its lower
    // bound.
    return QSize(20, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    elide();
}

// Works from the full text each time, so a label that grows again gets back the words it had lost.
void ElidedLabel::elide() {
    QString oneLine = m_full;
    // A line break would make the label taller than one line, so it becomes a space.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(oneLine, Qt::ElideRight, qMax(20, width()));
    // setText() can trigger a new layout and with it another resize; skipping an unchanged text
    // keeps that from repeating.
    if (shown != text())
        setText(shown);
}

// ---- FormSection

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(6);
    if (!header.isEmpty()) {
        auto* h = new QLabel(header, this);
        h->setTextFormat(Qt::PlainText);
        h->setFont(bodyFont(0, QFont::DemiBold));
        h->setContentsMargins(10, 0, 0, 0);
        m_outer->addWidget(h);
    }
    m_box = new QFrame(this);
    // The style sheet selects this name, so background and border apply to the box and are not
    // passed on to the widgets in its rows.
    m_box->setObjectName(QStringLiteral("formBox"));
    m_box->setStyleSheet(QStringLiteral("#formBox { background: rgba(255,255,255,190); "
                                        "border: 1px solid rgba(0,0,0,25); border-radius: 8px; }"));
    m_rows = new QVBoxLayout(m_box);
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(0);
    m_outer->addWidget(m_box);
}

void FormSection::addRow(QWidget* row) {
    // The separator goes in before each row except the first, so three rows have two lines and
    // none hangs at the bottom.
    if (m_count++ > 0) {
        auto* line = new QFrame(m_box);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(0,0,0,18);"));
        m_rows->addWidget(line);
    }
    // From here on the box owns the row and deletes it. The margins set next replace whatever
    // margins the row widget had.
    row->setParent(m_box);
    row->setContentsMargins(0, 6, 0, 6);
    m_rows->addWidget(row);
}

// Adds small, faded text beneath the box. Several footers stack in the order of the calls.
void FormSection::addFooter(const QString& text) {
    auto* f = new QLabel(text, this);
    f->setTextFormat(Qt::PlainText);
    f->setWordWrap(true);
    f->setFont(bodyFont(-1));
    QPalette pal = f->palette();
    pal.setColor(QPalette::WindowText, secondaryColour());
    f->setPalette(pal);
    f->setContentsMargins(10, 0, 10, 0);
    m_outer->addWidget(f);
}

// ---- rows

QWidget* labelledRow(const QString& title, const QString& subtitle, QWidget* control) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    t->setWordWrap(true);
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* s = new QLabel(subtitle);
        // Names the second line so that it can be found from outside with findChild().
        s->setObjectName(QStringLiteral("subtitle"));
        s->setTextFormat(Qt::PlainText);
        s->setWordWrap(true);
        s->setFont(bodyFont(-1));
        QPalette pal = s->palette();
        pal.setColor(QPalette::WindowText, secondaryColour());
        s->setPalette(pal);
        texts->addWidget(s);
    }
    // The texts take all spare width, which pushes the control to the right end.
    h->addLayout(texts, 1);
    if (control)
        h->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    return row;
}

QWidget* switchRow(const QString& title, const QString& subtitle, SwitchButton* sw) {
    // The title is a separate label, so the switch gets it as its accessible name for screen
    // readers. Unlike the control in labelledRow(), `sw` must not be null.
    sw->setAccessibleName(title);
    return labelledRow(title, subtitle, sw);
}
