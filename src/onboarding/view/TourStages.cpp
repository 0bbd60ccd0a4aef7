/*
 * Paints the animated pictures of the welcome tour: a drifting wallpaper, rule cards, a mock
 * extension prompt, a mock browser and falling confetti. A timed stage keeps no animation state
 * besides the moment it was first shown: its frame timer asks for a repaint, and paintEvent works
 * out the whole frame from the clock, through now() for endless loops or elapsed() for motion that
 * starts with the stage. The clock, the site icons, the live cat and the random source come from
 * StageServices, and each of them may be absent. Costly pieces such as glass cards, blobs and
 * shadows are baked into pixmaps beforehand. Child widgets are placed by fixed numbers for a stage
 * of 760 by 340.
 */
#include "onboarding/view/TourStages.h"

#include "menubar/view/Symbols.h"
#include "platform/RandomSource.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using namespace TourTimelines;

namespace TourPaint {

// The size is in pixels, so the layout numbers below hold whatever the screen's DPI. QFont takes a
// whole number here: 7.5 becomes 8. Anything under 0.5 would round to 0, which Qt refuses.
QFont font(double pixels, int weight) {
    QFont f;
    f.setPixelSize(int(std::lround(pixels)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The pixmap is 68 larger than the card both ways, so a caller must draw it 34 up and left of
// where the card belongs. The (34, 34) offsets in the stages repeat kPad and have to change with
// it.
QPixmap glassCard(QSize size, double radius) {
    // Room for the shadow around the card.
    constexpr int kPad = 34;
    QPixmap pm(size + QSize(2 * kPad, 2 * kPad));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(kPad, kPad, size.width(), size.height());
    // A soft shadow: widening rounded rectangles, each a little fainter, 10 below the card.
    p.setPen(Qt::NoPen);
    // The widest layer comes first and the narrower ones stack on it, so the shadow darkens
    // towards the card. Alpha runs from 0 at i = 20 (0.5 cut to a whole number) to 10 at i = 1.
    // The lowest layer ends 10 + 20 = 30 below the card, inside the 34 of padding.
    for (int i = 20; i >= 1; --i) {
        const double a = 0.25 * (1.0 - i / 21.0) / 6.0;
        p.setBrush(QColor(0, 0, 0, int(255 * a)));
        p.drawRoundedRect(card.translated(0, 10).adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(card, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 90), 0.5));
    // The outline is centred on its path, so moving the path in by half the 0.5 pen width keeps
    // the stroke within the card.
    p.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    return pm;
}

// Every measure is a share of r, so the head scales to any box, and the right side mirrors the
// left by counting back from r.right().
void catHead(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double w = r.width(), h = r.height();
    QPainterPath head;
    head.addEllipse(QRectF(r.left() + w * 0.1, r.top() + h * 0.3, w * 0.8, h * 0.65));
    QPainterPath ears;
    ears.moveTo(r.left() + w * 0.14, r.top() + h * 0.55);
    ears.lineTo(r.left() + w * 0.2, r.top() + h * 0.05);
    ears.lineTo(r.left() + w * 0.46, r.top() + h * 0.34);
    ears.moveTo(r.right() - w * 0.14, r.top() + h * 0.55);
    ears.lineTo(r.right() - w * 0.2, r.top() + h * 0.05);
    ears.lineTo(r.right() - w * 0.46, r.top() + h * 0.34);
    // Uniting the shapes matters: painter paths fill by the odd-even rule, so a single path with
    // overlapping ears and head would show holes where they cross.
    p.drawPath(head.united(ears));
    p.setBrush(QColor(30, 30, 40));
    p.drawEllipse(QPointF(r.left() + w * 0.36, r.top() + h * 0.6), w * 0.06, h * 0.08);
    p.drawEllipse(QPointF(r.right() - w * 0.36, r.top() + h * 0.6), w * 0.06, h * 0.08);
    p.restore();
}

} // namespace TourPaint

namespace {

// The fallback icon: a rounded tile in the brand's colour with a white sign. The pattern
// "youtube.com/shorts" contains "youtube" and gets red with a play sign. With no match the tile is
// grey and shows the pattern's first letter in upper case, or nothing for an empty pattern.
void defaultSiteIcon(QPainter& p, const QString& pattern, const QRectF& r) {
    struct Brand {
        const char* host;
        QColor colour;
        const char* letter;
    };
    static const Brand brands[] = {
        {"youtube", QColor(255, 0, 0), "▶"},
        {"instagram", QColor(214, 41, 118), "◎"},
        {"tiktok", QColor(20, 20, 24), "♪"},
        {"x.com", QColor(0, 0, 0), "X"},
    };
    QColor c(120, 120, 130);
    QString letter = pattern.left(1).toUpper();
    // The test is a case-sensitive substring search and the first hit wins, so the order of the
    // table counts.
    for (const Brand& b : brands) {
        if (pattern.contains(QLatin1String(b.host))) {
            c = b.colour;
            letter = QString::fromUtf8(b.letter);
            break;
        }
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, r.width() * 0.22, r.width() * 0.22);
    p.setPen(Qt::white);
    p.setFont(TourPaint::font(r.height() * 0.5, QFont::Bold));
    p.drawText(r, Qt::AlignCenter, letter);
    p.restore();
}

// A painter supplied by the services replaces the fallback entirely. It draws with the caller's
// painter, so the caller's scale and opacity apply to it too.
void siteIcon(const StageServices& s, QPainter& p, const QString& pattern, const QRectF& r) {
    if (s.siteIcon)
        s.siteIcon(p, pattern, r);
    else
        defaultSiteIcon(p, pattern, r);
}

// The point `offset` from the widget's centre, y down.
QPointF centred(const QWidget* w, QPointF offset) {
    return QPointF(w->width() / 2.0, w->height() / 2.0) + offset;
}

// Gives null when the services offer no live cat, so callers must test the result; the stages then
// show their picture without one.
QWidget* makeCat(const StageServices& s, const QString& breed, const QString& anim,
                 QWidget* parent) {
    if (s.liveCat)
        return s.liveCat(breed, anim, parent);
    return nullptr;
}

const QColor kOrange(255, 149, 0);
const QColor kPurple(175, 82, 222);
const QColor kGreen(52, 199, 89);

} // namespace

// ---- TimedStage ---------------------------------------------------------------------------

TimedStage::TimedStage(const StageServices& services, int fps, QWidget* parent)
    : QWidget(parent), m_services(services) {
    // Whole-number division: 30 frames a second gives 33 ms and 60 gives 16 ms. The rate must lie
    // between 1 and 1000, since 0 would divide by zero and more than 1000 would give an interval
    // of 0.
    m_frames.setInterval(1000 / fps);
    // Qt's default coarse timer may be off by about 5 percent, which would make the motion uneven.
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Only the first show sets the start, a negative m_shownAt meaning "not shown yet". A stage that
// is hidden and shown again carries on from its first start, so confetti or a spring does not play
// twice.
void TimedStage::showEvent(QShowEvent*) {
    if (m_shownAt < 0)
        m_shownAt = now();
    m_frames.start();
}

// Stopping the timer saves repaints while hidden, but the clock runs on, so the picture jumps to
// the current moment when the stage returns.
void TimedStage::hideEvent(QHideEvent*) {
    m_frames.stop();
}

// Without a clock time stands still at 0: the timer still repaints, but the motion stays at its
// first frame.
double TimedStage::now() const {
    return m_services.wallTime ? m_services.wallTime() : 0.0;
}

double TimedStage::elapsed() const {
    return m_shownAt < 0 ? 0.0 : now() - m_shownAt;
}

// ---- Wallpaper ----------------------------------------------------------------------------

Wallpaper::Wallpaper(const StageServices& services, QWidget* parent)
    : TimedStage(services, 30, parent) {
    // Tells Qt not to clear the background before painting. This holds only as long as paintEvent
    // covers the whole widget, which m_base does because it is rebuilt at the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each blob is a soft disc, its blur baked in once.
    for (const Blob& b : wallpaperBlobs()) {
        // The blur straddles the disc's edge. For example, width 400 and blur 40 give a disc of
        // radius 170 (the width is capped at 340) in a pixmap of radius 210, with the fade running
        // from 130 to 210.
        const double radius = std::min(b.width, 340.0) / 2 + b.blur;
        const int side = int(std::ceil(2 * radius));
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QRadialGradient g(QPointF(radius, radius), radius);
        const QColor c(b.rgb[0], b.rgb[1], b.rgb[2]);
        // The share of the radius that stays solid: 130 / 210 = 0.62 in that example. The floor of
        // 0 covers a blur larger than half the disc, where no solid centre is left.
        const double core = std::max(0.0, (radius - 2 * b.blur) / radius);
        g.setColorAt(0, c);
        g.setColorAt(core, c);
        QColor edge = c;
        edge.setAlpha(110);
        // A stop 45 percent into the fade, at alpha 110, bends the fall-off into two slopes so
        // that it looks more like a blur than a straight ramp. In the example it sits about 166
        // from the centre.
        g.setColorAt(core + (1 - core) * 0.45, edge);
        edge.setAlpha(0);
        g.setColorAt(1, edge);
        p.fillRect(pm.rect(), g);
        m_blobs.push_back(pm);
    }
}

// The gradient depends on the size alone, so it is painted once per resize and merely copied on
// each frame. Qt sends a resize event before a widget's first paint, so m_base is ready by then.
void Wallpaper::resizeEvent(QResizeEvent*) {
    m_base = QPixmap(size());
    QPainter p(&m_base);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(31, 45, 122));
    g.setColorAt(1.0 / 3, QColor(90, 63, 176));
    g.setColorAt(2.0 / 3, QColor(212, 96, 138));
    g.setColorAt(1, QColor(255, 173, 110));
    p.fillRect(rect(), g);
}

void Wallpaper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_base);
    const double progress = swing(elapsed(), kWallpaperSwing);
    // m_blobs[i] was baked from wallpaperBlobs()[i], so both lists must keep the same order and
    // length.
    for (size_t i = 0; i < m_blobs.size(); ++i) {
        const QPointF c = centred(this, blobOffset(wallpaperBlobs()[i], progress));
        const QPixmap& pm = m_blobs[i];
        p.drawPixmap(QPointF(c.x() - pm.width() / 2.0, c.y() - pm.height() / 2.0), pm);
    }
}

// ---- RulesStage ---------------------------------------------------------------------------

namespace {
struct SiteRow {
    const char* label;
    const char* pattern;
};
// The label is the text of the row, while the pattern goes to siteIcon to choose the picture.
// paintEvent reads exactly three rows from each table, so neither may have fewer.
const SiteRow kAlways[] = {{"YouTube Shorts", "youtube.com/shorts"},
                           {"Instagram Reels", "instagram.com/reels"},
                           {"TikTok", "tiktok.com"}};
const SiteRow kFocus[] = {
    {"YouTube home", "youtube.com"}, {"Instagram feed", "instagram.com"}, {"X timeline", "x.com"}};
constexpr int kCardWidth = 270;
// Top padding, header, three rows of a 12 gap and a 28 icon, bottom padding: 178 in all. The row
// positions in paintEvent use the same numbers and must change along with it.
constexpr int kCardHeight = 16 + 26 + 3 * (12 + 28) + 16;
} // namespace

// Both cards have the same size, so one baked pixmap serves them both.
RulesStage::RulesStage(const StageServices& services, QWidget* parent)
    : TimedStage(services, 30, parent),
      m_card(TourPaint::glassCard(QSize(kCardWidth, kCardHeight), 18)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void RulesStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The loop follows the clock and not the first show, so the stage may appear at any point of
    // the cycle.
    const double t = loopPhase(now(), kRulesPeriod);
    // Centres the two cards and the 22 between them. In a stage 760 wide, left is (760 - 562) / 2
    // = 99, the second card starts at 391 and ends at 661, which leaves 99 on the right as well.
    const double left = (width() - (2 * kCardWidth + 22)) / 2.0;
    struct Card {
        Symbol symbol;
        QColor tint;
        const char* title;
        const char* subtitle;
        const SiteRow* rows;
        double offset;
    };
    const Card cards[] = {
        {Symbol::pawprint, kOrange, "Always", "any time", kAlways, 0},
        {Symbol::timer, kPurple, "During focus", "while the timer runs", kFocus, kFocusCardOffset}};
    for (int c = 0; c < 2; ++c) {
        const Card& card = cards[c];
        const QPointF origin(left + c * (kCardWidth + 22), 34);
        p.drawPixmap(origin - QPointF(34, 34), m_card);
        const QPointF inner = origin + QPointF(16, 16);
        // Header: the tile, the title and the subtitle.
        const QRectF tile(inner, QSizeF(26, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(card.tint);
        p.drawRoundedRect(tile, 7, 7);
        Symbols::paint(p, card.symbol, tile.adjusted(5, 5, -5, -5), Qt::white);
        p.setPen(QColor(20, 20, 25));
        p.setFont(TourPaint::font(15, QFont::Bold));
        p.drawText(QRectF(tile.right() + 8, inner.y() - 3, 220, 18),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(card.title));
        p.setPen(QColor(60, 60, 67, 153));
        p.setFont(TourPaint::font(11));
        p.drawText(QRectF(tile.right() + 8, inner.y() + 14, 220, 14),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(card.subtitle));
        for (int i = 0; i < 3; ++i) {
            // Each row has its own time, shifted by its card and its index. The same value decides
            // whether the row is struck and how large its paw is, so the two stay in step.
            const double local = rowLocalTime(t, card.offset, i);
            const bool struck = rowStruck(local);
            // inner.y() is 50, so the rows start at 88, 128 and 168. The last one ends at 196,
            // which is 16 above the card's bottom edge at 212.
            const double y = inner.y() + 26 + 12 + i * (28 + 12);
            const QRectF icon(inner.x(), y, 28, 28);
            p.setOpacity(struck ? 0.45 : 1.0);
            if (struck) {
                // The icon is painted on a pixmap of its own so that only its pixels lose their
                // colour, not the card behind it. At 56 it is twice the drawn size, which keeps it
                // sharp when scaled down.
                QPixmap grey(56, 56);
                grey.fill(Qt::transparent);
                {
                    // The inner block ends this painter before the pixmap is read; all drawing
                    // must be finished by then.
                    QPainter g(&grey);
                    siteIcon(services(), g, QString::fromUtf8(card.rows[i].pattern),
                             QRectF(0, 0, 56, 56));
                }
                // This format stores colours not multiplied by alpha, so the grey value is right
                // on half-transparent edges too, and 32-bit pixels make the QRgb cast below valid.
                QImage img = grey.toImage().convertToFormat(QImage::Format_ARGB32);
                for (int yy = 0; yy < img.height(); ++yy) {
                    auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
                    for (int xx = 0; xx < img.width(); ++xx) {
                        // qGray weighs the channels: the fallback's pure red (255, 0, 0) becomes
                        // 87. Alpha is kept, so the rounded corners stay clear.
                        const int v = qGray(line[xx]);
                        line[xx] = qRgba(v, v, v, qAlpha(line[xx]));
                    }
                }
                p.drawImage(icon, img);
            } else {
                siteIcon(services(), p, QString::fromUtf8(card.rows[i].pattern), icon);
            }
            // The fading is meant for the icon alone; without this the label and the paw would be
            // dimmed too.
            p.setOpacity(1.0);
            QFont f = TourPaint::font(13, QFont::Medium);
            f.setStrikeOut(struck);
            p.setFont(f);
            p.setPen(struck ? QColor(60, 60, 67, 153) : QColor(20, 20, 25));
            p.drawText(QRectF(icon.right() + 10, y, 170, 28), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(card.rows[i].label));
            const QPointF mark(origin.x() + kCardWidth - 16 - 9, y + 14);
            if (struck) {
                // The box is built around the mark's centre, so the paw grows and shrinks in
                // place, where the green dot was.
                const double side = 14 * pawScale(local);
                Symbols::paint(p, Symbol::pawprint,
                               QRectF(mark.x() - side / 2, mark.y() - side / 2, side, side),
                               card.tint);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(kGreen);
                p.drawEllipse(mark, 3, 3);
            }
        }
    }
}

// ---- CatPickStage -----------------------------------------------------------------------------

CatPickStage::CatPickStage(const StageServices& services, const QString& breed, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_shadow = QPixmap(260, 66);
    m_shadow.fill(Qt::transparent);
    QPainter p(&m_shadow);
    QRadialGradient g(QPointF(130, 33), 130);
    g.setColorAt(0, QColor(0, 0, 0, 56));
    g.setColorAt(0.7, QColor(0, 0, 0, 30));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.scale(1, 66.0 / 260);
    p.fillRect(QRectF(0, 0, 260, 260), g);
    setBreed(breed);
}

// Swaps the cat for one of the new breed; the constructor uses it for the first cat as well.
// deleteLater puts off the deletion to the event loop, so the old cat may still be handling an
// event when this is called.
void CatPickStage::setBreed(const QString& breed) {
    if (m_cat) {
        m_cat->deleteLater();
        m_cat = nullptr;
    }
    m_cat = makeCat(m_services, breed, QStringLiteral("happy"), this);
    if (m_cat) {
        // In a 760 by 340 stage this is x 190, y 36: centred across, and about 8 below the middle.
        m_cat->setGeometry(760 / 2 - 190, 340 / 2 - 142 + 8, 380, 285);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        m_cat->show();
    }
}

// Qt paints a parent before its children, so the shadow always lies beneath the cat.
void CatPickStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPointF c = centred(this, QPointF(0, 120));
    p.drawPixmap(QPointF(c.x() - 130, c.y() - 33), m_shadow);
}

// ---- PromptStage --------------------------------------------------------------------------

// On Linux no system prompt asks: the user adds our extension to the browser once. The mock
// is the browser's toolbar over its "add extension" prompt; the pointer clicks the button
// that adds it, and our paw joins the toolbar.
namespace {
constexpr int kPromptWidth = 290;
constexpr double kPromptTop = -112;  // from the stage's centre point, y down
constexpr double kPromptBottom = 62; // the buttons end 16 above it
constexpr double kPromptInset = 16;
constexpr double kButtonTop = 18;
constexpr double kButtonHeight = 28;
constexpr double kAddedAt = 1.75; // the click is over

// Here c is the stage's centre moved down by 10, as all callers pass it. The card is not centred
// on it: it reaches from 112 above to 62 below, so its own middle is 25 higher than c.
QRectF promptCard(QPointF c) {
    return QRectF(c.x() - kPromptWidth / 2.0, c.y() + kPromptTop, kPromptWidth,
                  kPromptBottom - kPromptTop);
}

// Leaves its own pen and brush on the painter, so callers must set theirs again before drawing on.
void extensionTile(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawRoundedRect(r, r.width() * 0.24, r.width() * 0.24);
    const double inset = r.width() * 0.2;
    Symbols::paint(p, Symbol::pawprint, r.adjusted(inset, inset, -inset, -inset), Qt::white);
}
} // namespace

PromptStage::PromptStage(const StageServices& services, QWidget* parent)
    : TimedStage(services, 60, parent),
      m_card(TourPaint::glassCard(QSize(kPromptWidth, int(kPromptBottom - kPromptTop)), 22)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// The right half of the button row: (290 - 32 - 8) / 2 = 125 wide, starting 4 right of the card's
// middle and ending 16 inside its edge. texts() takes the button's box from here, so the drawn
// button and this rectangle cannot drift apart.
QRectF PromptStage::confirmButton() const {
    const QRectF card = promptCard(centred(this, QPointF(0, 10)));
    const double half = (kPromptWidth - 2 * kPromptInset - 8) / 2.0;
    return QRectF(card.center().x() + 4, centred(this, QPointF(0, 10)).y() + kButtonTop, half,
                  kButtonHeight);
}

// The point (-9, -13.5) is the tip (2, 1.5) less the (11, 15) shift that paintEvent applies to the
// arrow. A change to the arrow's shape or shift has to be made here too.
QPointF PromptStage::pointerTip(const PromptFrame& f) const {
    // The arrow's box is centred on the pointer's place; its tip sits at (2, 1.5) in it.
    return centred(this, QPointF(0, 10)) + f.cursorOffset + f.cursorScale * QPointF(-9, -13.5);
}

// The order is part of the contract: paintEvent pairs these entries with its list of inks by
// index, and takes entries 3 and 4 as the boxes of the two buttons.
std::vector<PromptStage::Text> PromptStage::texts() const {
    const QRectF card = promptCard(centred(this, QPointF(0, 10)));
    const double left = card.left() + kPromptInset;
    const double right = card.right() - kPromptInset;
    const double top = card.top() + kPromptInset;
    // Toolbar: the address field, then the extensions button.
    const QRectF address(left + 12, top, right - 34 - left - 12, 24);
    // The prompt: our tile on the left, the title and what the extension may do beside it.
    const double textLeft = left + 40 + 10;
    const QRectF title(textLeft, top + 24 + 22, right - textLeft, 18);
    // The body starts 66 below top and is 44 high, so it ends 14 below the centre point, 4 above
    // the buttons. Longer text or a larger font needs a taller card.
    const QRectF body(textLeft, title.bottom() + 2, right - textLeft, 44);
    const QRectF add = confirmButton();
    const QRectF cancel = add.translated(-add.width() - 8, 0);
    const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    return {{QStringLiteral("chrome://extensions"), address, TourPaint::font(11),
             Qt::AlignLeft | Qt::AlignVCenter},
            {QString::fromUtf8("Add “Brisko for Mac”?"), title, TourPaint::font(13, QFont::Bold),
             Qt::AlignLeft | Qt::AlignVCenter},
            {QStringLiteral("It can read the address of your active tab and close it. It talks "
                            "only to Brisko, on this computer."),
             body, TourPaint::font(11), wrap},
            {QStringLiteral("Cancel"), cancel, TourPaint::font(13), Qt::AlignCenter},
            {QStringLiteral("Add extension"), add, TourPaint::font(13, QFont::DemiBold),
             Qt::AlignCenter}};
}

void PromptStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double t = loopPhase(now(), kPromptPeriod);
    const PromptFrame f = promptFrame(t);
    const QPointF centre = centred(this, QPointF(0, 10));
    const QRectF card = promptCard(centre);
    const std::vector<Text> words = texts();

    // The mock, shrinking about its own centre as the check mark takes over.
    p.save();
    p.setOpacity(f.mockOpacity);
    // Scaling works about the painter's origin, so the origin is moved to the card's centre and
    // back again to keep that point fixed.
    p.translate(card.center());
    p.scale(f.mockScale, f.mockScale);
    p.translate(-card.center());
    p.drawPixmap(card.topLeft() - QPointF(34, 34), m_card);
    const double left = card.left() + kPromptInset;
    const double right = card.right() - kPromptInset;
    const double top = card.top() + kPromptInset;
    // The toolbar: address field, extensions button, and our paw once it is added.
    const bool added = t >= kAddedAt;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 16));
    // Once the paw is added the field gives up 26: it then ends 60 left of the right inset, 6
    // clear of the paw's tile, which starts at 54.
    p.drawRoundedRect(QRectF(left, top, right - 34 - left - (added ? 26 : 0), 24), 12, 12);
    Symbols::paint(p, Symbol::puzzlePiece, QRectF(right - 22, top + 3, 18, 18), QColor(60, 60, 67));
    if (added)
        extensionTile(p, QRectF(right - 34 - 20, top + 3, 18, 18));
    p.setPen(QColor(0, 0, 0, 20));
    p.drawLine(QPointF(card.left(), top + 24 + 10), QPointF(card.right(), top + 24 + 10));
    // The prompt.
    extensionTile(p, QRectF(left, top + 24 + 22, 40, 40));
    const QColor ink(20, 20, 25);
    const QColor secondary(60, 60, 67, 170);
    // One ink for each entry of texts(), in the same order; a new text needs a new ink here.
    const QColor inks[] = {secondary, ink, secondary, ink, Qt::white};
    const QRectF cancel = words[3].box;
    const QRectF add = words[4].box;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(cancel, kButtonHeight / 2, kButtonHeight / 2);
    QColor accent(10, 132, 255);
    accent.setAlphaF(f.pressed ? 0.75 : 1.0);
    p.setBrush(accent);
    p.drawRoundedRect(add, kButtonHeight / 2, kButtonHeight / 2);
    for (size_t i = 0; i < words.size(); ++i) {
        p.setFont(words[i].font);
        p.setPen(inks[i]);
        p.drawText(words[i].box, words[i].flags, words[i].text);
    }
    // Ends the mock's scale and opacity, so the check mark and the pointer follow their own
    // values.
    p.restore();

    // The check mark: a white mark on a green disc, with a soft shadow.
    if (f.checkOpacity > 0) {
        p.save();
        p.setOpacity(f.checkOpacity);
        const double side = 64 * f.checkScale;
        const QRectF mark(centre.x() - side / 2, centre.y() - side / 2, side, side);
        p.setPen(Qt::NoPen);
        // Five faint discs, from 10 down to 2 wider than the mark, overlap to a shadow that is
        // darkest near the middle.
        for (int i = 5; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 12));
            p.drawEllipse(mark.center(), side * 0.46 + i * 2, side * 0.46 + i * 2);
        }
        Symbols::paint(p, Symbol::checkmark, mark, Qt::white);
        p.restore();
    }

    // The pointer.
    p.save();
    // The pointer fades out as success rises from 0 to 1.
    p.setOpacity(1 - f.success);
    const QPointF at = centre + f.cursorOffset;
    p.translate(at);
    p.scale(f.cursorScale, f.cursorScale);
    // Puts the middle of the arrow's 22 by 30 box on the origin, so the scale shrinks the arrow
    // about the pointer's place and not about its tip.
    p.translate(-11, -15);
    QPolygonF arrow(
        {{2, 1.5}, {2, 23.9}, {7.3, 18.8}, {10.9, 27.2}, {14.5, 25.7}, {11, 17.4}, {18.4, 17.4}});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPolygon(arrow.translated(0, 2));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.restore();
}

// ---- Confetti -----------------------------------------------------------------------------

Confetti::Confetti(const StageServices& services, QWidget* parent)
    : TimedStage(services, 60, parent) {
    // The confetti lies over other widgets, so clicks have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The pieces are drawn by lot once, here; later frames only move them according to the time.
    // Without a random source there are none.
    if (services.random)
        m_pieces = makeConfetti(*services.random);
}

void Confetti::paintEvent(QPaintEvent*) {
    const double t = elapsed();
    const auto frame = confettiFrame(m_pieces, t, width(), height());
    if (frame.empty())
        return;
    // piece.color indexes this table, so it needs kConfettiColors entries. A larger count would
    // still compile and leave the extra ones as invalid colours.
    static const QColor palette[kConfettiColors] = {
        QColor(255, 149, 0), QColor(255, 45, 85),  QColor(255, 204, 0),  QColor(52, 199, 89),
        QColor(0, 122, 255), QColor(175, 82, 222), QColor(255, 255, 255)};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const DrawnPiece& d : frame) {
        const ConfettiPiece& piece = m_pieces[size_t(d.index)];
        p.save();
        p.translate(d.x, d.y);
        // The angle is in radians, while QPainter turns by degrees.
        p.rotate(d.angle * 180 / M_PI);
        p.setOpacity(d.alpha);
        // Centred on the origin, so the piece spins about its own middle; it is half as high as it
        // is wide.
        p.fillRect(QRectF(-piece.size / 2, -piece.size / 4, piece.size, piece.size / 2),
                   palette[piece.color]);
        p.restore();
    }
}

// ---- TryStage -----------------------------------------------------------------------------

namespace {
constexpr int kBrowserWidth = 420;
constexpr int kBrowserHeight = 35 + 190;
} // namespace

TryStage::TryStage(const StageServices& services, const QString& name, TryPhase phase,
                   QWidget* parent)
    : TimedStage(services, 30, parent), m_name(name), m_phase(phase),
      m_card(TourPaint::glassCard(QSize(kBrowserWidth, kBrowserHeight), 14)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The confetti is made before the stage is shown, so it appears together with its parent and
    // needs no show() of its own. Its clock starts at that moment.
    if (phase == TryPhase::done) {
        m_confetti = new Confetti(services, this);
        m_confetti->setGeometry(0, 0, 760, 340);
    }
}

void TryStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_phase == TryPhase::done) {
        const double grow = spring(elapsed(), 0.5);
        const QPointF c = centred(this, QPointF(0, -18));
        p.save();
        // Opacity is held between 0 and 1, while the scale below has no upper limit, so a spring
        // that swings past 1 shows in the size alone.
        p.setOpacity(std::clamp(grow, 0.0, 1.0));
        p.translate(c);
        // A scale of 0 would give a transform that cannot be inverted, so the size starts just
        // above it.
        p.scale(std::max(grow, 1e-5), std::max(grow, 1e-5));
        Symbols::paint(p, Symbol::checkmark, QRectF(-42, -42, 84, 84), Qt::white);
        p.setFont(TourPaint::font(22, QFont::Bold));
        const QRectF line(-360, 42 + 12, 720, 30);
        const QString text = QStringLiteral("It works! ") + m_name + QStringLiteral(" closed it.");
        p.setPen(QColor(0, 0, 0, 80));
        p.drawText(line.translated(0, 1), Qt::AlignCenter, text);
        p.setPen(Qt::white);
        p.drawText(line, Qt::AlignCenter, text);
        p.restore();
        return;
    }
    const double scale = pulseScale(swing(elapsed(), kPulseSwing));
    const QPointF c(width() / 2.0, 26 + kBrowserHeight / 2.0);
    // From here on the origin is the middle of the browser card, so the pulse scales about it and
    // x = 0 is the centre line.
    p.translate(c);
    p.scale(scale, scale);
    const QRectF card(-kBrowserWidth / 2.0, -kBrowserHeight / 2.0, kBrowserWidth, kBrowserHeight);
    p.drawPixmap(card.topLeft() - QPointF(34, 34), m_card);
    // Title bar.
    const QColor dots[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    double x = card.left() + 12;
    const double mid = card.top() + 17.5;
    p.setPen(Qt::NoPen);
    for (const QColor& d : dots) {
        p.setBrush(d);
        p.drawEllipse(QRectF(x, mid - 5.5, 11, 11));
        x += 18;
    }
    // After the loop x is already 7 past the last dot (steps of 18, dots of 11). Taking 7 off
    // again leaves 10 between dot and tab.
    const QRectF tab(x + 10 - 7, mid - 13, 190, 26);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(tab, 7, 7);
    siteIcon(services(), p, QStringLiteral("youtube.com/shorts"),
             QRectF(tab.left() + 9, mid - 8, 16, 16));
    p.setPen(QColor(20, 20, 25));
    p.setFont(TourPaint::font(12));
    p.drawText(QRectF(tab.left() + 31, tab.top(), 120, tab.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("YouTube Shorts"));
    Symbols::paint(p, Symbol::xmark, QRectF(tab.right() - 9 - 9, mid - 4.5, 9, 9),
                   QColor(60, 60, 67, 153));
    // Page.
    const QRectF page(card.left(), card.top() + 35, kBrowserWidth, 190);
    QPainterPath clip;
    // The path joins a rounded rectangle with a plain one that stops 20 short of the bottom,
    // giving square top corners and round lower ones. Winding fill is needed because the odd-even
    // rule would leave their overlap empty.
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(page, 14, 14);
    clip.addRect(page.adjusted(0, 0, 0, -20));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(clip);
    const QRectF shortCard(-46, page.center().y() - 82, 92, 164);
    QLinearGradient g(shortCard.topLeft(), shortCard.bottomLeft());
    g.setColorAt(0, QColor(255, 154, 61));
    g.setColorAt(1, QColor(255, 61, 119));
    p.setBrush(g);
    p.drawRoundedRect(shortCard, 10, 10);
    if (m_phase == TryPhase::watching) {
        const QString text = m_name + QStringLiteral(" is watching…");
        const QFont f = TourPaint::font(12, QFont::Medium);
        // The capsule is sized from the measured text so that a name of any length fits: text 100
        // wide gives 12 + 14 + 8 + 100 + 12 = 146. The same font object must be used for measuring
        // and drawing.
        const double tw = QFontMetricsF(f).horizontalAdvance(text);
        const double w = 12 + 14 + 8 + tw + 12;
        const QRectF capsule(-w / 2, page.center().y() + 66 - 16, w, 32);
        p.setBrush(QColor(245, 245, 247, 225));
        p.drawRoundedRect(capsule, 16, 16);
        // A small spinner.
        p.save();
        p.translate(capsule.left() + 12 + 7, capsule.center().y());
        // One full turn for each unit of elapsed time; fmod keeps the angle below 360.
        p.rotate(std::fmod(elapsed() * 360, 360));
        p.setPen(QPen(QColor(60, 60, 67), 1.8, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, so this is three quarters of a circle.
        p.drawArc(QRectF(-6, -6, 12, 12), 0, 270 * 16);
        p.restore();
        p.setFont(f);
        p.setPen(QColor(20, 20, 25));
        p.drawText(QRectF(capsule.left() + 12 + 14 + 8, capsule.top(), tw + 2, capsule.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// ---- DoneStage ----------------------------------------------------------------------------

DoneStage::DoneStage(const StageServices& services, const QString& breed, QWidget* parent)
    : TimedStage(services, 30, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_cat = makeCat(services, breed, QStringLiteral("cheer"), this);
    if (m_cat) {
        // This puts the cat at x 215, y 122. Its box ends at 370, so the lowest 30 are cut off by
        // a stage 340 high.
        m_cat->setGeometry(760 / 2 - 165, 340 / 2 - 124 + 76, 330, 248);
        m_cat->show();
    }
    auto* confetti = new Confetti(services, this);
    confetti->setGeometry(0, 0, 760, 340);
    // Keeps the confetti above the cat, which is a child of the same stage.
    confetti->raise();
}

void DoneStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The mock menu bar.
    const QRectF bar(0, 0, width(), 30);
    p.fillRect(bar, QColor(255, 255, 255, 40));
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(TourPaint::font(13, QFont::DemiBold));
    // The clock 18 in from the right edge. The status item has a fixed place so that the arrow
    // meets it; the wifi and the battery share the room between the two evenly.
    const QRectF right = bar.adjusted(0, 0, -18, 0);
    const QString clock = QStringLiteral("Tue 9:41");
    p.drawText(right, Qt::AlignRight | Qt::AlignVCenter, clock);
    // Measures with the painter's current font, so this must come before the font is changed for
    // the status item.
    const double clockLeft = right.right() - QFontMetricsF(p.font()).horizontalAdvance(clock);
    const QPointF itemCentre(width() / 2.0 + 205, 15);
    const QRectF item(itemCentre.x() - 34, 6, 68, 18);
    // The free room is split into three gaps: before the wifi, between the two icons and after the
    // battery. In a stage 760 wide the item ends at 619; a clock 60 wide starts at 682, so each
    // gap is (682 - 619 - 40) / 3, about 7.7. It never falls below 4.
    const double gap = std::max(4.0, (clockLeft - item.right() - 18 - 22) / 3);
    const QRectF wifi(item.right() + gap, 6, 18, 18);
    // The battery's box is 4 higher than the wifi's, so it starts 2 further up to share the middle
    // line at y 15.
    const QRectF battery(wifi.right() + gap, 4, 22, 22);
    Symbols::paint(p, Symbol::wifi, wifi, QColor(255, 255, 255, 230));
    Symbols::paint(p, Symbol::battery75, battery, QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 71));
    p.drawRoundedRect(item, 6, 6);
    TourPaint::catHead(p, QRectF(item.left() + 5, item.top() + 2, 16, 14));
    p.setPen(Qt::white);
    p.setFont(TourPaint::font(12, QFont::DemiBold));
    p.drawText(QRectF(item.left() + 23, item.top(), 42, item.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("24:59"));
    // The arrow bobbing under it.
    const QPointF off = arrowOffset(swing(elapsed(), kBobSwing));
    // The horizontal offset counts from the stage's centre line, as the status item's 205 does;
    // the vertical one is the distance from the stage's top to the arrow's box.
    const QRectF arrow(width() / 2.0 + off.x() - 13, off.y() - 13 + 13, 26, 26);
    Symbols::paint(p, Symbol::arrowUp, arrow.translated(0, 1), QColor(0, 0, 0, 80));
    Symbols::paint(p, Symbol::arrowUp, arrow, Qt::white);
}
