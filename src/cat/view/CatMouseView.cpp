#include "cat/view/CatMouseView.h"

#include <QChildEvent>
#include <QMouseEvent>

CatMouseView::CatMouseView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

CatMouseView::~CatMouseView() {
    // The renderer's view belongs to the renderer: hand it back rather than delete it with us.
    if (m_catView) {
        unwatch(m_catView);
        m_catView->setParent(nullptr);
    }
}

void CatMouseView::unwatch(QWidget* view) {
    view->removeEventFilter(this);
    for (QWidget* child : view->findChildren<QWidget*>())
        child->removeEventFilter(this);
}

void CatMouseView::setCatView(QWidget* view) {
    if (m_catView == view)
        return;
    if (m_catView) {
        unwatch(m_catView);
        m_catView->setParent(nullptr);
    }
    m_catView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    makeBlind(view);
    view->show();
}

void CatMouseView::makeBlind(QWidget* widget) {
    // Children of a widget that ignores the mouse are skipped too; the rest only keeps them from
    // taking the focus or setting a cursor of their own over the cat.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    widget->setAcceptDrops(false);
    // The web view sits in a box with the pictures and makes its drawing widget late: every
    // widget in the cat's view is watched for children of its own.
    widget->installEventFilter(this);
    if (QWidget* proxy = widget->focusProxy(); proxy && proxy != widget)
        makeBlind(proxy);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        makeBlind(child);
}

bool CatMouseView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildPolished && m_catView && watched->isWidgetType() &&
        (watched == m_catView || m_catView->isAncestorOf(static_cast<QWidget*>(watched)))) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            makeBlind(static_cast<QWidget*>(child));
    }
    return QWidget::eventFilter(watched, event);
}

void CatMouseView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_catView)
        m_catView->setGeometry(rect());
}

void CatMouseView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (onDown)
            onDown(event);
    } else if (event->button() == Qt::RightButton) {
        if (onRightClick)
            onRightClick(event);
    } else {
        event->ignore();
    }
}

void CatMouseView::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag with the left button moves the cat.
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    if (onDrag)
        onDrag(event);
}

void CatMouseView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (onUp)
        onUp(event);
}
