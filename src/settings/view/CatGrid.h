#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class CatImageCache;

// The twenty cats in a grid; a click picks one. The selection is shown, never written here:
// the owner stores `picked` and sets the selection back.
class CatGrid : public QWidget {
    Q_OBJECT
public:
    CatGrid(int columns, double cell, CatImageCache* images, QWidget* parent = nullptr);
    void setSelection(const QString& breedID);
    const QString& selection() const { return m_selection; }
    QAbstractButton* cell(int index) const { return m_cells.value(index); }
    // A cell's name as it is drawn: shrunk to fit its one line, cut with "…" only when even
    // the smallest size does not fit.
    QString shownName(int index) const;

signals:
    void picked(const QString& breedID);

private:
    QList<QAbstractButton*> m_cells;
    QString m_selection;
};
