#include "cat/view/CatWebView.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QtGlobal>

#include <iterator>

// The page lives in a static library: make sure the linker keeps it. Not inside a namespace.
static void initRendererResources() {
    Q_INIT_RESOURCE(renderer);
}

CatWebPort::~CatWebPort() = default;

namespace {

const char* const kPagePath = ":/desk-renderer.html";
const char* const kPageUrl = "qrc:/desk-renderer.html";

// Gives the page WebKit's `window.webkit.messageHandlers.desk.postMessage` over a web
// channel, keeping every message posted before the channel is up and sending it after.
const char* const kBridgeScript = R"JS(
(function () {
  'use strict';
  if (location.protocol !== 'qrc:' || location.pathname !== '/desk-renderer.html') return;
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.desk) return;
  var waiting = [], desk = null;
  function send(m) { try { desk.postMessage(m); } catch (e) {} }
  var handler = Object.freeze({
    postMessage: function (m) { if (desk) send(m); else waiting.push(m); }
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ desk: handler }) }),
    writable: false, configurable: false
  });
  function connect(tries) {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      if (tries < 2000) setTimeout(function () { connect(tries + 1); }, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      desk = channel.objects.desk;
      var pending = waiting;
      waiting = [];
      pending.forEach(send);
    });
  }
  connect(0);
})();
)JS";

bool isOurPage(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") && url.host().isEmpty() &&
           url.path() == QLatin1String("/desk-renderer.html");
}

// Only the page and its sibling files load; nothing from disk, the network or elsewhere in
// the program's resources.
class ResourceGate : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const bool ours = url.scheme() == QLatin1String("qrc") && url.host().isEmpty() &&
                          (isOurPage(url) || (url.path().startsWith(QLatin1String("/renderer/")) &&
                                              !url.path().contains(QLatin1String(".."))));
        if (!ours)
            info.block(true);
    }
};

// Stays on the page: every navigation elsewhere, and every new window, is refused, so the
// "desk" channel only ever talks to our page.
class RendererPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame && isOurPage(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

} // namespace

// Registered on the web channel as "desk". It holds the port weakly, so a message that arrives
// while the port is going away is dropped.
class WeakMessageHandler : public QObject {
    Q_OBJECT
public:
    explicit WeakMessageHandler(CatWebPort* target, QObject* parent = nullptr)
        : QObject(parent), m_target(target) {}

public slots:
    void postMessage(const QJsonValue& body) {
        if (m_target)
            emit m_target->message(body);
    }

private:
    QPointer<CatWebPort> m_target;
};

namespace {

class WebEnginePort : public CatWebPort {
public:
    WebEnginePort() {
        static const bool once = (initRendererResources(), true);
        Q_UNUSED(once);

        m_gate = new ResourceGate(this);
        m_view = new QWebEngineView();
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->setAcceptDrops(false);
        m_view->resize(200, 160);

        m_pageExists = QFile::exists(QString::fromLatin1(kPagePath));
        if (!m_pageExists)
            qWarning("BriskoDesk: desk-renderer.html missing (run node tools/build-renderer)");
        m_page = makePage();
        show(m_page);
        if (m_pageExists)
            m_page->load(QUrl(QString::fromLatin1(kPageUrl)));
    }

    ~WebEnginePort() override {
        // The view may sit in someone's layout; it goes first, the pages before their profile
        // and their gate.
        delete m_view.data();
        for (QWebEnginePage* page : findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly)) {
            disconnect(page, nullptr, this, nullptr);
            delete page;
        }
    }

    QWidget* view() const override { return m_view; }

    void runScript(const QString& script) override {
        m_page->runJavaScript(script, QWebEngineScript::MainWorld);
    }

    void reload() override {
        // Not from inside the termination signal.
        QMetaObject::invokeMethod(this, &WebEnginePort::openPage, Qt::QueuedConnection);
    }

private:
    // A new page rather than the old one loaded again, and kept off the view until it has
    // loaded; the view shows the old one meanwhile. The engine hands a page that comes back
    // from a crash (its own, or a renderer that failed to start) the keyboard focus, which
    // asks the cat's window, one that never takes the focus, to activate; and the view of a
    // page loaded again loses its see-through background.
    void openPage() {
        if (m_page != m_shown)
            drop(m_page);
        m_page = makePage();
        if (m_pageExists)
            m_page->load(QUrl(QString::fromLatin1(kPageUrl)));
    }

    void show(QWebEnginePage* page) {
        QWebEnginePage* old = m_shown;
        m_shown = page;
        if (m_view)
            m_view->setPage(page);
        if (old)
            drop(old);
    }

    void drop(QWebEnginePage* page) {
        disconnect(page, nullptr, this, nullptr);
        page->deleteLater();
    }

    QWebEnginePage* makePage() {
        auto* page = new RendererPage(QWebEngineProfile::defaultProfile(), this);
        page->setUrlRequestInterceptor(m_gate);
        page->setBackgroundColor(Qt::transparent);
        QWebEngineSettings* s = page->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);

        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("desk"), new WeakMessageHandler(this, channel));
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        page->scripts().insert(bridgeScript());

        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this] { emit processEnded(); });
        // Some navigations (about:blank among them) commit without asking
        // acceptNavigationRequest. A foreign document in the page's place is as good as a
        // dead page: our page is loaded again.
        connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            if (!url.isEmpty() && !isOurPage(url))
                emit processEnded();
        });
        connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
            if (ok && page == m_page && page != m_shown)
                show(page);
        });
        return page;
    }

    static QWebEngineScript bridgeScript() {
        QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString source;
        if (channelJs.open(QIODevice::ReadOnly))
            source = QString::fromUtf8(channelJs.readAll());
        QWebEngineScript bridge;
        bridge.setName(QStringLiteral("desk-bridge"));
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        bridge.setSourceCode(source + QLatin1Char('\n') + QString::fromUtf8(kBridgeScript));
        return bridge;
    }

    ResourceGate* m_gate = nullptr;
    // Where scripts go, and what the view shows: the same page but while a new one loads.
    QWebEnginePage* m_page = nullptr;
    QWebEnginePage* m_shown = nullptr;
    bool m_pageExists = false;
    QPointer<QWebEngineView> m_view;
};

} // namespace

CatWebView::CatWebView(Scheduler* scheduler, const Clock* clock, QObject* parent)
    : CatWebView(std::make_unique<WebEnginePort>(), scheduler, clock, parent) {}

CatWebView::CatWebView(QObject* parent) : CatWebView(nullptr, nullptr, parent) {}

CatWebView::CatWebView(std::unique_ptr<CatWebPort> port, QObject* parent)
    : CatWebView(std::move(port), nullptr, nullptr, parent) {}

CatWebView::CatWebView(std::unique_ptr<CatWebPort> port, Scheduler* scheduler, const Clock* clock,
                       QObject* parent)
    : QObject(parent), m_port(std::move(port)), m_scheduler(scheduler), m_clock(clock) {
    connect(m_port.get(), &CatWebPort::message, this, &CatWebView::receive);
    connect(m_port.get(), &CatWebPort::processEnded, this, &CatWebView::processEnded);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CatWebView::stopRestarting);
}

CatWebView::~CatWebView() {
    // The page may report its end while it goes; by then nothing of ours may hear it.
    disconnect(m_port.get(), nullptr, this, nullptr);
}

QWidget* CatWebView::webView() const {
    return m_port->view();
}

QStringList CatWebView::queue() const {
    QStringList scripts;
    for (const Call& call : m_restore)
        scripts << call.script;
    for (const Call& call : m_queue)
        scripts << call.script;
    return scripts;
}

QString CatWebView::literal(const QString& text) {
    // JSON's string form: quotes and backslashes escaped as a plain escape would, and line
    // breaks and other control characters too, which would otherwise end the script.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString CatWebView::literal(const QJsonObject& map) {
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

void CatWebView::configure(const QString& breed, const QString& style) {
    const QJsonObject options{{QStringLiteral("breed"), breed},
                              {QStringLiteral("style"), style},
                              {QStringLiteral("hearts"), 3},
                              {QStringLiteral("level"), 1}};
    submit(Kind::Configure,
           QStringLiteral("Desk.configure(") + literal(options) + QLatin1Char(')'));
}

void CatWebView::play(const QString& name, int facing, bool restart,
                      const std::optional<SwatDescription>& swat) {
    QJsonObject options{{QStringLiteral("facing"), facing}, {QStringLiteral("restart"), restart}};
    if (swat) {
        options.insert(QStringLiteral("swat"),
                       QJsonObject{{QStringLiteral("dur"), swat->dur},
                                   {QStringLiteral("hold"), swat->hold},
                                   {QStringLiteral("side"), swat->side},
                                   {QStringLiteral("target"),
                                    QJsonArray{swat->target.x(), swat->target.y()}}});
    }
    submit(Kind::Play, QStringLiteral("Desk.play(") + literal(name) + QStringLiteral(", ") +
                           literal(options) + QLatin1Char(')'));
}

void CatWebView::setPlaying(bool playing) {
    submit(Kind::SetPlaying, QStringLiteral("Desk.setPlaying(") +
                                 (playing ? QStringLiteral("true") : QStringLiteral("false")) +
                                 QLatin1Char(')'));
}

void CatWebView::run(const QString& script) {
    submit(Kind::Other, script);
}

void CatWebView::submit(Kind kind, const QString& script) {
    if (m_ready)
        evaluate({kind, script});
    else
        m_queue.append({kind, script});
}

void CatWebView::evaluate(const Call& call) {
    switch (call.kind) {
    case Kind::Configure:
        m_lastConfigure = call.script;
        break;
    case Kind::Play:
        m_lastPlay = call.script;
        break;
    case Kind::SetPlaying:
        m_lastSetPlaying = call.script;
        break;
    case Kind::Other:
        break;
    }
    m_port->runScript(call.script);
}

void CatWebView::receive(const QJsonValue& body) {
    if (!body.isObject())
        return;
    const QJsonObject message = body.toObject();
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    const QString kind = type.toString();
    if (kind == QLatin1String("ready")) {
        m_ready = true;
        if (!m_readySince)
            m_readySince = now();
        const QList<Call> calls = m_restore + m_queue;
        m_restore.clear();
        m_queue.clear();
        for (const Call& call : calls)
            evaluate(call);
    } else if (kind == QLatin1String("box")) {
        const auto number = [&](const char* key) {
            const QJsonValue v = message.value(QLatin1String(key));
            return v.isDouble() ? v.toDouble() : 0.0;
        };
        if (onBox)
            onBox(QRectF(number("x"), number("y"), number("w"), number("h")));
    } else if (kind == QLatin1String("error")) {
        const QJsonValue text = message.value(QStringLiteral("message"));
        qWarning("BriskoDesk renderer: %s",
                 qUtf8Printable(text.isString() ? text.toString() : QStringLiteral("?")));
    }
}

void CatWebView::processEnded() {
    m_ready = false;
    // The reloaded page knows nothing: give it back the cat, its pose and its pause first.
    m_restore.clear();
    if (!m_lastConfigure.isEmpty())
        m_restore.append({Kind::Configure, m_lastConfigure});
    if (!m_lastPlay.isEmpty())
        m_restore.append({Kind::Play, m_lastPlay});
    if (!m_lastSetPlaying.isEmpty())
        m_restore.append({Kind::SetPlaying, m_lastSetPlaying});

    // The same dead page may tell more than once; one restart is enough.
    if (m_stayDown || m_restartPending)
        return;
    const double at = now();
    if (m_readySince && at - *m_readySince >= kSteadySeconds)
        m_restarts = 0;
    m_readySince.reset();
    constexpr int kMaxRestarts = int(std::size(kRestartWaits));
    if (m_restarts >= kMaxRestarts) {
        // Reloading a page that cannot live only keeps the machine busy.
        m_stayDown = true;
        qWarning("BriskoDesk: the renderer page stopped %d times in a row; it stays stopped",
                 kMaxRestarts + 1);
        return;
    }
    const double wait = kRestartWaits[m_restarts++];
    if (!m_scheduler) {
        restart();
        return;
    }
    m_restartPending = true;
    m_scheduler->after(wait, this, [this] {
        m_restartPending = false;
        restart();
    });
}

void CatWebView::restart() {
    if (!m_stayDown)
        m_port->reload();
}

void CatWebView::stopRestarting() {
    m_stayDown = true;
}

double CatWebView::now() const {
    return m_clock ? m_clock->uptime() : 0.0;
}

#include "CatWebView.moc"
