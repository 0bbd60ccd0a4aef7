#pragma once

#include "platform/Geometry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Scheduler;

// What one toast says.
struct ToastContent {
    QString text;   // plain text
    QString button; // the action button's title
    std::function<void()> action;
    std::function<void()> close;
};

// One toast window on screen, made by the view layer. Positions are y-up global points.
class ToastSurface {
public:
    virtual ~ToastSurface();
    virtual Size fittingSize() const = 0;
    // Puts the toast's bottom-left corner at `origin` and fades it in without taking focus.
    virtual void showAt(Point origin) = 0;
    // Fades out, then goes away for good; the surface may be destroyed right after.
    virtual void fadeOut() = 0;
};

// The bottom-left corner of a toast of `size` whose top edge is centred on `point`,
// kept 8 points inside `visible`; where the toast does not fit, the upper bound wins.
Point placeToast(Point point, Size size, const Rect& visible);

// The toast's life: at most one at a time, gone after 8 seconds, and the action button
// runs the caller's action before the toast goes.
class ToastController : public QObject {
    Q_OBJECT
public:
    static constexpr double kLifetime = 8.0;
    static constexpr double kMargin = 8.0;

    using SurfaceFactory = std::function<std::unique_ptr<ToastSurface>(const ToastContent&)>;

    ToastController(Scheduler& scheduler, SurfaceFactory makeSurface,
                    std::function<Rect(Point)> visibleFrameAt, QObject* parent = nullptr);
    ~ToastController() override;

    void show(const QString& text, const QString& button, std::function<void()> action,
              Point anchor);
    void dismiss();
    bool isShown() const { return bool(m_surface); }

private:
    void dismissIfCurrent(quint64 generation);

    Scheduler& m_scheduler;
    SurfaceFactory m_makeSurface;
    std::function<Rect(Point)> m_visibleFrameAt;
    std::unique_ptr<ToastSurface> m_surface;
    // Counts the toasts shown; a timer or a button of an older toast leaves a newer one alone.
    quint64 m_generation = 0;
};
