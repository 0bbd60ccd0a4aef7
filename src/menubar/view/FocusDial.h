#pragma once

#include <QWidget>

class QVariantAnimation;

// The focus ring: a faint track, a violet-pink arc from 12 o'clock clockwise whose length
// is the progress, a glow that is stronger while a session runs, and a centre widget.
// While running when it first shows, the ring breathes.
class FocusDial : public QWidget {
    Q_OBJECT
public:
    explicit FocusDial(QWidget* center = nullptr, QWidget* parent = nullptr);
    ~FocusDial() override;

    // Slides to the new progress over a second.
    void setProgress(double progress);
    // Jumps there at once (the first value).
    void setProgressNow(double progress);
    void setRunning(bool running);

    double shownProgress() const { return m_shown; }
    // Where the ring is going, as drawn (clamped).
    double progress() const { return m_target; }
    double scale() const;
    QSize sizeHint() const override { return {176, 176}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tellAssistiveTools();
    // The arc in Qt's sixteenths of a degree; about a pixel of the ring's 76-point radius.
    static constexpr int kArcStep = 12;
    static int arcSpan(double progress);

    QWidget* m_center;
    int m_paintedSpan = 0;
    double m_target = 0.0;
    double m_shown = 0.0;
    bool m_running = false;
    bool m_breathing = false;
    static constexpr double kBreathStep = 0.2; // of the swing, a quarter of a pixel
    double m_breath = 0.0;                     // 0 to 1
    double m_paintedBreath = 0.0;
    QVariantAnimation* m_slide;
    QVariantAnimation* m_breathe;
};
