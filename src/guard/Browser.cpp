#include "guard/Browser.h"

#include "platform/Workspace.h"

#include <QHashFunctions>

const QList<Browser>& Browser::all() {
    using F = Flavor;
    static const QList<Browser> table = {
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), F::firefox},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), F::safari},
        {QStringLiteral("com.apple.SafariTechnologyPreview"),
         QStringLiteral("Safari Technology Preview"), F::safari},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome"), F::chromium},
        {QStringLiteral("com.google.Chrome.beta"), QStringLiteral("Chrome Beta"), F::chromium},
        {QStringLiteral("com.google.Chrome.canary"), QStringLiteral("Chrome Canary"), F::chromium},
        {QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"), F::chromium},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave"), F::chromium},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge"), F::chromium},
        {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vivaldi"), F::chromium},
        {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Opera"), F::chromium},
        {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc"), F::arc},
    };
    return table;
}

std::optional<Browser> Browser::find(const std::optional<QString>& bundleID) {
    if (!bundleID)
        return std::nullopt;
    for (const Browser& b : all()) {
        if (b.bundleID == *bundleID)
            return b;
    }
    return std::nullopt;
}

QList<Browser> Browser::installed(const Workspace& workspace) {
    QList<Browser> out;
    for (const Browser& b : all()) {
        if (workspace.isInstalled(b.bundleID))
            out.push_back(b);
    }
    return out;
}

// Mixes the same three fields the defaulted operator== compares, so equal browsers get equal
// hashes, as QHash and QSet require.
size_t qHash(const Browser& browser, size_t seed) noexcept {
    return qHashMulti(seed, browser.bundleID, browser.name, static_cast<int>(browser.flavor));
}
