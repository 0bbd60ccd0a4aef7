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
// Closing it tells its owner, which lets it go.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(const SettingsServices& services, SettingsNav& nav, QWidget* parent = nullptr);
    ~SettingsView() override;

    QWidget* pane() const { return m_pane; }
    QListWidget* paneList() const { return m_list; }
    QWidget* catHeader() const;
    void hideAndPractice();

signals:
    // The user closed the window, or it hid for a practice run: it is off the screen until
    // the next show.
    void gone();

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

// The one settings window of the program: made when it is asked for and let go when it leaves
// the screen, so that a closed window holds none of its panes' memory (the live cat's renderer
// among it). The selected pane outlives it: the next window opens where the user left.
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
    // None until show(), and again once the window has been closed.
    SettingsView* window() const { return m_view; }

private:
    void letGo();

    SettingsServices m_services;
    SettingsNav m_nav;
    QPointer<SettingsView> m_view;
    // A window let go whose deletion waits for the event loop.
    QPointer<SettingsView> m_going;
};
