/*
 * Shows the browsers a BrowserPermissions model reports, one row each, with either a button for
 * the next step or a green tick. The model's browsersChanged signal rebuilds all rows, while
 * stateChanged refreshes a single one. A click goes back to the model as a bundle ID, and the row
 * changes when the model reports a new state. Rows carry the bundle ID as their object name, which
 * is how a refresh finds its row without a separate table.
 */
#include "settings/view/BrowserListView.h"

#include "settings/BrowserPermissions.h"
#include "settings/view/Controls.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// What each installed browser's icon is called in the icon theme.
QString themeIcon(const QString& bundleID) {
    // Prefers the "firefox-esr" icon when the current theme has one and falls back to the plain
    // name otherwise.
    if (bundleID == QLatin1String("org.mozilla.firefox"))
        return QIcon::hasThemeIcon(QStringLiteral("firefox-esr")) ? QStringLiteral("firefox-esr")
                                                                  : QStringLiteral("firefox");
    if (bundleID == QLatin1String("org.chromium.Chromium"))
        return QStringLiteral("chromium");
    // A prefix match, so an ID such as com.google.Chrome.beta gets the same icon.
    if (bundleID.startsWith(QLatin1String("com.google.Chrome")))
        return QStringLiteral("google-chrome");
    if (bundleID == QLatin1String("com.brave.Browser"))
        return QStringLiteral("brave-browser");
    if (bundleID == QLatin1String("com.microsoft.edgemac"))
        return QStringLiteral("microsoft-edge");
    if (bundleID == QLatin1String("com.vivaldi.Vivaldi"))
        return QStringLiteral("vivaldi");
    if (bundleID == QLatin1String("com.operasoftware.Opera"))
        return QStringLiteral("opera");
    // An ID that matches no case gets no icon name; rebuild() leaves the picture out when the icon
    // turns out null.
    return {};
}
} // namespace

// The model is a child of this view and lives as long as it does. Its signals report changes only,
// so the rows that exist from the start are built by the direct call at the end.
BrowserListView::BrowserListView(BrowserScript& script, Workspace& workspace, Scheduler& scheduler,
                                 QWidget* parent)
    : QWidget(parent), m_model(new BrowserPermissions(script, workspace, scheduler, this)) {
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    connect(m_model, &BrowserPermissions::browsersChanged, this, &BrowserListView::rebuild);
    connect(m_model, &BrowserPermissions::stateChanged, this, &BrowserListView::updateRow);
    connect(m_model, &BrowserPermissions::launchedInFront, this, [this] {
        QWidget* w = window();
        // A hidden window is left alone: raising is meant for a settings window that is already on
        // screen.
        if (!w->isVisible())
            return;
        w->raise();
        w->activateWindow();
    });
    rebuild();
}

BrowserListView::~BrowserListView() {
    // Stops the model while it still exists. Child objects are deleted later, in the base class
    // destructors, where this class's hideEvent() is no longer reached.
    m_model->stop();
}

void BrowserListView::showEvent(QShowEvent*) {
    // Qt also sends show events when a minimised window is restored, so this can run several times
    // in the view's life.
    m_model->start();
}

void BrowserListView::hideEvent(QHideEvent*) {
    m_model->stop();
}

void BrowserListView::rebuild() {
    QLayoutItem* item;
    // takeAt() hands over the layout item, but the item does not own its widget, so both are
    // deleted. Deleting at once matters: a row still waiting for deletion would share its object
    // name with its successor, and updateRow() could find the old one.
    while ((item = m_rows->takeAt(0)) != nullptr) {
        delete item->widget();
        delete item;
    }
    if (m_model->shown().isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No supported browser found."), this);
        QPalette pal = none->palette();
        pal.setColor(QPalette::WindowText, secondaryColour());
        none->setPalette(pal);
        none->setContentsMargins(0, 6, 0, 6);
        m_rows->addWidget(none);
        return;
    }
    for (const Browser& b : m_model->shown()) {
        auto* row = new QWidget(this);
        // The key updateRow() searches by, so it must be set before the call at the end of the
        // loop.
        row->setObjectName(b.bundleID);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(10);
        const QIcon icon = QIcon::fromTheme(themeIcon(b.bundleID));
        if (!icon.isNull()) {
            auto* pic = new QLabel(row);
            pic->setPixmap(icon.pixmap(26, 26));
            pic->setFixedSize(26, 26);
            h->addWidget(pic);
        }
        auto* name = new QLabel(b.name, row);
        // A name containing markup is shown literally.
        name->setTextFormat(Qt::PlainText);
        h->addWidget(name, 1);
        auto* button = new QPushButton(row);
        button->setObjectName(QStringLiteral("action"));
        button->setAutoDefault(false);
        // Copied for the click handler, since `b` refers into the model's list and does not
        // outlive this loop.
        const QString id = b.bundleID;
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_model->act(id); });
        h->addWidget(button);
        auto* allowed = new QLabel(row);
        allowed->setObjectName(QStringLiteral("allowed"));
        allowed->setTextFormat(Qt::RichText);
        h->addWidget(allowed);
        m_rows->addWidget(row);
        // Each row holds both the button and the label; this call fills in the text and hides the
        // one that does not apply.
        updateRow(id);
    }
}

// Shows the current permission state in one row. An ID without a row is ignored, which covers a
// state change for a browser that is not listed.
void BrowserListView::updateRow(const QString& bundleID) {
    auto* row = findChild<QWidget*>(bundleID);
    if (!row)
        return;
    auto* button = row->findChild<QPushButton*>(QStringLiteral("action"));
    auto* allowed = row->findChild<QLabel*>(QStringLiteral("allowed"));
    const auto browser = Browser::find(bundleID);
    const PermissionControl control = m_model->control(bundleID);
    const QString text =
        BrowserPermissions::controlText(control, browser ? browser->name : QString());
    button->setVisible(control != PermissionControl::allowed);
    allowed->setVisible(control == PermissionControl::allowed);
    if (control == PermissionControl::allowed) {
        const QColor green = QColor(40, 160, 70);
        allowed->setPixmap(QPixmap());
        // The label is rich text, so the wording is escaped before it goes into the markup. The
        // colour goes in as hex: 40, 160, 70 becomes #28a046.
        allowed->setText(QStringLiteral("<span style='color:%1'>✔ %2</span>")
                             .arg(green.name(), text.toHtmlEscaped()));
    } else {
        button->setText(text);
        const bool prominent = control == PermissionControl::allow;
        // Only the `allow` step is filled, in the same blue as accentColour(). Other states clear
        // the style sheet, or a button that was blue before would stay blue.
        button->setStyleSheet(prominent
                                  ? QStringLiteral("QPushButton { background: #007aff; color: "
                                                   "white; border-radius: 5px; padding: 3px "
                                                   "12px; }")
                                  : QString());
        // Another style is another size: the row is laid out again.
        button->updateGeometry();
    }
}
