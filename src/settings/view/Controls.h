#pragma once

#include "menubar/view/Symbols.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QVBoxLayout;

// Our drawn symbol for a symbol name the panes use ("gearshape.fill", "globe", ...).
std::optional<Symbol> symbolNamed(const QString& name);

// A white symbol on a rounded coloured square: 52 % symbol, 27 % corner radius.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    SymbolTile(const QString& symbol, const QColor& colour, double side, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static void paintTile(QPainter& painter, const QRectF& rect, const QString& symbol,
                          const QColor& colour);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    QColor m_colour;
    double m_side;
};

// The brand tile of a rule pattern.
class SiteIcon : public QWidget {
    Q_OBJECT
public:
    SiteIcon(const QString& pattern, double side, QWidget* parent = nullptr);
    void setPattern(const QString& pattern);
    const QString& pattern() const { return m_pattern; }
    QSize sizeHint() const override;
    static void paintIcon(QPainter& painter, const QRectF& rect, const QString& pattern);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_pattern;
    double m_side;
};

// An on/off switch. `clicked(bool)` comes only from the user; setChecked() from the model
// sends nothing that writes.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr, bool small = false);
    QSize sizeHint() const override;
    // The switch's track and knob in `track`; a focus ring around it when `focused`.
    static void paintSwitch(QPainter& painter, const QRectF& track, bool on, bool enabled,
                            bool focused);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSize trackSize() const;
    bool m_small;
};

// A row of segments; `activated(index)` only when the user picks one. No segment may be
// selected, for a stored value that is none of them.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);
    void setSelected(std::optional<int> index);
    std::optional<int> selected() const;
    QAbstractButton* segment(int index) const;

signals:
    void activated(int index);

private:
    QList<QAbstractButton*> m_segments;
};

// Plain text that never turns into rich text, elided to its width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void elide();
    QString m_full;
};

// A grouped form section: an optional header above a rounded box of rows.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    void addFooter(const QString& text);
    QWidget* box() const { return m_box; }

private:
    QWidget* m_box;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_outer;
    int m_count = 0;
};

// A title with an optional second line, and a control at the right end.
QWidget* labelledRow(const QString& title, const QString& subtitle, QWidget* control);
// A switch row: title, second line, the switch at the right.
QWidget* switchRow(const QString& title, const QString& subtitle, SwitchButton* sw);

// The ring that shows which control the keys act on.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);

// Fonts and colours of the forms.
// The design's sizes are points of one logical pixel each (as in the menu bar and the tour):
// a 15-point title is 15 pixels high whatever the screen's dots per inch.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);
// The desktop's own text font, `change` points larger or smaller.
QFont bodyFont(double change = 0, QFont::Weight weight = QFont::Normal);
QColor secondaryColour();
QColor accentColour();
