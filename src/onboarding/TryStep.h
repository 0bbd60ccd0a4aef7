#pragma once

#include "guard/Browser.h"
#include "guard/DriftWatcher.h"
#include "platform/DefaultBrowser.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class AutomationQuery;
class DeskSettings;
class DeskStats;
class FocusSession;
class OnboardingWindow;
class Scheduler;
class TourFlow;
class WindowHooks;
class Workspace;

namespace TryStep {

// The page the try opens, and the address that stands for any Short when we ask the guard.
QUrl shortsUrl();
QUrl testUrl();
// The whole pattern of the built-in "YouTube Shorts" rule.
QString shortsPattern();

// The guard's status as the hooks tell it; guarding while the launch has not set them.
GuardStatus statusFrom(WindowHooks* hooks);

// Whether the guard would close a Short now: the guard's own decision, with the session's
// let-through rules and the whole-site setting.
bool shortsWouldClose(const DeskSettings& settings, GuardStatus status,
                      const QSet<QUuid>& letThrough);

struct Banner {
    enum class Kind { none, guardOff, shortsMissing };
    Kind kind = Kind::none;
    QString message;
    QString button;
    friend bool operator==(const Banner&, const Banner&) = default;
};
Banner bannerFor(GuardStatus status, bool wouldClose, const QString& catName);
bool canTry(GuardStatus status, bool wouldClose);

// "Turn On": the guard is switched on and polled at once.
void turnOn(DeskSettings& settings, WindowHooks* hooks);
// "Add It": the Shorts rule is switched on and made an always rule in place, or a new one
// goes to the top of the list.
void addShortsRule(DeskSettings& settings, WindowHooks* hooks);

// The browsers the try may use, in table order.
QList<Browser> candidates(const QList<Browser>& installed);

// Where the Short opens.
struct Target {
    // None: the desktop's default handler.
    std::optional<Browser> browser;
    QString browserName;
    std::optional<QString> note;
    friend bool operator==(const Target&, const Target&) = default;
};

// The browser to open the Short in: the default one when the cat can read it, else the first
// readable one; failing both, the default when it is one of ours, the first Safari-like
// candidate, the first candidate; failing all, the desktop's handler. `permitted` is the
// first readable browser, asked in the order probeOrder gives.
Target chooseTarget(const std::optional<Browser>& permitted,
                    const std::optional<DefaultWebHandler>& defaultHandler,
                    const QList<Browser>& candidates, const QSet<QString>& installed);

// The default browser first when it is a candidate, then the rest in table order.
QList<Browser> probeOrder(const QList<Browser>& candidates,
                          const std::optional<DefaultWebHandler>& defaultHandler);

// The first browser the cat may read without asking the user.
std::optional<Browser> probe(const QList<Browser>& order, AutomationQuery& automation);

// "Nothing after a few seconds?" shows while the try waits.
bool hintVisible(std::optional<int> start, int closedTotal);

} // namespace TryStep

// Runs the real try of one welcome window. Not a widget: a Short asked for still opens after
// the page went, and late answers reach only what still exists.
class TryRunner : public QObject {
    Q_OBJECT
public:
    // The window comes back this long after the close was counted.
    static constexpr double kBringBackDelay = 1.2;

    struct Context {
        DeskSettings& settings;
        DeskStats& stats;
        Scheduler& scheduler;
        Workspace& workspace;
        AutomationQuery& automation;
        const DefaultBrowser* defaultBrowser = nullptr;
        OnboardingWindow* window = nullptr;
    };

    TryRunner(Context context, TourFlow& flow, QObject* parent = nullptr);

    // "Open YouTube Shorts".
    void openShorts();

    const QString& browserName() const { return m_browserName; }
    const std::optional<QString>& note() const { return m_note; }

signals:
    // The Short was handed to a browser; the page shows whom and why.
    void opened(const QString& browserName, const std::optional<QString>& note);

private:
    void closedTotalChanged(int total);

    Context m_context;
    QPointer<TourFlow> m_flow;
    QString m_browserName;
    std::optional<QString> m_note;
};
