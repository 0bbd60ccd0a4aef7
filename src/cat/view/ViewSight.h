#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>

class QWidget;
class QWindow;
class WindowList;
struct WindowInfo;

// Whether a widget can be seen: shown, in a window that is mapped and exposed (so neither
// minimised nor on another desktop) and not covered whole by windows in front of it. Covering
// is read from the program's window list, every two seconds while the rest says seen and at
// once when the window is activated; without a list nothing counts as covered.
class ViewSight : public QObject {
    Q_OBJECT
public:
    static constexpr int kCoverCheckMs = 2000;

    // `changed` is called whenever seen() changes. The owner of `widget` keeps this object
    // and ends it before the widget goes.
    ViewSight(QWidget* widget, std::function<void()> changed);
    ~ViewSight() override;

    bool seen() const { return m_seen; }

    // The window list covering is read from; may be null. Not owned.
    static void setWindowList(const WindowList* windows);

    // Whether the window of `ownerPid` at `frame` (global points, y down from the primary
    // screen's top-left, as the list gives them) is covered whole by windows in front of it.
    // A window the list does not show is not.
    static bool covered(const QList<WindowInfo>& frontToBack, qint64 ownerPid, const QRect& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void reconsider();
    void checkCover();
    bool shown() const;

    QWidget* m_widget;
    std::function<void()> m_changed;
    QPointer<QWidget> m_top;
    QPointer<QWindow> m_window;
    QTimer m_coverCheck;
    bool m_covered = false;
    bool m_seen = false;
};
