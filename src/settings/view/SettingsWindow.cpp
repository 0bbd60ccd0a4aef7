#include "settings/view/SettingsWindow.h"

#include "cat/view/CatWebView.h"
#include "cat/view/LiveCatView.h"
#include "guard/WindowHooks.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "settings/view/Controls.h"
#include "settings/view/Panes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Holds the pane's number on its row. The gap row never sets it, so an invalid value here means
// that the row stands for no pane.
constexpr int kPaneRole = Qt::UserRole + 1;

// Qt adds " — " and the program's display name to a title that does not end in it, when it
// hands the title to the window system; this title names the program already.
void setTitleAsIs(QWidget* window, const QString& title) {
    const QString name = QGuiApplication::applicationDisplayName();
    // A display name never set reads as the program's name, and adds nothing.
    const bool added = name != QCoreApplication::applicationName() && !title.endsWith(name);
    if (added)
        QGuiApplication::setApplicationDisplayName(QString());
    window->setWindowTitle(title);
    // The title goes to the window system when the window is made, too.
    window->winId();
    if (added)
        QGuiApplication::setApplicationDisplayName(name);
}

class PaneTileDelegateIcon {
public:
    // Paints on 44 raw pixels and sets the ratio of 2 only afterwards, so the painter works in
    // plain pixel coordinates while the result counts as 22 by 22, the icon size the list asks
    // for.
    static QIcon icon(SettingsPane pane) {
        QPixmap pm(44, 44);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        SymbolTile::paintTile(p, QRectF(0, 0, 44, 44), paneSymbol(pane), paneTint(pane));
        p.end();
        pm.setDevicePixelRatio(2.0);
        // The selected row keeps its tile's colours; the style would tint it.
        QIcon icon;
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Selected);
        return icon;
    }
};
} // namespace

// The chosen cat and the guard's state at the top of the sidebar; a click opens Your Cat.
// Its name and status are labels of their own, so that they wrap or elide as every label of
// the window does; a screen reader hears "Nori, Guarding".
class SettingsSidebarHeader : public QPushButton {
public:
    SettingsSidebarHeader(DeskSettings& settings, CatImageCache* images, QWidget* parent)
        : QPushButton(parent), m_settings(settings), m_images(images) {
        setObjectName(QStringLiteral("catHeader"));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(54);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(62, 0, 4, 0);
        auto* v = new QVBoxLayout;
        v->setSpacing(1);
        v->addStretch(1);
        m_name = new ElidedLabel(QString(), this);
        m_name->setObjectName(QStringLiteral("catName"));
        m_name->setFont(systemFont(13, QFont::DemiBold));
        m_status = new ElidedLabel(QString(), this);
        m_status->setObjectName(QStringLiteral("guardStatus"));
        m_status->setFont(systemFont(11));
        QPalette pal = m_status->palette();
        pal.setColor(QPalette::WindowText, secondaryColour());
        m_status->setPalette(pal);
        v->addWidget(m_name);
        v->addWidget(m_status);
        v->addStretch(1);
        h->addLayout(v, 1);
        for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_status)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        follow();
        connect(&settings, &DeskSettings::breedChanged, this, [this] { follow(); });
        connect(&settings, &DeskSettings::guardOnChanged, this, [this] { follow(); });
    }
    QString name() const { return CatBreed::named(m_settings.breed()).name; }
    QString status() const { return sidebarStatus(m_settings.guardOn()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), 8, 8);
        }
        const CatBreed& cat = CatBreed::named(m_settings.breed());
        const QRectF avatar(10, (height() - 42) / 2.0, 42, 42);
        const QImage image =
            m_images ? m_images->image(cat.id, cat.name) : CatImageCache::silhouette();
        drawCatAvatar(p, image, avatar);
        if (hasFocus())
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }

private:
    void follow() {
        m_name->setFullText(name());
        m_status->setFullText(status());
        setAccessibleName(name() + QStringLiteral(", ") + status());
        setAccessibleDescription(QStringLiteral("Opens Your Cat"));
        update();
    }

    DeskSettings& m_settings;
    CatImageCache* m_images;
    ElidedLabel* m_name;
    ElidedLabel* m_status;
};

SettingsView::SettingsView(const SettingsServices& services, SettingsNav& nav, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      m_services(services), m_nav(nav) {
    setObjectName(QStringLiteral("settingsWindow"));
    setTitleAsIs(this, QStringLiteral("Brisko Settings"));
    setFixedSize(780, 580);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(220);
    sidebar->setAutoFillBackground(true);
    QPalette sp = sidebar->palette();
    sp.setColor(QPalette::Window, QColor(232, 230, 235));
    sidebar->setPalette(sp);
    auto* sv = new QVBoxLayout(sidebar);
    sv->setContentsMargins(10, 14, 10, 8);
    sv->setSpacing(8);
    m_header = new SettingsSidebarHeader(*services.settings, services.images, sidebar);
    connect(m_header, &QAbstractButton::clicked, this,
            [this] { m_nav.setPane(SettingsPane::cat); });
    sv->addWidget(m_header);

    m_list = new QListWidget(sidebar);
    m_list->setObjectName(QStringLiteral("paneList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(22, 22));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Settings panes"));
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; outline: none; }"
        "QListWidget::item { padding: 4px 6px; border-radius: 6px; border: 2px solid "
        "transparent; }"
        "QListWidget::item:selected { background: rgba(0,0,0,28); color: palette(text); }"
        "QListWidget::item:focus { border-color: rgba(0,122,255,190); }"));
    for (const SettingsPane pane : allSettingsPanes()) {
        if (pane == SettingsPane::blocking) {
            auto* gap = new QListWidgetItem(m_list);
            gap->setFlags(Qt::NoItemFlags);
            gap->setSizeHint(QSize(10, 12));
        }
        auto* item = new QListWidgetItem(PaneTileDelegateIcon::icon(pane), paneTitle(pane), m_list);
        item->setData(kPaneRole, static_cast<int>(pane));
        item->setSizeHint(QSize(190, 32));
    }
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const auto items = m_list->selectedItems();
        // One row is always selected: clicking it again or the empty list keeps it.
        if (items.isEmpty() || !items.first()->data(kPaneRole).isValid()) {
            selectRow(m_nav.pane());
            return;
        }
        m_nav.setPane(static_cast<SettingsPane>(items.first()->data(kPaneRole).toInt()));
    });
    sv->addWidget(m_list, 1);
    h->addWidget(sidebar);

    auto* divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,30);"));
    h->addWidget(divider);

    auto* detail = new QWidget(this);
    detail->setAutoFillBackground(true);
    QPalette dp = detail->palette();
    dp.setColor(QPalette::Window, QColor(242, 242, 246));
    detail->setPalette(dp);
    auto* dv = new QVBoxLayout(detail);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(0);
    m_title = new QLabel(detail);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(15, QFont::DemiBold));
    m_title->setContentsMargins(22, 0, 22, 0);
    m_title->setFixedHeight(52);
    dv->addWidget(m_title);
    m_scroll = new QScrollArea(detail);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    dv->addWidget(m_scroll, 1);
    h->addWidget(detail, 1);

    connect(&m_nav, &SettingsNav::paneChanged, this, &SettingsView::showPane);
    showPane(m_nav.pane());
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::catHeader() const {
    return m_header;
}

// Marks the pane's row without reporting it as the user's choice: with signals open,
// setCurrentItem would run the selection handler and call setPane in the middle of a switch.
void SettingsView::selectRow(SettingsPane pane) {
    const QSignalBlocker block(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const QVariant v = item->data(kPaneRole);
        if (v.isValid() && static_cast<SettingsPane>(v.toInt()) == pane) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void SettingsView::showPane(SettingsPane pane) {
    selectRow(pane);
    m_title->setText(paneTitle(pane));
    PaneActions actions;
    WindowHooks* hooks = m_services.hooks;
    actions.showWelcome = [hooks] {
        if (hooks)
            hooks->showWelcome();
    };
    actions.practice = [this] { hideAndPractice(); };
    actions.callCat = [hooks] {
        if (hooks)
            hooks->callCat();
    };
    // A fresh pane each time: its own state (an open sheet, the login switch, the browsers'
    // answers) starts anew.
    QWidget* old = m_scroll->takeWidget();
    m_pane = buildPane(pane, m_services, actions);
    m_pane->setAutoFillBackground(false);
    // Never squeezed below its rows' heights: a pane taller than the window scrolls.
    m_pane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_scroll->setWidget(m_pane);
    if (old) {
        for (QDialog* d : findChildren<QDialog*>())
            d->reject();
        old->hide();
        old->deleteLater();
    }
    pauseLiveCat(!isVisible());
}

void SettingsView::hideAndPractice() {
    hide();
    emit gone();
    if (m_services.hooks)
        m_services.hooks->tryPractice();
}

void SettingsView::pauseLiveCat(bool paused) {
    if (LiveCatView* live = liveCatOf(m_pane))
        live->coordinator().cat().setPlaying(!paused);
}

void SettingsView::closeEvent(QCloseEvent* event) {
    // Accepted: the program does not quit with its last window, and a quit that closes every
    // window is not held up.
    event->accept();
    emit gone();
}

void SettingsView::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, as it closes the sheet over it; a control that takes Escape
    // itself (an open list) has it first.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    pauseLiveCat(false);
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden window costs no renderer time.
    pauseLiveCat(true);
}

SettingsWindow::SettingsWindow(SettingsServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

SettingsWindow::~SettingsWindow() {
    delete m_going.data();
    delete m_view.data();
}

void SettingsWindow::letGo() {
    SettingsView* view = m_view;
    if (!view)
        return;
    m_view.clear();
    // Its sheet goes with it, undone, as it does at a change of pane.
    for (QDialog* d : view->findChildren<QDialog*>())
        d->reject();
    // Deleted once its close handling has returned; a show before that makes a new one.
    m_going = view;
    view->deleteLater();
}

void SettingsWindow::show(const std::optional<QString>& pane) {
    if (!m_view) {
        m_view = new SettingsView(m_services, m_nav);
        connect(m_view, &SettingsView::gone, this, &SettingsWindow::letGo);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_view->move(area.center() - QPoint(780 / 2, 580 / 2));
        }
    }
    m_nav.select(pane);
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}
