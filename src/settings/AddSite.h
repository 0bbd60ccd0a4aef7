#pragma once

#include "model/SiteRule.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class DeskSettings;

// What one rule may hold: its whole text (name and pattern alike), and one host name in the
// ASCII form browsers report. An address worth closing is far shorter than the first.
inline constexpr qsizetype kMaxSiteLength = 2048;
inline constexpr qsizetype kMaxHostLength = 253;

// What the user typed, made into what the guard will meet, and what the sheet says of it.
struct SiteEntry {
    // The pattern: trimmed (line breaks too), lowercased, every "https://" and "http://"
    // taken out, "www." taken off the front of each host, each host in its ASCII (punycode)
    // form without a port, each path percent-decoded and without its query, fragment and
    // trailing slashes. Empty when nothing is left to add.
    QString pattern;
    // The same with each host as people write it ("bücher.de"): the rule's name.
    QString name;
    // What the rule will match, a line each for the first few pieces, then what was left
    // out or stored otherwise than typed.
    QStringList matches;
    // Why it cannot be added; empty when it can (or when nothing was typed).
    QString problem;

    bool canAdd() const { return !pattern.isEmpty() && problem.isEmpty(); }
};

SiteEntry readSiteEntry(const QString& typed);
// The pattern alone.
QString cleanedSite(const QString& typed);
// The limits, as the sheet states them.
QString siteLimitsText();

// Appends one enabled rule for the entry, at the end of the list, and stores the list. None,
// and nothing stored, when the entry cannot be added.
std::optional<QUuid> addSite(DeskSettings& settings, const QString& typed, RuleScope scope);
