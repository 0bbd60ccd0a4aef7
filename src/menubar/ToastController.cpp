/*
 * Shows one toast at a time and takes it down by timer, by button or when the next one comes. show
 * replaces the current surface and stamps the new one with a generation number, which its two
 * callbacks and its timer carry. They end in dismissIfCurrent, which acts while that number is
 * still the latest.
 */
#include "menubar/ToastController.h"

#include "platform/Scheduler.h"

#include <QPointer>

#include <algorithm>

ToastSurface::~ToastSurface() = default;

Point placeToast(Point point, Size size, const Rect& visible) {
    constexpr double m = ToastController::kMargin;
    // With a width of 300 and a visible range of 0 to 1000, a point at x = 950 starts at 800 and
    // is pulled back to 1000 - 300 - 8 = 692.
    double x = point.x - size.width / 2;
    x = std::max(x, visible.minX() + m);
    x = std::min(x, visible.maxX() - size.width - m);
    double y = point.y - size.height;
    y = std::max(y, visible.minY() + m);
    y = std::min(y, visible.maxY() - size.height - m);
    return {x, y};
}

ToastController::ToastController(Scheduler& scheduler, SurfaceFactory makeSurface,
                                 std::function<Rect(Point)> visibleFrameAt, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_makeSurface(std::move(makeSurface)),
      m_visibleFrameAt(std::move(visibleFrameAt)) {}

ToastController::~ToastController() = default;

void ToastController::show(const QString& text, const QString& button, std::function<void()> action,
                           Point anchor) {
    dismiss();
    const quint64 generation = ++m_generation;
    // The callbacks may outlive the controller, or the action may delete it, so they check this
    // pointer before use.
    QPointer<ToastController> self(this);
    ToastContent content{text, button,
                         [self, generation, action = std::move(action)] {
                             if (action)
                                 action();
                             // The action may have shown a toast of its own: that one stays.
                             if (self)
                                 self->dismissIfCurrent(generation);
                         },
                         [self, generation] {
                             if (self)
                                 self->dismissIfCurrent(generation);
                         }};
    if (!m_makeSurface)
        return;
    m_surface = m_makeSurface(content);
    if (!m_surface)
        return;
    const Rect visible = m_visibleFrameAt ? m_visibleFrameAt(anchor) : Rect{};
    m_surface->showAt(placeToast(anchor, m_surface->fittingSize(), visible));
    // An early dismissal leaves this timer running: it later finds no surface, or a newer
    // generation, and does nothing.
    m_scheduler.after(kLifetime, this, [this, generation] { dismissIfCurrent(generation); });
}

void ToastController::dismiss() {
    if (!m_surface)
        return;
    // The member is emptied first, so isShown is already false and a nested dismiss returns at
    // once while the surface fades.
    std::unique_ptr<ToastSurface> surface = std::move(m_surface);
    surface->fadeOut();
}

void ToastController::dismissIfCurrent(quint64 generation) {
    if (generation == m_generation)
        dismiss();
}
