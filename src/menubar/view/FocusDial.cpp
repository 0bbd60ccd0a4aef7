#include "menubar/view/FocusDial.h"

#include "menubar/FocusDialFigures.h"

#include <QAccessible>
#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
const QColor kViolet = QColor::fromRgbF(0.55f, 0.36f, 0.98f);
const QColor kPink = QColor::fromRgbF(0.93f, 0.36f, 0.75f);
const QColor kPurple = QColor(175, 82, 222);
} // namespace

using namespace FocusDialFigures;

int FocusDial::arcSpan(double progress) {
    return int(std::lround(drawnFraction(progress) * 360.0 * 16.0));
}

FocusDial::FocusDial(QWidget* center, QWidget* parent)
    : QWidget(parent), m_center(center), m_slide(new QVariantAnimation(this)),
      m_breathe(new QVariantAnimation(this)) {
    if (m_center)
        m_center->setParent(this);
    m_slide->setDuration(int(kProgressSeconds * 1000));
    m_slide->setEasingCurve(QEasingCurve::Linear);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        // A session's second moves the arc's end by less than a pixel: draw the steps one
        // can see, and the end.
        if (std::abs(arcSpan(m_shown) - m_paintedSpan) >= kArcStep || m_shown == m_target)
            update();
    });
    // There and back, 4 s each way, for ever.
    m_breathe->setDuration(int(kBreatheSeconds * 2000));
    m_breathe->setStartValue(0.0);
    m_breathe->setKeyValueAt(0.5, 1.0);
    m_breathe->setEndValue(0.0);
    m_breathe->setEasingCurve(QEasingCurve::Linear);
    m_breathe->setLoopCount(-1);
    connect(m_breathe, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Ease in and out on each half.
        const double t = v.toDouble();
        m_breath = 0.5 - 0.5 * std::cos(t * M_PI);
        // The whole swing is a little over a pixel: repaint only when the ring has moved a
        // visible step, not at every animation frame.
        if (std::abs(m_breath - m_paintedBreath) >= kBreathStep) {
            m_paintedBreath = m_breath;
            update();
        }
    });
    setFixedSize(176, 176);
}

FocusDial::~FocusDial() = default;

void FocusDial::setProgress(double progress) {
    const double to = drawnFraction(progress);
    if (to == m_target)
        return;
    // Nobody sees a hidden ring slide.
    if (!isVisible()) {
        setProgressNow(progress);
        return;
    }
    m_target = to;
    m_slide->stop();
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(to);
    m_slide->start();
    tellAssistiveTools();
}

void FocusDial::setProgressNow(double progress) {
    m_slide->stop();
    m_target = m_shown = drawnFraction(progress);
    update();
    tellAssistiveTools();
}

void FocusDial::tellAssistiveTools() {
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, std::round(m_target * 100.0));
    QAccessible::updateAccessibility(&event);
}

void FocusDial::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    // A session that ends stops the breathing at once; one that starts waits for the
    // next opening, as the ring is built afresh each time.
    if (!running) {
        m_breathing = false;
        m_breathe->stop();
        m_breath = m_paintedBreath = 0;
    }
    update();
}

double FocusDial::scale() const {
    return m_running && m_breathing ? 1.0 + (kBreatheScale - 1.0) * m_breath : 1.0;
}

void FocusDial::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_running && !m_breathing) {
        m_breathing = true;
        m_breathe->start();
    }
}

void FocusDial::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden dial costs nothing: no breathing, and the slide ends where it was going.
    m_breathe->stop();
    m_breathing = false;
    m_breath = m_paintedBreath = 0;
    if (m_slide->state() != QAbstractAnimation::Stopped) {
        m_slide->stop();
        m_shown = m_target;
    }
}

void FocusDial::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_center) {
        // The size it will take: a centre of fixed size is not its hint.
        const QSize size = m_center->sizeHint()
                               .expandedTo(m_center->minimumSize())
                               .boundedTo(m_center->maximumSize());
        m_center->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

void FocusDial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    painter.translate(c);
    painter.scale(scale(), scale());
    painter.translate(-c);

    const double inset = kPadding + kLineWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(kTrackOpacity);
    QPen trackPen(track, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(trackPen);
    painter.drawEllipse(ring);

    // Qt's angles run counter-clockwise from 3 o'clock: start at 90° and go negative.
    m_paintedSpan = arcSpan(m_shown);
    const int span = -m_paintedSpan;
    // The glow: a few wide faint strokes under the arc.
    const Glow g = glow(m_running);
    for (int i = 3; i >= 1; --i) {
        QColor halo = kPurple;
        halo.setAlphaF(g.opacity / 3.0);
        painter.setPen(QPen(halo, kLineWidth + g.radius * i / 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, 90 * 16, span);
    }
    // Conical gradients run counter-clockwise too; the stops are symmetric, so pink still
    // sits at 6 o'clock.
    QConicalGradient gradient(ring.center(), 90);
    gradient.setColorAt(0.0, kViolet);
    gradient.setColorAt(0.5, kPink);
    gradient.setColorAt(1.0, kViolet);
    painter.setPen(QPen(QBrush(gradient), kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.drawArc(ring, 90 * 16, span);
}
