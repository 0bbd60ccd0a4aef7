/*
 * Turns typed text into a stored site rule, with the cleaned text serving as both its pattern and
 * its name.
 */
#include "settings/AddSite.h"

#include "model/DeskSettings.h"

QString cleanedSite(const QString& typed) {
    QString text = typed.trimmed().toLower();
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));
    // Only where a host begins: "yellowww.com" and a path's "www." stay as they are.
    const QString www = QStringLiteral("www.");
    for (qsizetype i = 0; i < text.size();) {
        const bool hostStart =
            i == 0 || text[i - 1] == QLatin1Char(' ') || text[i - 1] == QLatin1Char(',');
        if (hostStart && QStringView(text).mid(i).startsWith(www))
            text.remove(i, www.size());
        else
            ++i;
    }
    // Looks only at the end of the whole text: "a.com/ b.com//" becomes "a.com/ b.com".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

std::optional<QUuid> addSite(DeskSettings& settings, const QString& typed, RuleScope scope) {
    const QString cleaned = cleanedSite(typed);
    if (cleaned.isEmpty())
        return std::nullopt;
    SiteRule rule = SiteRule::make(cleaned, cleaned, true, scope);
    QList<SiteRule> rules = settings.rules();
    rules.push_back(rule);
    settings.setRules(std::move(rules));
    return rule.id;
}
