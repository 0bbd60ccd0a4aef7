#pragma once

#include "model/SiteRule.h"

#include <QList>
#include <QString>
#include <QUuid>

class DeskSettings;

// One row of a scope's rule list. Every action on it names the rule by its id: the list may
// change between drawing the row and the click.
struct SiteRowInfo {
    QUuid id;
    QString name;
    QString pattern;
    QString subtitle;
    bool enabled = true;
};

// The line under a rule's name.
QString ruleSubtitle(const SiteRule& rule, bool wholeSite);

// The rules of `scope`, in list order.
QList<SiteRowInfo> siteRows(const DeskSettings& settings, RuleScope scope);

// Switches the rule with this id; false, and nothing written, when no rule has it.
bool setRuleEnabled(DeskSettings& settings, const QUuid& id, bool enabled);
// Removes every rule with this id; false, and nothing written, when none has it.
bool removeRule(DeskSettings& settings, const QUuid& id);
// Both built-in lists in place of every rule.
void restoreDefaultRules(DeskSettings& settings);
