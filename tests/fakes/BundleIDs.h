#pragma once

// The browsers' bundle identifiers the tests name most, spelled once.

#include <QString>

inline const QString kSafari = QStringLiteral("com.apple.Safari");
inline const QString kChrome = QStringLiteral("com.google.Chrome");
inline const QString kChromium = QStringLiteral("org.chromium.Chromium");
inline const QString kBrave = QStringLiteral("com.brave.Browser");
inline const QString kArc = QStringLiteral("company.thebrowser.Browser");
inline const QString kFirefoxID = QStringLiteral("org.mozilla.firefox");
