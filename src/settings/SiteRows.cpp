/*
 * Turns the stored rules into display rows for one scope and carries out the changes made on them.
 * Each change edits a copy of the list and hands the whole list back through setRules.
 */
#include "settings/SiteRows.h"

#include "model/DeskSettings.h"

QString ruleSubtitle(const SiteRule& rule, bool wholeSite) {
    if (wholeSite && rule.scope == RuleScope::Focus)
        return QStringLiteral("The whole site");
    if (rule.detail)
        return *rule.detail;
    // A pattern may hold several pieces, and only the first is shown: "a.com/b$ c.com" gives
    // "a.com/b". A pattern without pieces is used as it is.
    const QStringList pieces = rule.pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first = pieces.isEmpty() ? rule.pattern : pieces.first();
    first.remove(QLatin1Char('$'));
    return first;
}

QList<SiteRowInfo> siteRows(const DeskSettings& settings, RuleScope scope) {
    QList<SiteRowInfo> rows;
    // The whole-sites setting counts only for the Focus scope, so rows of other scopes keep their
    // own subtitle.
    const bool whole = scope == RuleScope::Focus && settings.focusWholeSites();
    for (const SiteRule& rule : settings.rules()) {
        if (rule.scope != scope)
            continue;
        rows.push_back({.id = rule.id,
                        .name = rule.name,
                        .pattern = rule.pattern,
                        .subtitle = ruleSubtitle(rule, whole),
                        .enabled = rule.enabled});
    }
    return rows;
}

bool setRuleEnabled(DeskSettings& settings, const QUuid& id, bool enabled) {
    QList<SiteRule> rules = settings.rules();
    bool found = false;
    for (SiteRule& rule : rules) {
        if (rule.id == id) {
            rule.enabled = enabled;
            found = true;
            // Stops at the first match, whereas removeRule takes out every rule with the id.
            break;
        }
    }
    if (found)
        settings.setRules(std::move(rules));
    return found;
}

bool removeRule(DeskSettings& settings, const QUuid& id) {
    QList<SiteRule> rules = settings.rules();
    if (rules.removeIf([&id](const SiteRule& r) { return r.id == id; }) == 0)
        return false;
    settings.setRules(std::move(rules));
    return true;
}

void restoreDefaultRules(DeskSettings& settings) {
    // Rules the user added are lost as well. The short video rules come first, then the feeds.
    settings.setRules(SiteRule::shortVideoDefaults() + SiteRule::feedDefaults());
}
