#pragma once

#include "model/SiteRule.h"

#include <QDialog>
#include <QListView>
#include <QUuid>

class DeskSettings;
class QAbstractButton;
class QLabel;
class QLineEdit;
class SegmentedControl;
class SiteIcon;
class SiteRowsModel;

// The rules of one scope, a row each: its tile, name and subtitle, a remove button shown
// while the pointer is over the row, and its switch. Rows are drawn as they come on screen,
// so a list of ten thousand rules costs what a list of ten does. The list is as tall as its
// rows: the pane around it scrolls. Every action names the rule by its id.
class SiteRowsView : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 42;

    SiteRowsView(DeskSettings& settings, RuleScope scope, QWidget* parent = nullptr);
    SiteRowsModel& rules() const { return *m_model; }

    // Where a row's switch and remove button are, in the viewport.
    QRect switchRect(int row) const;
    QRect removeRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitRows();

    SiteRowsModel* m_model;
};

// The add-site sheet: a window-modal dialog over the settings window.
class AddSiteDialog : public QDialog {
    Q_OBJECT
public:
    AddSiteDialog(DeskSettings& settings, RuleScope scope, QWidget* parent);
    QLineEdit* field() const { return m_field; }
    SegmentedControl* scopePicker() const { return m_scope; }
    QAbstractButton* addButton() const { return m_add; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    // What the rule will match, or why it cannot be added.
    QLabel* summary() const { return m_summary; }
    RuleScope scope() const;

private:
    void add();
    void describe(const QString& text);

    DeskSettings& m_settings;
    QLineEdit* m_field;
    SiteIcon* m_icon;
    QLabel* m_summary;
    SegmentedControl* m_scope;
    QAbstractButton* m_add;
    QAbstractButton* m_cancel;
};
