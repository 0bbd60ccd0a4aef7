#pragma once

#include <QList>
#include <QString>

#include <optional>

// The panes' texts and choices that depend on stored values.

// The Blocked Sites header: who closes the pages, or that nothing gets closed.
QString blockingHeaderText(bool guardOn, const QString& breedID);
QString stareSubtitle(const QString& breedID);
QString strictSubtitle(bool wholeSites);

inline constexpr qint64 kWarningChoices[] = {0, 1, 2, 3, 5, 10};

struct WarningOptions {
    QList<qint64> options;
    qint64 selected = 0;
};
// The picker's options for a stored warning time: the six choices, plus the stored whole
// number of seconds in its place when it is none of them. A value no whole number holds
// (not finite, or out of range) shows as the nearest end of the choices.
WarningOptions warningOptions(double storedSeconds);
QString warningLabel(qint64 seconds);
QString minuteLabel(qint64 minutes);
// The segment of a stored focus length; none when it is not one of the choices.
std::optional<int> minuteIndex(int minutes);

struct CatSizeChoice {
    QString label;
    double points;
};
const QList<CatSizeChoice>& catSizeChoices();
// Exact match only: a stored 175 selects no segment.
std::optional<int> catSizeIndex(double size);
// The grid cell of a cat id; none for an id not in the catalogue.
std::optional<int> catGridIndex(const QString& breedID);
// A grid cell's hover text: "Nori: Simple black".
QString catCellHelp(const QString& breedID);
// The width of a cat grid: columns of `cell` + 8 points, 4 points apart.
double catGridWidth(int columns, double cell);
