#pragma once

#include "onboarding/TourFlow.h"
#include "onboarding/TourTimelines.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTimeLine>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class RandomSource;

// One picture at a few sizes, each scaled once: a picture that grows or breathes is then
// only copied to the screen.
class ScaledPictures {
public:
    explicit ScaledPictures(double step) : m_step(step) {}
    void setSource(const QPixmap& picture);
    bool isNull() const { return m_source.isNull(); }
    // The scale the picture is drawn at for `scale`: the nearest of its steps.
    double nearest(double scale) const;
    const QPixmap& at(double scale);

private:
    double m_step;
    QPixmap m_source;
    std::map<long, QPixmap> m_scaled;
};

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
    // Hands such a cat another breed, in place.
    std::function<void(QWidget* cat, const QString& breed)> setCatBreed;
    // Has the pictures of such a cat still to come drawn ahead (its breed, pose and size in
    // points, at `ratio` pixels a point), kept while the handle lives.
    std::function<std::shared_ptr<void>(const QString& breed, const QString& anim,
                                        const QSize& size, double ratio)>
        drawCatAhead;
    // The address of the extensions page of the browser the user most likely adds ours to.
    std::function<QString()> extensionsPage;
};

// Custom-drawn widgets of the tour say what they are for screen readers in this property (a
// QAccessible::Role); the welcome window's accessibility factory reads it.
inline constexpr char kAccessibleRoleProperty[] = "tourAccessibleRole";

// One text a stage draws, and the box it is laid out in.
struct StageText {
    QString text;
    QRectF box;
    QFont font;
    int flags = 0;
    QColor colour;
};

// Wakes a looping picture only while something in it moves: at the frame rate of the motion
// under way, once at each jump, and never in between.
class MotionClock : public QObject {
    Q_OBJECT
public:
    // `phase`: seconds into the loop now.
    MotionClock(std::function<double()> phase, double period,
                std::vector<TourTimelines::Motion> motions, QObject* parent = nullptr);
    void setRunning(bool running);
    bool running() const { return m_running; }
    // Whether it is in a motion now, waking at the motion's rate.
    bool moving() const { return m_timeline.state() == QTimeLine::Running; }

signals:
    void frame();

private:
    void schedule();

    std::function<double()> m_phase;
    double m_period;
    std::vector<TourTimelines::Motion> m_motions;
    QTimeLine m_timeline;
    QTimer m_wait{this};
    bool m_running = false;
};

// A picture on the stage. It moves only while it is shown in a window that is on screen.
class Stage : public QWidget {
    Q_OBJECT
public:
    Stage(const StageServices& services, QWidget* parent);
    // False while the window is minimised, unmapped or covered.
    void setWindowShowing(bool showing);
    bool running() const { return m_running; }
    // Every text it draws, where and how; laid out once.
    const std::vector<StageText>& texts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Start or stop what moves.
    virtual void runningChanged(bool running) { Q_UNUSED(running) }
    virtual std::vector<StageText> layoutTexts() const { return {}; }
    // The texts must be laid out again (a new name in them).
    void textsChanged() { m_texts.reset(); }
    double now() const;
    const StageServices& services() const { return m_services; }
    // The layers are drawn at the screen's pixel ratio; false when they must be drawn again.
    bool layersCurrent() const;
    void layersDrawn();

private:
    void refresh();

    StageServices m_services;
    mutable std::optional<std::vector<StageText>> m_texts;
    bool m_shown = false;
    bool m_windowShowing = true;
    bool m_running = false;
    double m_layerRatio = 0;
};

// The gradient and four soft blobs, drawn once into pictures; each frame only moves them.
class Wallpaper : public Stage {
    Q_OBJECT
public:
    Wallpaper(const StageServices& services, QWidget* parent);
    MotionClock& clock() { return m_clock; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void runningChanged(bool running) override;

private:
    void frame();
    void compose();
    double elapsed() const;

    MotionClock m_clock;
    std::vector<QPixmap> m_blobs;
    QPixmap m_base;
    QPixmap m_frame;
    double m_shownAt = -1;
    double m_drift = -1;
};

// A stage with the user's cat in it, which follows a pick at once.
class StageWithCat : public Stage {
    Q_OBJECT
public:
    void setBreed(const QString& breed);
    const QString& breed() const { return m_breed; }
    QWidget* cat() const { return m_cat; }

protected:
    // The cat plays `anim` in `box` of the stage.
    StageWithCat(const StageServices& services, const QString& breed, const QString& anim,
                 const QRect& box, QWidget* parent);

private:
    QString m_breed;
    QWidget* m_cat = nullptr;
};

// Step 0: the cat at work at a desk, beside a screen with a Linux desktop on it.
class DeskScene : public StageWithCat {
    Q_OBJECT
public:
    DeskScene(const StageServices& services, const QString& breed, QWidget* parent);
    // The pose its cat plays ("work"), and where the cat goes in the stage.
    static QString catAnim();
    static QRect catBox();
    std::vector<StageText> layoutTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void runningChanged(bool running) override;

private:
    void drawLayers();
    QRectF feedRect() const;
    QRectF steamRect() const;

    MotionClock m_feed;
    MotionClock m_steam;
    QPixmap m_layer;
    QPixmap m_cards;
    double m_feedOffset = -1;
    double m_steamAt = -1;
};

class RulesStage : public Stage {
    Q_OBJECT
public:
    RulesStage(const StageServices& services, QWidget* parent);
    std::vector<StageText> layoutTexts() const override;
    // The box of one row (card 0: always, 1: focus), y down in the stage.
    QRectF rowRect(int card, int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void runningChanged(bool running) override;

private:
    void drawLayers();
    void frame();
    TourTimelines::RowState state(int card, int row) const;

    MotionClock m_clock;
    QPixmap m_cards;
    // Each row's two looks, plain and struck, without the mark at its end.
    QPixmap m_rows[2][3][2];
    QPixmap m_paw[2];
    std::array<TourTimelines::RowState, 6> m_drawn{};
};

class CatPickStage : public StageWithCat {
    Q_OBJECT
public:
    CatPickStage(const StageServices& services, const QString& breed, QWidget* parent);
    // The pose its cat plays ("happy"), and where the cat goes in the stage.
    static QString catAnim();
    static QRect catBox();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_shadow;
};

// Step 3: the browser's extensions page, where the user loads ours once; it shows up
// switched on.
class PromptStage : public Stage {
    Q_OBJECT
public:
    PromptStage(const StageServices& services, QWidget* parent);
    // The button the pointer clicks, and where the pointer's tip is in a frame, in the
    // stage's points (y down).
    QRectF confirmButton() const;
    QPointF pointerTip(const TourTimelines::PromptFrame& frame) const;
    std::vector<StageText> layoutTexts() const override;
    const QString& address() const { return m_address; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void runningChanged(bool running) override;

private:
    void drawLayers();
    void frame();
    QRectF mockRect() const;
    QPointF pointerAt(const TourTimelines::PromptFrame& frame) const;
    QRectF pointerBox(const TourTimelines::PromptFrame& frame) const;

    QString m_address;
    MotionClock m_clock;
    QPixmap m_mock;
    QPixmap m_added;
    ScaledPictures m_addedScaled{0.01};
    ScaledPictures m_check{0.02};
    QPixmap m_pointer;
    TourTimelines::PromptFrame m_drawn;
    bool m_drawnAdded = false;
    bool m_drawnOnce = false;
};

// A one-shot burst of paper over whatever is under it; the mouse goes through. It stops once
// the last piece has fallen out.
class Confetti : public Stage {
    Q_OBJECT
public:
    Confetti(const StageServices& services, QWidget* parent);
    const std::vector<TourTimelines::ConfettiPiece>& pieces() const { return m_pieces; }
    const QVariantAnimation& burst() const { return m_burst; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void runningChanged(bool running) override;

private:
    QRegion piecesRegion(double elapsed) const;

    std::vector<TourTimelines::ConfettiPiece> m_pieces;
    QVariantAnimation m_burst{this};
    double m_elapsed = 0;
};

class TryStage : public Stage {
    Q_OBJECT
public:
    TryStage(const StageServices& services, const QString& name, TryPhase phase, QWidget* parent);
    TryPhase phase() const { return m_phase; }
    bool showsCapsule() const { return m_phase == TryPhase::watching; }
    Confetti* confetti() const { return m_confetti; }
    void setName(const QString& name);
    const QString& name() const { return m_name; }
    std::vector<StageText> layoutTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void runningChanged(bool running) override;

private:
    void drawLayers();
    QRectF cardRect() const;
    QRectF spinnerRect() const;
    double elapsed() const;

    QString m_name;
    TryPhase m_phase;
    MotionClock m_pulse;
    MotionClock m_spin;
    QVariantAnimation m_grow{this};
    QPixmap m_card;
    ScaledPictures m_cardScaled{0.005};
    QPixmap m_badge;
    QPointer<Confetti> m_confetti;
    double m_shownAt = -1;
    double m_scale = -1;
};

// Step 5: the desktop's panel with our icon in its tray, an arrow pointing at it, the cat
// cheering, and confetti.
class DoneStage : public StageWithCat {
    Q_OBJECT
public:
    DoneStage(const StageServices& services, const QString& breed, QWidget* parent);
    // The pose its cat plays ("cheer"), and where the cat goes in the stage.
    static QString catAnim();
    static QRect catBox();
    // Our item in the tray, y down in the stage.
    QRectF trayItem() const;
    std::vector<StageText> layoutTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void runningChanged(bool running) override;

private:
    void drawLayers();
    QRectF arrowRect(double bob) const;
    double elapsed() const;

    MotionClock m_bob;
    QPixmap m_panel;
    QPixmap m_arrow;
    double m_shownAt = -1;
    double m_drawnBob = -1;
};

namespace TourPaint {
QFont font(double pixels, int weight = QFont::Normal);
// A transparent picture of `size` points for a widget drawn at `ratio` pixels a point.
QPixmap layer(QSizeF size, double ratio);
// The frosted card of the stages with its shadow, `kGlassPad` around the card.
inline constexpr int kGlassPad = 34;
void glassCard(QPainter& painter, const QRectF& card, double radius);
void drawText(QPainter& painter, const StageText& text);
} // namespace TourPaint
