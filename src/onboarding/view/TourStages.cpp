/*
 * Draws the animated stages of an onboarding tour. Stage joins its own visibility with that of its
 * window into one running state, and runningChanged starts or stops a subclass's clocks and
 * animations. On their frames a stage works out its state from the time, compares it with what it
 * last drew and asks for a repaint of what moved. paintEvent first rebuilds the cached layers if
 * the pixel ratio changed, then puts the moving parts on top. Texts are found again by their index
 * in layoutTexts, so that order and the drawing code must change together.
 */
#include "onboarding/view/TourStages.h"

#include "menubar/view/CatHead.h"
#include "menubar/view/Symbols.h"
#include "platform/RandomSource.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace TourTimelines;

namespace TourPaint {

// Rounds to whole pixels, as Qt takes an integer size: 13.5 becomes 14. Below 0.5 it would give 0,
// which Qt refuses with a warning.
QFont font(double pixels, int weight) {
    QFont f;
    f.setPixelSize(int(std::lround(pixels)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Makes a clear picture of `size` points backed by device pixels: 34 × 36 points at ratio 2 hold
// 68 × 72 pixels. With the ratio set on the pixmap, painters on it keep working in points.
QPixmap layer(QSizeF size, double ratio) {
    QPixmap pm((size * ratio).toSize());
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

void glassCard(QPainter& p, const QRectF& card, double radius) {
    // The same few cards come back at every visit of their steps: each is drawn once.
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The key names whatever alters the picture. The colours are constants; one that became a
    // parameter would have to join the key, or cards would come back in each other's colours.
    const QString key = QStringLiteral("tour-glass-%1x%2-%3-%4")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(radius)
                            .arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // The margin holds the shadow, which spreads about 20 points sideways and, shifted by 10,
        // about 30 below. What reaches past kGlassPad is cut off, so a wider shadow needs a wider
        // pad.
        picture = layer(card.size() + QSizeF(2 * kGlassPad, 2 * kGlassPad), ratio);
        QPainter g(&picture);
        g.setRenderHint(QPainter::Antialiasing);
        const QRectF at(kGlassPad, kGlassPad, card.width(), card.height());
        // A soft shadow: widening rounded rectangles, each a little fainter, 10 below the card.
        g.setPen(Qt::NoPen);
        // The translucent layers pile up, so the shadow is darkest close to the card. Alpha is cut
        // to a whole number: 10 at i = 1, 5 at i = 10, 1 at i = 19 and 0 at i = 20, which puts the
        // visible edge 19 points out.
        for (int i = 20; i >= 1; --i) {
            const double a = 0.25 * (1.0 - i / 21.0) / 6.0;
            g.setBrush(QColor(0, 0, 0, int(255 * a)));
            g.drawRoundedRect(at.translated(0, 10).adjusted(-i, -i, i, i), radius + i, radius + i);
        }
        g.setBrush(QColor(255, 255, 255, 200));
        g.drawRoundedRect(at, radius, radius);
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(QColor(255, 255, 255, 90), 0.5));
        g.drawRoundedRect(at.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
        // Painting ends before the pixmap is shared with the cache: Qt makes a full copy while a
        // painter is still on it.
        g.end();
        // The cache may refuse or later drop an entry. `picture` is held here too, so this card is
        // drawn either way.
        QPixmapCache::insert(key, picture);
    }
    p.drawPixmap(card.topLeft() - QPointF(kGlassPad, kGlassPad), picture);
}

// Leaves its font and pen on the painter. Shapes drawn next would be outlined in the text's colour
// unless the caller sets Qt::NoPen again, as DeskScene::drawLayers does.
void drawText(QPainter& p, const StageText& t) {
    p.setFont(t.font);
    p.setPen(t.colour);
    p.drawText(t.box, t.flags, t.text);
}

} // namespace TourPaint

namespace {

const QColor kInk(20, 20, 25);
const QColor kSecondary(60, 60, 67, 160);
const QColor kOrange(255, 149, 0);
const QColor kPurple(175, 82, 222);
const QColor kGreen(52, 199, 89);
const QColor kAccent(10, 132, 255);
constexpr int kStageWidth = 760;
constexpr int kStageHeight = 340;

// Used when the services bring no icon painter. The first host found in the pattern decides the
// tile; a pattern that matches none, say "news.org", gets grey and its first letter, "N". An empty
// one leaves the tile blank.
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

void siteIcon(const StageServices& s, QPainter& p, const QString& pattern, const QRectF& r) {
    if (s.siteIcon)
        s.siteIcon(p, pattern, r);
    else
        defaultSiteIcon(p, pattern, r);
}

// The point `offset` from the stage's centre, y down.
QPointF centred(QPointF offset) {
    // The centre is (380, 170), so TryStage's offset of (0, -18) gives (380, 152).
    return QPointF(kStageWidth / 2.0, kStageHeight / 2.0) + offset;
}

// Gives null without a liveCat service, so callers must be able to do without a cat; StageWithCat
// and setCatBreed both test for it.
QWidget* makeCat(const StageServices& s, const QString& breed, const QString& anim,
                 QWidget* parent) {
    if (s.liveCat)
        return s.liveCat(breed, anim, parent);
    return nullptr;
}

void setCatBreed(const StageServices& s, QWidget* cat, const QString& breed) {
    if (cat && s.setCatBreed)
        s.setCatBreed(cat, breed);
}

// Minimise, maximise and close, as most Linux desktops draw them, ending at `right`.
void windowButtons(QPainter& p, QPointF right, double side, const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, std::max(1.0, side / 8), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // `right` is the middle of the group's right edge. Neighbouring centres lie side + gap = 2.1
    // sides apart: with side 9, close is centred 4.5 points left of `right` and the others 18.9
    // and 37.8 further left.
    const double gap = side * 1.1;
    const double h = side / 2;
    QPointF c = right - QPointF(h, 0);
    // Close.
    p.drawLine(c + QPointF(-h * 0.7, -h * 0.7), c + QPointF(h * 0.7, h * 0.7));
    p.drawLine(c + QPointF(-h * 0.7, h * 0.7), c + QPointF(h * 0.7, -h * 0.7));
    // Maximise.
    c -= QPointF(side + gap, 0);
    p.drawRect(QRectF(c - QPointF(h * 0.7, h * 0.7), QSizeF(side * 0.7, side * 0.7)));
    // Minimise.
    c -= QPointF(side + gap, 0);
    p.drawLine(c + QPointF(-h * 0.7, h * 0.6), c + QPointF(h * 0.7, h * 0.6));
    p.restore();
}

// A switch drawn on.
void switchOn(QPainter& p, const QRectF& track) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = track.height() - 4;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(track.right() - 2 - d, track.top() + 2, d, d));
    p.restore();
}

// Our extension's tile: the paw on orange.
void extensionTile(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawRoundedRect(r, r.width() * 0.24, r.width() * 0.24);
    const double inset = r.width() * 0.2;
    Symbols::paint(p, Symbol::pawprint, r.adjusted(inset, inset, -inset, -inset), Qt::white);
    p.restore();
}

// The white check mark on its green disc, with a soft shadow, filling `side`.
QPixmap checkBadge(double side, double ratio) {
    // Room for the shadow. With side 64 the widest disc has a radius of 0.46 × 64 + 10 = 39.4, and
    // the picture's centre is 44 from its edges, so nothing is cut.
    const double pad = 12;
    QPixmap pm = TourPaint::layer(QSizeF(side + 2 * pad, side + 2 * pad), ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(pad, pad, side, side);
    p.setPen(Qt::NoPen);
    for (int i = 5; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawEllipse(mark.center(), side * 0.46 + i * 2, side * 0.46 + i * 2);
    }
    Symbols::paint(p, Symbol::checkmark, mark, Qt::white);
    return pm;
}

// Draws `pm` with its centre at `centre`, scaled about it, at an opacity.
void drawAbout(QPainter& p, const QPixmap& pm, QPointF centre, double scale, double opacity) {
    // Nothing would show at zero opacity, and a zero scale would give a transform that cannot be
    // inverted.
    if (opacity <= 0 || scale <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    p.translate(centre);
    p.scale(scale, scale);
    const QSizeF s = pm.deviceIndependentSize();
    p.drawPixmap(QPointF(-s.width() / 2, -s.height() / 2), pm);
    p.restore();
}

// The bounds of a picture drawn as drawAbout draws it, one point wider for antialiasing.
QRect aboutRect(const QPixmap& pm, QPointF centre, double scale) {
    const QSizeF s = pm.deviceIndependentSize() * scale;
    return QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height())
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

StageText text(const QString& words, const QRectF& box, const QFont& font, int flags,
               const QColor& colour = kInk) {
    return {words, box, font, flags, colour};
}

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

// ---- ScaledPictures -----------------------------------------------------------------------

void ScaledPictures::setSource(const QPixmap& picture) {
    // The scaled copies show the old picture, so they go with it, and references given out by at()
    // end here.
    m_source = picture;
    m_scaled.clear();
}

// Rounds to a whole number of steps, as at() does. Callers compare the result with the scale last
// drawn: on the same step the same picture would be painted, so no repaint is needed.
double ScaledPictures::nearest(double scale) const {
    return double(std::lround(scale / m_step)) * m_step;
}

// Finds copies by their step count, a whole number, since doubles meant to be equal may differ in
// the last bits. Each size is scaled once, from the source, and kept until setSource.
const QPixmap& ScaledPictures::at(double scale) {
    const long k = std::lround(scale / m_step);
    // At full size the source itself is handed out. The tolerance is for k * m_step, which may
    // miss 1 by a rounding error.
    if (std::abs(k * m_step - 1) < 1e-9 || m_source.isNull())
        return m_source;
    auto it = m_scaled.find(k);
    if (it == m_scaled.end()) {
        // Counted in device pixels, hence the ratio is put back on the copy below; without it a
        // copy made at ratio 2 would be drawn twice as large.
        const QSize size = (QSizeF(m_source.size()) * (k * m_step)).toSize();
        QPixmap scaled = m_source.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(m_source.devicePixelRatio());
        it = m_scaled.emplace(k, scaled).first;
    }
    return it->second;
}

// ---- MotionClock --------------------------------------------------------------------------

MotionClock::MotionClock(std::function<double()> phase, double period, std::vector<Motion> motions,
                         QObject* parent)
    : QObject(parent), m_phase(std::move(phase)), m_period(period), m_motions(std::move(motions)),
      m_timeline(1000, this) {
    // The timeline's value goes unused, it just supplies ticks. Whoever listens to frame() reads
    // the time anew, so a late tick delays a picture but does not shift the motion.
    m_timeline.setEasingCurve(QEasingCurve::Linear);
    m_wait.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, 0.2 s on a wait of 4 s, and the next
    // motion would start late.
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_timeline, &QTimeLine::valueChanged, this, &MotionClock::frame);
    // A stretch of motion is over: one more frame shows where it came to rest, then the phase is
    // read again to choose between ticking and waiting.
    connect(&m_timeline, &QTimeLine::finished, this, [this] {
        emit frame();
        schedule();
    });
    connect(&m_wait, &QTimer::timeout, this, [this] {
        emit frame();
        schedule();
    });
}

// Starting gives a frame at once, since the phase may have moved on while the clock stood still.
// Stopping ends both timers without their end signals, so nothing is scheduled after it.
void MotionClock::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        emit frame();
        schedule();
    } else {
        m_timeline.stop();
        m_wait.stop();
    }
}

// During a motion the timeline ticks at that motion's frame rate until it ends; between motions a
// single wait lasts until the next change, so a still picture causes no wake-ups. Both lead back
// here when they finish.
void MotionClock::schedule() {
    // A listener to the frame() emitted just before may have stopped the clock.
    if (!m_running)
        return;
    const MotionState state = motionAt(m_motions, m_period, m_phase());
    // Rounded up so that the clock does not wake before the change: 0.0123 s becomes 13 ms. The
    // floor of 1 ms avoids a zero duration, which QTimeLine refuses.
    const int ms = std::max(1, int(std::ceil(state.untilChange * 1000)));
    if (state.moving) {
        m_timeline.stop();
        m_timeline.setDuration(ms);
        m_timeline.setUpdateInterval(1000 / std::max(1, state.fps));
        m_timeline.start();
    } else {
        m_wait.start(ms);
    }
}

// ---- Stage --------------------------------------------------------------------------------

Stage::Stage(const StageServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty(kAccessibleRoleProperty, int(QAccessible::Graphic));
}

void Stage::setWindowShowing(bool showing) {
    m_windowShowing = showing;
    refresh();
}

void Stage::showEvent(QShowEvent*) {
    m_shown = true;
    refresh();
}

void Stage::hideEvent(QHideEvent*) {
    m_shown = false;
    refresh();
}

// Running means that the stage is shown and its window is showing. runningChanged is called on a
// real change alone, so subclasses get true and false in turn and need no guard against repeats.
void Stage::refresh() {
    const bool running = m_shown && m_windowShowing;
    if (running == m_running)
        return;
    m_running = running;
    runningChanged(running);
}

// Laid out at first use and kept. Stage's constructor could not do it, as a subclass's layoutTexts
// is out of reach there. A subclass whose words change must call textsChanged(), as
// TryStage::setName does.
const std::vector<StageText>& Stage::texts() const {
    if (!m_texts)
        m_texts = layoutTexts();
    return *m_texts;
}

// Without a clock service the time stays at 0 and what depends on it stands still.
double Stage::now() const {
    return m_services.wallTime ? m_services.wallTime() : 0.0;
}

// Looks at the pixel ratio alone, which changes when a window moves to another kind of screen. A
// new name or size is not noticed here, so those paths clear a pixmap or test the size themselves.
bool Stage::layersCurrent() const {
    return m_layerRatio == devicePixelRatioF();
}

void Stage::layersDrawn() {
    m_layerRatio = devicePixelRatioF();
}

// ---- Wallpaper ----------------------------------------------------------------------------

namespace {
// The blobs move a few points a second; looked at eight times a second, drawn again only once
// one has moved a point.
constexpr int kWallpaperFps = 8;
} // namespace

Wallpaper::Wallpaper(const StageServices& services, QWidget* parent)
    : Stage(services, parent), m_clock([this] { return elapsed(); }, 2 * kWallpaperSwing,
                                       {{0, 2 * kWallpaperSwing, kWallpaperFps}}, this) {
    // The gradient covers the whole widget with opaque colour, so Qt need not prepare a
    // background, and the translucency set by Stage is taken back.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TranslucentBackground, false);
    connect(&m_clock, &MotionClock::frame, this, &Wallpaper::frame);
}

// A negative m_shownAt means not shown yet. Time counts from the first showing and runs on while
// the wallpaper is hidden, so it does not start over.
double Wallpaper::elapsed() const {
    return m_shownAt < 0 ? 0.0 : now() - m_shownAt;
}

void Wallpaper::runningChanged(bool running) {
    if (running && m_shownAt < 0)
        m_shownAt = now();
    m_clock.setRunning(running);
}

void Wallpaper::resizeEvent(QResizeEvent*) {
    // A null base makes compose() rebuild everything for the new size, and the negative drift
    // makes the next paint call it without waiting for a frame.
    m_base = QPixmap();
    m_drift = -1;
}

// Works in two parts. Blobs and gradient are rendered when the size or the pixel ratio has
// changed; after that each call just copies them into m_frame at the places of the moment, and
// paintEvent shows m_frame.
void Wallpaper::compose() {
    const double ratio = devicePixelRatioF();
    if (m_base.isNull() || !layersCurrent()) {
        m_blobs.clear();
        // Each blob is a soft disc, its blur baked in once.
        for (const Blob& b : wallpaperBlobs()) {
            // Widths count up to 340: a blob 400 wide with a blur of 50 gets 340 / 2 + 50 = 220.
            const double radius = std::min(b.width, 340.0) / 2 + b.blur;
            QPixmap pm = TourPaint::layer(QSizeF(2 * radius, 2 * radius), ratio);
            QPainter p(&pm);
            QRadialGradient g(QPointF(radius, radius), radius);
            const QColor c(b.rgb[0], b.rgb[1], b.rgb[2]);
            // The share of the radius in full colour, (220 - 2 × 50) / 220 = 0.55 for that blob.
            // Alpha then drops to 110 at 45 percent of the remaining way, here 0.75, and to 0 at
            // the rim. A blur above half the radius leaves no core.
            const double core = std::max(0.0, (radius - 2 * b.blur) / radius);
            g.setColorAt(0, c);
            g.setColorAt(core, c);
            QColor edge = c;
            edge.setAlpha(110);
            g.setColorAt(core + (1 - core) * 0.45, edge);
            edge.setAlpha(0);
            g.setColorAt(1, edge);
            p.fillRect(QRectF(0, 0, 2 * radius, 2 * radius), g);
            m_blobs.push_back(pm);
        }
        m_base = TourPaint::layer(size(), ratio);
        QPainter p(&m_base);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(31, 45, 122));
        g.setColorAt(1.0 / 3, QColor(90, 63, 176));
        g.setColorAt(2.0 / 3, QColor(212, 96, 138));
        g.setColorAt(1, QColor(255, 173, 110));
        p.fillRect(rect(), g);
        m_frame = TourPaint::layer(size(), ratio);
        layersDrawn();
    }
    const double progress = swing(elapsed(), kWallpaperSwing);
    QPainter p(&m_frame);
    // The opaque base wipes the blobs of the last picture, so m_frame needs no clearing.
    p.drawPixmap(0, 0, m_base);
    // m_blobs was filled in the order of wallpaperBlobs(), so one index fits both.
    for (size_t i = 0; i < m_blobs.size(); ++i) {
        const QPointF c =
            QPointF(width() / 2.0, height() / 2.0) + blobOffset(wallpaperBlobs()[i], progress);
        const QSizeF s = m_blobs[i].deviceIndependentSize();
        p.drawPixmap(QPointF(c.x() - s.width() / 2.0, c.y() - s.height() / 2.0), m_blobs[i]);
    }
    // frame() measures from the last picture composed, so small moves add up until they count.
    m_drift = progress;
}

// With a drift of 0.500 on screen, 0.512 is skipped (0.012 × 81 = 0.97 points) and 0.513 is
// composed (1.05 points). A negative drift skips the test, as there is no picture yet.
void Wallpaper::frame() {
    // The blobs are soft: each is drawn again once it has moved by a point (the farthest of
    // them glides 81 points each way).
    if (m_drift >= 0 && std::abs(swing(elapsed(), kWallpaperSwing) - m_drift) * 81 < 1)
        return;
    compose();
    update();
}

void Wallpaper::paintEvent(QPaintEvent* event) {
    if (m_drift < 0 || !layersCurrent())
        compose();
    QPainter p(this);
    // Copies just the exposed rectangles. The source is in device pixels: at ratio 2, a rectangle
    // of 30 × 40 at (10, 20) is taken from (20, 40), 60 × 80 large.
    for (const QRect& r : event->region())
        p.drawPixmap(r, m_frame,
                     QRectF(r.topLeft() * m_frame.devicePixelRatio(),
                            QSizeF(r.size()) * m_frame.devicePixelRatio()));
}

// ---- StageWithCat -------------------------------------------------------------------------

StageWithCat::StageWithCat(const StageServices& services, const QString& breed, const QString& anim,
                           const QRect& box, QWidget* parent)
    : Stage(services, parent), m_breed(breed), m_cat(makeCat(services, breed, anim, this)) {
    // Without a cat widget the stage shows its own drawing alone.
    if (m_cat) {
        m_cat->setGeometry(box);
        m_cat->show();
    }
}

void StageWithCat::setBreed(const QString& breed) {
    m_breed = breed;
    setCatBreed(services(), m_cat, breed);
}

// ---- DeskScene ----------------------------------------------------------------------------

namespace {
// The scene's 560 × 318 points sit 22 below the stage's top edge, centred.
const QPointF kSceneOrigin((kStageWidth - 560) / 2.0, 22);
// Scene points, before kSceneOrigin (100, 22) is added. Each box follows from those above: the
// screen is 282 × 178 at (49, 17), the browser starts at (73, 39), so moving the monitor moves
// what it shows.
const QRectF kMonitor(40, 8, 300, 196);
const QRectF kScreen = kMonitor.adjusted(9, 9, -9, -9);
constexpr double kPanelHeight = 15;
const QRectF kBrowser(kScreen.left() + 24, kScreen.top() + kPanelHeight + 7, 172, 142);
const QRectF kFeed(kBrowser.center().x() - 30, kBrowser.top() + 20, 60, 118);
constexpr int kSteamFps = 12;

} // namespace

DeskScene::DeskScene(const StageServices& services, const QString& breed, QWidget* parent)
    : StageWithCat(services, breed, catAnim(), catBox(), parent),
      m_feed([this] { return loopPhase(now(), kFeedPeriod); }, kFeedPeriod, feedMotions(), this),
      m_steam([this] { return loopPhase(now(), kSteamPeriod); }, kSteamPeriod,
              {{0, kSteamPeriod, kSteamFps}}, this) {
    setAccessibleName(QStringLiteral("Your cat at work beside a computer"));
    // While the offset equals the one paintEvent last stored, no repaint is asked for; otherwise
    // just the feed's strip is, and the desk around it is left alone.
    connect(&m_feed, &MotionClock::frame, this, [this] {
        const double offset = feedOffset(loopPhase(now(), kFeedPeriod));
        if (offset != m_feedOffset)
            update(feedRect().toAlignedRect());
    });
    connect(&m_steam, &MotionClock::frame, this, [this] {
        if (loopPhase(now(), kSteamPeriod) != m_steamAt)
            update(steamRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    });
}

QString DeskScene::catAnim() {
    return QStringLiteral("work");
}

// Scene point (258, 58) lands on stage point (358, 80). The constructor calls this before the base
// is built, so it must not use members.
QRect DeskScene::catBox() {
    return QRectF(kSceneOrigin + QPointF(258, 58), QSizeF(246, 192)).toRect();
}

void DeskScene::runningChanged(bool running) {
    m_feed.setRunning(running);
    m_steam.setRunning(running);
}

QRectF DeskScene::feedRect() const {
    return kFeed.translated(kSceneOrigin);
}

// Has to hold the puff's whole path. The puff is 14 high and drawn at 196 - rise, so it stays
// within 184 to 214 for rises from -4 to 12; beyond that it would leave traces.
QRectF DeskScene::steamRect() const {
    return QRectF(kSceneOrigin + QPointF(380, 196 - 12), QSizeF(6, 14 + 16));
}

std::vector<StageText> DeskScene::layoutTexts() const {
    const QRectF screen = kScreen.translated(kSceneOrigin);
    const QRectF panel(screen.left(), screen.top(), screen.width(), kPanelHeight);
    return {text(QStringLiteral("10:24"), panel.adjusted(0, 0, -6, 0), TourPaint::font(8),
                 Qt::AlignRight | Qt::AlignVCenter, QColor(255, 255, 255, 220))};
}

// Paints back to front, so later shapes cover earlier ones. The feed's cards go into a picture of
// their own because they move, and the steam is left to paintEvent.
void DeskScene::drawLayers() {
    const double ratio = devicePixelRatioF();
    m_layer = TourPaint::layer(size(), ratio);
    QPainter p(&m_layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(kSceneOrigin);
    // The desk and its shadow.
    p.setPen(Qt::NoPen);
    for (int i = 12; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(QRectF(0, 242 + 12, 560, 22).adjusted(-i, -i / 2.0, i, i), 6 + i, 6 + i);
    }
    QLinearGradient wood(0, 242, 0, 264);
    wood.setColorAt(0, QColor(197, 140, 92));
    wood.setColorAt(1, QColor(156, 106, 65));
    p.setBrush(wood);
    p.drawRoundedRect(QRectF(0, 242, 560, 22), 6, 6);
    // The monitor: a plain dark bezel on a stand.
    QLinearGradient metal(0, 204, 0, 242);
    metal.setColorAt(0, QColor(201, 201, 207));
    metal.setColorAt(1, QColor(169, 169, 176));
    p.setBrush(metal);
    p.drawRect(QRectF(180, 204, 20, 30));
    p.setBrush(QColor(60, 60, 68));
    p.drawRoundedRect(QRectF(140, 232, 100, 10), 4, 4);
    for (int i = 12; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(kMonitor.translated(0, 10).adjusted(-i, -i, i, i), 10 + i, 10 + i);
    }
    p.setBrush(QColor(28, 28, 34));
    p.drawRoundedRect(kMonitor, 10, 10);
    // The screen: a desktop with a panel along its top edge and a browser window open.
    QLinearGradient desktop(kScreen.topLeft(), kScreen.bottomRight());
    desktop.setColorAt(0, QColor(43, 58, 143));
    desktop.setColorAt(0.55, QColor(122, 79, 196));
    desktop.setColorAt(1, QColor(224, 112, 142));
    QPainterPath screen;
    screen.addRoundedRect(kScreen, 3, 3);
    // Keeps desktop, panel and browser within the screen's rounded corners. The clip is lifted
    // after the browser, or the mug and plant would vanish.
    p.setClipPath(screen);
    p.fillRect(kScreen, desktop);
    const QRectF panel(kScreen.left(), kScreen.top(), kScreen.width(), kPanelHeight);
    p.fillRect(panel, QColor(18, 18, 26, 225));
    // The panel: a menu button, two windows, then the tray with our cat and the clock.
    p.setBrush(QColor(255, 255, 255, 200));
    for (int i = 0; i < 9; ++i)
        p.drawEllipse(QPointF(panel.left() + 6 + (i % 3) * 2.6, panel.top() + 4.9 + (i / 3) * 2.6),
                      0.8, 0.8);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(QRectF(panel.left() + 18, panel.top() + 3, 34, kPanelHeight - 6), 2, 2);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRoundedRect(QRectF(panel.left() + 55, panel.top() + 3, 34, kPanelHeight - 6), 2, 2);
    drawCatHead(p, false, QRectF(panel.right() - 48, panel.top() + 3.5, 9, 8),
                QColor(255, 255, 255, 235));
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawRoundedRect(QRectF(panel.right() - 36, panel.top() + 5, 6, 5), 1, 1);
    // The painter is already moved to kSceneOrigin while the boxes are in stage points, so they
    // are moved back by as much.
    for (const StageText& t : texts())
        TourPaint::drawText(
            p, StageText{t.text, t.box.translated(-kSceneOrigin), t.font, t.flags, t.colour});
    p.setPen(Qt::NoPen);
    // The browser window: its title bar with a tab and the window's buttons, then the page.
    for (int i = 6; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(kBrowser.translated(0, 3).adjusted(-i, -i, i, i), 4 + i, 4 + i);
    }
    p.setBrush(QColor(232, 232, 238));
    p.drawRoundedRect(kBrowser, 4, 4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(kBrowser.left() + 5, kBrowser.top() + 3, 58, 12), 3, 3);
    p.setBrush(QColor(255, 0, 0));
    p.drawRoundedRect(QRectF(kBrowser.left() + 8, kBrowser.top() + 6, 6, 6), 1.5, 1.5);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(kBrowser.left() + 17, kBrowser.top() + 8, 34, 2), 1, 1);
    windowButtons(p, QPointF(kBrowser.right() - 5, kBrowser.top() + 9), 5, QColor(70, 70, 80));
    p.setBrush(QColor(20, 20, 24));
    p.drawRect(
        QRectF(kBrowser.left(), kBrowser.top() + 17, kBrowser.width(), kBrowser.height() - 17));
    p.setClipping(false);
    // The mug and the plant.
    p.setBrush(QColor(244, 241, 234));
    p.drawRoundedRect(QRectF(372, 214, 24, 28), 2, 2);
    p.drawRect(QRectF(372, 214, 24, 14));
    p.setPen(QPen(QColor(244, 241, 234), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(393, 221, 7, 11), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 122, 79));
    p.drawRoundedRect(QRectF(502, 218, 24, 24), 5, 5);
    p.drawRect(QRectF(502, 218, 24, 10));
    struct Leaf {
        double angle;
        double height;
        QColor colour;
    };
    for (const Leaf& leaf : {Leaf{-28, 40, QColor(63, 174, 106)}, Leaf{0, 48, QColor(82, 196, 125)},
                             Leaf{26, 40, QColor(63, 174, 106)}}) {
        p.save();
        p.translate(515, 222);
        p.rotate(leaf.angle);
        p.setBrush(leaf.colour);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(-5, -leaf.height, 10, leaf.height), 5, 2);
        p.drawPath(shape);
        p.restore();
    }
    p.end();

    // The feed's three cards, one above the other, scrolled through the page.
    m_cards = TourPaint::layer(QSizeF(kFeed.width(), 3 * 112 + 104), ratio);
    QPainter c(&m_cards);
    c.setRenderHint(QPainter::Antialiasing);
    c.setPen(Qt::NoPen);
    const QColor tops[] = {QColor(255, 154, 61), QColor(90, 209, 255), QColor(126, 224, 129),
                           QColor(255, 154, 61)};
    const QColor bottoms[] = {QColor(255, 61, 119), QColor(76, 92, 255), QColor(30, 166, 114),
                              QColor(255, 61, 119)};
    // Cards 104 high follow each other every 112 points, a gap of 8. The fourth repeats the first
    // one's colours, so a scroll of 3 × 112 = 336 brings a card like the first back to the top.
    for (int i = 0; i < 4; ++i) {
        const QRectF card(0, i * 112, kFeed.width(), 104);
        QLinearGradient g(card.topLeft(), card.bottomLeft());
        g.setColorAt(0, tops[i]);
        g.setColorAt(1, bottoms[i]);
        c.setBrush(g);
        c.drawRoundedRect(card, 8, 8);
    }
    layersDrawn();
}

void DeskScene::paintEvent(QPaintEvent*) {
    // The layer spans the widget, so its size is checked in pixels too: 760 × 340 at ratio 2 needs
    // 1520 × 680.
    if (!layersCurrent() || m_layer.size() != size() * devicePixelRatioF())
        drawLayers();
    QPainter p(this);
    p.drawPixmap(0, 0, m_layer);
    // Stored for the feed's frame handler. The strip moves up by it, and the clip shows 118 of its
    // 440 points.
    m_feedOffset = feedOffset(loopPhase(now(), kFeedPeriod));
    const QRectF feed = feedRect();
    p.save();
    p.setClipRect(feed);
    p.drawPixmap(feed.topLeft() - QPointF(0, m_feedOffset), m_cards);
    p.restore();
    m_steamAt = loopPhase(now(), kSteamPeriod);
    const Steam s = steam(m_steamAt);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setOpacity(s.opacity);
    p.setBrush(QColor(255, 255, 255, 128));
    p.drawRoundedRect(QRectF(kSceneOrigin + QPointF(380, 196 - s.rise), QSizeF(6, 14)), 3, 3);
}

// ---- RulesStage ---------------------------------------------------------------------------

namespace {
struct SiteRow {
    const char* label;
    const char* pattern;
};
const SiteRow kAlways[] = {{"YouTube Shorts", "youtube.com/shorts"},
                           {"Instagram Reels", "instagram.com/reels"},
                           {"TikTok", "tiktok.com"}};
const SiteRow kFocus[] = {
    {"YouTube home", "youtube.com"}, {"Instagram feed", "instagram.com"}, {"X timeline", "x.com"}};
constexpr int kCardWidth = 270;
// Padding of 16, a header of 26, three rows of 28 with 12 above each, padding again: 178. rowRect
// uses the same sums.
constexpr int kCardHeight = 16 + 26 + 3 * (12 + 28) + 16;
constexpr int kRowWidth = kCardWidth - 2 * 16;

struct RulesCard {
    Symbol symbol;
    QColor tint;
    const char* title;
    const char* subtitle;
    const SiteRow* rows;
    double offset;
};
const RulesCard kRulesCards[] = {
    {Symbol::pawprint, kOrange, "Always", "any time", kAlways, 0},
    {Symbol::timer, kPurple, "During focus", "while the timer runs", kFocus, kFocusCardOffset}};

// Two cards and a gap of 22 are centred on the stage: (760 - 562) / 2 puts the first at 99, the
// second at 391.
QPointF cardOrigin(int card) {
    const double left = (kStageWidth - (2 * kCardWidth + 22)) / 2.0;
    return {left + card * (kCardWidth + 22), 34};
}

QImage greyed(const QImage& image) {
    // In plain ARGB32 a scan line can be read as QRgb with colours not multiplied by alpha. Each
    // pixel takes its weighted grey, 87 for pure red, and keeps its alpha, so soft edges stay
    // soft.
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int v = qGray(line[x]);
            line[x] = qRgba(v, v, v, qAlpha(line[x]));
        }
    }
    return img;
}
} // namespace

RulesStage::RulesStage(const StageServices& services, QWidget* parent)
    : Stage(services, parent), m_clock([this] { return loopPhase(now(), kRulesPeriod); },
                                       kRulesPeriod, rulesMotions(), this) {
    setAccessibleName(
        QStringLiteral("Two lists of sites: Always closed, and closed during focus sessions only"));
    connect(&m_clock, &MotionClock::frame, this, &RulesStage::frame);
}

void RulesStage::runningChanged(bool running) {
    m_clock.setRunning(running);
}

// Rows start at y = 34 + 16 + 26 + 12 = 88 and follow every 40 points: 88, 128, 168. The last ends
// at 196, 16 above the card's lower edge.
QRectF RulesStage::rowRect(int card, int row) const {
    const QPointF inner = cardOrigin(card) + QPointF(16, 16);
    const double y = inner.y() + 26 + 12 + row * (28 + 12);
    return QRectF(inner.x(), y, kRowWidth, 28);
}

// Five entries a card: title, subtitle, three labels. drawLayers picks them as c * 5, c * 5 + 1
// and c * 5 + 2 + i, so an entry added here shifts those that follow.
std::vector<StageText> RulesStage::layoutTexts() const {
    std::vector<StageText> out;
    for (int c = 0; c < 2; ++c) {
        const RulesCard& card = kRulesCards[c];
        const QPointF inner = cardOrigin(c) + QPointF(16, 16);
        const double textLeft = inner.x() + 26 + 8;
        const double textWidth = kRowWidth - 26 - 8;
        // The title over the subtitle, the two centred on the tile beside them.
        const QFont titleFont = TourPaint::font(15, QFont::Bold);
        const QFont subtitleFont = TourPaint::font(11);
        // Measured, as heights depend on the font in use. With 18 and 14 the pair starts 3 points
        // above the tile's top (13 - 16), and the two middles meet.
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double subtitleHeight = QFontMetricsF(subtitleFont).height();
        const double top = inner.y() + 13 - (titleHeight + subtitleHeight) / 2;
        out.push_back(text(QString::fromUtf8(card.title),
                           QRectF(textLeft, top, textWidth, titleHeight), titleFont, kLeft));
        out.push_back(text(QString::fromUtf8(card.subtitle),
                           QRectF(textLeft, top + titleHeight, textWidth, subtitleHeight),
                           subtitleFont, kLeft, QColor(60, 60, 67, 153)));
        for (int i = 0; i < 3; ++i) {
            const QRectF row = rowRect(c, i);
            // The label between the tile and the mark at the row's end.
            out.push_back(text(
                QString::fromUtf8(card.rows[i].label),
                QRectF(row.left() + 28 + 10, row.top(), kRowWidth - 28 - 10 - 28, row.height()),
                TourPaint::font(13, QFont::Medium), kLeft));
        }
    }
    return out;
}

// Splits what stays from what changes. Cards and headings go into m_cards; each row is rendered
// apart in a plain and a struck look for paintEvent to blend, without the mark at its end.
void RulesStage::drawLayers() {
    const double ratio = devicePixelRatioF();
    m_cards = TourPaint::layer(size(), ratio);
    QPainter p(&m_cards);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const std::vector<StageText> words = texts();
    for (int c = 0; c < 2; ++c) {
        const RulesCard& card = kRulesCards[c];
        const QPointF origin = cardOrigin(c);
        TourPaint::glassCard(p, QRectF(origin, QSizeF(kCardWidth, kCardHeight)), 18);
        const QRectF tile(origin + QPointF(16, 16), QSizeF(26, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(card.tint);
        p.drawRoundedRect(tile, 7, 7);
        Symbols::paint(p, card.symbol, tile.adjusted(5, 5, -5, -5), Qt::white);
        TourPaint::drawText(p, words[size_t(c * 5)]);
        TourPaint::drawText(p, words[size_t(c * 5 + 1)]);
        // Each row in its two looks, drawn once.
        for (int i = 0; i < 3; ++i) {
            const QString pattern = QString::fromUtf8(card.rows[i].pattern);
            QPixmap icon = TourPaint::layer(QSizeF(28, 28), ratio);
            {
                // This painter ends with its block, before the icon is copied into the two looks.
                QPainter ip(&icon);
                siteIcon(services(), ip, pattern, QRectF(0, 0, 28, 28));
            }
            StageText label = words[size_t(c * 5 + 2 + i)];
            label.box.translate(-rowRect(c, i).topLeft());
            // The plain look must come first: the struck pass changes `label` itself, adding the
            // strike and the grey.
            for (int struck = 0; struck < 2; ++struck) {
                QPixmap& look = m_rows[c][i][struck];
                look = TourPaint::layer(QSizeF(kRowWidth - 28, 28), ratio);
                QPainter lp(&look);
                lp.setRenderHint(QPainter::TextAntialiasing);
                if (struck) {
                    lp.setOpacity(0.45);
                    QImage grey = greyed(icon.toImage());
                    grey.setDevicePixelRatio(ratio);
                    lp.drawImage(QPointF(0, 0), grey);
                    lp.setOpacity(1);
                    label.font.setStrikeOut(true);
                    label.colour = QColor(60, 60, 67, 153);
                } else {
                    lp.drawPixmap(0, 0, icon);
                }
                TourPaint::drawText(lp, label);
            }
        }
    }
    p.end();
    for (int c = 0; c < 2; ++c) {
        m_paw[c] = TourPaint::layer(QSizeF(14, 14), ratio);
        QPainter pp(&m_paw[c]);
        pp.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(pp, Symbol::pawprint, QRectF(0, 0, 14, 14), kRulesCards[c].tint);
    }
    layersDrawn();
}

RowState RulesStage::state(int card, int row) const {
    return rulesRow(loopPhase(now(), kRulesPeriod), kRulesCards[card].offset, row);
}

void RulesStage::frame() {
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 3; ++i) {
            const RowState now = state(c, i);
            const RowState& drawn = m_drawn[size_t(c * 3 + i)];
            // Compared with what was last painted; a change of 0.004 is about one level in 255.
            // The box is widened because the paw may be scaled up: its centre is 9 from the row's
            // end, so 13 points fit to its right, a scale of about 1.85.
            if (std::abs(now.amount - drawn.amount) > 0.004 || now.pawScale != drawn.pawScale)
                update(rowRect(c, i).toAlignedRect().adjusted(0, -4, 4, 4));
        }
    }
}

void RulesStage::paintEvent(QPaintEvent*) {
    if (!layersCurrent() || m_cards.isNull())
        drawLayers();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, m_cards);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 3; ++i) {
            const RowState s = state(c, i);
            m_drawn[size_t(c * 3 + i)] = s;
            const QRectF row = rowRect(c, i);
            // The two looks cross over: at an amount of 0.3 the plain one is drawn at 0.7 and the
            // struck one at 0.3. At either end one is skipped.
            if (s.amount < 1) {
                p.setOpacity(1 - s.amount);
                p.drawPixmap(row.topLeft(), m_rows[c][i][0]);
            }
            if (s.amount > 0) {
                p.setOpacity(s.amount);
                p.drawPixmap(row.topLeft(), m_rows[c][i][1]);
            }
            // The mark at the row's end: a green dot, or the paw while the row is struck.
            const QPointF mark(row.right() - 9 + 16 - 16, row.center().y());
            if (s.amount < 1) {
                p.setOpacity(1 - s.amount);
                p.setPen(Qt::NoPen);
                p.setBrush(kGreen);
                p.drawEllipse(mark, 3, 3);
            }
            if (s.amount > 0)
                drawAbout(p, m_paw[c], mark, s.pawScale, s.amount);
            p.setOpacity(1);
        }
    }
}

// ---- CatPickStage -------------------------------------------------------------------------

CatPickStage::CatPickStage(const StageServices& services, const QString& breed, QWidget* parent)
    : StageWithCat(services, breed, catAnim(), catBox(), parent) {
    setAccessibleName(QStringLiteral("The cat you picked"));
    m_shadow = QPixmap(260, 66);
    m_shadow.fill(Qt::transparent);
    QPainter p(&m_shadow);
    QRadialGradient g(QPointF(130, 33), 130);
    g.setColorAt(0, QColor(0, 0, 0, 56));
    g.setColorAt(0.7, QColor(0, 0, 0, 30));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.scale(1, 66.0 / 260);
    p.fillRect(QRectF(0, 0, 260, 260), g);
}

QString CatPickStage::catAnim() {
    return QStringLiteral("happy");
}

QRect CatPickStage::catBox() {
    return {kStageWidth / 2 - 190, kStageHeight / 2 - 142 + 8, 380, 285};
}

// Draws the shadow alone. The cat is a child widget, and children are painted after their parent,
// so it comes out on top.
void CatPickStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPointF c = centred(QPointF(0, 120));
    p.drawPixmap(QPointF(c.x() - 130, c.y() - 33), m_shadow);
}

// ---- PromptStage --------------------------------------------------------------------------

// On Linux no system prompt asks: the user loads our extension on the browser's extensions
// page once, and it shows up in the list, switched on. The pointer clicks "Load unpacked".
namespace {
// kDevRowTop and kExtCardTop count from the mock's upper edge. The buttons end at 98 + 26 = 124,
// 10 above the card; the card, 86 high, ends at 220 of the 236.
constexpr double kMockWidth = 380;
constexpr double kMockHeight = 236;
constexpr double kMockRadius = 12;
constexpr double kDevRowTop = 98;
constexpr double kDevButtonHeight = 26;
constexpr double kExtCardTop = 134;
const QPointF kPromptCentre = centred(QPointF(0, 10));
// The pointer comes from this far down and to the right of the button it clicks.
const QPointF kPointerTravel(108, 66);
// The tip of the arrow in its 22 × 30 box, from the box's centre.
const QPointF kTipFromCentre(-9, -13.5);

QFont buttonFont() {
    return TourPaint::font(12, QFont::Medium);
}
} // namespace

PromptStage::PromptStage(const StageServices& services, QWidget* parent)
    : Stage(services, parent), m_clock([this] { return loopPhase(now(), kPromptPeriod); },
                                       kPromptPeriod, promptMotions(), this) {
    m_address = services.extensionsPage ? services.extensionsPage() : QString();
    if (m_address.isEmpty())
        m_address = QStringLiteral("chrome://extensions");
    setAccessibleName(QStringLiteral("The browser's extensions page: Load unpacked, and Brisko "
                                     "shows up switched on"));
    connect(&m_clock, &MotionClock::frame, this, &PromptStage::frame);
}

void PromptStage::runningChanged(bool running) {
    m_clock.setRunning(running);
}

QRectF PromptStage::mockRect() const {
    return QRectF(kPromptCentre.x() - kMockWidth / 2, kPromptCentre.y() - kMockHeight / 2,
                  kMockWidth, kMockHeight);
}

std::vector<StageText> PromptStage::layoutTexts() const {
    const QRectF m = mockRect();
    const double left = m.left() + 16;
    const double right = m.right() - 16;
    const QFont small = TourPaint::font(11);
    // The order is a contract with drawLayers and confirmButton: 0 tab, 1 address, 2 page title, 3
    // developer mode, 4 to 6 the buttons, from 7 on the extension's card.
    std::vector<StageText> out;
    // The tab strip and the toolbar with the page's address.
    out.push_back(text(QStringLiteral("Extensions"), QRectF(m.left() + 32, m.top() + 6, 120, 24),
                       small, kLeft));
    out.push_back(text(m_address, QRectF(m.left() + 22, m.top() + 33, m.width() - 22 - 64, 22),
                       small, kLeft, QColor(60, 60, 67)));
    // The page: its title, the developer-mode switch, and the developer buttons.
    out.push_back(text(QStringLiteral("Extensions"), QRectF(left, m.top() + 68, 150, 22),
                       TourPaint::font(15, QFont::Bold), kLeft));
    const QString devMode = QStringLiteral("Developer mode");
    const double devWidth = QFontMetricsF(small).horizontalAdvance(devMode) + 2;
    out.push_back(text(devMode, QRectF(right - 28 - 8 - devWidth, m.top() + 68, devWidth, 22),
                       small, kLeft, QColor(60, 60, 67)));
    double x = left;
    for (const QString& b : {QStringLiteral("Load unpacked"), QStringLiteral("Pack extension"),
                             QStringLiteral("Update")}) {
        // Twelve points of padding on each side: a label 80 wide makes a button of 104, and the
        // next starts 112 further on.
        const double w = QFontMetricsF(buttonFont()).horizontalAdvance(b) + 24;
        out.push_back(text(b, QRectF(x, m.top() + kDevRowTop, w, kDevButtonHeight), buttonFont(),
                           Qt::AlignCenter, kAccent));
        x += w + 8;
    }
    // Our extension's card, once loaded.
    const QRectF card(left, m.top() + kExtCardTop, right - left, 86);
    const double textLeft = card.left() + 12 + 32 + 12;
    const QFont name = TourPaint::font(13, QFont::Bold);
    const QString title = QStringLiteral("Brisko");
    const double nameWidth = QFontMetricsF(name).horizontalAdvance(title) + 2;
    out.push_back(text(title, QRectF(textLeft, card.top() + 10, nameWidth, 18), name, kLeft));
    out.push_back(text(QStringLiteral("1.0.0"),
                       QRectF(textLeft + nameWidth + 6, card.top() + 10, 40, 18), small, kLeft,
                       kSecondary));
    out.push_back(text(QStringLiteral("Reads the address of your active tab and closes it."),
                       QRectF(textLeft, card.top() + 28, card.right() - 12 - textLeft, 16), small,
                       kLeft, QColor(60, 60, 67)));
    out.push_back(text(QStringLiteral("Details"),
                       QRectF(card.left() + 12, card.bottom() - 26, 60, 18), small, kLeft,
                       kAccent));
    out.push_back(text(QStringLiteral("Remove"),
                       QRectF(card.left() + 72, card.bottom() - 26, 60, 18), small, kLeft,
                       kAccent));
    return out;
}

// Entry 4 is "Load unpacked", the first button laid out. The pointer's target and the pressed tint
// both come from here, so they follow a change of label or font.
QRectF PromptStage::confirmButton() const {
    return texts()[4].box;
}

QPointF PromptStage::pointerAt(const PromptFrame& f) const {
    // The pointer's box centre: its tip lands on the middle of the button.
    const QPointF end = confirmButton().center() - kTipFromCentre;
    // At f.cursor 0 the pointer is a full kPointerTravel away, at 0.5 it is 54 to the right and 33
    // below its goal, at 1 it has arrived.
    return end + kPointerTravel * (1 - f.cursor);
}

// The pointer is scaled about its box's centre, so the tip drifts as it shrinks: at 0.9, with the
// travel over, it is 0.9 to the right and 1.35 below the button's middle.
QPointF PromptStage::pointerTip(const PromptFrame& f) const {
    return pointerAt(f) + f.cursorScale * kTipFromCentre;
}

// At scale 1 the picture spans -11 to 11 and -15 to 17 about the centre, which leaves 3 points to
// spare on each side. frame() relies on this box to wipe the old pointer.
QRectF PromptStage::pointerBox(const PromptFrame& f) const {
    const QPointF at = pointerAt(f);
    return QRectF(at.x() - 14, at.y() - 18, 28, 38);
}

void PromptStage::drawLayers() {
    const double ratio = devicePixelRatioF();
    const QRectF m = mockRect();
    const std::vector<StageText> words = texts();
    // The mock lives in a picture of its own, so that it can shrink and fade as one.
    const QPointF pad(TourPaint::kGlassPad, TourPaint::kGlassPad);
    m_mock = TourPaint::layer(m.size() + QSizeF(2 * pad.x(), 2 * pad.y()), ratio);
    {
        QPainter p(&m_mock);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Moves the mock's corner to the pad, so the code below can go on using stage points, as
        // the text boxes do.
        p.translate(pad - m.topLeft());
        TourPaint::glassCard(p, m, kMockRadius);
        p.setPen(Qt::NoPen);
        // The tab strip: the page's tab, joined to the toolbar under it, then the window's
        // buttons at the far end.
        const QColor toolbar(255, 255, 255, 235);
        QPainterPath tab;
        // The two shapes overlap, and the default odd-even rule would leave a hole there.
        tab.setFillRule(Qt::WindingFill);
        tab.addRoundedRect(QRectF(m.left() + 10, m.top() + 6, 150, 28), 7, 7);
        tab.addRect(QRectF(m.left() + 10, m.top() + 20, 150, 10));
        p.setBrush(toolbar);
        p.drawPath(tab);
        Symbols::paint(p, Symbol::puzzlePiece, QRectF(m.left() + 16, m.top() + 12, 12, 12),
                       QColor(60, 60, 67));
        TourPaint::drawText(p, words[0]);
        windowButtons(p, QPointF(m.right() - 14, m.top() + 18), 9, QColor(60, 60, 67));
        // The toolbar: the address, and the extensions button.
        p.setPen(Qt::NoPen);
        p.setBrush(toolbar);
        p.drawRect(QRectF(m.left(), m.top() + 30, m.width(), 30));
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(QRectF(m.left() + 12, m.top() + 33, m.width() - 12 - 60, 22), 11, 11);
        TourPaint::drawText(p, words[1]);
        Symbols::paint(p, Symbol::puzzlePiece, QRectF(m.right() - 32, m.top() + 35, 18, 18),
                       QColor(60, 60, 67));
        p.setPen(QColor(0, 0, 0, 20));
        p.drawLine(QPointF(m.left(), m.top() + 60), QPointF(m.right(), m.top() + 60));
        // The page's title and the developer-mode switch, on.
        TourPaint::drawText(p, words[2]);
        TourPaint::drawText(p, words[3]);
        switchOn(p, QRectF(m.right() - 16 - 28, m.top() + 71, 28, 16));
        for (int i = 4; i < 7; ++i) {
            p.setPen(QPen(QColor(0, 0, 0, 40), 1));
            p.setBrush(QColor(255, 255, 255, 160));
            p.drawRoundedRect(words[size_t(i)].box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            TourPaint::drawText(p, words[size_t(i)]);
        }
    }
    // Once the click is over: our card in the list, switched on, and our button in the
    // toolbar. The mock shrinks away in this look only, a few sizes of it drawn once.
    m_added = m_mock.copy();
    {
        // The copy was taken after the first painter ended and holds the whole mock. Just what the
        // click adds is painted here, so the looks agree everywhere else.
        QPainter p(&m_added);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(pad - m.topLeft());
        const QRectF card(m.left() + 16, m.top() + kExtCardTop, m.width() - 32, 86);
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(card, 8, 8);
        extensionTile(p, QRectF(card.left() + 12, card.top() + 12, 32, 32));
        for (size_t i = 7; i < words.size(); ++i)
            TourPaint::drawText(p, words[i]);
        switchOn(p, QRectF(card.right() - 12 - 28, card.bottom() - 26, 28, 16));
        extensionTile(p, QRectF(m.right() - 54, m.top() + 35, 18, 18));
    }
    m_addedScaled.setSource(m_added);
    m_check.setSource(checkBadge(64, ratio));
    m_pointer = TourPaint::layer(QSizeF(22, 32), ratio);
    {
        QPainter p(&m_pointer);
        p.setRenderHint(QPainter::Antialiasing);
        const QPolygonF arrow({{2, 1.5},
                               {2, 23.9},
                               {7.3, 18.8},
                               {10.9, 27.2},
                               {14.5, 25.7},
                               {11, 17.4},
                               {18.4, 17.4}});
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawPolygon(arrow.translated(0, 2));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
    }
    layersDrawn();
}

// Finds the area to repaint by comparing with the values paintEvent stored. Before the first paint
// there is nothing to compare, so the whole stage is asked for.
void PromptStage::frame() {
    const double t = loopPhase(now(), kPromptPeriod);
    const PromptFrame f = promptFrame(t);
    const bool added = t >= kExtensionAddedAt;
    if (!m_drawnOnce) {
        update();
        return;
    }
    QRegion dirty;
    // The mock's full-size box is repainted: it holds the pressed button, the new card and
    // whatever a smaller mock leaves bare.
    if (f.success != m_drawn.success || f.pressed != m_drawn.pressed || added != m_drawnAdded)
        dirty += aboutRect(m_mock, mockRect().center(), 1.0);
    if (f.cursorOffset != m_drawn.cursorOffset || f.cursorScale != m_drawn.cursorScale ||
        f.success != m_drawn.success) {
        // Both the old place and the new one, or the pointer would leave a trail.
        dirty += pointerBox(m_drawn).toAlignedRect();
        dirty += pointerBox(f).toAlignedRect();
    }
    if (!dirty.isEmpty())
        update(dirty);
}

void PromptStage::paintEvent(QPaintEvent*) {
    if (!layersCurrent() || m_mock.isNull())
        drawLayers();
    const double t = loopPhase(now(), kPromptPeriod);
    const PromptFrame f = promptFrame(t);
    const bool added = t >= kExtensionAddedAt;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = mockRect().center();
    // at() has the shrinking built into its picture, so drawAbout gets scale 1.0 and does not
    // resample it. The look before the click is drawn at full size.
    if (added)
        drawAbout(p, m_addedScaled.at(f.mockScale), centre, 1.0, f.mockOpacity);
    else
        drawAbout(p, m_mock, centre, 1.0, f.mockOpacity);
    if (f.pressed) {
        // The button pressed in.
        QColor pressed = kAccent;
        pressed.setAlphaF(0.18f);
        p.setPen(Qt::NoPen);
        p.setBrush(pressed);
        p.drawRoundedRect(confirmButton().adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (f.checkOpacity > 0)
        drawAbout(p, m_check.at(f.checkScale), centre, 1.0, f.checkOpacity);
    // The pointer.
    const QPointF at = pointerAt(f);
    p.save();
    p.setOpacity(1 - f.success);
    p.translate(at);
    p.scale(f.cursorScale, f.cursorScale);
    // Half of the 22 × 30 box that kTipFromCentre is measured in: the arrow's tip at (2, 1.5)
    // comes to (-9, -13.5). Another offset would make the pointer miss the button.
    p.drawPixmap(QPointF(-11, -15), m_pointer);
    p.restore();
    // These describe what has been painted, which is what frame() must compare with, not the last
    // tick.
    m_drawn = f;
    m_drawnAdded = added;
    m_drawnOnce = true;
}

// ---- Confetti -----------------------------------------------------------------------------

namespace {
const QColor kPalette[kConfettiColors] = {
    QColor(255, 149, 0), QColor(255, 45, 85),  QColor(255, 204, 0),  QColor(52, 199, 89),
    QColor(0, 122, 255), QColor(175, 82, 222), QColor(255, 255, 255)};
} // namespace

Confetti::Confetti(const StageServices& services, QWidget* parent) : Stage(services, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (services.random)
        m_pieces = makeConfetti(*services.random);
    m_burst.setStartValue(0.0);
    m_burst.setEndValue(1.0);
    // Lasts until confettiEnd's time for a fall over the stage's height, rounded up to
    // milliseconds and at least 1.
    m_burst.setDuration(std::max(1, int(std::ceil(confettiEnd(m_pieces, kStageHeight) * 1000))));
    connect(&m_burst, &QVariantAnimation::valueChanged, this, [this] {
        const double t = m_burst.currentTime() / 1000.0;
        // m_elapsed still holds the time last drawn here: the first region wipes the old places,
        // the second draws the new.
        QRegion dirty = piecesRegion(m_elapsed) + piecesRegion(t);
        m_elapsed = t;
        update(dirty);
    });
    connect(&m_burst, &QVariantAnimation::finished, this, [this] {
        // The area is taken before the time moves to kConfettiSeconds; the paint itself comes
        // later and uses the new time. A value above 0 also tells runningChanged that the burst
        // has been played.
        update(piecesRegion(m_elapsed));
        m_elapsed = kConfettiSeconds;
    });
}

void Confetti::runningChanged(bool running) {
    // The burst starts when it first comes on screen, and waits while it is off it.
    if (running) {
        // A burst paused off screen goes on and one not yet played starts. One that has ended is
        // Stopped too, but its m_elapsed is no longer 0, so it stays ended.
        if (m_burst.state() == QAbstractAnimation::Paused)
            m_burst.resume();
        else if (m_burst.state() == QAbstractAnimation::Stopped && m_elapsed == 0)
            m_burst.start();
    } else if (m_burst.state() == QAbstractAnimation::Running) {
        m_burst.pause();
    }
}

QRegion Confetti::piecesRegion(double elapsed) const {
    QRegion region;
    for (const DrawnPiece& d : confettiFrame(m_pieces, elapsed, width(), height())) {
        // Holds a piece at any angle: one of size 10 is 10 × 5, its corners 5.6 from the middle,
        // and the reach is 7. The 2 extra points suffice up to a size of about 33.
        const double reach = m_pieces[size_t(d.index)].size / 2 + 2;
        region += QRectF(d.x - reach, d.y - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    return region;
}

void Confetti::paintEvent(QPaintEvent*) {
    const auto frame = confettiFrame(m_pieces, m_elapsed, width(), height());
    if (frame.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const DrawnPiece& d : frame) {
        // A drawn piece names its place in m_pieces; its position in `frame` would not do if
        // confettiFrame leaves some out.
        const ConfettiPiece& piece = m_pieces[size_t(d.index)];
        p.save();
        p.translate(d.x, d.y);
        p.rotate(d.angle * 180 / M_PI);
        p.setOpacity(d.alpha);
        p.fillRect(QRectF(-piece.size / 2, -piece.size / 4, piece.size, piece.size / 2),
                   kPalette[piece.color]);
        p.restore();
    }
}

// ---- TryStage -----------------------------------------------------------------------------

namespace {
constexpr int kBrowserWidth = 420;
constexpr int kBrowserHeight = 35 + 190;
// The card breathes by two points at its edges over 1.6 s: ten frames a second are plenty.
constexpr int kPulseFps = 10;
constexpr int kSpinnerFps = 20;
} // namespace

// The phase picks the path through the class: done shows a badge that grows under confetti, the
// others a browser card that pulses, with a spinner as well while watching.
TryStage::TryStage(const StageServices& services, const QString& name, TryPhase phase,
                   QWidget* parent)
    : Stage(services, parent), m_name(name), m_phase(phase),
      m_pulse([this] { return elapsed(); }, 2 * kPulseSwing, {{0, 2 * kPulseSwing, kPulseFps}},
              this),
      m_spin([this] { return elapsed(); }, 1.0, {{0, 1.0, kSpinnerFps}}, this) {
    setAccessibleName(phase == TryPhase::done
                          ? QStringLiteral("It worked: the cat closed the Short")
                          : QStringLiteral("A browser with a YouTube Short open"));
    if (phase == TryPhase::done) {
        m_confetti = new Confetti(services, this);
        m_confetti->setGeometry(0, 0, kStageWidth, kStageHeight);
    }
    m_grow.setStartValue(0.0);
    m_grow.setEndValue(1.0);
    m_grow.setDuration(springMilliseconds(0.5));
    // Linear because paintEvent puts the value through springEasing; a curve here would bend it
    // twice.
    m_grow.setEasingCurve(QEasingCurve(QEasingCurve::Linear));
    connect(&m_grow, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_pulse, &MotionClock::frame, this, [this] {
        // The pulse is drawn in steps of scale, so a repaint is due when the nearest step differs
        // from the one on screen. The margins take in the card's shadow, which reaches further
        // down than sideways.
        if (m_cardScaled.nearest(pulseScale(swing(elapsed(), kPulseSwing))) != m_scale)
            update(cardRect().toAlignedRect().adjusted(-40, -40, 40, 50));
    });
    connect(&m_spin, &MotionClock::frame, this,
            [this] { update(spinnerRect().toAlignedRect().adjusted(-2, -2, 2, 2)); });
}

double TryStage::elapsed() const {
    return m_shownAt < 0 ? 0.0 : now() - m_shownAt;
}

void TryStage::setName(const QString& name) {
    if (name == m_name)
        return;
    // The name is part of the laid-out words and of the pictures made from them. textsChanged()
    // deals with the words; a null picture makes paintEvent call drawLayers().
    m_name = name;
    textsChanged();
    m_card = QPixmap();
    m_badge = QPixmap();
    update();
}

void TryStage::runningChanged(bool running) {
    if (running && m_shownAt < 0)
        m_shownAt = now();
    if (m_phase == TryPhase::done) {
        // A finished animation is Stopped as well, but its current time is then its duration, so
        // the badge does not grow again when the stage comes back.
        if (running && m_grow.state() == QAbstractAnimation::Stopped && m_grow.currentTime() == 0)
            m_grow.start();
        else if (running && m_grow.state() == QAbstractAnimation::Paused)
            m_grow.resume();
        else if (!running && m_grow.state() == QAbstractAnimation::Running)
            m_grow.pause();
        return;
    }
    m_pulse.setRunning(running);
    m_spin.setRunning(running && m_phase == TryPhase::watching);
}

QRectF TryStage::cardRect() const {
    return QRectF(kStageWidth / 2.0 - kBrowserWidth / 2.0, 26, kBrowserWidth, kBrowserHeight);
}

QRectF TryStage::spinnerRect() const {
    // The capsule sits 66 below the page's centre; the spinner at its leading end.
    const double scale = m_scale > 0 ? m_scale : 1.0;
    // words.left() - 15 is the middle of the spinner's 14 points, beyond a gap of 8. That place is
    // then scaled about the card's centre, as the card's picture is: 60 points to the left become
    // 61.2 at scale 1.02, so the spinner stays in its capsule.
    const QPointF c = cardRect().center();
    const QRectF words = texts().size() > 1 ? texts()[1].box : QRectF();
    const QPointF spinner(words.left() - 8 - 14 + 7, words.center().y());
    const QPointF at = c + (spinner - c) * scale;
    return QRectF(at.x() - 8, at.y() - 8, 16, 16);
}

// One line when done; otherwise the tab's title, followed while watching by the sentence with the
// cat's name. drawLayers and spinnerRect take that sentence as entry 1.
std::vector<StageText> TryStage::layoutTexts() const {
    const QRectF card = cardRect();
    const double mid = card.top() + 17.5;
    if (m_phase == TryPhase::done) {
        const QPointF c = centred(QPointF(0, -18));
        return {text(QStringLiteral("It works! ") + m_name + QStringLiteral(" closed it."),
                     QRectF(c.x() - 360, c.y() + 42 + 12, 720, 30),
                     TourPaint::font(22, QFont::Bold), Qt::AlignCenter, Qt::white)};
    }
    std::vector<StageText> out{text(QStringLiteral("YouTube Shorts"),
                                    QRectF(card.left() + 10 + 31, mid - 13, 190 - 31 - 22, 26),
                                    TourPaint::font(12), kLeft)};
    if (m_phase == TryPhase::watching) {
        const QString words = m_name + QStringLiteral(" is watching…");
        const QFont f = TourPaint::font(12, QFont::Medium);
        const double tw = std::ceil(QFontMetricsF(f).horizontalAdvance(words)) + 2;
        // Padding 12, spinner 14, gap 8, the words, padding 12: 160 for words 114 wide. The words'
        // box alone is returned; drawLayers works the capsule out from it with the same numbers.
        const double w = 12 + 14 + 8 + tw + 12;
        const QPointF c(card.center().x(), card.top() + 35 + 95 + 66);
        out.push_back(
            text(words, QRectF(c.x() - w / 2 + 12 + 14 + 8, c.y() - 16, tw, 32), f, kLeft));
    }
    return out;
}

void TryStage::drawLayers() {
    const double ratio = devicePixelRatioF();
    const QRectF card = cardRect();
    const std::vector<StageText> words = texts();
    if (m_phase == TryPhase::done) {
        const QPointF c = centred(QPointF(0, -18));
        // The badge: the check mark over its line, drawn about the point it grows from.
        m_badge = TourPaint::layer(QSizeF(740, 190), ratio);
        QPainter p(&m_badge);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The picture's middle, where translate puts stage point c. As drawAbout scales about that
        // middle, the badge grows out of the check mark although the line hangs below it.
        const QPointF origin(370, 95);
        p.translate(origin - c);
        Symbols::paint(p, Symbol::checkmark, QRectF(c.x() - 42, c.y() - 42, 84, 84), Qt::white);
        StageText line = words[0];
        StageText shadow = line;
        shadow.colour = QColor(0, 0, 0, 80);
        shadow.box.translate(0, 1);
        TourPaint::drawText(p, shadow);
        TourPaint::drawText(p, line);
        layersDrawn();
        return;
    }
    const QPointF pad(TourPaint::kGlassPad, TourPaint::kGlassPad);
    m_card = TourPaint::layer(card.size() + QSizeF(2 * pad.x(), 2 * pad.y()), ratio);
    QPainter p(&m_card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(pad - card.topLeft());
    TourPaint::glassCard(p, card, 14);
    // Title bar: the tab, then the window's buttons at its far end.
    const double mid = card.top() + 17.5;
    const QRectF tab(card.left() + 10, mid - 13, 190, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(tab, 7, 7);
    siteIcon(services(), p, QStringLiteral("youtube.com/shorts"),
             QRectF(tab.left() + 9, mid - 8, 16, 16));
    TourPaint::drawText(p, words[0]);
    Symbols::paint(p, Symbol::xmark, QRectF(tab.right() - 9 - 9, mid - 4.5, 9, 9),
                   QColor(60, 60, 67, 153));
    windowButtons(p, QPointF(card.right() - 14, mid), 9, QColor(60, 60, 67));
    // Page.
    const QRectF page(card.left(), card.top() + 35, kBrowserWidth, 190);
    QPainterPath clip;
    // Gives the union of both shapes: round at the bottom, square at the top where the title bar
    // meets the page.
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(page, 14, 14);
    clip.addRect(page.adjusted(0, 0, 0, -20));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(clip);
    const QRectF shortCard(page.center().x() - 46, page.center().y() - 82, 92, 164);
    QLinearGradient g(shortCard.topLeft(), shortCard.bottomLeft());
    g.setColorAt(0, QColor(255, 154, 61));
    g.setColorAt(1, QColor(255, 61, 119));
    p.setBrush(g);
    p.drawRoundedRect(shortCard, 10, 10);
    if (m_phase == TryPhase::watching) {
        const StageText& words1 = words[1];
        const QRectF capsule(words1.box.left() - 12 - 14 - 8, words1.box.top(),
                             12 + 14 + 8 + words1.box.width() + 12, 32);
        p.setBrush(QColor(245, 245, 247, 225));
        p.drawRoundedRect(capsule, 16, 16);
        TourPaint::drawText(p, words1);
    }
    p.end();
    m_cardScaled.setSource(m_card);
    layersDrawn();
}

void TryStage::paintEvent(QPaintEvent*) {
    // Each phase fills one of the two pictures, so the null test must look at the one in use.
    if (!layersCurrent() || (m_phase == TryPhase::done ? m_badge.isNull() : m_card.isNull()))
        drawLayers();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_phase == TryPhase::done) {
        // Should the spring swing past 1, the scale follows it while the opacity stops at 1. The
        // floor of 1e-5 keeps the scale above 0.
        const double grow = springEasing(m_grow.currentValue().toDouble());
        drawAbout(p, m_badge, centred(QPointF(0, -18)), std::max(grow, 1e-5),
                  std::clamp(grow, 0.0, 1.0));
        return;
    }
    // Stored before the spinner is drawn, as spinnerRect reads m_scale; the pulse handler compares
    // with it too.
    m_scale = m_cardScaled.nearest(pulseScale(swing(elapsed(), kPulseSwing)));
    drawAbout(p, m_cardScaled.at(m_scale), cardRect().center(), 1.0, 1.0);
    if (m_phase == TryPhase::watching) {
        // A small spinner at the capsule's leading end.
        const QRectF r = spinnerRect();
        p.save();
        p.translate(r.center());
        p.scale(m_scale, m_scale);
        // One turn a second: 1.25 s gives 90 degrees.
        p.rotate(std::fmod(elapsed() * 360, 360));
        p.setPen(QPen(QColor(60, 60, 67), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, so this is three quarters of a ring.
        p.drawArc(QRectF(-6, -6, 12, 12), 0, 270 * 16);
        p.restore();
    }
}

// ---- DoneStage ----------------------------------------------------------------------------

namespace {
constexpr int kBobFps = 30;
constexpr double kPanelBarHeight = 30;
} // namespace

DoneStage::DoneStage(const StageServices& services, const QString& breed, QWidget* parent)
    : StageWithCat(services, breed, catAnim(), catBox(), parent),
      m_bob([this] { return elapsed(); }, 2 * kBobSwing, {{0, 2 * kBobSwing, kBobFps}}, this) {
    setAccessibleName(QStringLiteral("Brisko's cat in your panel's tray, and your cat cheering"));
    auto* confetti = new Confetti(services, this);
    confetti->setGeometry(0, 0, kStageWidth, kStageHeight);
    confetti->raise();
    connect(&m_bob, &MotionClock::frame, this, [this] {
        const double bob = swing(elapsed(), kBobSwing);
        // Changes below 0.1 / 12, about 0.008 of the bob, are not drawn. They add up, since
        // m_drawnBob is the last painted value.
        if (std::abs(bob - m_drawnBob) * 12 < 0.1)
            return;
        // Old and new place together, as the arrow is wiped and drawn again. A negative m_drawnBob
        // means not painted yet, and the new place then serves for both.
        update(arrowRect(m_drawnBob < 0 ? bob : m_drawnBob)
                   .toAlignedRect()
                   .united(arrowRect(bob).toAlignedRect()));
    });
}

double DoneStage::elapsed() const {
    return m_shownAt < 0 ? 0.0 : now() - m_shownAt;
}

QString DoneStage::catAnim() {
    return QStringLiteral("cheer");
}

QRect DoneStage::catBox() {
    return {kStageWidth / 2 - 165, kStageHeight / 2 - 124 + 76, 330, 248};
}

void DoneStage::runningChanged(bool running) {
    if (running && m_shownAt < 0)
        m_shownAt = now();
    m_bob.setRunning(running);
}

// Spans x from 551 to 619 and y from 6 to 24, centred in the panel's 30 points.
QRectF DoneStage::trayItem() const {
    const QPointF centre(kStageWidth / 2.0 + 205, kPanelBarHeight / 2);
    return QRectF(centre.x() - 34, 6, 68, 18);
}

// Entry 0 is the timer, placed after the cat's head, which ends 21 points into the tray item.
// Entry 1 is the clock, measured so that it ends 18 from the stage's edge.
std::vector<StageText> DoneStage::layoutTexts() const {
    const QRectF item = trayItem();
    const QFont clockFont = TourPaint::font(13, QFont::DemiBold);
    const QString clock = QStringLiteral("Tue 14:30");
    const double clockWidth = std::ceil(QFontMetricsF(clockFont).horizontalAdvance(clock)) + 2;
    return {text(QStringLiteral("24:59"), QRectF(item.left() + 23, item.top(), 42, item.height()),
                 TourPaint::font(12, QFont::DemiBold), kLeft, Qt::white),
            text(clock, QRectF(kStageWidth - 18 - clockWidth, 0, clockWidth, kPanelBarHeight),
                 clockFont, Qt::AlignRight | Qt::AlignVCenter, QColor(255, 255, 255, 230))};
}

// Places the 34 × 36 picture so that arrowOffset gives the middle of the arrow's upper edge: the
// arrow starts 4 points inside its picture.
QRectF DoneStage::arrowRect(double bob) const {
    const QPointF off = arrowOffset(bob);
    return QRectF(kStageWidth / 2.0 + off.x() - 17, off.y() - 4, 34, 36);
}

void DoneStage::drawLayers() {
    const double ratio = devicePixelRatioF();
    // The panel along the top of the screen, with the tray at its right end.
    m_panel = TourPaint::layer(QSizeF(kStageWidth, kPanelBarHeight), ratio);
    {
        QPainter p(&m_panel);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF bar(0, 0, kStageWidth, kPanelBarHeight);
        p.fillRect(bar, QColor(16, 16, 26, 120));
        p.fillRect(QRectF(0, kPanelBarHeight - 1, kStageWidth, 1), QColor(255, 255, 255, 40));
        // The applications menu at the left end.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        for (int i = 0; i < 9; ++i)
            p.drawEllipse(QPointF(20 + (i % 3) * 5, 10 + (i / 3) * 5), 1.5, 1.5);
        const std::vector<StageText> words = texts();
        TourPaint::drawText(p, words[1]);
        const QRectF item = trayItem();
        const double clockLeft = words[1].box.left();
        // The two symbols share the space between tray item and clock with three equal gaps. A
        // clock 62 wide starts at 680: (680 - 619 - 18 - 22) / 3 = 7. A wider one leaves less, and
        // the gap stops at 4.
        const double gap = std::max(4.0, (clockLeft - item.right() - 18 - 22) / 3);
        const QRectF wifi(item.right() + gap, 6, 18, 18);
        const QRectF battery(wifi.right() + gap, 4, 22, 22);
        Symbols::paint(p, Symbol::wifi, wifi, QColor(255, 255, 255, 230));
        Symbols::paint(p, Symbol::battery75, battery, QColor(255, 255, 255, 230));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 71));
        p.drawRoundedRect(item, 6, 6);
        drawCatHead(p, false, QRectF(item.left() + 4, item.top() + 1.5, 17, 15), Qt::white);
        TourPaint::drawText(p, words[0]);
    }
    m_arrow = TourPaint::layer(QSizeF(34, 36), ratio);
    {
        QPainter p(&m_arrow);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF arrow(4, 4, 26, 26);
        Symbols::paint(p, Symbol::arrowUp, arrow.translated(0, 1), QColor(0, 0, 0, 80));
        Symbols::paint(p, Symbol::arrowUp, arrow, Qt::white);
    }
    layersDrawn();
}

void DoneStage::paintEvent(QPaintEvent*) {
    if (!layersCurrent() || m_panel.isNull())
        drawLayers();
    QPainter p(this);
    p.drawPixmap(0, 0, m_panel);
    // The arrow is drawn from the stored value, so the frame handler knows exactly which box to
    // wipe.
    m_drawnBob = swing(elapsed(), kBobSwing);
    p.drawPixmap(arrowRect(m_drawnBob).topLeft(), m_arrow);
}
