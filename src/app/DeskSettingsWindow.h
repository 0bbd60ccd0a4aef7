#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class AppDelegate;
class DeskCore;
class PanelMinutes;
class SettingsView;
class SettingsWindow;
class WindowMemory;

// The community chat and the feature board, as the program was built with them; empty when
// the build named none, or named something that is not a web address.
QUrl communityURL();
QUrl feedbackURL();
// `text` as a link: an http(s) address with a host, else none.
QUrl webLink(const QString& text);

// The settings window of the program, made when the delegate is asked to open it (by the
// tray's menu, the popover, the cat's menu or a second start). Closing the window lets its
// widgets go; the selected pane stays here for the next open. Goes before the delegate.
class DeskSettingsWindow : public QObject {
    Q_OBJECT
public:
    DeskSettingsWindow(AppDelegate& delegate, DeskCore& core);
    ~DeskSettingsWindow() override;

    // None until the first time it is opened.
    SettingsWindow* window() const { return m_window.get(); }

private:
    void open(const std::optional<QString>& pane);

    QPointer<AppDelegate> m_delegate;
    DeskCore& m_core;
    std::unique_ptr<PanelMinutes> m_minutes;
    // Gives back what a closed window leaves behind.
    std::unique_ptr<WindowMemory> m_memory;
    std::unique_ptr<SettingsWindow> m_window;
    // The window last shown, watched for its end.
    QPointer<SettingsView> m_shown;
};
