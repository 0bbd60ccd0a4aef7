#pragma once

#include "model/SiteRule.h"

#include <QAbstractListModel>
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
    friend bool operator==(const SiteRowInfo&, const SiteRowInfo&) = default;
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

// The rules of one scope as a list: a row per rule in list order, its name as the display
// text, its switch as the check state. Follows every change of the rules and of the
// whole-site switch; a change that keeps the same rules in the same order only redraws the
// rows that changed, so the current row stays where it was.
class SiteRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, PatternRole, SubtitleRole };

    SiteRowsModel(DeskSettings& settings, RuleScope scope, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The check state switches the row's rule, found by its id.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const SiteRowInfo& row(int row) const { return m_rows.at(row); }
    DeskSettings& settings() const { return m_settings; }
    // Removes the row's rule; false when it is gone already.
    bool removeRuleAt(int row);

private:
    void refresh();

    DeskSettings& m_settings;
    RuleScope m_scope;
    QList<SiteRowInfo> m_rows;
};
