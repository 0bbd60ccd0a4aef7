#pragma once

#include "cat/view/CatWebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

// The renderer page running for real (QtWebEngine, offscreen), driven through the bridge. It
// keeps what the page said: how often it was ready, its errors and the last box.
class LivePage {
public:
    LivePage() : LivePage(std::make_unique<CatWebView>()) {}
    explicit LivePage(std::unique_ptr<CatWebView> bridge) : cat(std::move(bridge)) {
        QObject::connect(cat->port(), &CatWebPort::message,
                         [this](const QJsonValue& body) { heard(body.toObject()); });
        cat->onBox = [this](const QRectF& rect) {
            box = rect;
            ++boxes;
        };
        // The engine may run its event loop while it starts, and a quick page may have said
        // it was ready before anyone here listened; the bridge heard it all the same.
        if (cat->isReady())
            ++readies;
    }
    // The web view goes before the application does.
    ~LivePage() { cat.reset(); }

    // Bounds for a busy machine: a page call answers within seconds, but the first load
    // starts the engine's processes, which may take much longer while other tests run.
    static constexpr int kAnswerMs = 30000;
    static constexpr int kLoadMs = 90000;

    static bool waitFor(const std::function<bool()>& done, int ms = kAnswerMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Real time passing for the page, with the event loop running.
    static void pause(int ms) {
        QElapsedTimer clock;
        clock.start();
        waitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
    }

    bool waitReady(int times = 1) {
        return waitFor([&] { return readies >= times && cat->isReady(); }, kLoadMs);
    }

    // Everything asked of the page before this has run and what it posted has arrived.
    bool sync() { return settle(mark()); }

    // A mark after everything asked of the page so far, without waiting for it: many calls
    // and marks can be in flight at once. Returns the mark's number.
    int mark() {
        const int n = ++m_asked;
        cat->run(
            QStringLiteral("window.webkit.messageHandlers.desk.postMessage({type:'sync',n:%1})")
                .arg(n));
        return n;
    }
    // Waits until mark n has come back.
    bool settle(int n) {
        return waitFor([&] { return m_synced >= n; });
    }
    // The box the program held when mark n came back: the page's messages arrive in order,
    // so that is the box of the last play before the mark.
    QRectF boxAt(int n) const {
        const auto it = m_boxAtMark.find(n);
        return it == m_boxAtMark.end() ? QRectF() : it->second;
    }

    // Runs an expression (it may be a promise) in the page and returns what it gave, or
    // {"error": text} when it threw.
    QJsonValue probe(const QString& expression) {
        const int n = ++m_asked;
        cat->run(QStringLiteral("(async () => { let v; try { v = await (%1); } catch (e) {"
                                " v = {error: String(e)}; } window.webkit.messageHandlers.desk"
                                ".postMessage({type:'probe', n:%2, value: v}); })()")
                     .arg(expression)
                     .arg(n));
        m_probe = QJsonValue();
        waitFor([&] { return m_probed >= n; });
        return m_probe;
    }

    // The web view in the box the bridge shows (the box also holds the pictures that stand in
    // for the page).
    QWebEngineView* view() const { return cat->webView()->findChild<QWebEngineView*>(); }
    QWidget* shown() const { return cat->webView(); }

    // A still of what the view shows.
    QImage grab() const { return shown()->grab().toImage(); }

    std::unique_ptr<CatWebView> cat;
    int readies = 0;
    QStringList errors;
    QRectF box;
    int boxes = 0;

private:
    void heard(const QJsonObject& message) {
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("ready"))
            ++readies;
        else if (type == QLatin1String("error"))
            errors << message.value(QStringLiteral("message")).toString();
        else if (type == QLatin1String("sync")) {
            m_synced = message.value(QStringLiteral("n")).toInt();
            m_boxAtMark[m_synced] = box;
        } else if (type == QLatin1String("probe")) {
            m_probe = message.value(QStringLiteral("value"));
            m_probed = message.value(QStringLiteral("n")).toInt();
        }
    }

    int m_asked = 0;
    int m_synced = 0;
    int m_probed = 0;
    QJsonValue m_probe;
    std::map<int, QRectF> m_boxAtMark;
};
