#include "cat/view/ViewSight.h"

#include "platform/WindowList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

const WindowList* s_windows = nullptr;

QRect rectOf(const WindowInfo& w) {
    if (!w.x || !w.y || !w.width || !w.height)
        return {};
    return QRect(int(std::lround(*w.x)), int(std::lround(*w.y)), int(std::lround(*w.width)),
                 int(std::lround(*w.height)));
}

bool near(const QRect& a, const QRect& b) {
    constexpr int kSlack = 2;
    return std::abs(a.x() - b.x()) <= kSlack && std::abs(a.y() - b.y()) <= kSlack &&
           std::abs(a.width() - b.width()) <= kSlack && std::abs(a.height() - b.height()) <= kSlack;
}

} // namespace

ViewSight::ViewSight(QWidget* widget, std::function<void()> changed)
    : m_widget(widget), m_changed(std::move(changed)) {
    m_coverCheck.setInterval(kCoverCheckMs);
    m_coverCheck.setTimerType(Qt::CoarseTimer);
    connect(&m_coverCheck, &QTimer::timeout, this, &ViewSight::checkCover);
    m_widget->installEventFilter(this);
    follow();
}

ViewSight::~ViewSight() = default;

void ViewSight::setWindowList(const WindowList* windows) {
    s_windows = windows;
}

bool ViewSight::covered(const QList<WindowInfo>& frontToBack, qint64 ownerPid, const QRect& frame) {
    QRegion open(frame);
    for (const WindowInfo& window : frontToBack) {
        const QRect rect = rectOf(window);
        if (window.ownerPid == ownerPid && near(rect, frame))
            return open.isEmpty();
        if (!rect.isEmpty())
            open -= rect;
    }
    return false;
}

bool ViewSight::shown() const {
    // A minimised window, or one on another desktop, is unmapped and so not exposed. Qt's own
    // minimised state is not asked: it can lag behind, still minimised for a window restored.
    return m_widget->isVisible() && m_window && m_window->isExposed();
}

void ViewSight::follow() {
    // The widget may move to another window, and its window makes its native window late.
    QWidget* top = m_widget->window();
    if (top != m_top) {
        if (m_top && m_top != m_widget)
            m_top->removeEventFilter(this);
        m_top = top;
        if (m_top != m_widget)
            m_top->installEventFilter(this);
    }
    QWindow* window = top->windowHandle();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window) {
            m_window->installEventFilter(this);
            connect(m_window, &QWindow::windowStateChanged, this, &ViewSight::reconsider);
            connect(m_window, &QWindow::visibilityChanged, this, &ViewSight::reconsider);
        }
    }
    reconsider();
}

bool ViewSight::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::WinIdChange:
        if (watched == m_widget || watched == m_top)
            follow();
        break;
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        reconsider();
        break;
    case QEvent::WindowActivate:
        // Most often raised: look again now rather than at the next check.
        if (watched == m_top)
            checkCover();
        reconsider();
        break;
    default:
        break;
    }
    return false;
}

void ViewSight::checkCover() {
    bool covered = false;
    if (s_windows && m_top && shown()) {
        QRect frame = m_top->frameGeometry();
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            frame.translate(-primary->geometry().topLeft());
        covered = ViewSight::covered(s_windows->onScreenWindows(),
                                     QCoreApplication::applicationPid(), frame);
    }
    if (covered != m_covered) {
        m_covered = covered;
        reconsider();
    }
}

void ViewSight::reconsider() {
    const bool shownNow = shown();
    if (shownNow && s_windows && !m_coverCheck.isActive()) {
        m_coverCheck.start();
    } else if (!shownNow) {
        m_coverCheck.stop();
        m_covered = false;
    }
    const bool seen = shownNow && !m_covered;
    if (seen == m_seen)
        return;
    m_seen = seen;
    if (m_changed)
        m_changed();
}
