#pragma once

#include "model/SiteRule.h"
#include "platform/Geometry.h"

#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class Preferences;

// Every preferences key the program reads or writes, whoever owns it.
namespace PrefKey {
inline constexpr QLatin1String breed{"breed"};
inline constexpr QLatin1String catSize{"catSize"};
inline constexpr QLatin1String alwaysOnTop{"alwaysOnTop"};
inline constexpr QLatin1String catHidden{"catHidden"};
inline constexpr QLatin1String guardOn{"guardOn"};
// Read only when "guardOn" has no Bool; never written.
inline constexpr QLatin1String guardMode{"guardMode"};
inline constexpr QLatin1String warningSeconds{"warningSeconds"};
inline constexpr QLatin1String didOnboard{"didOnboard"};
inline constexpr QLatin1String quietOnCalls{"quietOnCalls"};
inline constexpr QLatin1String focusWholeSites{"focusWholeSites"};
inline constexpr QLatin1String shareUsage{"shareUsage"};
inline constexpr QLatin1String rules{"rules"};
inline constexpr QLatin1String rulesVersion{"rulesVersion"};
// The cat's remembered home, always written together.
inline constexpr QLatin1String homeX{"homeX"};
inline constexpr QLatin1String homeY{"homeY"};
// Seconds without input after which the user counts as away; never written.
inline constexpr QLatin1String awayAfter{"awayAfter"};
// The focus length picked in the popover and the Focus Sessions pane, in minutes.
inline constexpr QLatin1String panelMinutes{"panel.minutes"};
inline constexpr QLatin1String statsDay{"stats.day"};
inline constexpr QLatin1String statsClosedToday{"stats.closedToday"};
inline constexpr QLatin1String statsSelfClosedToday{"stats.selfClosedToday"};
inline constexpr QLatin1String statsPausesToday{"stats.pausesToday"};
inline constexpr QLatin1String statsFocusToday{"stats.focusToday"};
inline constexpr QLatin1String statsClosedTotal{"stats.closedTotal"};
inline constexpr QLatin1String statsHistory{"stats.history"};
} // namespace PrefKey

// The one settings object. Reads everything from the preferences store when it is made,
// migrates the stored rule list once, and writes each field under its own key the moment
// it is set, even to the value it already has.
class DeskSettings : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultCatSize = 150.0;
    // The smallest and largest sizes the pickers offer; a stored size is held within them.
    static constexpr double kMinCatSize = 110.0;
    static constexpr double kMaxCatSize = 280.0;
    static constexpr double kDefaultWarningSeconds = 1.0;
    // The longest warning the picker offers; a stored warning is held within 0 and it.
    static constexpr double kMaxWarningSeconds = 10.0;
    static constexpr double kDefaultAwayAfter = 90.0;
    static constexpr int kDefaultPanelMinutes = 25;
    // The rule-list layout this build writes.
    static constexpr qint64 kRulesVersion = 4;

    explicit DeskSettings(Preferences& store, QObject* parent = nullptr);
    // The one instance the program uses, owned by the DeskCore (guard/DeskCore.h).
    static DeskSettings& shared();

    Preferences& store() const { return m_store; }

    QString breed() const { return m_breed; }
    double catSize() const { return m_catSize; }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    bool catHidden() const { return m_catHidden; }
    bool guardOn() const { return m_guardOn; }
    double warningSeconds() const { return m_warningSeconds; }
    const QList<SiteRule>& rules() const { return m_rules; }
    bool didOnboard() const { return m_didOnboard; }
    bool quietOnCalls() const { return m_quietOnCalls; }
    bool focusWholeSites() const { return m_focusWholeSites; }
    bool shareUsage() const { return m_shareUsage; }

    void setBreed(QString value);
    void setCatSize(double value);
    void setAlwaysOnTop(bool value);
    void setCatHidden(bool value);
    void setGuardOn(bool value);
    void setWarningSeconds(double value);
    void setRules(QList<SiteRule> value);
    void setDidOnboard(bool value);
    void setQuietOnCalls(bool value);
    void setFocusWholeSites(bool value);
    void setShareUsage(bool value);

    // Stores the rule list under "rules"; stores nothing when it cannot be encoded.
    void saveRules();

    // The cat's remembered home point, if it has one.
    std::optional<Point> savedHome() const;
    // Seconds without input before the user counts as away.
    double awayAfter() const;

    // The first rule, in list order, that applies to `url` now; none when no rule does.
    std::optional<SiteRule> matchingRule(const QUrl& url, bool focusActive) const;
    // The same decision for a session in which the user let the focus rules `letThrough`
    // through: such a rule gives way to an always rule on the same page.
    std::optional<SiteRule> matchingRule(const QUrl& url, bool focusActive,
                                         const QSet<QUuid>& letThrough) const;

signals:
    // Before any field changes.
    void aboutToChange();
    // After a field was set and written, with its new value.
    void breedChanged(const QString& value);
    void catSizeChanged(double value);
    void alwaysOnTopChanged(bool value);
    void catHiddenChanged(bool value);
    void guardOnChanged(bool value);
    void warningSecondsChanged(double value);
    void rulesChanged(const QList<SiteRule>& value);
    void didOnboardChanged(bool value);
    void quietOnCallsChanged(bool value);
    void focusWholeSitesChanged(bool value);
    void shareUsageChanged(bool value);

private:
    void loadRules();
    // One setter's steps: tell observers, store in memory, write through, then signal the
    // new value (written first, so a listener that sets the field again leaves both equal).
    template <typename T, typename Arg>
    void assign(T& field, const QString& key, const T& value, void (DeskSettings::*changed)(Arg));

    Preferences& m_store;
    QString m_breed;
    double m_catSize = kDefaultCatSize;
    bool m_alwaysOnTop = true;
    bool m_catHidden = false;
    bool m_guardOn = true;
    double m_warningSeconds = kDefaultWarningSeconds;
    QList<SiteRule> m_rules;
    // m_rules taken apart for the decision; made anew whenever m_rules changes.
    CompiledRules m_compiledRules;
    bool m_didOnboard = false;
    bool m_quietOnCalls = true;
    bool m_focusWholeSites = false;
    bool m_shareUsage = true;
};
