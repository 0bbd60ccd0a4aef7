#include "cat/view/CatPanel.h"

#include "cat/view/CatMouseView.h"
#include "platform/Geometry.h"
#include "platform/PanelHints.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Far beyond any desktop, yet safe to round to an int.
constexpr double kCoordinateLimit = 1e7;

int whole(double v) {
    if (!std::isfinite(v))
        return 0;
    return qRound(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

QRectF primaryGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

// Hears the application's quit before Qt asks the windows to close.
class QuitListener : public QObject {
public:
    QuitListener(QObject* parent, std::function<void()> onQuit)
        : QObject(parent), m_onQuit(std::move(onQuit)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            m_onQuit();
        return false;
    }

private:
    std::function<void()> m_onQuit;
};

PanelHints hintsFor(int behavior) {
    return {(behavior & CatCollection::joinAllSpaces) != 0,
            (behavior & CatCollection::ignoresCycle) != 0};
}

} // namespace

CatPanel::CatPanel(Scheduler& scheduler, Workspace* workspace, WindowManagerHints* hints)
    : QWidget(nullptr), m_scheduler(scheduler), m_hints(hints) {
    // All of these before the native window exists: the see-through visual is picked then.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setWindowFlags(wantedFlags());
    setWindowRole(QString::fromLatin1(kPanelWindowRole));

    m_mouse = new CatMouseView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_mouse);

    setGeometry(toQt(m_frame));

    if (workspace) {
        connect(workspace, &Workspace::screensDidSleep, this, [this] {
            m_screensAsleep = true;
            occlusionMayHaveChanged();
        });
        connect(workspace, &Workspace::screensDidWake, this, [this] {
            m_screensAsleep = false;
            occlusionMayHaveChanged();
        });
    }
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &CatPanel::followPrimaryScreen);
    followPrimaryScreen();
    // Qt quits only once every window has agreed to close: the panel has to hear of the quit.
    qApp->installEventFilter(new QuitListener(this, [this] { applicationQuits(); }));
}

CatPanel::~CatPanel() {
    // The window goes with QWidget's half of us; by then nothing of ours may hear from it.
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_occlusionHandler = nullptr;
    while (m_cursorPushes > 0)
        popCursor();
}

void CatPanel::setCatView(QWidget* view) {
    m_mouse->setCatView(view);
}

QRect CatPanel::toQt(const Rect& frame) {
    // The same flip as the screens', run backwards: a rectangle at Qt's origin tells the offset.
    const Rect atOrigin = globalFromQt(QRectF(0, 0, frame.width, frame.height), primaryGeometry());
    return QRect(whole(frame.x - atOrigin.x), whole(atOrigin.y - frame.y),
                 std::max(1, whole(frame.width)), std::max(1, whole(frame.height)));
}

Rect CatPanel::fromQt(const QRectF& rect) {
    return globalFromQt(rect, primaryGeometry());
}

Rect CatPanel::frame() const {
    return m_frame;
}

void CatPanel::setFrame(const Rect& frame) {
    const bool resized = frame.width != m_frame.width || frame.height != m_frame.height;
    m_frame = frame;
    applyGeometry();
    update();
    // The window system keeps the mouse region the size it had when the mouse was let in.
    if (resized && !m_ignoresMouse)
        resetInputRegion();
    else if (resized && ownInputRegion())
        applyInputRegion();
}

void CatPanel::resetInputRegion() {
    m_inputRegionPending = false;
    if (!m_window)
        return;
    if (ownInputRegion()) {
        m_appliedRegion.reset();
        applyInputRegion();
        return;
    }
    // Qt writes the region only when the flag changes, and a window manager that frames the
    // window follows the region only when it changes after it took the window: go through the
    // other value and back.
    const Qt::WindowFlags flags = wantedFlags();
    m_window->setFlags(flags ^ Qt::WindowTransparentForInput);
    m_window->setFlags(flags);
    overrideWindowFlags(flags);
}

void CatPanel::setOrigin(Point origin) {
    m_frame.x = origin.x;
    m_frame.y = origin.y;
    applyGeometry();
}

void CatPanel::applyGeometry() {
    // Qt hears of the place from the window manager's answer, as it does of a user's move.
    const bool windowManagerPlaces =
        m_hints && m_window && m_window->isVisible() && m_hints->placesMappedWindows();
    if (!windowManagerPlaces)
        setGeometry(toQt(m_frame));
    tellPlaced();
}

void CatPanel::tellPlaced() {
    // Only a window the desktop knows of: a new one hears of its place when it maps.
    if (m_hints && m_window)
        m_hints->placed(nativeWindow(), toQt(m_frame));
}

void CatPanel::followPrimaryScreen() {
    if (m_primary)
        disconnect(m_primary, nullptr, this, nullptr);
    m_primary = QGuiApplication::primaryScreen();
    if (m_primary) {
        // y up hangs on the primary screen's height: the same frame lands elsewhere in Qt's terms.
        connect(m_primary, &QScreen::geometryChanged, this, [this] { applyGeometry(); });
    }
    applyGeometry();
}

Qt::WindowFlags CatPanel::wantedFlags() const {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                            Qt::NoDropShadowWindowHint;
    flags |= m_level == CatLevel::status ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
    // A panel that sets its mouse region itself keeps Qt's hands off it.
    if (m_ignoresMouse && !ownInputRegion())
        flags |= Qt::WindowTransparentForInput;
    return flags;
}

void CatPanel::applyFlags() {
    const Qt::WindowFlags flags = wantedFlags();
    if (m_window) {
        // On the live window: QWidget::setWindowFlags would hide it and make it anew.
        if (m_window->flags() != flags)
            m_window->setFlags(flags);
        overrideWindowFlags(flags);
    } else if (windowFlags() != flags) {
        setWindowFlags(flags);
    }
}

void CatPanel::setIgnoresMouse(bool ignores) {
    m_ignoresMouse = ignores;
    applyFlags();
    if (ownInputRegion())
        applyInputRegion();
}

void CatPanel::setMouseRegion(const std::optional<Rect>& region) {
    m_mouseRegion = region;
    if (ownInputRegion() && m_ignoresMouse)
        applyInputRegion();
}

bool CatPanel::ownInputRegion() const {
    return m_hints && m_hints->pointerOnlyOverOwnWindows();
}

void CatPanel::applyInputRegion() {
    if (!m_window)
        return;
    // Letting the mouse through keeps it over the cat all the same: that is where the pointer
    // comes over us, and the only way we hear of it.
    std::optional<QRect> region;
    if (!m_ignoresMouse)
        region = QRect(QPoint(0, 0), toQt(m_frame).size());
    else if (m_mouseRegion)
        region = toQt(*m_mouseRegion).translated(-toQt(m_frame).topLeft());
    if (m_appliedRegion && *m_appliedRegion == region)
        return;
    m_appliedRegion = region;
    m_hints->setInputRegion(nativeWindow(), region);
}

void CatPanel::setLevel(CatLevel level) {
    m_level = level;
    applyFlags();
}

void CatPanel::setCollectionBehavior(int behavior) {
    const bool changed = hintsFor(behavior) != hintsFor(m_behavior);
    m_behavior = behavior;
    if (!changed || !m_window)
        return;
    if (isVisible() && m_window->isExposed())
        sendHints();
    else
        m_hintsPending = true;
}

void CatPanel::sendHints() {
    m_hintsPending = false;
    if (m_hints) {
        m_hints->whileMapped(nativeWindow(), hintsFor(m_behavior));
        m_hints->placed(nativeWindow(), toQt(m_frame));
    }
}

quintptr CatPanel::nativeWindow() {
    // Qt's X11 side makes a new X window at the next show after the stacking hint changed,
    // and QWidget::winId() keeps the old one's id: ask the window itself.
    return m_window ? quintptr(m_window->winId()) : quintptr(winId());
}

void CatPanel::watchWindow() {
    QWindow* window = windowHandle();
    if (!window || window == m_window)
        return;
    m_window = window;
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &CatPanel::occlusionMayHaveChanged);
}

void CatPanel::orderFrontWithoutActivating() {
    if (!windowHandle())
        winId();
    watchWindow();
    applyFlags();
    if (m_inputRegionPending)
        resetInputRegion();
    if (!isVisible()) {
        if (m_hints) {
            // Its place first: a window manager that places windows itself can map it there.
            m_hints->placed(nativeWindow(), toQt(m_frame));
            m_hints->beforeMap(nativeWindow(), hintsFor(m_behavior));
        }
        // The window manager listens to requests about the window only once it has taken it:
        // the hints and the mouse region go again when the window is up.
        m_hintsPending = true;
        m_inputRegionPending = true;
    }
    show();
    raise();
}

void CatPanel::orderOut() {
    hide();
}

bool CatPanel::occlusionVisible() const {
    return isVisible() && m_window && m_window->isExposed() && !m_screensAsleep;
}

void CatPanel::setOcclusionHandler(std::function<void()> handler) {
    m_occlusionHandler = std::move(handler);
}

void CatPanel::occlusionMayHaveChanged() {
    const bool visible = occlusionVisible();
    if (visible == m_lastVisible)
        return;
    m_lastVisible = visible;
    if (m_occlusionHandler)
        m_occlusionHandler();
}

void CatPanel::applicationQuits() {
    m_quitting = true;
    // Runs only when the quit was called off: a window refused it, and the program goes on
    // with its cat.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_quitting = false;
            if (m_closedByQuit) {
                m_closedByQuit = false;
                orderFrontWithoutActivating();
            }
        },
        Qt::QueuedConnection);
}

bool CatPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
            // Mapped and taken by the window manager: now it listens to requests about it.
            if (m_hintsPending && m_window->isExposed())
                sendHints();
            if (m_inputRegionPending && m_window->isExposed())
                resetInputRegion();
            occlusionMayHaveChanged();
            break;
        case QEvent::Enter:
            m_pointerInside = true;
            break;
        case QEvent::Leave:
            m_pointerInside = false;
            break;
        case QEvent::MouseButtonPress:
            m_pointerInside = true;
            m_buttonDown = true;
            break;
        case QEvent::MouseButtonRelease:
            m_buttonDown = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
            break;
        case QEvent::PlatformSurface:
            // A new native window knows none of the hints of the old one.
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
                m_hintsPending = true;
                m_inputRegionPending = true;
            }
            occlusionMayHaveChanged();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CatPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    occlusionMayHaveChanged();
}

void CatPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    occlusionMayHaveChanged();
}

void CatPanel::closeEvent(QCloseEvent* event) {
    // Hidden and shown for the life of the program, and closed only with it.
    if (!m_quitting) {
        event->ignore();
        return;
    }
    m_closedByQuit = m_closedByQuit || isVisible();
    event->accept();
}

void CatPanel::setMouseHandlers(CatMouseHandlers handlers) {
    // The engine reads the pointer itself; the event stays here.
    const auto wrap = [](std::function<void()> fn) -> CatMouseView::Handler {
        return [fn = std::move(fn)](QMouseEvent*) {
            if (fn)
                fn();
        };
    };
    m_mouse->onDown = wrap(std::move(handlers.onDown));
    m_mouse->onDrag = wrap(std::move(handlers.onDrag));
    m_mouse->onUp = wrap(std::move(handlers.onUp));
    m_mouse->onRightClick = wrap(std::move(handlers.onRightClick));
}

Point CatPanel::mouseLocation() const {
    // Away from our windows the X pointer under a Wayland compositor stays where it last was
    // over one of them: there the pointer is nowhere we know of, which no screen holds.
    if (ownInputRegion() && !m_pointerInside && !m_buttonDown)
        return {-kCoordinateLimit, -kCoordinateLimit};
    const Rect at = fromQt(QRectF(QPointF(QCursor::pos()), QSizeF(0, 0)));
    return {at.x, at.y};
}

void CatPanel::pushClosedHand() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    ++m_cursorPushes;
}

void CatPanel::popCursor() {
    // Only our own pushes: someone else's busy cursor stays.
    if (m_cursorPushes == 0)
        return;
    --m_cursorPushes;
    QGuiApplication::restoreOverrideCursor();
}

void CatPanel::popUpMenu(QMenu* menu) {
    if (!menu)
        return;
    // Nothing to choose from: nothing to show.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // The guard's poll holds back while the menu is open. The scope lives in the connection,
    // so it ends when the menu hides, or at the latest when the menu is deleted.
    auto scope = std::make_shared<ModalScope>(m_scheduler);
    connect(menu, &QMenu::aboutToHide, menu, [menu, scope]() mutable {
        scope.reset();
        menu->deleteLater();
    });
    menu->popup(QCursor::pos());
}
