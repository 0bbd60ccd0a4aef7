#include "cat/view/LiveCatView.h"

#include "cat/view/CatLoop.h"
#include "cat/view/CatWebView.h"
#include "cat/view/ViewSight.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// Pictures drawn ahead for a view still to come.
struct Ahead {
    QString breed;
    QString anim;
    QSize pixels;
    QString key;
    std::shared_ptr<const CatLoop> loop;
    // Given up on: the page could not draw them.
    bool failed = false;
};

// The pictures of every live cat of the program, shared by the views that show the same cat
// at the same size, and gone with the last of them.
struct Pictures {
    QPointer<CatWebView> page;
    QHash<QString, std::weak_ptr<const CatLoop>> loops;
    // The drawings under way, by what is drawn: the page drawing it (gone with a page that
    // went), and the views waiting for it.
    QHash<QString, QPointer<CatWebView>> drawing;
    QHash<QString, QList<QPointer<LiveCatView>>> waiting;
    // What is to be drawn ahead, in the order asked.
    QList<std::weak_ptr<Ahead>> ahead;
    // Counts the times drawing ahead was put off, so only the latest wait goes on.
    int aheadWaits = 0;
};

Pictures& pictures() {
    static Pictures shared;
    return shared;
}

// The program's page is drawing.
bool pageBusy() {
    const Pictures& shared = pictures();
    for (const QPointer<CatWebView>& page : shared.drawing) {
        if (page && page == shared.page)
            return true;
    }
    return false;
}

// Drawing ahead waits for the page to have had nothing to draw for this long, so a view
// that wants its own pictures goes first and the page's work is spread out.
constexpr int kAheadAfterMs = 500;

} // namespace

// The page has nothing to draw: the next drawing ahead starts a while later, unless the page
// has something to draw by then.
void LiveCatView::aheadSoon() {
    Pictures& shared = pictures();
    const int wait = ++shared.aheadWaits;
    if (!shared.page || shared.ahead.isEmpty() || pageBusy())
        return;
    QTimer::singleShot(kAheadAfterMs, shared.page.data(), [wait] {
        if (pictures().aheadWaits == wait)
            drawNextAhead();
    });
}

// Asks `page` for a loop, and hands it to the views and the drawings ahead waiting for it.
void LiveCatView::draw(CatWebView* page, const QString& key, const QString& breed,
                       const QString& anim, const QSize& pixels) {
    pictures().drawing.insert(key, page);
    ++pictures().aheadWaits;
    page->drawLoop(breed, anim, pixels, kPicturesASecond, page,
                   [key](std::optional<CatLoop> drawn) {
                       Pictures& shared = pictures();
                       shared.drawing.remove(key);
                       const QList<QPointer<LiveCatView>> views = shared.waiting.take(key);
                       std::shared_ptr<const CatLoop> loop;
                       if (drawn) {
                           loop = std::make_shared<const CatLoop>(std::move(*drawn));
                           for (auto it = shared.loops.begin(); it != shared.loops.end();)
                               it = it.value().expired() ? shared.loops.erase(it) : std::next(it);
                           shared.loops.insert(key, loop);
                       }
                       for (const std::weak_ptr<Ahead>& weak : std::as_const(shared.ahead)) {
                           if (const auto ahead = weak.lock(); ahead && ahead->key == key) {
                               ahead->loop = loop;
                               ahead->failed = !loop;
                           }
                       }
                       shared.ahead.removeIf([](const std::weak_ptr<Ahead>& weak) {
                           const auto ahead = weak.lock();
                           return !ahead || ahead->loop || ahead->failed;
                       });
                       for (const QPointer<LiveCatView>& view : views) {
                           if (view)
                               view->take(key, loop);
                       }
                       aheadSoon();
                   });
}

void LiveCatView::drawNextAhead() {
    Pictures& shared = pictures();
    if (!shared.page || pageBusy())
        return;
    while (!shared.ahead.isEmpty()) {
        const auto ahead = shared.ahead.first().lock();
        if (!ahead) {
            shared.ahead.removeFirst();
            continue;
        }
        if (const auto loop = shared.loops.value(ahead->key).lock()) {
            ahead->loop = loop;
            shared.ahead.removeFirst();
            continue;
        }
        draw(shared.page.data(), ahead->key, ahead->breed, ahead->anim, ahead->pixels);
        return;
    }
}

LiveCatView::Coordinator::Coordinator(std::unique_ptr<CatWebView> cat) : m_cat(std::move(cat)) {}

LiveCatView::Coordinator::~Coordinator() = default;

void LiveCatView::Coordinator::apply(const QString& breed, const QString& anim) {
    // A new cat replays the current animation; the page was reconfigured from scratch.
    if (breed != m_breed) {
        m_breed = breed;
        m_cat->configure(breed, QStringLiteral("sketch"));
        m_cat->play(anim, 1, true);
        // Stored here so the check below sees no change; otherwise a new breed with a new
        // animation would play it twice.
        m_anim = anim;
    }
    if (anim != m_anim) {
        m_anim = anim;
        m_cat->play(anim, 1, true);
    }
}

LiveCatView::LiveCatView(const QString& breed, const QString& anim, QWidget* parent)
    : LiveCatView(std::make_unique<CatWebView>(), breed, anim, parent) {}

LiveCatView::LiveCatView(std::unique_ptr<CatWebView> cat, const QString& breed, const QString& anim,
                         QWidget* parent)
    : QWidget(parent), m_coordinator(std::move(cat)), m_breed(breed), m_anim(anim) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_coordinator.cat().port()->openWhenUsed();
    m_coordinator.apply(m_breed, m_anim);

    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &LiveCatView::showNext);
    m_letGo.setSingleShot(true);
    m_letGo.setInterval(kLetGoMs);
    connect(&m_letGo, &QTimer::timeout, this, &LiveCatView::letGo);
    // Layouts size a view several times before it settles: the pictures are asked for once.
    m_askSoon.setSingleShot(true);
    m_askSoon.setInterval(50);
    connect(&m_askSoon, &QTimer::timeout, this, &LiveCatView::askForPictures);
    m_backdropSoon.setSingleShot(true);
    m_backdropSoon.setInterval(kBackdropAfterMs);
    connect(&m_backdropSoon, &QTimer::timeout, this, &LiveCatView::takeBackdrop);
    m_sight = std::make_unique<ViewSight>(this, [this] { sightChanged(); });
    watchAncestors();
}

LiveCatView::~LiveCatView() {
    m_sight.reset();
}

void LiveCatView::drawWith(CatWebView* page, const WindowList* windows) {
    pictures().page = page;
    ViewSight::setWindowList(windows);
    aheadSoon();
}

std::shared_ptr<void> LiveCatView::drawAhead(const QString& breed, const QString& anim,
                                             const QSize& size, qreal ratio) {
    auto ahead = std::make_shared<Ahead>();
    ahead->breed = breed;
    ahead->anim = anim;
    ahead->pixels =
        QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
    ahead->key = keyOf(breed, anim, ahead->pixels);
    Pictures& shared = pictures();
    if (const auto loop = shared.loops.value(ahead->key).lock()) {
        ahead->loop = loop;
    } else if (!ahead->key.isEmpty()) {
        shared.ahead.append(ahead);
        aheadSoon();
    }
    return ahead;
}

bool LiveCatView::isDrawn(const std::shared_ptr<void>& ahead) {
    return ahead && static_cast<const Ahead*>(ahead.get())->loop;
}

void LiveCatView::setBreed(const QString& breed) {
    setCat(breed, m_anim);
}

void LiveCatView::setAnim(const QString& anim) {
    setCat(m_breed, anim);
}

void LiveCatView::setCat(const QString& breed, const QString& anim) {
    m_breed = breed;
    m_anim = anim;
    m_coordinator.apply(m_breed, m_anim);
    if (isSeen())
        askForPictures();
}

QSize LiveCatView::sizeHint() const {
    return {205, 160};
}

bool LiveCatView::isSeen() const {
    return m_sight && m_sight->seen();
}

bool LiveCatView::hasPictures() const {
    return m_loop && !m_stillOnly && m_loopKey == key();
}

QSize LiveCatView::pixels() const {
    const qreal ratio = devicePixelRatioF();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

QString LiveCatView::key() const {
    return keyOf(m_breed, m_anim, pixels());
}

QString LiveCatView::keyOf(const QString& breed, const QString& anim, const QSize& pixels) {
    if (pixels.isEmpty())
        return {};
    return breed + QLatin1Char('|') + anim + QLatin1Char('|') + QString::number(pixels.width()) +
           QLatin1Char('x') + QString::number(pixels.height());
}

void LiveCatView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dropBackdrop();
    if (isSeen())
        m_askSoon.start();
}

bool LiveCatView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        dropBackdrop();
        watchAncestors();
    } else if (event->type() == QEvent::Move) {
        dropBackdrop();
    }
    return QWidget::event(event);
}

void LiveCatView::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors << ancestor;
        if (ancestor->isWindow())
            break;
    }
}

bool LiveCatView::eventFilter(QObject* watched, QEvent* event) {
    // Something under the view was drawn anew in this very pass (the view is drawn after it):
    // the view shows over that, and takes what lies under it again once all is still.
    // (Without one, the view's own pictures have what is under it drawn too: those are not
    // told apart, and a new backdrop is simply tried a while later.)
    if (event->type() == QEvent::Paint && !m_backdrop.isNull() && !m_takingBackdrop &&
        watched->isWidgetType()) {
        auto* ancestor = static_cast<QWidget*>(watched);
        const QRect mine(mapTo(ancestor, QPoint(0, 0)), size());
        if (static_cast<QPaintEvent*>(event)->region().intersects(mine)) {
            dropBackdrop();
            if (isPlaying())
                m_backdropSoon.start();
        }
    } else if (event->type() == QEvent::ParentChange || event->type() == QEvent::Move) {
        dropBackdrop();
    }
    return false;
}

void LiveCatView::takeBackdrop() {
    QWidget* top = window();
    if (!isPlaying() || top == this || size().isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage backdrop(pixels(), QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(ratio);
    backdrop.fill(Qt::transparent);
    m_takingBackdrop = true;
    top->render(&backdrop, QPoint(), QRegion(QRect(mapTo(top, QPoint(0, 0)), size())),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_takingBackdrop = false;
    m_backdrop = backdrop;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LiveCatView::dropBackdrop() {
    if (m_backdrop.isNull())
        return;
    m_backdrop = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (isPlaying())
        m_backdropSoon.start();
}

void LiveCatView::sightChanged() {
    if (isSeen()) {
        m_letGo.stop();
        askForPictures();
        play();
    } else {
        // Out of sight nothing is drawn; a while later only the picture on show stays.
        m_frames.stop();
        m_backdropSoon.stop();
        dropBackdrop();
        if (m_loop && !m_stillOnly)
            m_letGo.start();
    }
}

void LiveCatView::askForPictures() {
    const QString key = this->key();
    if (key.isEmpty() || hasPictures() || m_asked == key)
        return;
    Pictures& shared = pictures();
    if (const auto loop = shared.loops.value(key).lock()) {
        take(key, loop);
        return;
    }
    m_asked = key;
    if (shared.drawing.value(key)) {
        QList<QPointer<LiveCatView>>& waiting = shared.waiting[key];
        waiting.removeAll(nullptr);
        waiting.append(this);
        return; // already under way
    }
    // The program's page, or this view's own when the program has none.
    CatWebView* page = shared.page ? shared.page.data() : &m_coordinator.cat();
    shared.waiting[key] = {this};
    draw(page, key, m_breed, m_anim, pixels());
}

void LiveCatView::take(const QString& key, const std::shared_ptr<const CatLoop>& loop) {
    if (m_asked == key)
        m_asked.clear();
    // Pictures of a cat, a pose or a size this view no longer shows; or none at all, when the
    // page could not draw them (asked again once the view comes back into sight).
    if (!loop || loop->frames.isEmpty() || key != this->key())
        return;
    m_loop = loop;
    m_loopKey = key;
    m_stillOnly = false;
    m_shown = 0;
    m_clock.restart();
    update();
    if (isSeen())
        play();
    else
        m_letGo.start();
}

void LiveCatView::play() {
    if (!m_loop || m_stillOnly || !isSeen() || m_frames.isActive())
        return;
    m_backdropSoon.start();
    if (m_loop->holds && m_shown == m_loop->frames.size() - 1)
        return;
    // A moving pose keeps every frame of the screen; a slower one no more than it needs.
    m_frames.setTimerType(m_loop->fps >= 30 ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_frames.start(std::max(1, int(std::floor(1000.0 / m_loop->fps))));
    showNext();
}

void LiveCatView::showNext() {
    if (!m_loop)
        return;
    const qsizetype next = m_loop->frameAt(m_clock.elapsed() / 1000.0);
    if (next == m_shown)
        return;
    // Only what moves is drawn again.
    const QRect changed = m_loop->changed(m_shown, next);
    m_shown = next;
    const qreal ratio = m_loop->size.width() > 0 ? m_loop->size.width() / qreal(width()) : 1.0;
    update(QRectF(changed.x() / ratio, changed.y() / ratio, changed.width() / ratio,
                  changed.height() / ratio)
               .toAlignedRect()
               .adjusted(-1, -1, 1, 1));
    if (m_loop->holds && next == m_loop->frames.size() - 1)
        m_frames.stop();
}

void LiveCatView::letGo() {
    if (!m_loop || m_stillOnly || isSeen())
        return;
    auto still = std::make_shared<CatLoop>();
    still->fps = m_loop->fps;
    still->holds = true;
    still->size = m_loop->size;
    if (m_shown >= 0 && m_shown < m_loop->frames.size())
        still->frames = {m_loop->frames[m_shown]};
    m_shown = still->frames.isEmpty() ? -1 : 0;
    m_loop = std::move(still);
    m_stillOnly = true;
}

void LiveCatView::paintEvent(QPaintEvent* event) {
    if (m_takingBackdrop)
        return;
    QPainter painter(this);
    if (!m_backdrop.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(event->rect(), m_backdrop,
                          QRectF(QPointF(event->rect().topLeft()) * m_backdrop.devicePixelRatio(),
                                 QSizeF(event->rect().size()) * m_backdrop.devicePixelRatio()));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!m_loop || m_shown < 0 || m_shown >= m_loop->frames.size())
        return;
    const CatLoop::Frame& frame = m_loop->frames[m_shown];
    if (frame.picture.isNull())
        return;
    const qreal ratio = m_loop->size.width() > 0 ? m_loop->size.width() / qreal(width()) : 1.0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(frame.at.x() / ratio, frame.at.y() / ratio,
                             frame.picture.width() / ratio, frame.picture.height() / ratio),
                      frame.picture);
}
