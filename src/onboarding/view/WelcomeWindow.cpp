/*
 * Shows the tour's fixed-size window: a stage picture over a moving wallpaper, a page of text and
 * controls below it, and a footer. TourFlow holds the step; the footer's buttons and the keys ask
 * it to move, and its stepChanged signal leads to rebuild, which makes the new stage and page and
 * plays the change with pictures of both. A breed change updates texts and cats in place instead.
 * updateShowing joins visibility, exposure and covering into one flag that tells the stages
 * whether to move. Closing goes through closeEvent, which tells the controller.
 */
#include "onboarding/view/WelcomeWindow.h"

#include "guard/FocusSession.h"
#include "guard/WindowHooks.h"
#include "menubar/view/Symbols.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "onboarding/PhoneRow.h"
#include "onboarding/TryStep.h"
#include "onboarding/WindowCover.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace TourTimelines;

namespace {

constexpr int kWidth = 760;
constexpr int kHeight = 640;
constexpr int kStageHeight = 340;
// The footer: the buttons 18 from its top and bottom edges, 24 in from the sides.
constexpr int kButtonHeight = 30;
// 18 + 30 + 18 = 66, which puts the footer's top at 640 - 66 = 574.
constexpr int kFooterHeight = 18 + kButtonHeight + 18;
constexpr int kFooterTop = kHeight - kFooterHeight;
const QColor kSecondary(60, 60, 67, 160);
const QColor kAccent(10, 132, 255);
void setAccessibleRole(QWidget* w, QAccessible::Role role) {
    // Kept as a plain int, which tourAccessible reads back. A widget without this property gets
    // Qt's own accessible object instead.
    w->setProperty(kAccessibleRoleProperty, int(role));
}

QLabel* label(const QString& text, double pixels, int weight, QWidget* parent,
              QColor colour = QColor(20, 20, 25)) {
    auto* l = new QLabel(text, parent);
    l->setFont(TourPaint::font(pixels, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setWordWrap(true);
    // Plain text, so that a name or message with markup characters in it is shown as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

class Chip : public QWidget {
public:
    Chip(Symbol symbol, QColor colour, const QString& text, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_colour(colour), m_text(text) {
        const QFontMetrics fm(TourPaint::font(12, QFont::Medium));
        // Left margin 10, symbol 13, gap 6, the text, right margin 10. paintEvent starts the text
        // at 29 = 10 + 13 + 6 and uses the same font, so a change to either place needs the other
        // changed too.
        setFixedSize(10 + 13 + 6 + fm.horizontalAdvance(text) + 10,
                     6 + std::max(fm.height(), 13) + 6);
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 15));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        Symbols::paint(p, m_symbol, QRectF(10, (height() - 13) / 2.0, 13, 13), m_colour);
        p.setPen(QColor(20, 20, 25));
        p.setFont(TourPaint::font(12, QFont::Medium));
        p.drawText(QRectF(29, 0, width() - 29, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    Symbol m_symbol;
    QColor m_colour;
    QString m_text;
};

// The six dots: the current step's wide in the accent colour; a move springs between them.
class Dots : public QWidget {
public:
    explicit Dots(QWidget* parent) : QWidget(parent) {
        // Five plain dots, one wide one and five gaps: the size of the row at rest, whichever step
        // is the current one.
        setFixedSize(int(5 * kDotWidth + kCurrentDotWidth + 5 * kDotSpacing), int(kDotHeight));
        setAccessibleRole(this, QAccessible::ProgressBar);
        // The animation runs plainly from 0 to 1; progress() bends that value into the spring's
        // curve.
        m_spring.setStartValue(0.0);
        m_spring.setEndValue(1.0);
        m_spring.setDuration(springMilliseconds(kDotsSpring));
        connect(&m_spring, &QVariantAnimation::valueChanged, this, [this] { update(); });
        setStep(0);
    }
    void setStep(int step) {
        // At rest on this step already, so there is nothing to animate. The same step given again
        // during a move falls through: from and to become equal, the spring stops and the dots
        // snap to their end.
        if (step == m_to && m_spring.state() != QAbstractAnimation::Running) {
            m_from = step;
            updateName();
            return;
        }
        // A hidden row jumps straight to the step. A visible one starts from its last target, so a
        // move from 2 to 3 that is cut short by a step to 4 goes on as 3 to 4.
        m_from = isVisible() ? m_to : step;
        m_to = step;
        updateName();
        m_spring.stop();
        if (m_from != m_to)
            m_spring.start();
        update();
    }
    int step() const { return m_to; }
    const QVariantAnimation& spring() const { return m_spring; }
    // The dot's box as drawn now.
    QRectF dot(int i) const {
        // A dot's left edge is the sum of the widths and gaps before it at the same progress, so
        // the neighbours shift along as one dot narrows and another widens.
        const double p = progress();
        double x = 0;
        for (int k = 0; k < i; ++k)
            x += dotWidth(k, m_from, m_to, p) + kDotSpacing;
        return QRectF(x, 0, dotWidth(i, m_from, m_to, p), kDotHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor plain(60, 60, 67, 71);
        for (int i = 0; i <= TourFlow::kLast; ++i) {
            const double a = dotAccent(i, m_from, m_to, progress());
            // Blends each channel by `a`, 0 for the plain grey and 1 for the accent. Alpha is
            // blended as well: from 71 / 255, about 0.28, it reaches about 0.64 at `a` = 0.5 and 1
            // at the end.
            QColor c =
                QColor::fromRgbF(float(plain.redF() + (kAccent.redF() - plain.redF()) * a),
                                 float(plain.greenF() + (kAccent.greenF() - plain.greenF()) * a),
                                 float(plain.blueF() + (kAccent.blueF() - plain.blueF()) * a),
                                 float(plain.alphaF() + (1 - plain.alphaF()) * a));
            p.setBrush(c);
            p.drawRoundedRect(dot(i), kDotHeight / 2, kDotHeight / 2);
        }
    }

private:
    double progress() const {
        // At rest the progress is 1, so the row is drawn fully at m_to whatever value the stopped
        // animation still holds.
        return m_spring.state() == QAbstractAnimation::Running
                   ? springEasing(m_spring.currentValue().toDouble())
                   : 1.0;
    }
    void updateName() {
        // Steps count from 0 inside and from 1 for the reader: m_to = 2 reads "Step 3".
        setAccessibleName(QStringLiteral("Step %1 of %2").arg(m_to + 1).arg(TourFlow::kLast + 1));
    }

    int m_from = 0;
    int m_to = 0;
    QVariantAnimation m_spring{this};
};

// The dots read as a value: the step out of six.
class DotsAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DotsAccessible(Dots* dots) : QAccessibleWidget(dots, QAccessible::ProgressBar) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value interface is a second base class at its own address. As the result is a void
        // pointer, it has to be cast to exactly that base first; returning `this` would give the
        // wrong address.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return static_cast<Dots*>(widget())->step() + 1; }
    // Left empty on purpose: the step is changed through the flow, so assistive tools can read
    // this value but not set it.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return TourFlow::kLast + 1; }
    QVariant minimumValue() const override { return 1; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* tourAccessible(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    // The factory is asked about objects from the whole program. Null means it has no answer, and
    // Qt goes on to its other ways of making one.
    if (!w)
        return nullptr;
    const QVariant role = w->property(kAccessibleRoleProperty);
    if (!role.isValid())
        return nullptr;
    // A dynamic_cast, because Dots has no Q_OBJECT for qobject_cast to go by. The dots come before
    // the general case since a plain accessible widget would offer the role but not the value.
    if (auto* dots = dynamic_cast<Dots*>(w))
        return new DotsAccessible(dots);
    return new QAccessibleWidget(w, QAccessible::Role(role.toInt()));
}

// A rounded box behind its content.
class Panel : public QWidget {
public:
    Panel(QColor fill, double radius, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }

private:
    QColor m_fill;
    double m_radius;
};

// The ring around whatever has the keyboard's focus, drawn the same over every control
// (several of them draw no focus of their own). Only a focus that came by the keyboard.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* window) : QWidget(window) {
        // The ring lies over the control it marks, so clicks have to pass through it to that
        // control.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        // Qt reports focus changes for the whole application; follow() sorts out the ones that
        // concern this window.
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { follow(now); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_focus) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            // Tab on the only control there is moves no focus, yet it is the keyboard's now.
            case QEvent::KeyRelease:
                // The ring is a child of the window, not of the control, so it doesn't move,
                // resize or hide along with it and has to be placed again.
                place();
                break;
            default:
                break;
            }
        }
        // The filter just watches; returning true would keep the event from the control.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = kAccent;
        ring.setAlphaF(0.75f);
        p.setPen(QPen(ring, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    }

private:
    void follow(QWidget* now) {
        // The filter moves along with the focus, so at most one control is watched. Focus in
        // another window, or none at all, leaves m_focus null and place() hides the ring.
        if (m_focus)
            m_focus->removeEventFilter(this);
        m_focus = now && now->window() == window() ? now : nullptr;
        if (m_focus)
            m_focus->installEventFilter(this);
        place();
    }
    void place() {
        // Qt sets this window attribute when the focus last moved by the keyboard, so a click on a
        // control shows no ring.
        if (!m_focus || !m_focus->isVisible() ||
            !window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            hide();
            return;
        }
        // Converted to the window's coordinates, as the control may sit several parents deep. The
        // ring reaches 4 points past it on each side: a 100 by 30 button gets a 108 by 38 ring.
        const QRect r(m_focus->mapTo(window(), QPoint(0, 0)), m_focus->size());
        setGeometry(r.adjusted(-4, -4, 4, 4));
        // Stages and pages are made anew and the movers raise themselves, so the ring has to come
        // to the top again each time it is placed.
        raise();
        show();
        update();
    }

    QPointer<QWidget> m_focus;
};

QPushButton* button(const QString& text, bool prominent, bool large, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(TourPaint::font(13, prominent ? QFont::DemiBold : QFont::Normal));
    if (large)
        b->setFixedHeight(kButtonHeight);
    if (prominent)
        b->setStyleSheet(QStringLiteral(
            "QPushButton { background: #0a84ff; color: white; border: none; border-radius: 7px;"
            " padding: 5px 16px; } QPushButton:disabled { background: #9cc8f5; }"
            " QPushButton:pressed { background: #0670db; }"));
    return b;
}

} // namespace

// ---- TourMove -----------------------------------------------------------------------------

TourMove::TourMove(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stage's pictures have see-through parts with the wallpaper behind them. The page mover
    // fills its own background, so it needs no translucency.
    if (kind == Kind::stage)
        setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void TourMove::start(QPixmap leaving, QPixmap coming, bool forward) {
    // The mover works on finished pictures, so the old widgets may be gone and the new ones hidden
    // while it runs.
    m_leaving = std::move(leaving);
    m_coming = std::move(coming);
    m_forward = forward;
    // Back to the start before it is shown, or the first frame would be drawn at the end of the
    // previous move.
    m_progress = 0;
    raise();
    show();
    update();
}

void TourMove::setProgress(double eased) {
    // Expects the value already eased; WelcomeWindow hands the same one to both movers so that
    // stage and page stay in step.
    m_progress = eased;
    update();
}

void TourMove::paintEvent(QPaintEvent*) {
    // No smooth scaling: Qt spreads it over threads and waits for them, every frame, which
    // costs more than the picture is worth while it grows by four hundredths and fades in.
    QPainter p(this);
    if (m_kind == Kind::page) {
        // The pages slide over the window's own background.
        p.fillRect(rect(), palette().color(QPalette::Window));
        const PageFrame f = pageTransition(m_progress, m_forward);
        p.setOpacity(f.oldOpacity);
        p.drawPixmap(QPointF(f.oldOffset, 0), m_leaving);
        p.setOpacity(f.newOpacity);
        p.drawPixmap(QPointF(f.newOffset, 0), m_coming);
        return;
    }
    // The old picture fades over the wallpaper; the new one grows about the stage's centre.
    const StageFrame f = stageTransition(m_progress);
    p.setOpacity(f.oldOpacity);
    p.drawPixmap(0, 0, m_leaving);
    p.setOpacity(f.newOpacity);
    const QPointF c(width() / 2.0, height() / 2.0);
    // Moving to the centre, scaling and moving back leaves the centre where it is. On a stage of
    // 760 by 340 at a scale of 0.96, the point (380, 170) stays put and the top left corner is
    // drawn at (15.2, 6.8).
    p.translate(c);
    p.scale(f.newScale, f.newScale);
    p.translate(-c);
    p.drawPixmap(0, 0, m_coming);
}

// ---- the try page -------------------------------------------------------------------------

namespace {

// The page of step 4. Its constructor builds the controls once, and refresh() then works out their
// texts, visibility and enabling from the current state. Signals, the one-second tick and the
// page's own buttons all end in refresh(), so no control is updated on its own elsewhere.
class TryPage : public QWidget {
public:
    TryPage(const WelcomeServices& s, TryRunner* runner, TourFlow& flow,
            std::function<void()> practice, const QString& name, QWidget* parent)
        : QWidget(parent), m_s(s), m_runner(runner), m_flow(&flow), m_name(name) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(14);
        auto* header = new QVBoxLayout;
        header->setSpacing(6);
        header->addWidget(label(QStringLiteral("Try it for real."), 28, QFont::Bold, this));
        m_body = label(QString(), 15, QFont::Normal, this, kSecondary);
        header->addWidget(m_body);
        v->addLayout(header);
        m_banner = new Panel(QColor(255, 149, 0, 31), 10, this);
        auto* bh = new QHBoxLayout(m_banner);
        bh->setContentsMargins(10, 10, 10, 10);
        auto* icon = new QLabel(m_banner);
        icon->setPixmap(Symbols::icon(Symbol::warning, QColor(255, 149, 0), 16).pixmap(16, 16));
        icon->setAccessibleName(QStringLiteral("Warning"));
        bh->addWidget(icon);
        m_bannerText = label(QString(), 13, QFont::Normal, m_banner);
        bh->addWidget(m_bannerText, 1);
        m_fix = new QPushButton(m_banner);
        bh->addWidget(m_fix);
        connect(m_fix, &QPushButton::clicked, this, [this] {
            // Acts on the kind that the last refresh() put in the banner, so the button does what
            // its label says. The refresh afterwards brings up the next problem or hides the
            // banner.
            if (m_kind == TryStep::Banner::Kind::guardOff)
                TryStep::turnOn(m_s.settings, m_s.hooks);
            else
                TryStep::addShortsRule(m_s.settings, m_s.hooks);
            refresh();
        });
        v->addWidget(m_banner);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        m_open = button(QStringLiteral("Open YouTube Shorts"), true, true, this);
        m_open->setIcon(Symbols::icon(Symbol::play, Qt::white, 14));
        m_open->setStyleSheet(QStringLiteral(
            "QPushButton { background: #ff3b30; color: white; border: none; border-radius: 7px;"
            " padding: 5px 16px; } QPushButton:disabled { background: #f2a19c; }"));
        auto* practiceButton = button(QStringLiteral("Practice Run Instead"), false, true, this);
        connect(m_open, &QPushButton::clicked, this, [this] {
            if (m_runner)
                m_runner->openShorts();
            m_browserName.clear();
            m_note.reset();
            refresh();
        });
        connect(practiceButton, &QPushButton::clicked, this, [practice] { practice(); });
        buttons->addWidget(m_open);
        buttons->addWidget(practiceButton);
        buttons->addStretch(1);
        v->addLayout(buttons);
        m_noteLabel = label(QString(), 12, QFont::Normal, this, kSecondary);
        v->addWidget(m_noteLabel);
        m_hint = label(QString(), 12, QFont::Normal, this, kSecondary);
        v->addWidget(m_hint);
        v->addStretch(1);
        // opened carries the browser's name for the hint and an optional note for the line below
        // the buttons; they are stored so that later refreshes show them again.
        if (m_runner)
            connect(m_runner, &TryRunner::opened, this,
                    [this](const QString& browser, const std::optional<QString>& note) {
                        m_browserName = browser;
                        m_note = note;
                        refresh();
                    });
        // These change what the page says from outside it: the rules and the guard switch decide
        // the banner and the main button, the closed total decides the hint.
        connect(&m_s.settings, &DeskSettings::rulesChanged, this, [this] { refresh(); });
        connect(&m_s.settings, &DeskSettings::guardOnChanged, this, [this] { refresh(); });
        connect(&m_s.stats, &DeskStats::closedTotalChanged, this, [this] { refresh(); });
        // The guard's status has no signal of its own: look once a second.
        m_tick.setInterval(1000);
        connect(&m_tick, &QTimer::timeout, this, [this] { refresh(); });
        refresh();
    }

    void setName(const QString& name) {
        m_name = name;
        refresh();
    }

protected:
    void showEvent(QShowEvent*) override {
        // Brought up to date at once, as the tick stood still while the page was hidden and its
        // first beat is a second away.
        refresh();
        m_tick.start();
    }
    void hideEvent(QHideEvent*) override { m_tick.stop(); }

private:
    void refresh() {
        // The name is put in here again each time, which is why setName() only has to store it and
        // refresh.
        m_body->setText(QStringLiteral("Open a YouTube Short. ") + m_name +
                        QStringLiteral(" stares for a second, then runs over and closes it."));
        const GuardStatus status = TryStep::statusFrom(m_s.hooks);
        // Rules that the focus session lets through for now count when asking whether a Short
        // would be closed. Without a focus object the set is empty and no rule is left out.
        const QSet<QUuid> letThrough = m_s.focus ? m_s.focus->allowedRules() : QSet<QUuid>{};
        const bool would = TryStep::shortsWouldClose(m_s.settings, status, letThrough);
        const TryStep::Banner banner = TryStep::bannerFor(status, would, m_name);
        // Kept for the fix button, whose click handler chooses its action by it.
        m_kind = banner.kind;
        m_banner->setVisible(banner.kind != TryStep::Banner::Kind::none);
        m_bannerText->setText(banner.message);
        m_fix->setText(banner.button);
        m_open->setEnabled(TryStep::canTry(status, would));
        m_noteLabel->setVisible(m_note.has_value());
        // The label is hidden without a note; its text is emptied too, so an old one can't linger
        // in it.
        m_noteLabel->setText(m_note.value_or(QString()));
        // The flow is held by a guarded pointer: if it is gone there is no start time, and
        // hintVisible() is asked with none.
        const auto start = m_flow ? m_flow->tryStart() : std::nullopt;
        const bool hint = TryStep::hintVisible(start, m_s.stats.closedTotal());
        m_hint->setVisible(hint);
        m_hint->setText(
            QStringLiteral("Nothing after a few seconds? Go back one step and check that ") +
            m_browserName + QStringLiteral(" is allowed."));
    }

    // A reference to the window's own copy of the services, so the page mustn't outlive the
    // window; as its child it doesn't.
    const WelcomeServices& m_s;
    QPointer<TryRunner> m_runner;
    QPointer<TourFlow> m_flow;
    QString m_name;
    QLabel* m_body = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_fix = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_noteLabel = nullptr;
    QLabel* m_hint = nullptr;
    TryStep::Banner::Kind m_kind = TryStep::Banner::Kind::none;
    QString m_browserName;
    std::optional<QString> m_note;
    QTimer m_tick;
};

// The holder of step 4's picture: it swaps the stage when the try moves on.
class TryHolder : public QWidget {
public:
    using QWidget::QWidget;
    // Looked up on each call instead of stored, so a stage deleted by a swap can't be handed out.
    // It is null when there is none.
    TryStage* stage() const { return findChild<TryStage*>(); }
};

} // namespace

// ---- WelcomeWindow ------------------------------------------------------------------------

WelcomeWindow::WelcomeWindow(OnboardingWindow& controller, TourFlow& flow,
                             const WelcomeServices& services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      m_controller(controller), m_flow(&flow), m_services(services) {
    // The initialiser of a function's static runs once in the program, so a second tour window
    // doesn't install the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(tourAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    setWindowTitle(QStringLiteral("Welcome to Brisko"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    m_runner =
        new TryRunner({services.settings, services.stats, services.scheduler, services.workspace,
                       services.automation, services.defaultBrowser, &controller},
                      flow, this);

    // Siblings stack in the order they are made: the wallpaper comes first so that the see-through
    // stage holder lies over it.
    m_wallpaper = new Wallpaper(services.stages, this);
    m_wallpaper->setGeometry(0, 0, kWidth, kStageHeight);
    m_stageHolder = new QWidget(this);
    m_stageHolder->setGeometry(0, 0, kWidth, kStageHeight);
    m_stageHolder->setAttribute(Qt::WA_TranslucentBackground);
    // The page reaches down to the buttons' top edge: with this desktop's fonts the cat step
    // needs the footer's empty top margin too.
    m_pageHolder = new QWidget(this);
    // It starts at 340 + 24 = 364 and is 574 + 18 - 364 = 228 high, ending at 592, just where the
    // footer's buttons begin.
    m_pageHolder->setGeometry(44, kStageHeight + 24, kWidth - 2 * 44,
                              kFooterTop + 18 - kStageHeight - 24);
    // A child of the stage holder, as the stages are. Each stage is added later and so lands above
    // it, which is why start() raises the mover.
    m_stageMove = new TourMove(TourMove::Kind::stage, m_stageHolder);
    m_stageMove->setGeometry(m_stageHolder->rect());
    // The pages slide out to the window's edges, over the page's side margins.
    m_pageMove = new TourMove(TourMove::Kind::page, this);
    // 44 wider on either side than the page, from 0 to 760. Pages are therefore drawn 44 in from
    // the left in the mover's pictures.
    m_pageMove->setGeometry(m_pageHolder->geometry().adjusted(-44, 0, 44, 0));

    // The footer: Back, Skip and the main button, with the dots centred between them.
    auto* footer = new QWidget(this);
    footer->setGeometry(24, kFooterTop + 18, kWidth - 2 * 24, kButtonHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    m_back = button(QStringLiteral("Back"), false, true, footer);
    m_skip = button(QStringLiteral("Skip"), false, false, footer);
    m_skip->setFlat(true);
    m_primary = button(QString(), true, true, footer);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_skip);
    row->addWidget(m_primary);
    auto* dots = new Dots(footer);
    m_dots = dots;
    // The dots are placed by hand, outside the row's layout, so they stay centred when Back or
    // Skip is hidden or the main button's title changes its width.
    dots->move((footer->width() - dots->width()) / 2, (footer->height() - dots->height()) / 2);
    connect(m_back, &QPushButton::clicked, &flow, &TourFlow::back);
    connect(m_skip, &QPushButton::clicked, &flow, &TourFlow::skip);
    connect(m_primary, &QPushButton::clicked, &flow, &TourFlow::next);
    // The main Return key and the keypad's Enter are different keys to Qt; either one acts like
    // the main button.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, &flow, &TourFlow::next);
    }
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, [this] { QWidget::close(); });
    m_ring = new FocusRing(this);

    m_move.setStartValue(0.0);
    m_move.setEndValue(1.0);
    m_move.setDuration(springMilliseconds(kNavigationSpring));
    // One animation drives both movers, so the picture and the page can't drift apart. Its value
    // runs evenly and is eased here.
    connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double eased = springEasing(v.toDouble());
        m_stageMove->setProgress(eased);
        m_pageMove->setProgress(eased);
    });
    // Runs when the move reaches its end. rebuild() calls the same method itself to cut short a
    // move still under way.
    connect(&m_move, &QVariantAnimation::finished, this, &WelcomeWindow::finishMove);

    connect(&flow, &TourFlow::stepChanged, this, [this] { rebuild(); });
    connect(&services.settings, &DeskSettings::breedChanged, this, [this] { nameChanged(); });
    // The window isn't visible yet, so the first step appears without a move.
    rebuild();
}

WelcomeWindow::~WelcomeWindow() = default;

QString WelcomeWindow::catName() const {
    return CatBreed::named(m_services.settings.breed()).name;
}

QLabel* WelcomeWindow::namedLabel(std::function<QString(const QString&)> text, double pixels,
                                  int weight, QWidget* parent, bool secondary) {
    QLabel* l = secondary ? label(text(catName()), pixels, weight, parent, kSecondary)
                          : label(text(catName()), pixels, weight, parent);
    // The text is kept as a function of the name, so that nameChanged() can write it again for
    // another cat without building the page anew.
    m_named.push_back({l, std::move(text)});
    return l;
}

void WelcomeWindow::nameChanged() {
    const QString breed = m_services.settings.breed();
    const QString name = catName();
    for (const NamedLabel& n : m_named) {
        // Labels of earlier pages are null here until the next rebuild clears them out.
        if (n.label)
            n.label->setText(n.text(name));
    }
    if (!m_stage)
        return;
    // The stage is updated in place, so neither its picture nor the page below starts over when
    // the user tries one cat after another. Step 4 has no cat widget to change: its stage and page
    // take just the name.
    if (auto* withCat = qobject_cast<StageWithCat*>(m_stage))
        withCat->setBreed(breed);
    else if (auto* holder = dynamic_cast<TryHolder*>(m_stage); holder && holder->stage())
        holder->stage()->setName(name);
    if (auto* tryPage = dynamic_cast<TryPage*>(m_page))
        tryPage->setName(name);
    // The pictures held so far are those of the previous breed; this asks for the new ones and
    // lets the others go.
    drawAhead();
}

void WelcomeWindow::drawAhead() {
    const auto& ahead = m_services.stages.drawCatAhead;
    // Pictures are drawn for the pixel ratio of the screen the window is on, so nothing is asked
    // for before it is visible.
    if (!ahead || !m_flow || !isVisible())
        return;
    struct StepCat {
        int step;
        QString anim;
        QRect box;
    };
    // The steps with a live cat in them, each with its pose and the size it will be shown at.
    // These come from the stages themselves, so the pictures drawn ahead fit the ones needed.
    const StepCat cats[] = {{0, DeskScene::catAnim(), DeskScene::catBox()},
                            {2, CatPickStage::catAnim(), CatPickStage::catBox()},
                            {5, DoneStage::catAnim(), DoneStage::catBox()}};
    const QString breed = m_services.settings.breed();
    std::vector<AheadCat> kept;
    for (const StepCat& cat : cats) {
        // Steps already left behind drop out: at step 1 the desk's cat is skipped, and those of
        // steps 2 and 5 are kept.
        if (cat.step < m_flow->step())
            continue;
        const auto held = std::find_if(m_ahead.begin(), m_ahead.end(), [&](const AheadCat& a) {
            return a.step == cat.step && a.breed == breed;
        });
        // A handle that still fits is carried over, so the frequent calls from updateShowing()
        // don't have the same pictures drawn again.
        if (held != m_ahead.end())
            kept.push_back(*held);
        else
            kept.push_back(
                {cat.step, breed, ahead(breed, cat.anim, cat.box.size(), devicePixelRatioF())});
    }
    // Replacing the list last drops the handles for passed steps and for other breeds, while those
    // carried over have stayed alive throughout.
    m_ahead = std::move(kept);
}

void WelcomeWindow::rebuild() {
    if (!m_flow)
        return;
    const int step = m_flow->step();
    // A move still running is ended first: this hides the movers and shows the current stage and
    // page, so that the pictures below are of that step at rest.
    finishMove();
    // The pictures of the step that leaves, for the move.
    const bool moving = m_stage && m_page && isVisible();
    QPixmap oldStage, oldPage;
    if (moving) {
        // Taken before the widgets are deleted below; the move has nothing else left of the old
        // step.
        oldStage = m_stage->grab();
        oldPage = m_page->grab();
    }
    delete m_stage;
    delete m_page;
    // Has to follow the deletion, as that is what turns the labels of the old page null.
    m_named.erase(std::remove_if(m_named.begin(), m_named.end(),
                                 [](const NamedLabel& n) { return !n.label; }),
                  m_named.end());
    m_stage = buildStage(step);
    // A widget given a new parent is hidden until show() is called, so the new step stays out of
    // sight during the move.
    m_stage->setParent(m_stageHolder);
    m_stage->setGeometry(0, 0, kWidth, kStageHeight);
    m_page = buildPage(step);
    m_page->setParent(m_pageHolder);
    m_page->setGeometry(m_pageHolder->rect());
    // findChildren() returns what is inside the stage, such as the try stage in its holder, but
    // not the stage itself, hence the second check below.
    for (Stage* s : m_stage->findChildren<Stage*>())
        s->setWindowShowing(m_showing);
    if (auto* s = qobject_cast<Stage*>(m_stage))
        s->setWindowShowing(m_showing);
    updateFooter();
    drawAhead();
    if (!moving) {
        m_stage->show();
        m_page->show();
        return;
    }
    // The new step is shown once the move is over; till then its pictures stand in for it.
    QPixmap newPage(m_pageMove->size() * devicePixelRatioF());
    newPage.setDevicePixelRatio(devicePixelRatioF());
    newPage.fill(Qt::transparent);
    // Copied while it is still blank, to have the same size, ratio and transparency.
    QPixmap leaving = newPage;
    {
        // The painter lives in a block of its own so that it has finished with the picture before
        // the picture is handed on.
        QPainter p(&leaving);
        p.drawPixmap(44, 0, oldPage);
    }
    // Drawing just the children leaves out the window's background. The mover paints that itself,
    // and two pages sliding past each other mustn't cover one another with it.
    m_page->render(&newPage, QPoint(44, 0), QRegion(), QWidget::DrawChildren);
    m_stageMove->start(oldStage, m_stage->grab(), m_flow->forward());
    m_pageMove->start(leaving, newPage, m_flow->forward());
    m_move.start();
}

void WelcomeWindow::finishMove() {
    // Also called with no move running and, on the first rebuild, with no stage or page yet; it
    // then merely hides the movers.
    if (m_move.state() == QAbstractAnimation::Running)
        m_move.stop();
    m_stageMove->hide();
    m_pageMove->hide();
    if (m_stage)
        m_stage->show();
    if (m_page)
        m_page->show();
}

void WelcomeWindow::updateFooter() {
    const TourFooter f = m_flow->footer();
    m_back->setVisible(f.showBack);
    m_skip->setVisible(f.showSkip);
    m_primary->setText(f.primaryTitle);
    // m_dots is declared as a plain widget because Dots is known only in this file; the
    // constructor puts a Dots there.
    static_cast<Dots*>(m_dots)->setStep(m_flow->step());
}

QWidget* WelcomeWindow::buildStage(int step) {
    const StageServices& s = m_services.stages;
    const QString breed = m_services.settings.breed();
    switch (step) {
    case 0:
        return new DeskScene(s, breed, nullptr);
    case 1:
        return new RulesStage(s, nullptr);
    case 2:
        return new CatPickStage(s, breed, nullptr);
    case 3:
        return new PromptStage(s, nullptr);
    case 4: {
        auto* holder = new TryHolder;
        holder->setAttribute(Qt::WA_TranslucentBackground);
        // Worked out from the flow and the closed total on each call, so the swap below compares
        // against the state of that moment.
        auto phase = [this] {
            return tryPhaseFor(m_flow->tryStart(), m_services.stats.closedTotal());
        };
        auto* stage = new TryStage(s, catName(), phase(), holder);
        stage->setGeometry(0, 0, kWidth, kStageHeight);
        // `s` is captured by value: a copy of the stage services that doesn't hang on this call's
        // reference.
        auto swap = [this, holder, phase, s] {
            TryStage* old = holder->stage();
            // The closed total can change without changing the phase. Returning here keeps such a
            // change from starting the picture over.
            if (!old || old->phase() == phase())
                return;
            // Deleted before the new one is made, so that findChild() in the holder can find only
            // the fresh stage.
            delete old;
            auto* fresh = new TryStage(s, catName(), phase(), holder);
            fresh->setGeometry(0, 0, kWidth, kStageHeight);
            // rebuild() told just the stages that existed then whether the window is showing, so a
            // later one has to be told here. It also has to be shown by hand, being added to a
            // holder that may be visible already.
            fresh->setWindowShowing(m_showing);
            fresh->show();
        };
        // With the holder as receiver, both connections end when the step is left and the holder
        // is deleted.
        connect(m_flow, &TourFlow::tryStartChanged, holder, swap);
        connect(&m_services.stats, &DeskStats::closedTotalChanged, holder, swap);
        return holder;
    }
    default:
        return new DoneStage(s, breed, nullptr);
    }
}

namespace {
// The title in bold and the body in the secondary style, wrapped at the page's width.
QVBoxLayout* headerLayout() {
    auto* v = new QVBoxLayout;
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    return v;
}
} // namespace

QWidget* WelcomeWindow::buildPage(int step) {
    const QString name = catName();
    // The try page brings its own layout, header and state, so it goes before the common frame;
    // the 0 for step 4 in the spacing table below is never used.
    if (step == 4) {
        return new TryPage(
            m_services, m_runner, *m_flow, [this] { m_controller.practiceOnWindow(); }, name,
            nullptr);
    }
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    // Indexed by the step, so the step has to be from 0 to 5, and a new step needs an entry here
    // as well as a case below.
    const int spacing[] = {18, 16, 12, 14, 0, 14};
    v->setSpacing(spacing[step]);
    auto* header = headerLayout();
    v->addLayout(header);
    switch (step) {
    case 0: {
        header->addWidget(namedLabel(
            [](const QString& n) { return QStringLiteral("Meet ") + n + QStringLiteral("."); }, 28,
            QFont::Bold, page));
        header->addWidget(namedLabel(
            [](const QString& n) {
                return QStringLiteral("Open Shorts, Reels or TikTok on your computer and ") + n +
                       QStringLiteral(" runs over and closes the tab.");
            },
            15, QFont::Normal, page, true));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        chips->addWidget(new Chip(Symbol::pawprint, QColor(255, 149, 0),
                                  QStringLiteral("Closes Shorts, Reels & TikTok"), page));
        chips->addWidget(
            new Chip(Symbol::timer, QColor(175, 82, 222), QStringLiteral("Focus sessions"), page));
        chips->addWidget(new Chip(Symbol::lock, QColor(0, 122, 255),
                                  QStringLiteral("Stays on your computer"), page));
        chips->addStretch(1);
        v->addLayout(chips);
        break;
    }
    case 1: {
        header->addWidget(label(QStringLiteral("Two simple rules."), 28, QFont::Bold, page));
        header->addWidget(
            label(QStringLiteral("Shorts, Reels and TikTok always get closed. Start a focus "
                                 "session and the feeds close too."),
                  15, QFont::Normal, page, kSecondary));
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* show = button(QStringLiteral("Show Me"), false, true, page);
        show->setIcon(Symbols::icon(Symbol::play, QColor(20, 20, 25), 12));
        connect(show, &QPushButton::clicked, this, [this] { m_controller.practiceOnWindow(); });
        row->addWidget(show);
        row->addWidget(namedLabel(
                           [](const QString& n) {
                               return n + QStringLiteral(
                                              " jumps onto this window. Nothing gets closed.");
                           },
                           12, QFont::Normal, page, true),
                       1);
        v->addLayout(row);
        break;
    }
    case 2: {
        header->addWidget(label(QStringLiteral("Pick your cat."), 28, QFont::Bold, page));
        // The picker comes from outside and may be left out; the step then has its title alone.
        if (m_services.catPicker)
            v->addWidget(m_services.catPicker(page));
        break;
    }
    case 3: {
        // On Linux nothing asks: the user adds our extension to the browser.
        header->addWidget(namedLabel(
            [](const QString& n) {
                return QStringLiteral("Let ") + n + QStringLiteral(" see your browser.");
            },
            28, QFont::Bold, page));
        header->addWidget(label(QStringLiteral("Add the Brisko extension to your browser once. "
                                               "Your browsing never leaves this computer."),
                                15, QFont::Normal, page, kSecondary));
        auto* card = new Panel(QColor(0, 0, 0, 10), 12, page);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 12, 12, 12);
        cv->setSpacing(10);
        if (m_services.permissionList)
            cv->addWidget(m_services.permissionList(card));
        v->addWidget(card);
        break;
    }
    default: {
        // A supplied hasTray answers in place of the system. It is asked once, as the page is
        // built, and the text stays with that answer while the page is up.
        const bool tray =
            m_services.hasTray ? m_services.hasTray() : QSystemTrayIcon::isSystemTrayAvailable();
        header->addWidget(label(QStringLiteral("You're all set."), 28, QFont::Bold, page));
        header->addWidget(label(
            tray ? QStringLiteral("Click the cat in your panel's tray to start a focus session.")
                 : QStringLiteral("Right-click the cat on your desktop to start a focus session."),
            15, QFont::Normal, page, kSecondary));
        if (m_flow->firstRun()) {
            auto* box = new QCheckBox(QStringLiteral("Open Brisko when I log in"), page);
            box->setFont(TourPaint::font(13));
            // The state is set before toggled is connected, so filling in the box doesn't call
            // setLogin().
            box->setChecked(m_flow->login());
            connect(box, &QCheckBox::toggled, m_flow, &TourFlow::setLogin);
            v->addWidget(box);
        }
        const QString id = PhoneRow::appId();
        // Without an app id there is nothing to link to, and the whole row is left out.
        if (!id.isEmpty()) {
            const QUrl link = PhoneRow::storeUrl(id);
            auto* row = new Panel(QColor(0, 0, 0, 13), 12, page);
            row->setObjectName(QStringLiteral("phoneRow"));
            setAccessibleRole(row, QAccessible::Grouping);
            row->setAccessibleName(QStringLiteral("The phone app"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(10, 10, 10, 10);
            h->setSpacing(12);
            // If no code could be made the row still has its texts and its link.
            if (const auto qr = PhoneRow::qrImage(link.toString(QUrl::FullyEncoded))) {
                auto* holder = new Panel(Qt::white, 6, row);
                // 68 less the code's 60 leaves a white border of 4 all round, which a scanner
                // needs to tell the code from the panel.
                holder->setFixedSize(68, 68);
                auto* code = new QLabel(holder);
                code->setObjectName(QStringLiteral("phoneCode"));
                code->setAccessibleName(QStringLiteral("QR code of the phone app's store page"));
                code->setGeometry(4, 4, 60, 60);
                // Fast scaling takes the nearest pixel and keeps the squares' edges hard; smooth
                // scaling would blur them into grey.
                code->setPixmap(QPixmap::fromImage(
                    qr->scaled(60, 60, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
                h->addWidget(holder);
            }
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            texts->addWidget(namedLabel(
                [](const QString& n) { return n + QStringLiteral(" is on your iPhone too"); }, 13,
                QFont::DemiBold, row));
            texts->addWidget(
                label(QStringLiteral("Scan with your iPhone camera to stop doomscrolling there."),
                      12, QFont::Normal, row, kSecondary));
            auto* open = new QPushButton(QStringLiteral("Open in the App Store"), row);
            open->setObjectName(QStringLiteral("phoneLink"));
            open->setFlat(true);
            open->setCursor(Qt::PointingHandCursor);
            open->setStyleSheet(QStringLiteral(
                "QPushButton { color: #0a84ff; border: none; text-align: left; padding: 0; }"));
            open->setProperty("link", link);
            // The click handler captures this pointer and a copy of the link, as the locals here
            // are gone by the time of a click.
            Workspace* workspace = &m_services.workspace;
            connect(open, &QPushButton::clicked, row,
                    [workspace, link] { PhoneRow::openStore(*workspace, link); });
            texts->addWidget(open, 0, Qt::AlignLeft);
            h->addLayout(texts, 1);
            v->addWidget(row);
        }
        break;
    }
    }
    // Takes up the height left over, so the content stays at the top.
    v->addStretch(1);
    return page;
}

void WelcomeWindow::present() {
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    show();
    // The native window is there once the widget has been shown, so the filter and the signal
    // can't be set up earlier.
    if (QWindow* w = windowHandle()) {
        w->installEventFilter(this);
        // The unique connection keeps a second present() from running updateShowing() twice for
        // each change.
        connect(w, &QWindow::visibilityChanged, this, &WelcomeWindow::updateShowing,
                Qt::UniqueConnection);
    }
    updateShowing();
    if (m_flow)
        m_flow->appeared();
}

void WelcomeWindow::bringToFront() {
    show();
    raise();
    activateWindow();
}

bool WelcomeWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the window has handled it, so the check waits for the next
    // turn of the event loop.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        QTimer::singleShot(0, this, &WelcomeWindow::updateShowing);
    return QWidget::eventFilter(watched, event);
}

void WelcomeWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        updateShowing();
    QWidget::changeEvent(event);
}

void WelcomeWindow::updateShowing() {
    const QWindow* w = windowHandle();
    const bool onScreen = isVisible() && !isMinimized() && w && w->isExposed();
    // Whether others cover it is worth asking only while it could be seen.
    watchCover(onScreen);
    const bool showing = onScreen && !m_covered;
    // Placed before the early return: a window that was already showing may still need pictures,
    // and handles that fit are simply kept.
    if (showing)
        drawAhead();
    if (showing == m_showing)
        return;
    m_showing = showing;
    // Reaches the wallpaper, the current stage and stages nested in it. Those made later are told
    // by rebuild() or by the try step's swap.
    for (Stage* s : findChildren<Stage*>())
        s->setWindowShowing(showing);
}

void WelcomeWindow::watchCover(bool on) {
    if (!on) {
        m_coverWatch.reset();
        m_covered = false;
        return;
    }
    // A running watch is left alone, as updateShowing() comes by here often. Without a window list
    // there is no watch, and the window counts as uncovered.
    if (m_coverWatch || !m_services.windows)
        return;
    // The desktop tells no window that others cover it: look at the stacking now and then.
    m_coverWatch = m_services.scheduler.repeating(2.0, 0.5, RunLoopMode::Common, [this] {
        const bool covered = windowCovered(m_services.windows->onScreenWindows(),
                                           m_services.workspace.ownPid(), frameGeometry());
        if (covered == m_covered)
            return;
        // Stored first, because updateShowing() reads it to work out the new state.
        m_covered = covered;
        updateShowing();
    });
}

std::optional<Rect> WelcomeWindow::frame() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || !isVisible())
        return std::nullopt;
    // Global points with y up, measured from the primary screen's bottom edge.
    const QRect g = frameGeometry();
    // Qt measures y down to the window's top edge, this result up to its bottom edge. On a primary
    // screen 1080 high, a frame at y = 200 and 640 high gives 1080 - 840 = 240.
    const double flipped = primary->geometry().height() - (g.y() + g.height());
    return Rect{double(g.x()), flipped, double(g.width()), double(g.height())};
}

void WelcomeWindow::close() {
    QWidget::close();
}

void WelcomeWindow::release() {
    m_released = true;
    // The deletion waits for the event loop, so this can be called from within one of the window's
    // own handlers, closeEvent among them.
    deleteLater();
}

void WelcomeWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The title bar's button, Ctrl+W and close() all arrive here, so the controller is told in
    // this one place.
    m_controller.windowWillClose();
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event) {
    // Dragging the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

OnboardingWindow::WindowFactory welcomeWindowFactory(WelcomeServices services) {
    // The services are captured by value, so the factory can be called after the caller's copy is
    // gone; each window then makes a copy of its own.
    return [services](OnboardingWindow& controller, TourFlow& flow) {
        return std::unique_ptr<WelcomeWindowPort>(new WelcomeWindow(controller, flow, services));
    };
}

namespace {
class QuitWatcher : public QObject {
public:
    explicit QuitWatcher(OnboardingWindow& controller)
        : QObject(&controller), m_controller(controller) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // As a filter it runs before the application acts on the Quit event, while the tour's
        // window may still be open.
        if (watched == qApp && event->type() == QEvent::Quit)
            m_controller.applicationWillQuit();
        // Returning true here would swallow the event and stop the program from quitting.
        return false;
    }

private:
    OnboardingWindow& m_controller;
};
} // namespace

void watchForQuit(OnboardingWindow& controller) {
    qApp->installEventFilter(new QuitWatcher(controller));
    // An event loop ended by exit() sends no Quit event but does emit aboutToQuit. An ordinary
    // quit can pass through both, so applicationWillQuit() has to cope with being called twice.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &controller,
                     [&controller] { controller.applicationWillQuit(); });
}
