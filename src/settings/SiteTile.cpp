/*
 * Picks a coloured tile for a rule pattern by testing its first piece against known services in a
 * fixed order, where the first hit wins. Most tests look for a word anywhere in that piece, but
 * the X service is matched by host. Two helpers fill in the tile as either a symbol or a letter.
 */
#include "settings/SiteTile.h"

#include <QStringList>

namespace {
// Leaves `letter` empty, which is what marks the tile as showing a symbol.
SiteTile symbolTile(SiteBrand brand, QColor fill, const char* symbol, double size) {
    SiteTile t;
    t.brand = brand;
    t.fill = fill;
    t.symbol = QLatin1String(symbol);
    t.glyphSize = size;
    return t;
}

SiteTile letterTile(SiteBrand brand, QColor fill, const char* letter) {
    SiteTile t;
    t.brand = brand;
    t.fill = fill;
    t.letter = QLatin1String(letter);
    t.glyphSize = 15;
    return t;
}

bool isXHost(const QString& host) {
    const QString domain = QLatin1String(kXDomain);
    // The dot keeps other hosts out: "m.x.com" ends in ".x.com" and matches, while "netflix.com"
    // ends in "x.com" but has no dot before it.
    return host == domain || host.endsWith(QLatin1Char('.') + domain) ||
           host.contains(QLatin1String("twitter"));
}
} // namespace

SiteTile siteTile(const QString& pattern) {
    const QStringList pieces = pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // For "x.com/home b.com" this is "x.com/home", and the host below becomes "x.com". Text with
    // nothing to split is used whole.
    const QString p = pieces.isEmpty() ? pattern : pieces.first();
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString host = parts.isEmpty() ? p : parts.first();
    // Searches the path too and minds case: "a.com/youtube" gets the YouTube tile, "YouTube.com"
    // does not.
    const auto has = [&p](const char* word) { return p.contains(QLatin1String(word)); };

    if (has("youtube"))
        return symbolTile(SiteBrand::youtube, QColor::fromRgbF(1.0f, 0.12f, 0.12f), "play.fill",
                          11.7);
    if (has("instagram")) {
        SiteTile t =
            symbolTile(SiteBrand::instagram, QColor::fromRgbF(0.98f, 0.2f, 0.45f), "camera", 12.48);
        // The flat fill from symbolTile stays set beside the gradient.
        t.gradient = {QColor::fromRgbF(1.0f, 0.75f, 0.2f), QColor::fromRgbF(0.98f, 0.2f, 0.45f),
                      QColor::fromRgbF(0.6f, 0.2f, 0.95f)};
        return t;
    }
    if (has("tiktok"))
        return symbolTile(SiteBrand::tiktok, Qt::black, "music.note", 13.52);
    if (has("facebook"))
        return letterTile(SiteBrand::facebook, QColor::fromRgbF(0.09f, 0.47f, 0.95f), "f");
    if (has("netflix")) {
        SiteTile t = letterTile(SiteBrand::netflix, Qt::black, "N");
        t.blackWeight = true;
        t.glyphColor = QColor::fromRgbF(0.9f, 0.04f, 0.08f);
        return t;
    }
    // Tests the host and not the whole piece, so a path that mentions "x.com" does not turn
    // another site's tile into this one.
    if (isXHost(host))
        return letterTile(SiteBrand::x, Qt::black, "X");
    if (has("reddit"))
        return symbolTile(SiteBrand::reddit, QColor::fromRgbF(1.0f, 0.27f, 0.0f),
                          "bubble.left.fill", 11.7);
    if (has("snapchat"))
        return symbolTile(SiteBrand::snapchat, QColor::fromRgbF(1.0f, 0.85f, 0.0f), "bolt.fill",
                          11.7);
    if (has("twitch"))
        return symbolTile(SiteBrand::twitch, QColor::fromRgbF(0.57f, 0.27f, 1.0f), "tv.fill",
                          10.92);
    // An empty pattern ends here as well, since no word is found in it.
    return symbolTile(SiteBrand::globe, QColor::fromRgbF(0.6f, 0.6f, 0.6f), "globe", 13);
}
