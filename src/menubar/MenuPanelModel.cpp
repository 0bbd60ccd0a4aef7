/*
 * Turns the program's settings, counters, focus session and clock into the texts, flags and
 * fractions the popover draws, and passes the user's choices on to the closures it was given.
 * Almost nothing is cached: getters read the services again at each call, while change signals and
 * a one-second timer emit changed() to tell the view to ask again. The browser warnings are the
 * exception, being stored from an asynchronous probe and announced by their own signal. Closures
 * in Actions and Services may be unset, so each is tested before it is called.
 */
#include "menubar/MenuPanelModel.h"

#include "guard/FocusSession.h"
#include "guard/Usage.h"
#include "menubar/FocusLength.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace {

// refreshBlocked skips this bundle id before querying, so this browser gets no warning row.
const QString kTechnologyPreview = QStringLiteral("com.apple.SafariTechnologyPreview");

bool isWebAddress(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

// Both arguments are moved into members, so the body has to go through m_services; the parameters
// are already emptied.
MenuPanelModel::MenuPanelModel(Actions actions, Services services, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_services(std::move(services)) {
    // The timer callback has no QObject context to cut it off, so it checks a QPointer instead.
    QPointer<MenuPanelModel> self(this);
    m_redraw = m_services.scheduler.repeating(kRedrawInterval, 0.0, RunLoopMode::Common, [self] {
        if (self)
            emit self->changed();
    });
    // These forward signal to signal with this model as receiver, so Qt drops them when the model
    // is destroyed, even though the services live on.
    connect(&m_services.settings, &DeskSettings::breedChanged, this, &MenuPanelModel::changed);
    connect(&m_services.settings, &DeskSettings::guardOnChanged, this, &MenuPanelModel::changed);
    connect(&m_services.stats, &DeskStats::closedTodayChanged, this, &MenuPanelModel::changed);
    connect(&m_services.stats, &DeskStats::selfClosedTodayChanged, this, &MenuPanelModel::changed);
    connect(&m_services.focus, &FocusSession::startedAtChanged, this, &MenuPanelModel::changed);
    connect(&m_services.focus, &FocusSession::plannedMinutesChanged, this,
            &MenuPanelModel::changed);
    connect(&m_services.minutes, &PanelMinutes::changed, this, &MenuPanelModel::changed);
}

// Defined here because the header only forward-declares RepeatingTimer, and unique_ptr needs the
// complete type to delete it.
MenuPanelModel::~MenuPanelModel() = default;

GuardStatus MenuPanelModel::status() const {
    return m_actions.status ? m_actions.status() : GuardStatus::guarding;
}

QString MenuPanelModel::catID() const {
    return CatBreed::named(m_services.settings.breed()).id;
}

QString MenuPanelModel::catName() const {
    return CatBreed::named(m_services.settings.breed()).name;
}

// Being in a call changes the wording for the guarding state alone, so inCall is not consulted for
// the other two.
MenuPanelModel::StatusLabel MenuPanelModel::statusLabel(GuardStatus status) const {
    switch (status) {
    case GuardStatus::guarding:
        if (m_services.inCall && m_services.inCall())
            return {QStringLiteral("Guarding quietly"), StatusColour::green};
        return {QStringLiteral("Guarding"), StatusColour::green};
    case GuardStatus::focus:
        return {QStringLiteral("Focusing"), StatusColour::purple};
    case GuardStatus::off:
        return {QStringLiteral("Off"), StatusColour::secondary};
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a label.
    return {QStringLiteral("Guarding"), StatusColour::green};
}

// Adds pages closed for the user to those the user left: 3 and 2 give "5 stopped today" in
// countText.
int MenuPanelModel::stoppedToday() const {
    return m_services.stats.closedToday() + m_services.stats.selfClosedToday();
}

QString MenuPanelModel::countText() const {
    const int n = stoppedToday();
    if (n < 1)
        return {};
    return QStringLiteral("%1 stopped today").arg(n);
}

QString MenuPanelModel::statusToolTip() const {
    const QString name = catName();
    return QStringLiteral("Doomscroll tabs ") + name +
           QStringLiteral(" closed today, plus pages you left yourself while ") + name +
           QStringLiteral(" was staring.");
}

bool MenuPanelModel::showsTurnOn() const {
    return status() == GuardStatus::off;
}

// The setting is written first so that the refresh already sees the guard turned on.
void MenuPanelModel::turnOn() {
    m_services.settings.setGuardOn(true);
    if (m_actions.refresh)
        m_actions.refresh();
}

// An empty initialiser has no title and therefore counts as a divider. The enabled flags are
// worked out at each call, so the menu has to be built anew to reflect a change.
QList<MenuPanelModel::GearItem> MenuPanelModel::gearMenu() const {
    const bool canCheck = m_services.canCheckForUpdates && m_services.canCheckForUpdates();
    return {
        {QStringLiteral("Settings…"), GearCommand::settings},
        {QStringLiteral("Check for Updates…"), GearCommand::checkForUpdates, canCheck},
        {QStringLiteral("Watch a Practice Run"), GearCommand::practice},
        {},
        {QStringLiteral("Join the Discord"), GearCommand::community,
         isWebAddress(m_services.communityURL)},
        {QStringLiteral("Suggest a Feature"), GearCommand::feedback,
         isWebAddress(m_services.feedbackURL)},
        {},
        {QStringLiteral("Quit Brisko"), GearCommand::quit},
    };
}

void MenuPanelModel::perform(GearCommand command) {
    const UsageProperties fromPanel{{QStringLiteral("from"), QStringLiteral("panel")}};
    switch (command) {
    case GearCommand::none:
        return;
    case GearCommand::settings:
        if (m_actions.settings)
            m_actions.settings(std::nullopt);
        return;
    case GearCommand::checkForUpdates:
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
        return;
    case GearCommand::practice:
        if (m_actions.practice)
            m_actions.practice();
        return;
    case GearCommand::community:
        // Checked again here because perform can be called without going through the menu's
        // enabled flag.
        if (!isWebAddress(m_services.communityURL))
            return;
        track(QStringLiteral("discord_opened"), fromPanel);
        if (m_services.openUrl)
            m_services.openUrl(m_services.communityURL);
        return;
    case GearCommand::feedback:
        if (!isWebAddress(m_services.feedbackURL))
            return;
        track(QStringLiteral("feature_board_opened"), fromPanel);
        if (m_services.openUrl)
            m_services.openUrl(m_services.feedbackURL);
        return;
    case GearCommand::quit:
        if (m_actions.quit)
            m_actions.quit();
        return;
    }
}

void MenuPanelModel::refreshBlocked() {
    using Blocked = QList<std::pair<Browser, AutomationState>>;
    // Each probe takes the next number, and its answer counts only while that number is still the
    // latest. If probes 4 and 5 overlap, the answer to 4 is dropped even when it arrives last.
    const quint64 generation = ++m_probeGeneration;
    // The browser list is fetched before the work is handed over, since automationState is the one
    // service meant to run off the main thread. The work captures copies and does not touch the
    // model.
    QList<Browser> running;
    if (m_services.installedBrowsers)
        running = m_services.installedBrowsers();
    auto query = m_services.automationState;
    QPointer<MenuPanelModel> self(this);
    m_services.scheduler.runInBackground<Blocked>(
        WorkPriority::UserInitiated,
        [running, query]() {
            Blocked blocked;
            if (!query)
                return blocked;
            for (const Browser& browser : running) {
                if (browser.bundleID == kTechnologyPreview)
                    continue;
                const AutomationState state = query(browser.bundleID, false);
                if (state == AutomationState::denied || state == AutomationState::notAsked)
                    blocked.push_back({browser, state});
            }
            return blocked;
        },
        [self, generation](Blocked blocked) {
            // The popover may be gone, or a newer probe already started: this answer is stale.
            if (!self || generation != self->m_probeGeneration)
                return;
            // An empty answer also goes through setWarnings, which is how old rows disappear once
            // access is granted. The cat's name is read now, so a cat changed during the probe is
            // named correctly.
            QList<WarningRow> rows;
            const QString name = self->catName();
            for (const auto& [browser, state] : blocked)
                rows.push_back({browser, state, name + QStringLiteral(" can't see ") + browser.name,
                                state == AutomationState::denied ? QStringLiteral("Fix…")
                                                                 : QStringLiteral("Allow…")});
            self->setWarnings(std::move(rows));
        });
}

void MenuPanelModel::setWarnings(QList<WarningRow> rows) {
    m_warnings = std::move(rows);
    emit warningsChanged();
}

// Goes by the state stored in the row at the last probe. A denied browser is sent to the settings
// and not probed again from here.
void MenuPanelModel::fix(const WarningRow& row) {
    if (row.state == AutomationState::denied) {
        if (m_services.openAutomationSettings)
            m_services.openAutomationSettings();
        return;
    }
    requestPermission(row.browser);
}

void MenuPanelModel::requestPermission(const Browser& browser) {
    auto query = m_services.automationState;
    // The status item's refresh belongs to the controller and must happen even when the
    // answer comes after the popover has closed; the panel's own probe must not.
    auto refresh = m_actions.refresh;
    QPointer<MenuPanelModel> self(this);
    // Copied because the callbacks can outlive the reference, which may point into a warning row
    // that a later probe replaces.
    const QString bundleID = browser.bundleID;
    if (m_services.askPermission) {
        m_services.askPermission(bundleID, [self, refresh] {
            if (self)
                self->refreshBlocked();
            if (refresh)
                refresh();
        });
        return;
    }
    m_services.scheduler.runInBackground<bool>(
        WorkPriority::UserInitiated,
        [query, bundleID]() {
            // The answer is ignored: refreshBlocked reads every browser's state afresh, and the
            // returned bool merely gives the job a result type.
            if (query)
                query(bundleID, true);
            return true;
        },
        [self, refresh](bool) {
            if (self)
                self->refreshBlocked();
            if (refresh)
                refresh();
        });
}

bool MenuPanelModel::running() const {
    return m_services.focus.isActive();
}

int MenuPanelModel::minutes() const {
    return m_services.minutes.value();
}

// A length of 0 stands for no limit. If the stored length is not among the choices, no chip is
// selected.
QList<MenuPanelModel::Chip> MenuPanelModel::chips() const {
    const int chosen = minutes();
    QList<Chip> out;
    for (int p : focusLengthChoices())
        out.push_back(
            {p, p == 0 ? QStringLiteral("∞") : QString::number(p),
             p == 0 ? QStringLiteral("No time limit") : QStringLiteral("%1 minutes").arg(p),
             p == chosen});
    return out;
}

void MenuPanelModel::pickMinutes(int minutes) {
    m_services.minutes.set(minutes);
}

// The stored 0 becomes nullopt here, which is how the action is told there is no limit.
void MenuPanelModel::startFocus() {
    const int m = minutes();
    if (m_actions.startFocus)
        m_actions.startFocus(m == 0 ? std::nullopt : std::optional<int>(m));
}

bool MenuPanelModel::showsExtend() const {
    return running() && m_services.focus.plannedMinutes().has_value();
}

void MenuPanelModel::stopFocus() {
    if (m_actions.stopFocus)
        m_actions.stopFocus();
}

void MenuPanelModel::extendFocus() {
    if (m_actions.extendFocus)
        m_actions.extendFocus();
}

// A planned session shows what is left: a progress of 0.25 gives 0.75. Without a plan the ring
// stays full. When idle it previews the chosen length, so 45 minutes gives 0.5. Nothing is clamped
// here: 120 minutes gives about 1.33, so the drawing code must accept values above 1.
double MenuPanelModel::dialProgress() const {
    const FocusSession& focus = m_services.focus;
    if (focus.isActive())
        return focus.plannedMinutes() ? 1.0 - focus.progress() : 1.0;
    const int m = minutes();
    return m != 0 ? m / kDialMinutes : 1.0;
}

QString MenuPanelModel::dialClockText() const {
    if (running())
        return formatClock(m_services.focus.displaySeconds());
    const int m = minutes();
    return m == 0 ? QStringLiteral("∞") : QStringLiteral("%1:00").arg(m);
}

namespace {
// The locale's short time without seconds: some locales (C among them) keep them there.
QString shortTime(const QLocale& locale, const QTime& time) {
    // Removes the seconds together with the separator before them and any fraction after:
    // "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes "h:mm AP". Letters and quotes are kept
    // out of the leading run so that the minutes and quoted literals survive.
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']*s+([.,]z+)?"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format);
}
} // namespace

QString MenuPanelModel::dialCaption() const {
    const FocusSession& focus = m_services.focus;
    // Unplanned sessions have no end time, so they must leave before the calculation below.
    if (focus.isActive() && !focus.plannedMinutes())
        return QStringLiteral("focused");
    if (focus.isActive()) {
        // Wall time and remaining time are both in seconds and are scaled to milliseconds for
        // QDateTime: 1000.5 plus 300 gives 1300500. The zone comes from the injected clock, not
        // from the system.
        const double end = m_services.clock.wallTime() + focus.remaining().value_or(0.0);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(end * 1000.0),
                                                               m_services.clock.timeZone());
        return QStringLiteral("ends ") + shortTime(QLocale(), local.time());
    }
    return minutes() == 0 ? QStringLiteral("no time limit") : QStringLiteral("minutes");
}
