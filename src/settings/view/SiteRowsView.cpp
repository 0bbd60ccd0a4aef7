/*
 * Shows the site rules of one scope as rows and lets the user switch, remove or add them. Rows and
 * dialog write straight to DeskSettings and never touch the list themselves; SiteRowsView listens
 * for the settings' signals and rebuilds its rows from siteRows(). A row is therefore a snapshot,
 * replaced rather than updated. AddSiteDialog checks the text as it is typed and closes only once
 * addSite has taken it.
 */
#include "settings/view/SiteRowsView.h"

#include "model/DeskSettings.h"
#include "settings/AddSite.h"
#include "settings/SiteRows.h"
#include "settings/view/Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The rule is known by its id from here on; name, pattern, subtitle and state are only what it had
// when the row was built. The settings are kept by reference and must outlive the row.
SiteRowView::SiteRowView(DeskSettings& settings, const QUuid& id, const QString& name,
                         const QString& pattern, const QString& subtitle, bool enabled,
                         QWidget* parent)
    : QWidget(parent), m_settings(settings), m_id(id), m_name(name) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 5, 0, 5);
    h->setSpacing(10);
    h->addWidget(new SiteIcon(pattern, 26, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new ElidedLabel(name, this);
    title->setObjectName(QStringLiteral("ruleName"));
    auto* sub = new ElidedLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("ruleSubtitle"));
    sub->setFont(bodyFont(-1.5));
    QPalette pal = sub->palette();
    pal.setColor(QPalette::WindowText, secondaryColour());
    sub->setPalette(pal);
    texts->addWidget(title);
    texts->addWidget(sub);
    h->addLayout(texts, 1);

    auto* remove = new QToolButton(this);
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setIcon(Symbols::icon(Symbol::minusCircle, secondaryColour(), 16));
    remove->setCursor(Qt::PointingHandCursor);
    // Invisible until hovered, yet laid out, so the row never shifts.
    auto* fade = new QGraphicsOpacityEffect(remove);
    fade->setOpacity(0);
    remove->setGraphicsEffect(fade);
    connect(remove, &QAbstractButton::clicked, this, &SiteRowView::removeRule);
    m_remove = remove;
    h->addWidget(remove);

    m_switch = new SwitchButton(this, true);
    m_switch->setAccessibleName(name);
    m_switch->setChecked(enabled);
    // clicked comes from a press and not from setChecked, so giving the switch its first state
    // writes nothing back to the settings.
    connect(m_switch, &QAbstractButton::clicked, this,
            [this](bool on) { setRuleEnabled(m_settings, m_id, on); });
    h->addWidget(m_switch);
}

// The leading colons pick the free function, which this method's own name would otherwise hide. If
// rulesChanged is emitted during the call, rebuild detaches this very row while its code is still
// running.
void SiteRowView::removeRule() {
    ::removeRule(m_settings, m_id);
}

void SiteRowView::setHover(bool hover) {
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_remove->graphicsEffect()))
        fade->setOpacity(hover ? 1.0 : 0.0);
}

void SiteRowView::enterEvent(QEnterEvent*) {
    setHover(true);
}

void SiteRowView::leaveEvent(QEvent*) {
    setHover(false);
}

void SiteRowView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Remove ") + m_name);
    // exec waits for the menu to close and gives null when it is dismissed, so nothing is removed
    // then.
    if (menu.exec(event->globalPos()) == remove)
        removeRule();
}

SiteRowsView::SiteRowsView(DeskSettings& settings, RuleScope scope, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_scope(scope) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Needs the layout set above, since rebuild fills it through layout().
    rebuild();
    connect(&settings, &DeskSettings::rulesChanged, this, &SiteRowsView::rebuild);
    connect(&settings, &DeskSettings::focusWholeSitesChanged, this, &SiteRowsView::rebuild);
}

QList<SiteRowView*> SiteRowsView::rows() const {
    return findChildren<SiteRowView*>(QString(), Qt::FindDirectChildrenOnly);
}

void SiteRowsView::rebuild() {
    // Rows go later: the click that removed one may still be on its way out of it.
    for (SiteRowView* row : rows()) {
        row->hide();
        // Without a parent the row drops out of rows() at once, although the object lives on until
        // the event loop deletes it.
        row->setParent(nullptr);
        row->deleteLater();
    }
    QLayoutItem* item;
    while ((item = layout()->takeAt(0)) != nullptr) {
        // takeAt hands over the layout item, and deleting that does not delete its widget, so each
        // is disposed of separately.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    bool first = true;
    for (const SiteRowInfo& r : siteRows(m_settings, m_scope)) {
        // Lines go between rows only: three rows get two lines, one row or none gets no line.
        if (!first) {
            auto* line = new QFrame(this);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: rgba(0,0,0,18);"));
            layout()->addWidget(line);
        }
        first = false;
        layout()->addWidget(
            new SiteRowView(m_settings, r.id, r.name, r.pattern, r.subtitle, r.enabled, this));
    }
}

AddSiteDialog::AddSiteDialog(DeskSettings& settings, RuleScope scope, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Add a Site"));
    setFixedWidth(380);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_icon = new SiteIcon(QString(), 40, this);
    header->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Add a Site"), this);
    title->setFont(bodyFont(1, QFont::DemiBold));
    auto* sub = new QLabel(QStringLiteral("A site or one page of it."), this);
    QPalette pal = sub->palette();
    pal.setColor(QPalette::WindowText, secondaryColour());
    sub->setPalette(pal);
    texts->addWidget(title);
    texts->addWidget(sub);
    header->addLayout(texts, 1);
    v->addLayout(header);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("e.g. reddit.com/r/popular"));
    m_field->setMinimumHeight(30);
    v->addWidget(m_field);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(new QLabel(QStringLiteral("Close it"), this));
    m_scope =
        new SegmentedControl({QStringLiteral("Always"), QStringLiteral("During focus")}, this);
    // Index 0 is Always and 1 is During focus; scope() reads the choice back by the same numbers.
    // The scope passed in is only the starting choice.
    m_scope->setSelected(scope == RuleScope::Always ? 0 : 1);
    scopeRow->addWidget(m_scope, 1);
    v->addLayout(scopeRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button becomes the default while it has focus; turning that off leaves Add
    // as the one that Return presses.
    cancel->setAutoDefault(false);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setDefault(true);
    add->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    v->addLayout(buttons);
    m_add = add;
    m_cancel = cancel;

    // One cleaned text drives both the icon and the button. While it is empty Add stays disabled,
    // and a disabled default button ignores Return.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString cleaned = cleanedSite(text);
        m_icon->setPattern(cleaned);
        m_add->setEnabled(!cleaned.isEmpty());
    });
    // Return in the field reaches the default button, and only it: one Return, one rule.
    connect(add, &QAbstractButton::clicked, this, &AddSiteDialog::add);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

RuleScope AddSiteDialog::scope() const {
    // With no segment selected the rule counts as Always.
    return m_scope->selected().value_or(0) == 1 ? RuleScope::Focus : RuleScope::Always;
}

void AddSiteDialog::add() {
    // A second press while the dialog closes adds nothing more.
    if (result() == QDialog::Accepted || !isVisible())
        return;
    // When addSite returns false the dialog stays open with the text in place, ready to be
    // corrected.
    if (addSite(m_settings, m_field->text(), scope()))
        accept();
}
