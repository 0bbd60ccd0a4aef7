#pragma once

#include "model/SiteRule.h"

#include <QString>
#include <QUuid>

#include <optional>

class DeskSettings;

// What the user typed, made into a pattern: trimmed (line breaks too), lowercased, every
// "https://" and "http://" taken out, "www." taken off the front of each host, trailing
// slashes dropped. Empty when nothing is left to add.
QString cleanedSite(const QString& typed);

// Appends one enabled rule for the cleaned text, named after it, at the end of the list,
// and stores the list. None, and nothing stored, when the cleaned text is empty.
std::optional<QUuid> addSite(DeskSettings& settings, const QString& typed, RuleScope scope);
