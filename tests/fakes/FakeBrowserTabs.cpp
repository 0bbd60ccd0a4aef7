/*
 * Turns each read, close and open into one Request and passes it through take, which records it,
 * picks its answer, runs the test's hook, then replies or holds the reply. The release methods
 * later deliver held replies with the answers picked at request time.
 */
#include "FakeBrowserTabs.h"

namespace {

// The kind's number leads, so closes for Safari queue under "1/com.apple.Safari", apart from its
// reads under "0/".
QString queueKey(FakeBrowserTabs::Kind kind, const QString& bundleID) {
    return QString::number(int(kind)) + u'/' + bundleID;
}

} // namespace

void FakeBrowserTabs::read(const QString& bundleID, Reply reply) {
    take({Kind::Read, bundleID, std::nullopt, {}}, std::move(reply));
}

void FakeBrowserTabs::close(const QString& bundleID, std::optional<qint64> tabID, Reply reply) {
    take({Kind::Close, bundleID, tabID, {}}, std::move(reply));
}

void FakeBrowserTabs::open(const QString& bundleID, const QUrl& url, Reply reply) {
    take({Kind::Open, bundleID, std::nullopt, url}, std::move(reply));
}

void FakeBrowserTabs::take(Request request, Reply reply) {
    m_requests.push_back(request);
    TabReply answer = m_fallback;
    const auto it = m_queues.find(queueKey(request.kind, request.bundleID));
    if (it != m_queues.end() && !it->isEmpty())
        answer = it->size() > 1 ? it->takeFirst() : it->first();
    // The answer is already copied, so a hook that changes the queues affects later requests only;
    // holding is checked afterwards, so the hook can still switch it for this one.
    if (duringRequest)
        duringRequest(request);
    if (m_holding)
        m_held.emplace_back(std::move(reply), answer);
    else
        reply(answer);
}

// Replaces what was left of the earlier queue; an empty list brings back the fallback.
void FakeBrowserTabs::answer(Kind kind, const QString& bundleID, QList<TabReply> replies) {
    m_queues.insert(queueKey(kind, bundleID), std::move(replies));
}

void FakeBrowserTabs::release(int index) {
    if (index < 0 || index >= int(m_held.size()))
        return;
    // Taken out of the deque before it runs, since a reply may make requests that add to it.
    auto [reply, answer] = std::move(m_held[size_t(index)]);
    m_held.erase(m_held.begin() + index);
    reply(answer);
}

// Also releases replies that become held meanwhile.
void FakeBrowserTabs::releaseAll() {
    while (!m_held.empty())
        releaseNext();
}

int FakeBrowserTabs::count(Kind kind) const {
    int n = 0;
    for (const Request& r : m_requests)
        n += r.kind == kind ? 1 : 0;
    return n;
}

int FakeBrowserTabs::count(Kind kind, const QString& bundleID) const {
    int n = 0;
    for (const Request& r : m_requests)
        n += r.kind == kind && r.bundleID == bundleID ? 1 : 0;
    return n;
}

void PrintTo(AutomationError code, std::ostream* os) {
    switch (code) {
    case AutomationError::none:
        *os << "none";
        break;
    case AutomationError::noNumber:
        *os << "noNumber";
        break;
    case AutomationError::notRunning:
        *os << "notRunning";
        break;
    case AutomationError::refused:
        *os << "refused";
        break;
    case AutomationError::timedOut:
        *os << "timedOut";
        break;
    case AutomationError::noSuchObject:
        *os << "noSuchObject";
        break;
    case AutomationError::notPermitted:
        *os << "notPermitted";
        break;
    case AutomationError::wouldAsk:
        *os << "wouldAsk";
        break;
    }
    *os << " (" << static_cast<int>(code) << ')';
}
