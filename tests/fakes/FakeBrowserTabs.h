#pragma once

#include "platform/BrowserTabs.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <deque>
#include <functional>
#include <ostream>

// Answers tab requests from queues per browser and kind, and records every request. A
// queue gives its replies in turn and keeps giving its last one; a request nothing was set
// up for fails as for a browser that does not run. Replies come at once, before the request
// returns, unless the fake holds them: then they wait until the test releases them.
class FakeBrowserTabs : public BrowserTabs {
public:
    enum class Kind { Read, Close, Open };
    struct Request {
        Kind kind = Kind::Read;
        QString bundleID;
        std::optional<qint64> tabID; // a close's
        QUrl url;                    // an open's
    };

    void read(const QString& bundleID, Reply reply) override;
    void close(const QString& bundleID, std::optional<qint64> tabID, Reply reply) override;
    void open(const QString& bundleID, const QUrl& url, Reply reply) override;

    void answer(Kind kind, const QString& bundleID, QList<TabReply> replies);
    void answer(Kind kind, const QString& bundleID, const TabReply& reply) {
        answer(kind, bundleID, QList<TabReply>{reply});
    }
    void answerReads(const QString& bundleID, QList<TabReply> replies) {
        answer(Kind::Read, bundleID, std::move(replies));
    }
    void answerReads(const QString& bundleID, const TabReply& reply) {
        answer(Kind::Read, bundleID, reply);
    }
    void answerCloses(const QString& bundleID, const TabReply& reply) {
        answer(Kind::Close, bundleID, reply);
    }
    void setFallback(const TabReply& reply) { m_fallback = reply; }
    // Forgets every queue; the record stays.
    void clearAnswers() { m_queues.clear(); }

    // A read's reply with that tab.
    static TabReply tab(const QString& url, qint64 index = 1, qint64 count = 1,
                        std::optional<qint64> id = std::nullopt) {
        return TabReply::done(ActiveTab{url, index, count, id});
    }

    // Keeps the replies back until released, oldest first.
    void hold(bool holding) { m_holding = holding; }
    int heldCount() const { return int(m_held.size()); }
    void releaseNext() { release(0); }
    // The `index`th of those held, oldest first: browsers answer in any order.
    void release(int index);
    void releaseAll();

    // Runs inside each request before its reply, as the browser's own doings would.
    std::function<void(const Request&)> duringRequest;

    const QList<Request>& requests() const { return m_requests; }
    int count(Kind kind) const;
    int count(Kind kind, const QString& bundleID) const;
    void clearRequests() { m_requests.clear(); }

private:
    void take(Request request, Reply reply);

    QHash<QString, QList<TabReply>> m_queues; // by kind and browser
    TabReply m_fallback = TabReply::failed(AutomationError::notRunning);
    QList<Request> m_requests;
    bool m_holding = false;
    std::deque<std::pair<Reply, TabReply>> m_held;
};

// Names in failure messages instead of raw numbers.
void PrintTo(AutomationError code, std::ostream* os);
