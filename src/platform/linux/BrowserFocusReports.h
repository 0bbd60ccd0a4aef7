#pragma once

#include <QObject>
#include <QString>

#include <optional>

// A browser that says one of its normal windows has the keyboard focus.
struct FocusedBrowser {
    QString bundleID;
    // The browser's main process, the one whose window is in front.
    qint64 pid = 0;
    friend bool operator==(const FocusedBrowser&, const FocusedBrowser&) = default;
};

// What the browsers' extensions report about their windows' focus. A Wayland compositor does not
// tell other programs which window is in front, but a browser knows when one of its own windows
// has the focus, and our extension passes that on.
class BrowserFocusReports : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BrowserFocusReports() override;

    // The browser whose extension last reported a focused normal window, while that still holds
    // (its extension connected, no later report of losing the focus); none otherwise.
    virtual std::optional<FocusedBrowser> focusedBrowser() const = 0;

signals:
    // focusedBrowser() changed.
    void focusChanged();
};
