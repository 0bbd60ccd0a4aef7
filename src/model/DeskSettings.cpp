/*
 * Loads the user's settings from the preferences store into fields, replacing missing or unusable
 * values with defaults, and writes changes back as they are made. The rule list takes a longer
 * path: it is decoded, brought up to the current layout and compiled into the form that decides
 * which rule applies to a page. Setters share one order: announce, change the field, store, then
 * signal the new value. The home point and the away time have no field here and are read from the
 * store when asked for.
 */
#include "model/DeskSettings.h"

#include "platform/Preferences.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {
// The cat's size divides its drawing: zero, a negative size or no number at all would
// reach that arithmetic and stays the default. A real size is held to what the size
// pickers offer: a panel of 5000 points is gigabytes of pixels.
std::optional<double> usableCatSize(std::optional<double> v) {
    // Finiteness is tested first because clamp would pass NaN through. A stored 5000 becomes 280
    // and 40 becomes 110, while -5 gives nothing and the caller falls back to 150.
    if (v && std::isfinite(*v) && *v > 0)
        return std::clamp(*v, DeskSettings::kMinCatSize, DeskSettings::kMaxCatSize);
    return std::nullopt;
}

// Within the warning picker's choices.
std::optional<double> usableWarning(std::optional<double> v) {
    // Unlike the cat's size, zero is a valid value here. A stored -3 becomes 0 and 60 becomes 10;
    // only a missing or non-finite number leads to the default.
    if (v && std::isfinite(*v))
        return std::clamp(*v, 0.0, DeskSettings::kMaxWarningSeconds);
    return std::nullopt;
}

// Rule lists older than this still carry the focus rules that were one bare domain.
constexpr qint64 kFeedRulesVersion = 3;
} // namespace

// The fields are filled directly, not through the setters, so loading emits no signals and writes
// none of these values back.
DeskSettings::DeskSettings(Preferences& store, QObject* parent) : QObject(parent), m_store(store) {
    m_breed = m_store.text(PrefKey::breed).value_or(QStringLiteral("nori"));
    m_catSize = usableCatSize(m_store.numberValue(PrefKey::catSize)).value_or(kDefaultCatSize);
    m_alwaysOnTop = m_store.boolValue(PrefKey::alwaysOnTop).value_or(true);
    m_catHidden = m_store.readBool(PrefKey::catHidden);
    // A stored Bool wins. Without one, the text under guardMode decides: "off" turns the guard
    // off, and other text or none leaves it on.
    if (const auto on = m_store.boolValue(PrefKey::guardOn))
        m_guardOn = *on;
    else
        m_guardOn = m_store.text(PrefKey::guardMode).value_or(QString()) != QLatin1String("off");
    m_warningSeconds = usableWarning(m_store.numberValue(PrefKey::warningSeconds))
                           .value_or(kDefaultWarningSeconds);
    m_didOnboard = m_store.readBool(PrefKey::didOnboard);
    m_quietOnCalls = m_store.boolValue(PrefKey::quietOnCalls).value_or(true);
    m_focusWholeSites = m_store.readBool(PrefKey::focusWholeSites);
    m_shareUsage = m_store.boolValue(PrefKey::shareUsage).value_or(true);

    // Must run before the version is written below: it reads the old number to choose the
    // migrations, and with the new one already stored it would skip them.
    loadRules();
    // Also when a newer build stored a higher version.
    m_store.setValue(PrefKey::rulesVersion, kRulesVersion);
}

// Takes the rules through up to two migrations. A list at version 2 gets both the feed step and
// the pattern upgrades, one at version 3 only the upgrades, and one at version 4 neither.
void DeskSettings::loadRules() {
    const qint64 version = m_store.readInteger(PrefKey::rulesVersion);
    bool changed = false;

    const auto data = m_store.data(PrefKey::rules);
    QStringList problems;
    auto decoded = data ? decodeRules(*data, &problems) : std::nullopt;
    for (const QString& problem : std::as_const(problems))
        qWarning().noquote() << "brisko: stored rules:" << problem;
    // A list that decodes to nothing counts as missing too, so a stored empty list brings the
    // default rules back at the next start.
    if (!decoded || decoded->isEmpty()) {
        // Unreadable bytes stay stored until the list next changes.
        m_rules = SiteRule::defaultRules();
    } else {
        m_rules = std::move(*decoded);
        if (version < kFeedRulesVersion) {
            changed = true;
            const auto& legacy = SiteRule::legacyFeedHosts();
            // Only focus rules are dropped; a rule of another scope on the same host stays.
            m_rules.removeIf([&](const SiteRule& r) {
                return r.scope == RuleScope::Focus && legacy.contains(r.pattern);
            });
            // Collected after the removal, so a dropped rule cannot keep a new default out.
            // Patterns are compared whatever the scope, so a default is skipped when the user
            // already has a rule with that pattern.
            QSet<QString> patterns;
            for (const SiteRule& r : std::as_const(m_rules))
                patterns.insert(r.pattern);
            for (const SiteRule& r : SiteRule::feedDefaults())
                if (!patterns.contains(r.pattern))
                    m_rules.push_back(r);
        }
    }

    if (version < kRulesVersion) {
        // Maps an old pattern to its replacement. Only the pattern is changed, so the rule keeps
        // its place in the list and its other fields. The defaults chosen above pass through here
        // as well.
        const auto& upgrades = patternUpgrades();
        for (qsizetype i = 0; i < m_rules.size(); ++i) {
            const auto it = upgrades.constFind(m_rules[i].pattern);
            if (it == upgrades.constEnd())
                continue;
            m_rules[i].pattern = *it;
            saveRules();
            changed = true;
        }
    }

    if (changed)
        saveRules();
    // Compiled last, once both migrations have settled m_rules; compiling earlier would leave
    // decisions working from the old patterns.
    m_compiledRules = CompiledRules(m_rules);
}

// The value refers to the setter's own parameter, not to the field. If a listener sets the field
// again during the signal, this call still reports the value it was given.
template <typename T, typename Arg>
void DeskSettings::assign(T& field, const QString& key, const T& value,
                          void (DeskSettings::*changed)(Arg)) {
    emit aboutToChange();
    field = value;
    m_store.setValue(key, PrefValue(value));
    emit(this->*changed)(value);
}

void DeskSettings::setBreed(QString value) {
    assign(m_breed, PrefKey::breed, value, &DeskSettings::breedChanged);
}

void DeskSettings::setCatSize(double value) {
    assign(m_catSize, PrefKey::catSize, value, &DeskSettings::catSizeChanged);
}

void DeskSettings::setAlwaysOnTop(bool value) {
    assign(m_alwaysOnTop, PrefKey::alwaysOnTop, value, &DeskSettings::alwaysOnTopChanged);
}

void DeskSettings::setCatHidden(bool value) {
    assign(m_catHidden, PrefKey::catHidden, value, &DeskSettings::catHiddenChanged);
}

void DeskSettings::setGuardOn(bool value) {
    assign(m_guardOn, PrefKey::guardOn, value, &DeskSettings::guardOnChanged);
}

void DeskSettings::setWarningSeconds(double value) {
    assign(m_warningSeconds, PrefKey::warningSeconds, value, &DeskSettings::warningSecondsChanged);
}

// Too long a list loses its last rules, since the order decides which rule wins.
void DeskSettings::setRules(QList<SiteRule> value) {
    // What the model holds stays within the limits, so that the stored list does too.
    if (value.size() > SiteRule::kMaxRules)
        value.resize(SiteRule::kMaxRules);
    // Checking first avoids rewriting the rules when they already fit, which is the case for an
    // unedited list.
    if (!std::all_of(value.cbegin(), value.cend(),
                     [](const SiteRule& r) { return r.isWithinLimits(); })) {
        for (SiteRule& rule : value)
            rule = rule.withinLimits();
    }
    // Observers of aboutToChange still see the old list. The new one is compiled and saved before
    // rulesChanged, so a listener that calls matchingRule() gets the new decision.
    emit aboutToChange();
    m_rules = value;
    m_compiledRules = CompiledRules(m_rules);
    saveRules();
    emit rulesChanged(value);
}

void DeskSettings::setDidOnboard(bool value) {
    assign(m_didOnboard, PrefKey::didOnboard, value, &DeskSettings::didOnboardChanged);
}

void DeskSettings::setQuietOnCalls(bool value) {
    assign(m_quietOnCalls, PrefKey::quietOnCalls, value, &DeskSettings::quietOnCallsChanged);
}

void DeskSettings::setFocusWholeSites(bool value) {
    assign(m_focusWholeSites, PrefKey::focusWholeSites, value,
           &DeskSettings::focusWholeSitesChanged);
}

void DeskSettings::setShareUsage(bool value) {
    assign(m_shareUsage, PrefKey::shareUsage, value, &DeskSettings::shareUsageChanged);
}

void DeskSettings::saveRules() {
    // When encoding fails, the list stored earlier stays in place while the new one is used in
    // memory.
    if (const auto json = encodeRules(m_rules))
        m_store.setValue(PrefKey::rules, *json);
}

std::optional<Point> DeskSettings::savedHome() const {
    // Tested by key, since a home at x = 0 is a real place and cannot stand for "none".
    if (!m_store.contains(PrefKey::homeX))
        return std::nullopt;
    const Point home{m_store.readDouble(PrefKey::homeX), m_store.readDouble(PrefKey::homeY)};
    // No point at all is no home; the cat keeps a real one on a screen itself.
    if (!std::isfinite(home.x) || !std::isfinite(home.y))
        return std::nullopt;
    return home;
}

double DeskSettings::awayAfter() const {
    // Read on each call and not kept in a field. A stored 0, -10 or NaN fails the comparison and
    // gives 90 seconds.
    const double v = m_store.readDouble(PrefKey::awayAfter);
    // Written this way round so that no number at all also gives the default.
    return v > 0 ? v : kDefaultAwayAfter;
}

std::optional<SiteRule> DeskSettings::matchingRule(const QUrl& url, bool focusActive) const {
    return matchingRule(url, focusActive, {});
}

std::optional<SiteRule> DeskSettings::matchingRule(const QUrl& url, bool focusActive,
                                                   const QSet<QUuid>& letThrough) const {
    // The whole-sites setting is passed with each decision, so changing it needs no new
    // compilation. The rule found is copied, so the caller's result outlives a later change of the
    // list.
    const SiteRule* rule = m_compiledRules.decide(url, focusActive, m_focusWholeSites, letThrough);
    return rule ? std::optional(*rule) : std::nullopt;
}
