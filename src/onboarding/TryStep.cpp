/*
 * Decides whether the tour's real try can work, repairs the settings when it cannot, and runs it.
 * The guard's status and its verdict on a sample Short lead to a banner, whose two remedies are
 * turnOn and addShortsRule. openShorts notes the closed count first, then looks for a readable
 * browser in the background and opens the page from the answer. A later rise of the count above
 * the noted one brings the welcome window back after a delay. The TryStep functions hold the
 * decisions and keep no state of the try; TryRunner holds what outlasts a call.
 */
#include "onboarding/TryStep.h"

#include "guard/WindowHooks.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourFlow.h"
#include "platform/AutomationQuery.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

namespace TryStep {

namespace {
const QString kYouTubeHost = QStringLiteral("www.youtube.com");
const QString kTechnologyPreview = QStringLiteral("com.apple.SafariTechnologyPreview");

QUrl youtubeUrl(const QString& path) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(kYouTubeHost);
    url.setPath(path);
    return url;
}
} // namespace

QUrl shortsUrl() {
    static const QUrl url = youtubeUrl(QStringLiteral("/shorts"));
    return url;
}

QUrl testUrl() {
    return youtubeUrl(QStringLiteral("/shorts/abc"));
}

QString shortsPattern() {
    return QStringLiteral("youtube.com/shorts");
}

GuardStatus statusFrom(WindowHooks* hooks) {
    return hooks ? hooks->guardStatus() : GuardStatus::guarding;
}

bool shortsWouldClose(const DeskSettings& settings, GuardStatus status,
                      const QSet<QUuid>& letThrough) {
    // matchingRule is told only whether a focus session runs, which cannot express that the guard
    // is off, so that case is answered first.
    if (status == GuardStatus::off)
        return false;
    return settings.matchingRule(testUrl(), status == GuardStatus::focus, letThrough).has_value();
}

Banner bannerFor(GuardStatus status, bool wouldClose, const QString& catName) {
    // The off case has to come first: shortsWouldClose also says no while the guard is off, and
    // the user would be told to add a rule that may already be there.
    if (status == GuardStatus::off)
        return {Banner::Kind::guardOff,
                QStringLiteral("The guard is off, so ") + catName +
                    QStringLiteral(" won't close anything."),
                QStringLiteral("Turn On")};
    if (!wouldClose)
        return {Banner::Kind::shortsMissing,
                QStringLiteral("YouTube Shorts isn't on your Always list."),
                QStringLiteral("Add It")};
    return {};
}

bool canTry(GuardStatus status, bool wouldClose) {
    // True exactly when bannerFor returns the empty banner, so the two conditions have to change
    // together.
    return status != GuardStatus::off && wouldClose;
}

void turnOn(DeskSettings& settings, WindowHooks* hooks) {
    // The setting is written before the hooks are told, so that they find the new value.
    settings.setGuardOn(true);
    if (hooks)
        hooks->guardChanged();
}

void addShortsRule(DeskSettings& settings, WindowHooks* hooks) {
    // A working copy: edits reach the settings only through setRules.
    QList<SiteRule> rules = settings.rules();
    const QString pattern = shortsPattern();
    qsizetype found = -1;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        // Only an exact match of the whole pattern counts, and the first one wins. Pressing the
        // button again therefore finds the rule and adds no second one.
        if (rules[i].pattern == pattern) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        // The rule keeps its place and its other fields. It is stored twice: first enabled with
        // its old scope, then with the Always scope as well.
        rules[found].enabled = true;
        settings.setRules(rules);
        settings.saveRules();
        rules[found].scope = RuleScope::Always;
        settings.setRules(rules);
        settings.saveRules();
    } else {
        rules.prepend(SiteRule::make(QStringLiteral("YouTube Shorts"), pattern));
        settings.setRules(rules);
        settings.saveRules();
    }
    if (hooks)
        hooks->guardChanged();
}

QList<Browser> candidates(const QList<Browser>& installed) {
    QList<Browser> out;
    for (const Browser& b : installed) {
        if (b.bundleID != kTechnologyPreview)
            out.push_back(b);
    }
    return out;
}

QList<Browser> probeOrder(const QList<Browser>& candidates,
                          const std::optional<DefaultWebHandler>& defaultHandler) {
    QList<Browser> order = candidates;
    if (!defaultHandler || !defaultHandler->bundleID)
        return order;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i].bundleID == *defaultHandler->bundleID) {
            // Moving keeps the others in order: A, B, C with C as the default becomes C, A, B. A
            // default that is not a candidate leaves the list as it is.
            order.move(i, 0);
            break;
        }
    }
    return order;
}

std::optional<Browser> probe(const QList<Browser>& order, AutomationQuery& automation) {
    for (const Browser& b : order) {
        // Any error just passes on to the next browser, and those after the first success are not
        // asked.
        if (automation.query(b.bundleID, false) == AutomationError::none)
            return b;
    }
    return std::nullopt;
}

Target chooseTarget(const std::optional<Browser>& permitted,
                    const std::optional<DefaultWebHandler>& defaultHandler,
                    const QList<Browser>& candidates, const QSet<QString>& installed) {
    const Target fallback{std::nullopt, QStringLiteral("your browser"), std::nullopt};
    // Empty when there is no default handler, or when it is not a browser that Browser::find
    // knows.
    const std::optional<Browser> defaultBrowser =
        defaultHandler ? Browser::find(defaultHandler->bundleID) : std::nullopt;

    std::optional<Browser> target = permitted;
    if (!target)
        target = defaultBrowser;
    if (!target) {
        for (const Browser& b : candidates) {
            if (b.flavor == Browser::Flavor::safari) {
                target = b;
                break;
            }
        }
    }
    if (!target && !candidates.isEmpty())
        target = candidates.first();
    // A default found by its id need not be among the installed browsers, so it is checked here.
    // The set comes from the unfiltered list, so a default that candidates() leaves out can still
    // pass.
    if (!target || !installed.contains(target->bundleID))
        return fallback;

    Target out{target, target->name, std::nullopt};
    // The note explains a switch away from an unknown default. It stays empty when a readable
    // browser was found, even if that is not the default.
    if (!permitted && !defaultBrowser && defaultHandler) {
        QString name = defaultHandler->displayName;
        name.remove(QStringLiteral(".app"));
        out.note = name +
                   QStringLiteral(" doesn't let other apps read its tabs, so this opened in ") +
                   target->name + QStringLiteral(".");
    }
    return out;
}

bool hintVisible(std::optional<int> start, int closedTotal) {
    // With a start of 12, the hint shows while the total is 12 and goes at 13; without a start it
    // never shows.
    return start && *start >= closedTotal;
}

} // namespace TryStep

TryRunner::TryRunner(Context context, TourFlow& flow, QObject* parent)
    : QObject(parent), m_context(context), m_flow(&flow) {
    connect(&m_context.stats, &DeskStats::closedTotalChanged, this, &TryRunner::closedTotalChanged);
}

void TryRunner::openShorts() {
    // The count is taken before anything opens, so even a very quick close lies above it.
    if (m_flow)
        m_flow->setTryStart(m_context.stats.closedTotal());
    m_note.reset();

    const QList<Browser> installed = Browser::installed(m_context.workspace);
    QSet<QString> installedIDs;
    for (const Browser& b : installed)
        installedIDs.insert(b.bundleID);
    const QList<Browser> candidates = TryStep::candidates(installed);

    struct Answer {
        std::optional<Browser> permitted;
        std::optional<DefaultWebHandler> defaultHandler;
    };
    // The callbacks get these pointers instead of the runner, so the Short still opens if the
    // runner is gone by then. What they point to has to outlive the background work.
    AutomationQuery* automation = &m_context.automation;
    const DefaultBrowser* defaultBrowser = m_context.defaultBrowser;
    Workspace* workspace = &m_context.workspace;
    QPointer<TryRunner> self(this);
    m_context.scheduler.runInBackground<Answer>(
        WorkPriority::UserInitiated,
        [automation, defaultBrowser, candidates] {
            Answer answer;
            if (defaultBrowser)
                answer.defaultHandler = defaultBrowser->httpsHandler();
            answer.permitted =
                TryStep::probe(TryStep::probeOrder(candidates, answer.defaultHandler), *automation);
            return answer;
        },
        [self, workspace, candidates, installedIDs](Answer answer) {
            TryStep::Target target = TryStep::chooseTarget(answer.permitted, answer.defaultHandler,
                                                           candidates, installedIDs);
            const QUrl url = TryStep::shortsUrl();
            bool opened = false;
            if (target.browser)
                opened = workspace->openUrl(url, target.browser->bundleID);
            // Also reached when no browser was chosen. After a failed start the target is reset,
            // so that the page does not name a browser that never opened or show its note.
            if (!opened) {
                // The browser would not start: the desktop's handler still shows the Short.
                if (target.browser)
                    target = {std::nullopt, QStringLiteral("your browser"), std::nullopt};
                workspace->openUrl(url);
            }
            // Checked only after opening: a runner that is gone loses the report, not the Short.
            if (!self)
                return;
            // Both values are stored before the signal, so a slot that reads browserName() or
            // note() gets the new ones.
            self->m_browserName = target.browserName;
            self->m_note = target.note;
            emit self->opened(target.browserName, target.note);
        });
}

void TryRunner::closedTotalChanged(int total) {
    if (!m_flow)
        return;
    const std::optional<int> start = m_flow->tryStart();
    // Changes that do not pass the noted count are ignored, as are closes before any try was
    // started.
    if (!start || *start >= total)
        return;
    QPointer<OnboardingWindow> window(m_context.window);
    if (!window)
        return;
    // The window may be closed during the delay, so the callback holds a QPointer and looks again
    // before using it.
    m_context.scheduler.after(kBringBackDelay, window.data(), [window] {
        if (window)
            window->bringBack();
    });
}
