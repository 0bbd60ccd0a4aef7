#pragma once

#include "menubar/MenuBarController.h"
#include "menubar/ToastController.h"

#include <QList>
#include <QStringList>

// The tray icon, recording what it was told.
class FakeStatusItemView : public StatusItemView {
public:
    void setIcon(const StatusIcon& icon) override { icons.push_back(icon); }
    void setTitle(const QString& title) override { titles.push_back(title); }
    void setToolTip(const QString& toolTip) override { toolTips.push_back(toolTip); }
    void setAccessibleLabel(const QString& label) override { labels.push_back(label); }
    void popUpMenu() override { ++menusShown; }

    QList<StatusIcon> icons;
    QStringList titles;
    QStringList toolTips;
    QStringList labels;
    int menusShown = 0;
};

// A popover that opens and closes at once, telling the controller as a window would.
class FakePopoverHost : public PopoverHost {
public:
    bool isShown() const override { return shown != nullptr; }
    void show(MenuPanelModel& model) override {
        shown = &model;
        ++opened;
    }
    void close() override { closeFor(PopoverCloseReason::other); }
    // The user closes it: Escape, a click elsewhere.
    void closeFor(PopoverCloseReason reason) {
        if (!shown)
            return;
        shown = nullptr;
        if (controller) {
            controller->popoverShouldClose(reason);
            controller->popoverDidClose();
        }
    }

    MenuBarController* controller = nullptr;
    MenuPanelModel* shown = nullptr;
    int opened = 0;
};

// The keyboard focus, set by hand; activations are logged.
class FakeAppFocus : public AppFocus {
public:
    std::optional<RunningApp> frontmost() const override { return front; }
    qint64 ownPid() const override { return pid; }
    bool selfActive() const override { return active; }
    bool ownMainWindowVisible() const override { return mainWindowVisible; }
    void activate(const RunningApp& app) override { activated.push_back(app); }
    void activateSelf() override {
        ++selfActivations;
        active = true;
    }

    std::optional<RunningApp> front;
    qint64 pid = 4242;
    bool active = false;
    bool mainWindowVisible = false;
    QList<RunningApp> activated;
    int selfActivations = 0;
};

// A toast window of a fixed size that logs where it went and when it faded.
class FakeToastSurface : public ToastSurface {
public:
    struct Log {
        QList<Point> shownAt;
        int fadedOut = 0;
    };

    FakeToastSurface(Size size, std::shared_ptr<Log> log) : m_size(size), m_log(std::move(log)) {}
    Size fittingSize() const override { return m_size; }
    void showAt(Point origin) override { m_log->shownAt.push_back(origin); }
    void fadeOut() override { ++m_log->fadedOut; }

private:
    Size m_size;
    std::shared_ptr<Log> m_log;
};
