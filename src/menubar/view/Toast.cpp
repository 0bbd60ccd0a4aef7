/*
 * Builds and draws a small message card with two buttons, then places it on screen and fades it in
 * and out. The window lays out its widgets once, from the content it is given, and paints its own
 * background. The surface owns the window through a guarded pointer, because the window can be
 * gone before the surface is. Whether a compositor runs is asked only at construction, and that
 * answer settles both the margins and the painting.
 */
#include "menubar/view/Toast.h"

#include "menubar/view/Symbols.h"
#include "platform/PanelHints.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>

namespace {

const PanelHints kToastHints{
    .allDesktops = true, .skipTaskbar = true, .above = true, .noFocus = true};

// Without a primary screen a fixed 1440 by 900 area stands in, so the coordinate conversion still
// has a rectangle to work from.
QRectF primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF(0, 0, 1440, 900);
}

} // namespace

ToastWindow::ToastWindow(const ToastContent& content, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_translucent(translucent) {
    // The browser keeps the keyboard: the toast is only clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::NoFocus);
    // A window manager that takes no window's word for it knows our panels by their role.
    setWindowRole(QString::fromLatin1(kPanelWindowRole));

    auto* layout = new QHBoxLayout(this);
    // The shadow is painted inside the window, so the layout leaves room for it: the left margin
    // is 6 + 12 = 18 when translucent and 12 when opaque.
    const int outer = translucent ? kShadow : 0;
    layout->setContentsMargins(outer + 12, outer + 9, outer + 12, outer + 9);
    layout->setSpacing(10);
    layout->addWidget(new SymbolView(Symbol::pawprint, QColor(255, 149, 0), 16, this));
    m_message = new QLabel(this);
    // Left to itself, a label may take text that looks like markup for rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    // At most two lines; longer texts end in an ellipsis.
    const QFontMetrics metrics(m_message->font());
    // Side margins, the paw, three gaps and 120 for the rest of the row come off the width: 460 -
    // 24 - 16 - 30 - 120 = 270.
    const int textWidth = kMaxWidth - 2 * 12 - 16 - 3 * 10 - 120;
    QString text = content.text;
    // Eliding measures a single line, so it gets two lines' width less four average characters, as
    // word wrap leaves line ends unused. With 7-pixel characters that is 540 - 28 = 512.
    if (metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text).height() >
        2 * metrics.lineSpacing())
        text = metrics.elidedText(text, Qt::ElideRight,
                                  textWidth * 2 - metrics.averageCharWidth() * 4);
    m_message->setText(text);
    m_message->setMaximumWidth(textWidth);
    // A wrapping label asks for little width; give the text the room it has.
    m_message->setMinimumWidth(std::min(textWidth, metrics.horizontalAdvance(text) + 2));
    layout->addWidget(m_message, 1);
    m_action = new QPushButton(content.button, this);
    m_action->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_action);
    m_close = new QPushButton(this);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFlat(true);
    m_close->setIcon(Symbols::icon(Symbol::xmark, palette().color(QPalette::PlaceholderText), 10));
    m_close->setFixedSize(20, 20);
    layout->addWidget(m_close);
    // The callback is copied because the content need not outlive the constructor, and tested
    // because calling an empty std::function throws.
    connect(m_action, &QPushButton::clicked, this, [action = content.action] {
        if (action)
            action();
    });
    connect(m_close, &QPushButton::clicked, this, [close = content.close] {
        if (close)
            close();
    });
    setMaximumWidth(kMaxWidth + 2 * outer);
    adjustSize();
}

void ToastWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int outer = m_translucent ? kShadow : 0;
    const QRectF card = QRectF(rect()).adjusted(outer, outer, -outer, -outer);
    if (m_translucent) {
        // A soft shadow in the margin.
        for (int i = outer; i > 0; --i) {
            // The rings overlap, so the faint black adds up: six layers at the card's edge, one at
            // the outermost. Each is shifted one pixel down.
            QPainterPath ring;
            ring.addRoundedRect(card.adjusted(-i, -i + 1, i, i + 1), 12 + i, 12 + i);
            painter.fillPath(ring, QColor(0, 0, 0, 6));
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(m_translucent ? 0.96 : 1.0);
    painter.fillPath(shape, fill);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.08);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

ToastWindowSurface::ToastWindowSurface(const ToastContent& content, WindowManagerHints* hints)
    : m_hints(hints), m_window(new ToastWindow(content, hints && hints->compositing())) {}

ToastWindowSurface::~ToastWindowSurface() {
    // A toast that is fading out finishes on its own and deletes itself.
    if (m_window && !m_fading)
        m_window->deleteLater();
}

Size ToastWindowSurface::fittingSize() const {
    if (!m_window)
        return {};
    const QSize size = m_window->sizeHint().expandedTo(m_window->minimumSizeHint());
    return {double(size.width()), double(size.height())};
}

void ToastWindowSurface::showAt(Point origin) {
    if (!m_window)
        return;
    const Size size = fittingSize();
    // Our y-up rectangle to Qt's top-left corner.
    const Rect atOrigin = globalFromQt(QRectF(0, 0, size.width, size.height), primaryGeometry());
    m_window->resize(int(size.width), int(size.height));
    // The difference from where a window at Qt's origin would lie gives the move, with y flipped:
    // atOrigin.y 840 and origin.y 20 give 820.
    m_window->move(int(std::lround(origin.x - atOrigin.x)),
                   int(std::lround(atOrigin.y - origin.y)));
    // Above the browser on every desktop, out of the taskbar, and never with the keyboard.
    if (m_hints) {
        // Asking for winId creates the native window, so the hints are in place before show maps
        // it.
        m_hints->placed(m_window->winId(), m_window->geometry());
        m_hints->beforeMap(m_window->winId(), kToastHints);
    }
    m_window->setWindowOpacity(0.0);
    m_window->show();
    auto* fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
    fade->setDuration(ToastWindow::kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastWindowSurface::fadeOut() {
    if (!m_window || m_fading)
        return;
    // From here the window outlives the surface if need be, so the handler below captures the
    // window's pointer and not the surface.
    m_fading = true;
    QPointer<ToastWindow> window = m_window;
    auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(ToastWindow::kFadeMs);
    // A toast dismissed while still fading in starts from the opacity it has reached, without a
    // jump.
    fade->setStartValue(window->windowOpacity());
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, window, [window] {
        if (window) {
            window->hide();
            window->deleteLater();
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
