/*
 * Builds the texts and picker choices of the settings panes from stored values, keeping no state
 * beyond one constant list. The index functions turn a stored value into a position and give none
 * when it matches no choice. The warning picker instead makes room for a value that is not listed.
 */
#include "settings/PaneTexts.h"

#include "menubar/FocusLength.h"
#include "model/CatBreed.h"

#include <cmath>
#include <iterator>

QString blockingHeaderText(bool guardOn, const QString& breedID) {
    if (!guardOn)
        return QStringLiteral("The guard is off: nothing gets closed.");
    return CatBreed::named(breedID).name +
           QStringLiteral(" closes these the moment you open them.");
}

QString stareSubtitle(const QString& breedID) {
    return QStringLiteral("Leave on your own in time and ") + CatBreed::named(breedID).name +
           QStringLiteral(" does a happy hop.");
}

QString strictSubtitle(bool wholeSites) {
    return wholeSites
               ? QStringLiteral("All of YouTube, Instagram, X, Reddit and Facebook close.")
               : QStringLiteral("Off: only the feeds close. Videos, DMs and threads stay open.");
}

// Fractions are cut toward zero, so 2.9 selects 2. A stored 4 gives 0, 1, 2, 3, 4, 5, 10 with 4
// selected, and -3 goes in front of 0.
WarningOptions warningOptions(double stored) {
    WarningOptions out;
    const qint64 first = kWarningChoices[0];
    const qint64 last = kWarningChoices[std::size(kWarningChoices) - 1];
    qint64 n;
    if (std::isnan(stored))
        n = first;
    else if (stored >= 9.0e18)
        n = last;
    else if (stored <= -9.0e18)
        n = first;
    else
        n = static_cast<qint64>(std::trunc(stored));
    bool known = false;
    for (const qint64 c : kWarningChoices) {
        // Puts n before the first larger choice. For 4 that happens at 5, and `known` then
        // prevents a second insertion at 10. For 3 the choice itself sets `known`, so nothing is
        // added.
        if (!known && n < c) {
            out.options.push_back(n);
            known = true;
        }
        out.options.push_back(c);
        known = known || c == n;
    }
    // Reached only by a value above the last choice: 20 goes after 10.
    if (!known)
        out.options.push_back(n);
    out.selected = n;
    return out;
}

QString warningLabel(qint64 seconds) {
    if (seconds == 0)
        return QStringLiteral("None, close at once");
    if (seconds == 1)
        return QStringLiteral("1 second");
    return QString::number(seconds) + QStringLiteral(" seconds");
}

QString minuteLabel(qint64 minutes) {
    if (minutes == 0)
        return QStringLiteral("No limit");
    return QString::number(minutes) + QStringLiteral(" min");
}

std::optional<int> minuteIndex(int minutes) {
    // indexOf gives -1 for a length that is not listed, which becomes none.
    const qsizetype i = focusLengthChoices().indexOf(minutes);
    return i < 0 ? std::nullopt : std::optional<int>(static_cast<int>(i));
}

const QList<CatSizeChoice>& catSizeChoices() {
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const QList<CatSizeChoice> choices{{QStringLiteral("Small"), 110},
                                              {QStringLiteral("Medium"), 150},
                                              {QStringLiteral("Large"), 200},
                                              {QStringLiteral("Huge"), 280}};
    return choices;
}

std::optional<int> catSizeIndex(double size) {
    const auto& choices = catSizeChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].points == size)
            return i;
    return std::nullopt;
}

std::optional<int> catGridIndex(const QString& breedID) {
    const auto& all = CatBreed::all();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].id == breedID)
            return i;
    return std::nullopt;
}

QString catCellHelp(const QString& breedID) {
    const CatBreed& cat = CatBreed::named(breedID);
    return cat.name + QStringLiteral(": ") + cat.kind;
}

// Gaps lie only between columns. Four columns with a cell of 50 give 4 * 58 + 3 * 4 = 244.
double catGridWidth(int columns, double cell) {
    return columns * (cell + 8) + (columns - 1) * 4;
}
