#pragma once

#include "platform/WindowList.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointF>
#include <QTemporaryFile>

#include <functional>
#include <memory>

// The windows KWin shows, told by a KWin script of ours that we load over D-Bus
// (org.kde.KWin /Scripting loadScript). The script reports the list to us whenever a window
// comes, goes, moves or takes the focus; asking for the list reads the last report.
class KWinWindowList : public QObject, public WindowList, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "desk.brisko.KWinWindows")
public:
    static constexpr const char* kObjectPath = "/desk/brisko/KWinWindows";

    // `primaryOrigin`: the primary screen's top-left on KWin's desktop; by default Qt's.
    explicit KWinWindowList(QDBusConnection bus, std::function<QPointF()> primaryOrigin = {},
                            QObject* parent = nullptr);
    ~KWinWindowList() override;

    // Whether the script runs in KWin.
    bool isRunning() const { return m_loaded; }
    QList<WindowInfo> onScreenWindows() const override;

    // A report of the script: the windows front to back, KWin's coordinates.
    static std::optional<QList<WindowInfo>> fromReport(const QString& json, QPointF primaryOrigin);
    // The script that reports to the bus name `service`.
    static QString script(const QString& service);

public slots:
    // Called by the script, and by no one else.
    Q_SCRIPTABLE void windows(const QString& json);

signals:
    // A report came in.
    void reported();

private:
    bool load();
    void unload();

    QDBusConnection m_bus;
    std::function<QPointF()> m_primaryOrigin;
    QTemporaryFile m_file;
    QString m_pluginName;
    bool m_loaded = false;
    QString m_json;
};
