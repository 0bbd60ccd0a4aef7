#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The brand tile of a rule pattern: nine services known by a word in the pattern's first
// piece, a grey globe for everything else.
enum class SiteBrand {
    youtube,
    instagram,
    tiktok,
    facebook,
    netflix,
    x,
    reddit,
    snapchat,
    twitch,
    globe
};

struct SiteTile {
    SiteBrand brand = SiteBrand::globe;
    // A flat fill, or a gradient from bottom-left to top-right through these colours.
    QColor fill;
    QList<QColor> gradient;
    // A symbol by name, or a letter when `letter` is set.
    QString symbol;
    QString letter;
    // Point size of the glyph; it does not scale with the tile.
    double glyphSize = 13;
    // The letter's weight: heavy, or black (the heaviest).
    bool blackWeight = false;
    QColor glyphColor = Qt::white;
};

// The X service's web domain, as the built-in rules use it.
inline constexpr char kXDomain[] = "x.com";

SiteTile siteTile(const QString& pattern);
