#pragma once

#include "settings/SettingsPane.h"
#include "settings/view/SettingsServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QListWidget;
class QScrollArea;
class QLabel;
class SettingsSidebarHeader;

// The settings window itself: the sidebar beside the selected pane, rebuilt at each switch.
// Closing it only hides it.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(const SettingsServices& services, SettingsNav& nav, QWidget* parent = nullptr);
    ~SettingsView() override;

    QWidget* pane() const { return m_pane; }
    QListWidget* paneList() const { return m_list; }
    QWidget* catHeader() const;
    void hideAndPractice();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPane(SettingsPane pane);
    void selectRow(SettingsPane pane);
    void pauseLiveCat(bool paused);

    SettingsServices m_services;
    SettingsNav& m_nav;
    QListWidget* m_list = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_pane = nullptr;
    SettingsSidebarHeader* m_header = nullptr;
};

// The one settings window of the program: made the first time it is asked for and kept until
// the program ends.
class SettingsWindow : public QObject {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsServices services, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // Makes the window when there is none, selects the pane named (one of "general", "cat",
    // "blocking", "focus", "browsers"; any other text keeps the selection) and brings it to
    // the front.
    void show(const std::optional<QString>& pane = std::nullopt);

    SettingsNav& nav() { return m_nav; }
    // None until the first show().
    SettingsView* window() const { return m_view; }

private:
    SettingsServices m_services;
    SettingsNav m_nav;
    QPointer<SettingsView> m_view;
};
