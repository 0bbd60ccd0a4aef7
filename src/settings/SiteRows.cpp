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

SiteRowsModel::SiteRowsModel(DeskSettings& settings, RuleScope scope, QObject* parent)
    : QAbstractListModel(parent), m_settings(settings), m_scope(scope),
      m_rows(siteRows(settings, scope)) {
    connect(&settings, &DeskSettings::rulesChanged, this, &SiteRowsModel::refresh);
    connect(&settings, &DeskSettings::focusWholeSitesChanged, this, &SiteRowsModel::refresh);
}

int SiteRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SiteRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SiteRowInfo& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.name;
    case Qt::AccessibleDescriptionRole:
    case SubtitleRole:
        return r.subtitle;
    case Qt::CheckStateRole:
        return r.enabled ? Qt::Checked : Qt::Unchecked;
    case IdRole:
        return r.id;
    case PatternRole:
        return r.pattern;
    default:
        return {};
    }
}

Qt::ItemFlags SiteRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

bool SiteRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const bool on = value.value<Qt::CheckState>() == Qt::Checked;
    return setRuleEnabled(m_settings, m_rows.at(index.row()).id, on);
}

bool SiteRowsModel::removeRuleAt(int row) {
    if (row < 0 || row >= m_rows.size())
        return false;
    return removeRule(m_settings, m_rows.at(row).id);
}

void SiteRowsModel::refresh() {
    QList<SiteRowInfo> rows = siteRows(m_settings, m_scope);
    bool sameRules = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRules && i < rows.size(); ++i)
        sameRules = rows[i].id == m_rows[i].id;
    if (!sameRules) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed);
    }
}
