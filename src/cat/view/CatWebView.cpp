#include "cat/view/CatWebView.h"

#include "cat/view/CatLoop.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QWidget>

#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPainter>
#include <QPixmap>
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

#include <algorithm>
#include <cmath>
#include <iterator>

// The page lives in a static library: make sure the linker keeps it. Not inside a namespace.
static void initRendererResources() {
    Q_INIT_RESOURCE(renderer);
}

CatWebPort::~CatWebPort() = default;

void CatWebPort::ask(const QString&, std::function<void(const QJsonValue&)>) {}

void CatWebPort::showPicture(const QImage&) {}

void CatWebPort::showPictureCrop(const QImage& crop, const QRect& part, const QSize& size,
                                 const std::optional<QRect>&) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    if (!crop.isNull()) {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(part.topLeft(), crop);
    }
    showPicture(picture);
}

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

// What the view shows, see-through where the page is: no window background under it.
QImage stillOf(QWidget* view) {
    const qreal ratio = view->devicePixelRatioF();
    QImage still(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    still.setDevicePixelRatio(ratio);
    still.fill(Qt::transparent);
    view->render(&still, QPoint(), QRegion(), QWidget::DrawChildren);
    return still;
}

// A picture over the view: the last one of a page that was let go, until a new page is up,
// or the frames of a looping pose while the page sleeps.
class StillView : public QWidget {
public:
    explicit StillView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
        parent->installEventFilter(this);
        hide();
    }
    void showStill(const QImage& still) {
        showCrop(still, still.rect(), still.size(), std::nullopt);
    }
    // A picture of `size` pixels, clear but for `part`, which `crop` draws; `changed`: where it
    // differs from the picture on show, in its pixels; all of it when not given.
    void showCrop(const QImage& crop, const QRect& part, const QSize& size,
                  std::optional<QRect> changed) {
        const QSize before = m_size;
        m_crop = crop;
        m_part = part;
        m_size = size;
        if (geometry() != parentWidget()->rect()) {
            setGeometry(parentWidget()->rect());
            changed.reset();
        }
        if (isHidden()) {
            show();
            raise();
            changed.reset();
        }
        if (!changed || before != size) {
            update();
            return;
        }
        // Only what changed is painted again: a walking cat's legs, a breathing one's chest.
        if (changed->isEmpty())
            return;
        update(inView(*changed).toAlignedRect());
    }
    void drop() {
        hide();
        m_crop = QImage();
        m_size = QSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Whatever was painted below goes: the panel stays see-through around the cat.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_crop.isNull() || m_part != QRect(QPoint(), m_size))
            painter.fillRect(rect(), Qt::transparent);
        if (!m_crop.isNull())
            painter.drawImage(inView(m_part), m_crop);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // A new page's drawing comes in on top; the picture stays over it.
        if (event->type() == QEvent::ChildPolished && !isHidden() &&
            static_cast<QChildEvent*>(event)->child() != this)
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        return false;
    }

private:
    // A rectangle of the picture's pixels, in the view's.
    QRectF inView(const QRect& pixels) const {
        if (m_size.isEmpty())
            return rect();
        const qreal sx = qreal(width()) / m_size.width();
        const qreal sy = qreal(height()) / m_size.height();
        return {pixels.x() * sx, pixels.y() * sy, pixels.width() * sx, pixels.height() * sy};
    }

    QImage m_crop;
    QRect m_part;
    QSize m_size;
};

// What the program shows of the page: the web view and, over it, the picture that stands in
// for it; both fill the box.
// Tells when the window it is in moves.
class CatBox : public QWidget {
public:
    explicit CatBox(std::function<void()> moved) : m_moved(std::move(moved)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
            followWindow();
        return QWidget::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Move && m_moved)
            m_moved();
        return false;
    }

private:
    void followWindow() {
        QWidget* top = window();
        if (top == m_window || top == this)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        m_window->installEventFilter(this);
    }

    std::function<void()> m_moved;
    QPointer<QWidget> m_window;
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
        m_box = new CatBox([this] { moved(); });
        m_box->resize(200, 160);
        m_view = new QWebEngineView(m_box);
        m_view->setGeometry(m_box->rect());
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->setAcceptDrops(false);

        m_pageExists = QFile::exists(QString::fromLatin1(kPagePath));
        if (!m_pageExists)
            qWarning("BriskoDesk: desk-renderer.html missing (run node tools/build-renderer)");
        m_page = makePage();
        show(m_page);
        // Loaded as soon as the program is back in its event loop, or before when its view is
        // asked for (a view shown with a page not loaded yet would have the engine start an
        // empty one first); unless an owner says by then that it waits to be used: a loaded
        // page is a web content process.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_whenUsed)
                    load();
            },
            Qt::QueuedConnection);
    }

    void open() override { load(); }

    void openWhenUsed() override { m_whenUsed = true; }

    ~WebEnginePort() override {
        // The view may sit in someone's layout; it goes first, the pages before their profile
        // and their gate.
        delete m_box.data();
        for (QWebEnginePage* page : findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly)) {
            disconnect(page, nullptr, this, nullptr);
            delete page;
        }
    }

    QWidget* view() const override {
        load();
        return m_box;
    }

    void runScript(const QString& script) override {
        if (m_page)
            m_page->runJavaScript(script, QWebEngineScript::MainWorld);
    }

    void ask(const QString& expression, std::function<void(const QJsonValue&)> answer) override {
        if (m_page)
            m_page->runJavaScript(expression, QWebEngineScript::MainWorld,
                                  [answer = std::move(answer)](const QVariant& value) {
                                      answer(QJsonValue::fromVariant(value));
                                  });
    }

    // Only in a see-through window: in any other, the page's own last frame would show
    // around the cat under the picture.
    bool canShowPictures() const override {
        return m_box && m_box->window()->testAttribute(Qt::WA_TranslucentBackground);
    }

    void showPicture(const QImage& picture) override {
        if (!m_box)
            return;
        if (picture.isNull()) {
            revealPage();
            if (m_still)
                m_still->drop();
            return;
        }
        if (!m_still)
            m_still = new StillView(m_box);
        m_still->showStill(picture);
        m_stillOfReleased = false;
    }

    void showPictureCrop(const QImage& crop, const QRect& part, const QSize& size,
                         const std::optional<QRect>& changed) override {
        if (!m_box)
            return;
        if (!m_still)
            m_still = new StillView(m_box);
        m_still->showCrop(crop, part, size, m_stillOfReleased ? std::nullopt : changed);
        m_stillOfReleased = false;
    }

    // A window that moves while a picture stands in for the page (a walk) hides the web
    // view: the engine then neither draws the page nor hears of every move. At rest it stays,
    // as showing a hidden page again costs the engine more than a still one.
    void moved() {
        if (m_view && !m_view->isHidden() && m_still && m_still->isVisible() && !m_stillOfReleased)
            m_view->hide();
        emit viewMoved();
    }

    void revealPage() override {
        if (m_view && m_view->isHidden())
            m_view->show();
    }

    void release() override {
        if (!m_shown && !m_page)
            return;
        if (m_box) {
            if (!m_still)
                m_still = new StillView(m_box);
            // Also of a hidden view: the cat is back at once when it is shown again.
            m_still->showStill(stillOf(m_box));
            m_stillOfReleased = true;
        }
        // At once, not later: nothing of the page's is on the stack here. The view lets go of
        // a page as it goes; the next one loaded takes its place.
        for (QWebEnginePage* page : {m_page == m_shown ? nullptr : m_page, m_shown}) {
            if (!page)
                continue;
            disconnect(page, nullptr, this, nullptr);
            delete page;
        }
        m_page = nullptr;
        m_shown = nullptr;
    }

    void reload() override {
        m_loaded = true;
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
        if (m_page && m_page != m_shown)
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
        // The still of a page let go makes way for the new one; pictures the program plays
        // over the page (perhaps since before it finished loading) stay.
        if (m_still && m_stillOfReleased) {
            revealPage();
            m_still->drop();
        }
        m_stillOfReleased = false;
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

    void load() const {
        if (m_loaded)
            return;
        m_loaded = true;
        if (m_pageExists && m_page)
            m_page->load(QUrl(QString::fromLatin1(kPageUrl)));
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
    StillView* m_still = nullptr;
    bool m_stillOfReleased = false;
    bool m_pageExists = false;
    mutable bool m_loaded = false;
    bool m_whenUsed = false;
    QPointer<QWidget> m_box;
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
    connect(m_port.get(), &CatWebPort::viewMoved, this, &CatWebView::followMove);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CatWebView::stopRestarting);
}

CatWebView::~CatWebView() {
    // The page may report its end while it goes, and a page that goes answers what it was
    // asked with nothing: by then nothing of ours may hear it. The port goes first, while
    // the rest is still there to tell the answers to go away.
    m_ending = true;
    disconnect(m_port.get(), nullptr, this, nullptr);
    m_port.reset();
}

bool CatWebView::alive(const QPointer<CatWebView>& self) {
    return self && !self->m_ending;
}

QWidget* CatWebView::webView() const {
    return m_port->view();
}

bool CatWebView::hasPicturesOf(const QString& name, int facing) const {
    const QString key = keyOf(playScript(name, facing, true, std::nullopt));
    return std::any_of(m_loops.cbegin(), m_loops.cend(),
                       [&key](const auto& kept) { return kept.first == key; });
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
    m_breed = breed;
    submit(Kind::Configure,
           QStringLiteral("Desk.configure(") + literal(options) + QLatin1Char(')'));
}

QString CatWebView::playScript(const QString& name, int facing, bool restart,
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
    return QStringLiteral("Desk.play(") + literal(name) + QStringLiteral(", ") + literal(options) +
           QLatin1Char(')');
}

void CatWebView::play(const QString& name, int facing, bool restart,
                      const std::optional<SwatDescription>& swat) {
    submit(Kind::Play, playScript(name, facing, restart, swat));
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
    if (m_released) {
        if (kind == Kind::Other) {
            m_queue.append({kind, script});
            return;
        }
        // A page comes back as the latest calls left it, and only when one is needed: a pose
        // whose pictures are at hand plays from them, as it did before the page was let go.
        remember({kind, script});
        if (paused()) {
            // Nobody sees the cat: the picture on show stays. A pose chosen meanwhile begins
            // now, as the cat's steps count it.
            if (kind == Kind::Play)
                m_playedAt = now();
            if (m_picturesPlay)
                stopPictures(false);
            return;
        }
        if (!playKnownPose(kind, false))
            wake();
        return;
    }
    if (m_ready)
        evaluate({kind, script});
    else
        m_queue.append({kind, script});
}

void CatWebView::remember(const Call& call) {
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
}

void CatWebView::evaluate(const Call& call, bool restoring) {
    // Scripts of others change neither the cat nor its drawing.
    if (call.kind == Kind::Other) {
        m_port->runScript(call.script);
        return;
    }
    const QLatin1String paused("Desk.setPlaying(false)");
    const bool pause = call.script == paused;
    // Paused once the call has run: by this call, or by an earlier one that still holds.
    const bool pausedAfter = call.kind == Kind::SetPlaying ? pause : m_lastSetPlaying == paused;
    if (call.kind == Kind::SetPlaying && !pause && m_picturesPlay) {
        // The pictures play on: waking the page would draw the pose twice.
        remember(call);
        ++m_pauses;
        return;
    }
    if (!pausedAfter) {
        remember(call);
        if (cachedLoop()) {
            // The pose's pictures are at hand: the page, asleep, only hears of a new cat or
            // pose (it tells the cat's box), and draws nothing live.
            if (call.kind != Kind::SetPlaying) {
                m_port->runScript(call.script);
                m_port->runScript(QString(paused));
            }
            playKnownPose(call.kind, restoring);
            return;
        }
    }
    ++m_calls;
    if (call.kind != Kind::SetPlaying)
        ++m_poses;
    // The page draws again, unless it is to stay paused: then the picture on show stays.
    if (m_picturesPlay)
        stopPictures(!pausedAfter);
    remember(call);
    m_port->runScript(call.script);
    if (call.kind == Kind::Play && !restoring)
        m_playedAt = now();
    if (call.kind == Kind::SetPlaying) {
        ++m_pauses;
        if (pause)
            releaseWhenStillPaused();
    }
    // A new pose, or the pose of a new cat (not the cat given back to a new page: its pose
    // comes next).
    if (!pausedAfter && (call.kind == Kind::Play || (call.kind == Kind::Configure && !restoring)))
        askForLoop();
    // The page draws this call's picture (even paused, a new pose shows its first frame).
    if (m_pictureShown && !pause)
        handBackToPage();
}

bool CatWebView::playKnownPose(Kind kind, bool restoring) {
    const Loop* loop = cachedLoop();
    if (!loop)
        return false;
    ++m_calls;
    if (kind == Kind::SetPlaying)
        ++m_pauses;
    else
        ++m_poses;
    const bool restarts = kind == Kind::Play && !restoring;
    if (restarts)
        m_playedAt = now();
    const std::optional<QRectF> box = loop->box;
    // The same pose plays on as it was; a new one, or the same one again, from its start.
    if (restarts || !m_picturesPlay || m_playingKey != loopKey())
        playPictures(*loop);
    // Without a page to tell it, the pictures tell the cat's box.
    if (m_released && box && box != m_box) {
        m_box = box;
        if (onBox)
            onBox(*box);
    }
    return true;
}

void CatWebView::handBackToPage() {
    // What the page drew reaches the screen a frame or two after the script has run (a few
    // more when its view was hidden): the picture on show stays until then, so the cat never
    // flashes an older frame.
    m_port->revealPage();
    const int calls = m_calls;
    QPointer<CatWebView> self(this);
    const auto hide = [self, calls] {
        if (alive(self) && self->m_calls == calls && self->m_pictureShown &&
            !self->m_picturesPlay) {
            self->m_pictureShown = false;
            self->m_port->showPicture(QImage());
        }
    };
    if (!m_scheduler) {
        hide();
        return;
    }
    m_port->ask(QStringLiteral("0"), [self, hide](const QJsonValue&) {
        if (alive(self) && self->m_scheduler)
            self->m_scheduler->after(kHandBackSeconds, self, hide);
    });
}

bool CatWebView::paused() const {
    return m_lastSetPlaying == QLatin1String("Desk.setPlaying(false)");
}

QSize CatWebView::viewPixels() const {
    const QWidget* view = m_port->view();
    if (!view)
        return {};
    const qreal ratio = view->devicePixelRatioF();
    return {int(std::lround(view->width() * ratio)), int(std::lround(view->height() * ratio))};
}

QString CatWebView::keyOf(const QString& play) const {
    const QSize size = viewPixels();
    return m_lastConfigure + QLatin1Char('|') + play + QLatin1Char('|') +
           QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

QString CatWebView::loopKey() const {
    return keyOf(m_lastPlay);
}

bool CatWebView::canPlayPictures() const {
    // Timed on the scheduler and the clock; without them the page draws as ever.
    return m_scheduler && m_clock && m_port->canShowPictures();
}

const CatWebView::Loop* CatWebView::loopFor(const QString& key) {
    for (qsizetype i = 0; i < m_loops.size(); ++i) {
        if (m_loops[i].first == key) {
            m_loops.move(i, m_loops.size() - 1);
            return &m_loops.last().second;
        }
    }
    return nullptr;
}

const CatWebView::Loop* CatWebView::cachedLoop() {
    if (!canPlayPictures() || m_lastPlay.isEmpty())
        return nullptr;
    return loopFor(loopKey());
}

void CatWebView::keep(const QString& key, const Loop& loop) {
    m_loops.removeIf([&key](const std::pair<QString, Loop>& kept) { return kept.first == key; });
    m_loops.append({key, loop});
    while (m_loops.size() > kLoopsKept)
        m_loops.removeFirst();
}

std::optional<CatWebView::Loop> CatWebView::loopFrom(const QJsonValue& answer) {
    const auto pictures = CatLoop::pngs(answer);
    if (!pictures)
        return std::nullopt;
    const QJsonObject map = answer.toObject();
    Loop loop{pictures->first, pictures->second, map.value(QStringLiteral("holds")).toBool(), {}};
    const QJsonObject box = map.value(QStringLiteral("box")).toObject();
    if (!box.isEmpty()) {
        loop.box = QRectF(
            box.value(QStringLiteral("x")).toDouble(), box.value(QStringLiteral("y")).toDouble(),
            box.value(QStringLiteral("w")).toDouble(), box.value(QStringLiteral("h")).toDouble());
    }
    return loop;
}

int CatWebView::pictureRate(const QString& play) {
    // A walk glides with the window at the screen's rate; its legs need half of it, which
    // halves what is painted while it walks.
    if (play.startsWith(QLatin1String("Desk.play(\"walk\"")))
        return 30;
    return 60;
}

void CatWebView::askForLoop() {
    // A pose is drawn once into pictures, which play while the page sleeps. Not a swat: where
    // its paw lands changes with every tab.
    if (!canPlayPictures() || m_lastPlay.isEmpty() ||
        m_lastPlay.startsWith(QLatin1String("Desk.play(\"swat\"")))
        return;
    if (const Loop* loop = cachedLoop()) {
        playPictures(*loop);
        return;
    }
    const QString key = loopKey();
    // Only a newer cat or pose makes the answer stale: the pause and its end may come and go
    // while the page draws (they do when a page comes back for a user who is back).
    const int asked = m_poses;
    QPointer<CatWebView> self(this);
    // At the view's size: the page may not have heard of its latest one yet.
    const QSize size = viewPixels();
    const QString question = size.isEmpty() ? QStringLiteral("DeskStills.loop()")
                                            : QStringLiteral("DeskStills.loop(%1, %2, %3)")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(pictureRate(m_lastPlay));
    m_port->ask(question, [self, asked, key](const QJsonValue& value) {
        if (!alive(self) || self->m_poses != asked || !self->m_ready)
            return;
        if (self->loopKey() != key) {
            // The view took its size meanwhile: the pictures are drawn again at that one.
            if (!self->paused() && !self->m_picturesPlay)
                self->askForLoop();
            return;
        }
        const std::optional<Loop> loop = loopFrom(value);
        if (!loop)
            return;
        self->keep(key, *loop);
        if (!self->paused() && !self->m_picturesPlay)
            self->playPictures(self->m_loops.last().second);
        self->drawAhead();
    });
}

void CatWebView::drawAhead() {
    // The poses the cat rests, walks, cheers and is touched in are drawn once, ahead of their
    // first use, one after the other (not the long stretch: it is drawn when first played, and
    // kept): then none of them is drawn live when it comes, and after the page was let go none
    // needs a page brought back. The cheer comes as a window closes, when a page drawing live
    // would keep the desk busy for its three seconds.
    struct Ahead {
        const char* name;
        int facing;
    };
    static constexpr Ahead kAhead[] = {{"idle", 1},    {"idle2", 1}, {"idle3", 1}, {"walk", 1},
                                       {"walk", -1},   {"sleep", 1}, {"happy", 1}, {"pet", 1},
                                       {"annoyed", 1}, {"cheer", 1}};
    if (m_drawingAhead || !m_ready || m_released || !canPlayPictures() || m_breed.isEmpty() ||
        m_lastConfigure.isEmpty())
        return;
    const QSize size = viewPixels();
    if (size.isEmpty())
        return;
    for (const Ahead& pose : kAhead) {
        const QString name = QString::fromLatin1(pose.name);
        const QString key = keyOf(playScript(name, pose.facing, true, std::nullopt));
        if (std::any_of(m_loops.cbegin(), m_loops.cend(),
                        [&key](const auto& kept) { return kept.first == key; }))
            continue;
        m_drawingAhead = true;
        QPointer<CatWebView> self(this);
        const int load = m_loads;
        const QString question =
            QStringLiteral("DeskStills.loopOf(%1, %2, {\"facing\":%3}, %4, %5, %6)")
                .arg(literal(m_breed), literal(name))
                .arg(pose.facing)
                .arg(size.width())
                .arg(size.height())
                .arg(pictureRate(playScript(name, pose.facing, true, std::nullopt)));
        m_port->ask(question, [self, load, name, facing = pose.facing](const QJsonValue& value) {
            if (!alive(self))
                return;
            self->m_drawingAhead = false;
            if (load != self->m_loads || !self->m_ready)
                return;
            // Drawn for the cat and the size on show when asked: else asked again.
            const QString key = self->keyOf(playScript(name, facing, true, std::nullopt));
            const std::optional<Loop> loop = loopFrom(value);
            if (!loop)
                return;
            self->keep(key, *loop);
            self->drawAhead();
        });
        return;
    }
}

const CatWebView::Unpacked* CatWebView::unpack(const QString& key, const Loop& loop) {
    for (qsizetype i = 0; i < m_unpacked.size(); ++i) {
        if (m_unpacked[i].key == key) {
            m_unpacked.move(i, m_unpacked.size() - 1);
            return &m_unpacked.last();
        }
    }
    // Kept as the cat's part of each picture only: a third of the view, and the rest clear.
    std::optional<CatLoop> unpacked = CatLoop::unpack(loop.fps, loop.holds, loop.pictures);
    if (!unpacked)
        return nullptr;
    m_unpacked.append({key, std::move(*unpacked)});
    while (m_unpacked.size() > kUnpackedKept)
        m_unpacked.removeFirst();
    return &m_unpacked.last();
}

void CatWebView::playPictures(const Loop& loop) {
    const QString key = loopKey();
    // The poses played last are still unpacked: the cat's home pose, back after each other
    // one, and the pose on show when the user went away play again at once.
    const Unpacked* unpacked = unpack(key, loop);
    if (!unpacked)
        return;
    m_pictures = unpacked->loop;
    m_loopTimer.reset();
    m_loopFps = loop.fps;
    m_holds = loop.holds;
    m_loopStart = m_playedAt;
    m_playingKey = key;
    m_picturesPlay = true;
    m_shownIndex = -1;
    // The page sleeps; its own pause stays the engine's.
    m_port->runScript(QStringLiteral("Desk.setPlaying(false)"));
    m_pictureShown = true;
    // A moving pose keeps the screen's every frame; a resting one may wait a little.
    const double gap = 1.0 / m_loopFps;
    m_loopTimer = m_scheduler->repeating(gap, m_loopFps >= 30 ? 0.0 : gap / 10, RunLoopMode::Common,
                                         [this] { showPictureAt(); });
    showPictureAt();
}

void CatWebView::followMove() {
    // A moving pose plays while the cat walks: its next picture goes with the window's move,
    // and the timer only takes over when the window stands still.
    if (!m_picturesPlay || m_loopFps < 30 || !m_loopTimer || !m_loopTimer->isActive())
        return;
    showPictureAt();
    m_loopTimer = m_scheduler->repeating(1.0 / m_loopFps, 0.0, RunLoopMode::Common,
                                         [this] { showPictureAt(); });
}

void CatWebView::showPictureAt() {
    if (m_pictures.frames.isEmpty())
        return;
    const double t = std::max(0.0, now() - m_loopStart);
    const auto frame = qsizetype(std::floor(t * m_loopFps + 1e-6));
    const qsizetype last = m_pictures.frames.size() - 1;
    const qsizetype index = m_holds ? std::min(frame, last) : frame % m_pictures.frames.size();
    // A picture already on show is not shown again.
    if (index != m_shownIndex) {
        // After one of the same pose, only where the cat was or is now changes.
        std::optional<QRect> changed;
        if (m_shownIndex >= 0 && m_shownIndex <= last)
            changed = m_pictures.changed(m_shownIndex, index);
        const CatLoop::Frame& shown = m_pictures.frames[index];
        m_port->showPictureCrop(shown.picture, shown.rect(), m_pictures.size, changed);
        m_shownIndex = index;
    }
    // A pose that has ended stays as its last picture: nothing more to time.
    if (m_holds && index == last && m_loopTimer)
        m_loopTimer->stop();
}

void CatWebView::stopPictures(bool pageDraws) {
    m_loopTimer.reset();
    m_pictures = CatLoop();
    m_picturesPlay = false;
    m_playingKey.clear();
    m_shownIndex = -1;
    if (!pageDraws)
        return;
    m_port->runScript(QStringLiteral("Desk.setPlaying(true)"));
}

QList<CatWebView::Call> CatWebView::restoreCalls() const {
    QList<Call> calls;
    if (!m_lastConfigure.isEmpty())
        calls.append({Kind::Configure, m_lastConfigure});
    if (!m_lastPlay.isEmpty())
        calls.append({Kind::Play, m_lastPlay});
    if (!m_lastSetPlaying.isEmpty())
        calls.append({Kind::SetPlaying, m_lastSetPlaying});
    return calls;
}

void CatWebView::releaseWhenStillPaused() {
    // Nobody sees a paused cat move, yet its page holds a web content process and its memory.
    // Without a scheduler the page stays.
    if (!m_scheduler)
        return;
    const int pause = m_pauses;
    m_scheduler->after(kReleaseAfter, this, [this, pause] {
        // Not while it draws for others: the last drawing plans the release again.
        if (pause == m_pauses && m_ready && !m_stayDown && m_drawings.isEmpty())
            release();
    });
}

void CatWebView::release() {
    stopPictures(false);
    m_pictureShown = false;
    m_released = true;
    m_ready = false;
    m_readySince.reset();
    m_drawingAhead = false;
    m_port->release();
}

void CatWebView::wake() {
    m_released = false;
    // Pictures that stand for the pose on show play on; any other pose is the new page's to
    // draw, the picture on show staying until it has.
    if (m_picturesPlay && !cachedLoop())
        stopPictures(false);
    // A new page, given back the cat, its pose and its drawing, as after a crash.
    m_restore = restoreCalls();
    restart();
}

void CatWebView::drawLoop(const QString& breed, const QString& anim, const QSize& pixels,
                          double maxFps, QObject* receiver,
                          std::function<void(std::optional<CatLoop>)> done) {
    const QString expression =
        QStringLiteral("DeskStills.loopOf(%1, %2, {\"facing\":1}, %3, %4, %5)")
            .arg(literal(breed), literal(anim))
            .arg(pixels.width())
            .arg(pixels.height())
            .arg(maxFps);
    m_drawings.append({++m_lastDrawing, expression, receiver, std::move(done)});
    if (m_released)
        wake();
    else if (m_ready)
        askDrawings();
    else
        m_port->open();
}

void CatWebView::askDrawings() {
    m_drawings.removeIf([](const Drawing& d) { return !d.receiver; });
    QPointer<CatWebView> self(this);
    const int load = m_loads;
    for (Drawing& drawing : m_drawings) {
        if (drawing.askedOf == load)
            continue;
        drawing.askedOf = load;
        m_port->ask(drawing.expression, [self, id = drawing.id, load](const QJsonValue& answer) {
            if (alive(self))
                self->drawn(id, load, answer);
        });
    }
}

void CatWebView::drawn(int id, int load, const QJsonValue& answer) {
    // A page that went meanwhile answers nothing worth having: the next one is asked again.
    if (load != m_loads || !m_ready)
        return;
    const auto it = std::find_if(m_drawings.begin(), m_drawings.end(),
                                 [id](const Drawing& d) { return d.id == id; });
    if (it == m_drawings.end())
        return;
    const Drawing drawing = *it;
    m_drawings.erase(it);
    if (drawing.receiver)
        drawing.done(CatLoop::read(answer));
    if (m_drawings.isEmpty() && paused())
        releaseWhenStillPaused();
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
        ++m_loads;
        if (!m_readySince)
            m_readySince = now();
        if (m_restartsLogged) {
            m_restartsLogged = false;
            qWarning("BriskoDesk: the renderer page is back after %d restarts", m_restarts);
        }
        const QList<Call> restore = m_restore;
        const QList<Call> queued = m_queue;
        m_restore.clear();
        m_queue.clear();
        for (const Call& call : restore)
            evaluate(call, true);
        for (const Call& call : queued)
            evaluate(call);
        askDrawings();
        drawAhead();
    } else if (kind == QLatin1String("box")) {
        const auto number = [&](const char* key) {
            const QJsonValue v = message.value(QLatin1String(key));
            return v.isDouble() ? v.toDouble() : 0.0;
        };
        m_box = QRectF(number("x"), number("y"), number("w"), number("h"));
        if (onBox)
            onBox(*m_box);
    } else if (kind == QLatin1String("error")) {
        const QJsonValue text = message.value(QStringLiteral("message"));
        qWarning("BriskoDesk renderer: %s",
                 qUtf8Printable(text.isString() ? text.toString() : QStringLiteral("?")));
    }
}

void CatWebView::processEnded() {
    // A page let go ends without being missed.
    if (m_released)
        return;
    m_ready = false;
    if (m_picturesPlay || m_pictureShown) {
        stopPictures(false);
        m_pictureShown = false;
        m_port->showPicture(QImage());
    }
    // The reloaded page knows nothing: give it back the cat, its pose and its pause first.
    m_restore = restoreCalls();

    // The same dead page may tell more than once; one restart is enough.
    if (m_stayDown || m_restartPending)
        return;
    const double at = now();
    if (m_readySince && at - *m_readySince >= kSteadySeconds)
        m_restarts = 0;
    m_readySince.reset();
    if (!m_scheduler) {
        // Nothing to wait on: a few tries at once, then no more.
        if (m_restarts >= kQuietRestarts) {
            m_stayDown = true;
            qWarning("BriskoDesk: the renderer page stopped %d times in a row; it stays stopped",
                     m_restarts + 1);
            return;
        }
        ++m_restarts;
        restart();
        return;
    }
    // A page that cannot live is tried again less and less often, and said so while the wait
    // grows (and once an hour after); the guard goes on closing tabs meanwhile.
    constexpr int kWaits = int(std::size(kRestartWaits));
    const double wait = kRestartWaits[std::min(m_restarts, kWaits - 1)];
    ++m_restarts;
    if (m_restarts > kQuietRestarts && (m_restarts <= kWaits || m_restarts % 60 == 0)) {
        m_restartsLogged = true;
        qWarning("BriskoDesk: the renderer page stopped %d times in a row; trying again in %g s",
                 m_restarts, wait);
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
