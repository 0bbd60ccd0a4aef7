#pragma once

#include "onboarding/TourFlow.h"
#include "onboarding/TourTimelines.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class RandomSource;

// What the tour's pictures need from outside: the time, the cat and the site tiles. The
// settings window's site icon and live cat are plugged in by the launch; a plain tile and an
// empty box stand in until then.
struct StageServices {
    std::function<double()> wallTime;
    RandomSource* random = nullptr;
    // Draws a site's brand tile in the square.
    std::function<void(QPainter&, const QString& pattern, const QRectF&)> siteIcon;
    // A cat playing an animation; the caller sets its geometry.
    std::function<QWidget*(const QString& breed, const QString& anim, QWidget* parent)> liveCat;
};

// A stage that redraws from the clock at a steady rate, and only while it is on screen.
class TimedStage : public QWidget {
    Q_OBJECT
public:
    TimedStage(const StageServices& services, int fps, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    double now() const;
    const StageServices& services() const { return m_services; }
    // Seconds since the stage was first shown.
    double elapsed() const;

private:
    StageServices m_services;
    QTimer m_frames;
    double m_shownAt = -1;
};

// The gradient and four soft blobs, drawn once into pictures and only moved per frame.
class Wallpaper : public TimedStage {
    Q_OBJECT
public:
    Wallpaper(const StageServices& services, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_base;
    std::vector<QPixmap> m_blobs;
};

class RulesStage : public TimedStage {
    Q_OBJECT
public:
    RulesStage(const StageServices& services, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_card;
};

class CatPickStage : public QWidget {
    Q_OBJECT
public:
    CatPickStage(const StageServices& services, const QString& breed, QWidget* parent);
    void setBreed(const QString& breed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StageServices m_services;
    QWidget* m_cat = nullptr;
    QPixmap m_shadow;
};

class PromptStage : public TimedStage {
    Q_OBJECT
public:
    PromptStage(const StageServices& services, QWidget* parent);
    // The button the pointer clicks, and where the pointer's tip is in a frame, in the
    // stage's points (y down).
    QRectF confirmButton() const;
    QPointF pointerTip(const TourTimelines::PromptFrame& frame) const;
    // The prompt's texts, top to bottom, with the box each is drawn in at rest.
    struct Text {
        QString text;
        QRectF box;
        QFont font;
        int flags = 0;
    };
    std::vector<Text> texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_card;
};

// A one-shot burst of paper over whatever is under it; the mouse goes through.
class Confetti : public TimedStage {
    Q_OBJECT
public:
    Confetti(const StageServices& services, QWidget* parent);
    const std::vector<TourTimelines::ConfettiPiece>& pieces() const { return m_pieces; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TourTimelines::ConfettiPiece> m_pieces;
};

class TryStage : public TimedStage {
    Q_OBJECT
public:
    TryStage(const StageServices& services, const QString& name, TryPhase phase, QWidget* parent);
    TryPhase phase() const { return m_phase; }
    bool showsCapsule() const { return m_phase == TryPhase::watching; }
    Confetti* confetti() const { return m_confetti; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    TryPhase m_phase;
    QPixmap m_card;
    QPointer<Confetti> m_confetti;
};

class DoneStage : public TimedStage {
    Q_OBJECT
public:
    DoneStage(const StageServices& services, const QString& breed, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_cat = nullptr;
};

namespace TourPaint {
// The frosted card of the stages, with its shadow, drawn once.
QPixmap glassCard(QSize size, double radius);
// The status item's cat head, never dimmed here.
void catHead(QPainter& painter, const QRectF& rect);
QFont font(double pixels, int weight = QFont::Normal);
} // namespace TourPaint
