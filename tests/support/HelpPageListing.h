#pragma once

// What our help page lists of the Chromium family (the names in its heading and in its first
// step, and each extensions page with the browsers that open it), read from a page as it
// shows it, or expected from the browser table. Names are sorted: these say which browsers,
// the page's own order aside.

#include "guard/Browser.h"
#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

struct HelpPageListing {
    QStringList heading;
    QStringList sentence;
    QMap<QString, QStringList> pages;

    friend bool operator==(const HelpPageListing&, const HelpPageListing&) = default;
};

inline void PrintTo(const HelpPageListing& l, std::ostream* os) {
    *os << "heading {" << l.heading.join(u'|').toStdString() << "} sentence {"
        << l.sentence.join(u'|').toStdString() << "} pages {";
    for (auto it = l.pages.cbegin(); it != l.pages.cend(); ++it)
        *os << it.key().toStdString() << ": " << it.value().join(u'|').toStdString() << "; ";
    *os << "}";
}

inline QStringList sortedNames(const QString& list) {
    QStringList names = list.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

inline HelpPageListing helpPageListing(const QByteArray& html) {
    const QString page = QString::fromUtf8(html);
    HelpPageListing out;
    const QRegularExpressionMatch heading =
        QRegularExpression(QStringLiteral("<h2>([^<]*)</h2>\\s*<h3>1\\.")).match(page);
    if (heading.hasMatch())
        out.heading = sortedNames(heading.captured(1));
    const QRegularExpressionMatch sentence =
        QRegularExpression(QStringLiteral("you have installed\\s*\\(([^)]*)\\)")).match(page);
    if (sentence.hasMatch())
        out.sentence = sortedNames(sentence.captured(1).simplified());
    QRegularExpressionMatchIterator rows =
        QRegularExpression(QStringLiteral("<tr><td>([^<]*)</td><td><code>([^<]*)</code></td></tr>"))
            .globalMatch(page);
    while (rows.hasNext()) {
        const QRegularExpressionMatch row = rows.next();
        EXPECT_FALSE(out.pages.contains(row.captured(2)))
            << "twice: " << row.captured(2).toStdString();
        out.pages[row.captured(2)] = sortedNames(row.captured(1));
    }
    return out;
}

// The Chromium family's browsers of the table with a Linux build; a channel of another is
// listed as that one.
inline HelpPageListing tableListing() {
    HelpPageListing out;
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        const std::optional<Browser> row = Browser::find(toQString(b.bundleID));
        if (!row || row->flavor != Browser::Flavor::chromium || !b.hasLinuxBuild() ||
            !b.channelOf.empty())
            continue;
        const QString name = row->name.toHtmlEscaped();
        out.heading << (b.shortName.empty() ? name : toQString(b.shortName).toHtmlEscaped());
        out.sentence << name;
        out.pages[toQString(b.extensionsPage).toHtmlEscaped()] << name;
    }
    out.heading.sort();
    out.sentence.sort();
    for (QStringList& names : out.pages)
        names.sort();
    return out;
}

// The page lists what the table has, both of our extension's ids, and nothing left unfilled.
inline void expectListsTheTable(const QByteArray& html) {
    EXPECT_EQ(helpPageListing(html), tableListing());
    EXPECT_TRUE(html.contains(QByteArray("<code>") + bridge::kExtensionId + "</code>"));
    EXPECT_TRUE(html.contains(QByteArray("<code>") + bridge::kFirefoxExtensionId + "</code>"));
    EXPECT_FALSE(html.contains("{{")) << html.toStdString();
}
