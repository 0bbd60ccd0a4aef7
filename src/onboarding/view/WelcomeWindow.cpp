/*
 * Builds the tour's window: a picture on top, a page of text and controls below it, and a footer
 * with the buttons and step dots. TourFlow holds the current step; the buttons and keys only call
 * the flow, and its stepChanged signal makes rebuild() delete the old stage and page and create
 * new ones. The try step also reacts to the settings, the statistics and TryRunner, since its
 * picture and page change while the user stays on it. Closing by key, title bar or controller ends
 * in closeEvent, which tells the controller. The widgets refer to shared services, which must
 * outlive the window.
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

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

namespace {

// The window is laid out in fixed numbers: the stage takes 0 to 340, the page 364 to 574 and the
// footer 574 to 640. The stages' own geometry relies on these values too, so change them together.
constexpr int kWidth = 760;
constexpr int kHeight = 640;
constexpr int kStageHeight = 340;
// The footer: the buttons 18 from its top and bottom edges, 24 in from the sides.
constexpr int kButtonHeight = 30;
// 18 + 30 + 18 makes 66, which puts the footer's top at 640 - 66 = 574.
constexpr int kFooterHeight = 18 + kButtonHeight + 18;
constexpr int kFooterTop = kHeight - kFooterHeight;
const QColor kSecondary(60, 60, 67, 160);

QLabel* label(const QString& text, double pixels, int weight, QWidget* parent,
              QColor colour = QColor(20, 20, 25)) {
    auto* l = new QLabel(text, parent);
    l->setFont(TourPaint::font(pixels, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setWordWrap(true);
    // Keeps a cat's name or a message from being read as markup if it contains a character such as
    // "<".
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The title in bold and the body in the secondary style, wrapped at the page's width.
QWidget* stepHeader(const QString& title, const QString& body, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(title, 28, QFont::Bold, box));
    // The cat picker's step passes no body; skipping the label also saves the gap above it, on a
    // page with little height.
    if (!body.isEmpty())
        v->addWidget(label(body, 15, QFont::Normal, box, kSecondary));
    return box;
}

// A pill with a symbol and a short text. Its size is fixed from the text when it is built, so the
// font measured in the constructor must stay the same as the one used in paintEvent, or the text
// would be cut off or sit off centre.
class Chip : public QWidget {
public:
    Chip(Symbol symbol, QColor colour, const QString& text, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_colour(colour), m_text(text) {
        const QFontMetrics fm(TourPaint::font(12, QFont::Medium));
        // From the left: margin 10, symbol 13, gap 6, the text, margin 10. The text therefore
        // starts at 29, the number used when painting.
        setFixedSize(10 + 13 + 6 + fm.horizontalAdvance(text) + 10,
                     6 + std::max(fm.height(), 13) + 6);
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

// One dot per step, with the current one stretched to 18 points. The fixed width is five dots of
// 7, one of 18 and five gaps of 6, or 83 points, which fits six steps. Since exactly one dot is
// wide, the total stays the same as the step changes; a different TourFlow::kLast needs a new sum.
class Dots : public QWidget {
public:
    explicit Dots(QWidget* parent) : QWidget(parent) { setFixedSize(5 * 7 + 18 + 5 * 6, 7); }
    void setStep(int step) {
        m_step = step;
        update();
    }
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        double x = 0;
        for (int i = 0; i <= TourFlow::kLast; ++i) {
            const double w = i == m_step ? 18 : 7;
            p.setBrush(i == m_step ? QColor(10, 132, 255) : QColor(60, 60, 67, 71));
            p.drawRoundedRect(QRectF(x, 0, w, 7), 3.5, 3.5);
            x += w + 6;
        }
    }

private:
    int m_step = 0;
};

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

// The large style fixes the height to that of the footer row. The prominent style is a style
// sheet, so a caller that sets its own replaces all of it and has to repeat the padding and the
// corners.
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

// Returns null when there is no app id, so the caller must check before adding the row. The code
// is left out if no QR image can be made, while the text and the link still appear. The workspace
// is captured by reference and must outlive the row.
QWidget* phoneRow(const QString& name, Workspace& workspace, QWidget* parent) {
    const QString id = PhoneRow::appId();
    if (id.isEmpty())
        return nullptr;
    const QUrl link = PhoneRow::storeUrl(id);
    auto* row = new Panel(QColor(0, 0, 0, 13), 12, parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 10, 10, 10);
    h->setSpacing(12);
    if (const auto qr = PhoneRow::qrImage(link.toString(QUrl::FullyEncoded))) {
        auto* holder = new Panel(Qt::white, 6, row);
        holder->setFixedSize(68, 68);
        auto* code = new QLabel(holder);
        code->setGeometry(4, 4, 60, 60);
        // The 60-point code sits 4 points inside the white 68-point holder, which leaves a light
        // border on all sides. Fast scaling doesn't blend neighbouring pixels, so the modules keep
        // hard edges for a camera.
        code->setPixmap(
            QPixmap::fromImage(qr->scaled(60, 60, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        h->addWidget(holder);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        label(name + QStringLiteral(" is on your iPhone too"), 13, QFont::DemiBold, row));
    texts->addWidget(
        label(QStringLiteral("Scan with your iPhone camera to stop doomscrolling there."), 12,
              QFont::Normal, row, kSecondary));
    auto* open = new QPushButton(QStringLiteral("Open in the App Store"), row);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral(
        "QPushButton { color: #0a84ff; border: none; text-align: left; padding: 0; }"));
    QObject::connect(open, &QPushButton::clicked, row,
                     [&workspace, link] { PhoneRow::openStore(workspace, link); });
    texts->addWidget(open, 0, Qt::AlignLeft);
    h->addLayout(texts, 1);
    return row;
}

// Created on the first call and shared by the scenes that follow, as each rebuild makes a new
// page. The application owns it because Qt WebEngine requires a profile to outlive its pages.
QWebEngineProfile* sceneProfile() {
    // Off the record: the scene writes nothing to disk.
    static QWebEngineProfile* profile = new QWebEngineProfile(qApp);
    return profile;
}

} // namespace

// ---- MacSceneView -------------------------------------------------------------------------

MacSceneView::MacSceneView(const std::optional<QUrl>& page, const QString& breed, bool webView,
                           QWidget* parent)
    : QWidget(parent), m_coordinator(breed) {
    setAttribute(Qt::WA_TranslucentBackground);
    const auto url = SceneBridge::sceneUrl(page, breed);
    // Without web views or a URL the widget stays empty. The other methods still work then,
    // because run() checks for the view.
    if (!webView || !url)
        return;
    m_view = new QWebEngineView(this);
    auto* webPage = new QWebEnginePage(sceneProfile(), m_view);
    // Lets the wallpaper behind the stage show through wherever the page paints nothing.
    webPage->setBackgroundColor(Qt::transparent);
    m_view->setPage(webPage);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // The same 560 by 318 that buildStage gives this widget; the two sizes have to change
    // together.
    m_view->setGeometry(0, 0, 560, 318);
    connect(webPage, &QWebEnginePage::loadFinished, this, &MacSceneView::pageLoaded);
    m_view->load(*url);
}

void MacSceneView::setBreed(const QString& breed) {
    if (const auto script = m_coordinator.update(breed))
        run(*script);
}

// A breed picked while the page was loading can't reach it at once, so the coordinator is asked
// here whether a script is due. The pause is sent from here too: a hide event that came before the
// page was ready sent nothing, and the scene would otherwise play unseen.
void MacSceneView::pageLoaded(bool ok) {
    if (const auto script = m_coordinator.pageReady(ok))
        run(*script);
    if (ok && !isVisible())
        run(QStringLiteral("Scene.setPlaying(false)"));
}

// Before the page is ready there is nothing to talk to, so the event is dropped; pageLoaded then
// looks at the visibility itself.
void MacSceneView::showEvent(QShowEvent*) {
    if (m_coordinator.ready())
        run(QStringLiteral("Scene.setPlaying(true)"));
}

void MacSceneView::hideEvent(QHideEvent*) {
    if (m_coordinator.ready())
        run(QStringLiteral("Scene.setPlaying(false)"));
}

// Each script is recorded even when there is no web view to run it, so m_scripts lists what was
// asked for in either case.
void MacSceneView::run(const QString& script) {
    m_scripts << script;
    if (m_view)
        m_view->page()->runJavaScript(script);
}

// ---- the try page -------------------------------------------------------------------------

namespace {

// The page of the try step. Signals, clicks and a timer all lead to refresh(), which works out the
// whole state again instead of changing single widgets, so the banner, the button and the hint
// come from one reading. It keeps a reference to the services, not a copy, and so must not outlive
// them. The runner and the flow are held in QPointers and may go first.
class TryPage : public QWidget {
public:
    TryPage(const WelcomeServices& s, TryRunner* runner, TourFlow& flow,
            std::function<void()> practice, const QString& name, QWidget* parent)
        : QWidget(parent), m_s(s), m_runner(runner), m_flow(&flow), m_name(name) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(14);
        v->addWidget(
            stepHeader(QStringLiteral("Try it for real."),
                       QStringLiteral("Open a YouTube Short. ") + name +
                           QStringLiteral(" stares for a second, then runs over and closes it."),
                       this));
        m_banner = new Panel(QColor(255, 149, 0, 31), 10, this);
        auto* bh = new QHBoxLayout(m_banner);
        bh->setContentsMargins(10, 10, 10, 10);
        auto* icon = new QLabel(m_banner);
        icon->setPixmap(Symbols::icon(Symbol::warning, QColor(255, 149, 0), 16).pixmap(16, 16));
        bh->addWidget(icon);
        m_bannerText = label(QString(), 13, QFont::Normal, m_banner);
        bh->addWidget(m_bannerText, 1);
        m_fix = new QPushButton(m_banner);
        bh->addWidget(m_fix);
        // Acts on the kind stored by the last refresh, so the button does what the visible banner
        // offers. The refresh afterwards updates the banner without waiting for the next tick.
        connect(m_fix, &QPushButton::clicked, this, [this] {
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
        // Replaces the blue style from button() completely, which is why the shape and the padding
        // are given again.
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
        if (m_runner)
            connect(m_runner, &TryRunner::opened, this,
                    [this](const QString& browser, const std::optional<QString>& note) {
                        m_browserName = browser;
                        m_note = note;
                        refresh();
                    });
        connect(&m_s.settings, &DeskSettings::rulesChanged, this, [this] { refresh(); });
        connect(&m_s.settings, &DeskSettings::guardOnChanged, this, [this] { refresh(); });
        connect(&m_s.stats, &DeskStats::closedTotalChanged, this, [this] { refresh(); });
        // The guard's status, the rules let through by a focus session and the start of the try
        // have no signal connected here. Looking once a second picks up their changes, as well as
        // anything that depends on the time passed.
        m_tick.setInterval(1000);
        connect(&m_tick, &QTimer::timeout, this, [this] { refresh(); });
        m_tick.start();
        refresh();
    }

private:
    // Reads the state from the hooks, the focus session, the settings and the statistics, then
    // sets every changing widget from it. It needs all of them to exist, so the constructor calls
    // it last.
    void refresh() {
        const GuardStatus status = TryStep::statusFrom(m_s.hooks);
        // Without a focus session nothing is let through, so an empty set stands in.
        const QSet<QUuid> letThrough = m_s.focus ? m_s.focus->allowedRules() : QSet<QUuid>{};
        // The same answer feeds the banner and the main button, which keeps them from
        // contradicting each other.
        const bool would = TryStep::shortsWouldClose(m_s.settings, status, letThrough);
        const TryStep::Banner banner = TryStep::bannerFor(status, would, m_name);
        m_kind = banner.kind;
        m_banner->setVisible(banner.kind != TryStep::Banner::Kind::none);
        m_bannerText->setText(banner.message);
        m_fix->setText(banner.button);
        m_open->setEnabled(TryStep::canTry(status, would));
        m_noteLabel->setVisible(m_note.has_value());
        m_noteLabel->setText(m_note.value_or(QString()));
        // With no flow there is no start time, and hintVisible gets an empty value.
        const auto start = m_flow ? m_flow->tryStart() : std::nullopt;
        const bool hint = TryStep::hintVisible(start, m_s.stats.closedTotal());
        m_hint->setVisible(hint);
        m_hint->setText(
            QStringLiteral("Nothing after a few seconds? Go back one step and check that ") +
            m_browserName + QStringLiteral(" is allowed."));
    }

    const WelcomeServices& m_s;
    QPointer<TryRunner> m_runner;
    QPointer<TourFlow> m_flow;
    QString m_name;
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

} // namespace

// ---- WelcomeWindow ------------------------------------------------------------------------

WelcomeWindow::WelcomeWindow(OnboardingWindow& controller, TourFlow& flow,
                             const WelcomeServices& services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      m_controller(controller), m_flow(&flow), m_services(services) {
    setWindowTitle(QStringLiteral("Welcome to Brisko for Mac"));
    // The holders below get fixed geometry from kWidth and kHeight and have no layout that could
    // follow a resize.
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    // Created before the first rebuild because the try page is handed this runner. It belongs to
    // the window and not to the page, so it carries on when the page is built again.
    m_runner =
        new TryRunner({services.settings, services.stats, services.scheduler, services.workspace,
                       services.automation, services.defaultBrowser, &controller},
                      flow, this);

    // Siblings stack in the order they are created, so the wallpaper has to come before the holder
    // of the stages. It lives outside that holder and keeps moving smoothly while the stages are
    // replaced.
    auto* wallpaper = new Wallpaper(services.stages, this);
    wallpaper->setGeometry(0, 0, kWidth, kStageHeight);
    m_stageHolder = new QWidget(this);
    m_stageHolder->setGeometry(0, 0, kWidth, kStageHeight);
    m_stageHolder->setAttribute(Qt::WA_TranslucentBackground);
    m_pageHolder = new QWidget(this);
    m_pageHolder->setGeometry(44, kStageHeight + 24, kWidth - 2 * 44,
                              kFooterTop - kStageHeight - 24);

    // The footer: Back, Skip and the main button, with the dots centred between them.
    auto* footer = new QWidget(this);
    footer->setGeometry(24, kFooterTop, kWidth - 2 * 24, kFooterHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 18, 0, 18);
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
    // Placed by hand and not by the row's layout, so the dots stay centred whichever buttons are
    // visible. The footer is 712 wide and the dots 83, which puts them at x = 314.
    dots->move((footer->width() - dots->width()) / 2, (footer->height() - dots->height()) / 2);
    connect(m_back, &QPushButton::clicked, &flow, &TourFlow::back);
    connect(m_skip, &QPushButton::clicked, &flow, &TourFlow::skip);
    connect(m_primary, &QPushButton::clicked, &flow, &TourFlow::next);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, &flow, &TourFlow::next);
    }
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, [this] { QWidget::close(); });
    connect(&flow, &TourFlow::stepChanged, this, [this] { rebuild(); });
    connect(&services.settings, &DeskSettings::breedChanged, this, [this](const QString& breed) {
        // The scene sits inside a holder, where findChild reaches it, and takes the new breed by
        // script without loading its page again.
        if (auto* scene = qobject_cast<MacSceneView*>(m_stage ? m_stage->findChild<MacSceneView*>()
                                                              : nullptr))
            scene->setBreed(breed);
        if (auto* cat = m_stage ? m_stage->findChild<CatPickStage*>() : nullptr)
            cat->setBreed(breed);
        // On step 2 the change normally comes from the picker on this very page. A rebuild would
        // delete that grid while its own signal is still being delivered. Later steps are built
        // again because their texts or pictures use the breed.
        if (m_flow && m_flow->step() != 0 && m_flow->step() != 2)
            rebuild();
    });
    // Last, because updateFooter needs the buttons and the dots, and the try step needs the
    // runner.
    rebuild();
}

WelcomeWindow::~WelcomeWindow() = default;

QString WelcomeWindow::catName() const {
    return CatBreed::named(m_services.settings.breed()).name;
}

// Replaces both halves for the current step and then the footer. The old widgets are deleted at
// once, not later, so this must not be reached from a signal of a widget on the stage or the page.
// The footer's buttons live outside both and may trigger it.
void WelcomeWindow::rebuild() {
    if (!m_flow)
        return;
    const int step = m_flow->step();
    delete m_stage;
    m_stage = buildStage(step);
    m_stage->setParent(m_stageHolder);
    m_stage->setGeometry(0, 0, kWidth, kStageHeight);
    // A widget given to a parent that is already visible stays hidden until it is shown
    // explicitly.
    m_stage->show();
    delete m_page;
    m_page = buildPage(step);
    m_page->setParent(m_pageHolder);
    m_page->setGeometry(m_pageHolder->rect());
    m_page->show();
    updateFooter();
}

// Relies on rebuild() having checked that the flow still exists.
void WelcomeWindow::updateFooter() {
    const TourFooter f = m_flow->footer();
    m_back->setVisible(f.showBack);
    m_skip->setVisible(f.showSkip);
    m_primary->setText(f.primaryTitle);
    // m_dots is set once, in the constructor, and to a Dots, so the cast needs no check.
    static_cast<Dots*>(m_dots)->setStep(m_flow->step());
}

// Returns a widget without a parent; rebuild() gives it one, sizes it and shows it. Steps 0 and 4
// return a transparent holder around the real stage, the first to place it and the second to swap
// it. Any number without its own case gets the final stage.
QWidget* WelcomeWindow::buildStage(int step) {
    const StageServices& s = m_services.stages;
    const QString breed = m_services.settings.breed();
    switch (step) {
    case 0: {
        auto* holder = new QWidget;
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto* scene = new MacSceneView(m_services.scenePage, breed, m_services.webViews, holder);
        // Centred at x = (760 - 560) / 2 = 100, and from 22 down to 22 + 318 = 340, the stage's
        // lower edge.
        scene->setGeometry((kWidth - 560) / 2, 22, 560, 318);
        return holder;
    }
    case 1:
        return new RulesStage(s, nullptr);
    case 2:
        return new CatPickStage(s, breed, nullptr);
    case 3:
        return new PromptStage(s, nullptr);
    case 4: {
        auto* holder = new QWidget;
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto phase = [this] {
            return tryPhaseFor(m_flow->tryStart(), m_services.stats.closedTotal());
        };
        auto* stage = new TryStage(s, catName(), phase(), holder);
        stage->setGeometry(0, 0, kWidth, kStageHeight);
        // The phase of a TryStage is set when it is built, so a new phase needs a new stage. If
        // the count rises again but the phase stays the same, the stage on screen is left alone
        // and its animation doesn't start over.
        auto swap = [this, holder, phase, s] {
            auto* old = holder->findChild<TryStage*>();
            if (!old || old->phase() == phase())
                return;
            delete old;
            auto* fresh = new TryStage(s, catName(), phase(), holder);
            fresh->setGeometry(0, 0, kWidth, kStageHeight);
            fresh->show();
        };
        // With the holder as context, both connections end when the step's stage is deleted, so
        // swap never runs on a holder that is gone. The lambda also carries its own copy of the
        // stage services.
        connect(m_flow, &TourFlow::tryStartChanged, holder, swap);
        connect(&m_services.stats, &DeskStats::closedTotalChanged, holder, swap);
        return holder;
    }
    default:
        return new DoneStage(s, breed, nullptr);
    }
}

// Like buildStage, returns a widget for rebuild() to place. The try step leaves early because
// TryPage brings its own layout.
QWidget* WelcomeWindow::buildPage(int step) {
    const QString name = catName();
    if (step == 4) {
        return new TryPage(
            m_services, m_runner, *m_flow, [this] { m_controller.practiceOnWindow(); }, name,
            nullptr);
    }
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    // Indexed by step, so the step must be from 0 to 5. The zero only holds the place of step 4,
    // which has already returned.
    const int spacing[] = {18, 16, 12, 14, 0, 14};
    v->setSpacing(spacing[step]);
    switch (step) {
    case 0: {
        v->addWidget(stepHeader(QStringLiteral("Meet ") + name + QStringLiteral("."),
                                QStringLiteral("Open Shorts, Reels or TikTok on your Mac and ") +
                                    name + QStringLiteral(" runs over and closes the tab."),
                                page));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        chips->addWidget(new Chip(Symbol::pawprint, QColor(255, 149, 0),
                                  QStringLiteral("Closes Shorts, Reels & TikTok"), page));
        chips->addWidget(
            new Chip(Symbol::timer, QColor(175, 82, 222), QStringLiteral("Focus sessions"), page));
        chips->addWidget(
            new Chip(Symbol::lock, QColor(0, 122, 255), QStringLiteral("Stays on your Mac"), page));
        chips->addStretch(1);
        v->addLayout(chips);
        break;
    }
    case 1: {
        v->addWidget(
            stepHeader(QStringLiteral("Two simple rules."),
                       QStringLiteral("Shorts, Reels and TikTok always get closed. Start a focus "
                                      "session and the feeds close too."),
                       page));
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* show = button(QStringLiteral("Show Me"), false, true, page);
        show->setIcon(Symbols::icon(Symbol::play, QColor(20, 20, 25), 12));
        connect(show, &QPushButton::clicked, this, [this] { m_controller.practiceOnWindow(); });
        row->addWidget(show);
        row->addWidget(label(name + QStringLiteral(" jumps onto this window. Nothing gets closed."),
                             12, QFont::Normal, page, kSecondary),
                       1);
        v->addLayout(row);
        break;
    }
    case 2: {
        v->addWidget(stepHeader(QStringLiteral("Pick your cat."), QString(), page));
        // The picker comes from outside as a function; without one the page shows just its title.
        if (m_services.catPicker)
            v->addWidget(m_services.catPicker(page));
        break;
    }
    case 3: {
        // On Linux nothing asks: the user adds our extension to the browser.
        v->addWidget(
            stepHeader(QStringLiteral("Let ") + name + QStringLiteral(" see your browser."),
                       QStringLiteral("Add the Brisko extension to your browser once. Your "
                                      "browsing never leaves this computer."),
                       page));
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
        v->addWidget(stepHeader(
            QStringLiteral("You're all set."),
            QStringLiteral("Click the cat in your menu bar to start a focus session."), page));
        if (m_flow->firstRun()) {
            auto* box = new QCheckBox(QStringLiteral("Open Brisko for Mac when I log in"), page);
            box->setFont(TourPaint::font(13));
            // Set before the connection is made, so filling in the stored choice doesn't call
            // setLogin as if the user had clicked.
            box->setChecked(m_flow->login());
            connect(box, &QCheckBox::toggled, m_flow, &TourFlow::setLogin);
            v->addWidget(box);
        }
        if (QWidget* row = phoneRow(name, m_services.workspace, page))
            v->addWidget(row);
        break;
    }
    }
    // Takes up the spare height, so the content stays at the top of the page.
    v->addStretch(1);
    return page;
}

// With a usable area of 1920 by 1040 at the origin, the centre is (959, 519) and the window's own
// is (379, 319), so it moves to (580, 200). The flow hears of the appearance only after show();
// bringToFront leaves that call out.
void WelcomeWindow::present() {
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    show();
    if (m_flow)
        m_flow->appeared();
}

void WelcomeWindow::bringToFront() {
    show();
    raise();
    activateWindow();
}

std::optional<Rect> WelcomeWindow::frame() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || !isVisible())
        return std::nullopt;
    // Global points with y up, measured from the primary screen's bottom edge.
    const QRect g = frameGeometry();
    // Qt counts y downwards, so the window's lower edge is subtracted from the screen's height. On
    // a 1080-point primary screen, a frame at y = 200 and 640 high gives 1080 - 840 = 240.
    const double flipped = primary->geometry().height() - (g.y() + g.height());
    return Rect{double(g.x()), flipped, double(g.width()), double(g.height())};
}

void WelcomeWindow::close() {
    QWidget::close();
}

// deleteLater waits for the event loop, so the window can be released from inside its own
// closeEvent or a click without being destroyed under the running code.
void WelcomeWindow::release() {
    m_released = true;
    deleteLater();
}

// The one place where the different ways of closing meet. The event is accepted first, so nothing
// the controller does in response can stop the close.
void WelcomeWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_controller.windowWillClose();
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event) {
    // Dragging the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

// The returned function keeps its own copy of the services and can make several windows from it.
// The objects behind the references and pointers are shared, not copied.
OnboardingWindow::WindowFactory welcomeWindowFactory(WelcomeServices services) {
    return [services](OnboardingWindow& controller, TourFlow& flow) {
        return std::unique_ptr<WelcomeWindowPort>(new WelcomeWindow(controller, flow, services));
    };
}

namespace {
// Tells the controller about a quit request as the event arrives, before the application handles
// it. It is a child of the controller and is deleted with it, and Qt then drops it from the
// application's filters.
class QuitWatcher : public QObject {
public:
    explicit QuitWatcher(OnboardingWindow& controller)
        : QObject(&controller), m_controller(controller) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit)
            m_controller.applicationWillQuit();
        // Lets the event through, as returning true would swallow the quit.
        return false;
    }

private:
    OnboardingWindow& m_controller;
};
} // namespace

// aboutToQuit also covers an event loop that ends without a Quit event. An ordinary quit can
// trigger both, so applicationWillQuit has to cope with being called twice.
void watchForQuit(OnboardingWindow& controller) {
    qApp->installEventFilter(new QuitWatcher(controller));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &controller,
                     [&controller] { controller.applicationWillQuit(); });
}
