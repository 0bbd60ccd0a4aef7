#pragma once

#include "model/SiteRule.h"

#include <QDialog>
#include <QUuid>
#include <QWidget>

class DeskSettings;
class QAbstractButton;
class QLineEdit;
class FormSection;
class SegmentedControl;
class SiteIcon;
class SwitchButton;

// One rule's row: its tile, name, subtitle, a remove button shown on hover, its switch.
// Every action names the rule by its id.
class SiteRowView : public QWidget {
    Q_OBJECT
public:
    SiteRowView(DeskSettings& settings, const QUuid& id, const QString& name,
                const QString& pattern, const QString& subtitle, bool enabled,
                QWidget* parent = nullptr);
    const QUuid& ruleID() const { return m_id; }
    SwitchButton* enableSwitch() const { return m_switch; }
    QAbstractButton* removeButton() const { return m_remove; }
    void removeRule();

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void setHover(bool hover);

    DeskSettings& m_settings;
    QUuid m_id;
    QString m_name;
    SwitchButton* m_switch;
    QAbstractButton* m_remove;
};

// The rows of one scope, redrawn whenever the rules or the whole-site switch change.
class SiteRowsView : public QWidget {
    Q_OBJECT
public:
    SiteRowsView(DeskSettings& settings, RuleScope scope, QWidget* parent = nullptr);
    QList<SiteRowView*> rows() const;

private:
    void rebuild();

    DeskSettings& m_settings;
    RuleScope m_scope;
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
    RuleScope scope() const;

private:
    void add();

    DeskSettings& m_settings;
    QLineEdit* m_field;
    SiteIcon* m_icon;
    SegmentedControl* m_scope;
    QAbstractButton* m_add;
    QAbstractButton* m_cancel;
};
