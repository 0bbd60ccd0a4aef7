/*
 * Anchors the abstract platform services' destructors and builds two helpers on their virtual
 * calls: local time from the wall clock and zone, and a delayed call that lapses with its context
 * object.
 */
#include "platform/Platform.h"

#include "platform/AutomationQuery.h"
#include "platform/BrowserTabs.h"
#include "platform/Cameras.h"
#include "platform/Clock.h"
#include "platform/DefaultBrowser.h"
#include "platform/IdleTime.h"
#include "platform/ImageSource.h"
#include "platform/LoginItem.h"
#include "platform/Notifications.h"
#include "platform/PanelHints.h"
#include "platform/Pointer.h"
#include "platform/Preferences.h"
#include "platform/RandomSource.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/UpdaterFramework.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <QPointer>

// Out-of-line destructors anchor the vtables here.
Clock::~Clock() = default;
RepeatingTimer::~RepeatingTimer() = default;
Scheduler::~Scheduler() = default;
BrowserTabs::~BrowserTabs() = default;
AutomationQuery::~AutomationQuery() = default;
Workspace::~Workspace() = default;
AppWindows::~AppWindows() = default;
WindowList::~WindowList() = default;
Screens::~Screens() = default;
Notifications::~Notifications() = default;
Cameras::~Cameras() = default;
UpdaterFramework::~UpdaterFramework() = default;
ImageSource::~ImageSource() = default;
IdleTime::~IdleTime() = default;
RandomSource::~RandomSource() = default;
WindowManagerHints::~WindowManagerHints() = default;
LoginItem::~LoginItem() = default;
DefaultBrowser::~DefaultBrowser() = default;
Pointer::~Pointer() = default;

QDateTime Clock::localDateTime() const {
    // The cast drops what is left below a millisecond: 1.2345 s becomes 1234 ms.
    const auto ms = static_cast<qint64>(wallTime() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(ms, timeZone());
}

void Scheduler::after(double delay, const QObject* context, std::function<void()> fn) {
    // Does not keep the context alive; Qt clears it when the object is destroyed. A null context
    // leaves it null from the start, so `fn` never runs.
    QPointer<const QObject> guard(context);
    after(delay, [guard, fn = std::move(fn)] {
        // Tested when the delay ends, not when it is set. Test and call share the main thread, so
        // a context destroyed there cannot go between them.
        if (guard)
            fn();
    });
}
