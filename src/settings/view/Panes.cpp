/*
 * Builds the settings window's panes as columns of form sections. buildPane picks a builder by
 * enum value and names the widget it gets back. In the builders, a control typically starts from
 * the stored value, writes to the settings object when the user acts, and is redrawn from that
 * object's change signal, so a change made elsewhere takes the same path. The lambdas hold raw
 * pointers to the services, which therefore have to outlive the panes. LoginSwitchView stands
 * apart: it shows the outcome of each click itself, with any failure text beneath.
 */
#include "settings/view/Panes.h"

#include "cat/view/CatWebView.h"
#include "cat/view/LiveCatView.h"
#include "guard/AppUpdater.h"
#include "guard/BrowserScript.h"
#include "guard/Usage.h"
#include "menubar/FocusLength.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "platform/Workspace.h"
#include "settings/BrowserPermissions.h"
#include "settings/PaneTexts.h"
#include "settings/SiteRows.h"
#include "settings/view/BrowserListView.h"
#include "settings/view/CatGrid.h"
#include "settings/view/Controls.h"
#include "settings/view/SiteRowsView.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// With points left at 0 the label keeps its inherited font and weight is ignored: a call with 0
// and Bold gives normal text. A weight takes effect only together with a size above 0.
QLabel* plainLabel(const QString& text, QWidget* parent, double points = 0,
                   QFont::Weight weight = QFont::Normal, bool secondary = false) {
    auto* l = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup, such as a name
    // holding <b>, would be rendered instead of shown literally.
    l->setTextFormat(Qt::PlainText);
    if (points > 0)
        l->setFont(systemFont(points, weight));
    if (secondary) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, secondaryColour());
        l->setPalette(pal);
    }
    return l;
}

// A pane: a column of sections.
QWidget* newPane(QVBoxLayout** column) {
    // The pane has no parent yet, so whoever receives it must adopt it. The layout belongs to the
    // pane, and the pointer handed out through column is merely borrowed.
    auto* pane = new QWidget;
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(22, 4, 22, 22);
    v->setSpacing(18);
    *column = v;
    return pane;
}

// Call this last. The stretch takes up the spare height and keeps the sections at the top; a
// section added afterwards would land below the gap.
void finish(QVBoxLayout* column) {
    column->addStretch(1);
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // In a dialog Qt makes push buttons auto-default, so Enter could press whichever one has focus
    // or comes first. Turning that off leaves Enter out of it.
    b->setAutoDefault(false);
    return b;
}

// ---- General

// A button that is a whole row: as large as the row its layout holds, not as a push button.
class RowButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // A layout has to be installed before a size is asked for, because layout() is used without a
    // null check. QPushButton's own hint looks at text and icon, which this button doesn't have,
    // and would come out too small.
    QSize sizeHint() const override { return withMargins(layout()->sizeHint()); }
    QSize minimumSizeHint() const override { return withMargins(layout()->minimumSize()); }

private:
    // The layout's size excludes the widget's own contents margins, so they are added back. With
    // margins of 2 on all sides, a layout of 200 by 40 gives 204 by 44.
    QSize withMargins(QSize size) const {
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
};

// Makes one button out of a picture, two lines of text and an arrow. The row takes ownership of
// picture, and action lives in the click connection for as long as the row does. A row that isn't
// enabled stays visible but can't be clicked.
QWidget* communityRow(const QString& title, const QString& caption, QWidget* picture,
                      std::function<void()> action, bool enabled) {
    auto* row = new RowButton;
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, since the title is a child label, so a screen reader
    // needs the name from here.
    row->setAccessibleName(title);
    row->setEnabled(enabled);
    // The border is 2px wide at rest as well, merely transparent. Gaining focus changes its colour
    // and not its width, so the contents don't shift.
    row->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid transparent; "
                                      "border-radius: 6px; text-align: left; }"
                                      "QPushButton:focus { border-color: %1; }")
                           .arg(accentColour().name()));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    picture->setParent(row);
    h->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(plainLabel(title, row));
    texts->addWidget(plainLabel(caption, row, 0, QFont::Normal, true));
    // The caption was made with size 0 and still has the inherited font. This picks it up as the
    // last item in the layout, so nothing may be added between the caption and this line.
    texts->itemAt(texts->count() - 1)->widget()->setFont(bodyFont(-1));
    h->addLayout(texts, 1);
    auto* arrow = new QLabel(row);
    arrow->setPixmap(Symbols::icon(Symbol::arrowUpRight, secondaryColour(), 12).pixmap(12, 12));
    h->addWidget(arrow);
    // Lets clicks and hover pass through the picture, labels and arrow to the button beneath. It
    // must come after the children are in place, as findChildren sees just those present now; it
    // searches nested children too.
    for (QWidget* w : row->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Vertically a push button is fixed at its hint by default. With Minimum the hint becomes the
    // least height, so the two lines of text aren't squeezed while the row may still grow.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    QObject::connect(row, &QAbstractButton::clicked, row, std::move(action));
    return row;
}

// The community picture: our own drawing of a chat bubble on the community colour.
class CommunityPicture : public QWidget {
public:
    CommunityPicture() { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(88, 101, 242));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
        // The bubble is centred: 6 of margin, 16 of drawing and 6 of margin make up the fixed 28.
        // Changing the widget's size means changing this rectangle too.
        Symbols::paint(p, Symbol::bubble, QRectF(6, 6, 16, 16), Qt::white);
    }
};

// Only a web address is opened, as the menu bar's items do.
bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QWidget* generalPane(const SettingsServices& s, const PaneActions& actions) {
    QVBoxLayout* column;
    QWidget* pane = newPane(&column);
    QLabel* text = nullptr;
    // paneHeader hands back its empty description label through text, and the pane fills it in on
    // the next line.
    column->addWidget(paneHeader(SettingsPane::general, &text));
    text->setText(QStringLiteral("Start-up, privacy and help."));

    auto* startUp = new FormSection;
    startUp->addRow(new LoginSwitchView(s.loginItem, QStringLiteral("Open at login")));
    auto* share = new SwitchButton;
    share->setObjectName(QStringLiteral("shareUsage"));
    share->setChecked(s.settings->shareUsage());
    DeskSettings* settings = s.settings;
    // clicked comes from a user's click and not from setChecked. The write to the settings
    // therefore happens only for a user's flip, and the handler below can set the switch without
    // starting a loop.
    QObject::connect(share, &QAbstractButton::clicked, share,
                     [settings](bool on) { settings->setShareUsage(on); });
    // The switch is also the connection's context object. The settings outlive the pane, and when
    // the switch is destroyed Qt drops the connection, so the captured pointer isn't used
    // afterwards.
    QObject::connect(settings, &DeskSettings::shareUsageChanged, share, [share](bool on) {
        const QSignalBlocker block(share);
        share->setChecked(on);
    });
    startUp->addRow(switchRow(QStringLiteral("Share anonymous usage counts"),
                              QStringLiteral("Never which sites, never who you are."), share));
    column->addWidget(startUp);

    auto* help = new FormSection(QStringLiteral("Help"));
    auto* again = plainButton(QStringLiteral("Show Again"), pane);
    // actions is captured by copy. It arrives as a reference, and the click comes long after this
    // function has returned.
    QObject::connect(again, &QAbstractButton::clicked, again, [actions] { actions.showWelcome(); });
    help->addRow(labelledRow(QStringLiteral("Welcome tour"), {}, again));
    auto* practice = plainButton(QStringLiteral("Practice Run"), pane);
    QObject::connect(practice, &QAbstractButton::clicked, practice,
                     [actions] { actions.practice(); });
    help->addRow(labelledRow(QStringLiteral("See the chase"), {}, practice));
    help->addRow(labelledRow(
        QStringLiteral("Petting"), {},
        plainLabel(QStringLiteral("Click the cat · hold to keep petting · drag to move it"),
                   nullptr, 0, QFont::Normal, true)));
    column->addWidget(help);

    auto* community = new FormSection(QStringLiteral("Community"));
    // The pointer and both URLs are copied into locals so that the click handlers hold their own
    // values and not a reference to s, which need not exist by then.
    Workspace* workspace = s.workspace;
    const QUrl chat = s.communityURL;
    const QUrl board = s.feedbackURL;
    community->addRow(communityRow(
        QStringLiteral("Join the Brisko Discord"),
        QStringLiteral("Say hi, share your cat, get help."), new CommunityPicture,
        [workspace, chat] {
            track(QStringLiteral("discord_opened"),
                  {{QStringLiteral("from"), QStringLiteral("settings")}});
            workspace->openUrl(chat);
        },
        isWebAddress(chat)));
    community->addRow(communityRow(
        QStringLiteral("Suggest a feature"),
        QStringLiteral("Vote on ideas or report a bug on the feature board."),
        new SymbolTile(QStringLiteral("lightbulb.fill"), SystemColor::orange(), 28),
        [workspace, board] {
            track(QStringLiteral("feature_board_opened"),
                  {{QStringLiteral("from"), QStringLiteral("settings")}});
            workspace->openUrl(board);
        },
        isWebAddress(board)));
    column->addWidget(community);

    auto* updates = new FormSection(QStringLiteral("Updates"));
    AppUpdater* updater = s.updater;
    // versionString is static, so the version can be shown whether or not there is an updater
    // object. That is why it is read before the null check.
    const QString version = QStringLiteral("Version ") + AppUpdater::versionString();
    if (!updater) {
        // Nothing here installs updates: they come with the system's own.
        auto* row = labelledRow(
            version, QStringLiteral("Updates come from your distribution, with your system's."),
            nullptr);
        row->setObjectName(QStringLiteral("systemUpdates"));
        updates->addRow(row);
    } else {
        // With an updater present, the switch mirrors its automatic state in both directions, just
        // as the usage switch does with the settings. The pointer is captured raw, so the updater
        // must outlive this pane.
        auto* automatic = new SwitchButton;
        automatic->setObjectName(QStringLiteral("automaticUpdates"));
        automatic->setChecked(updater->automatic());
        updates->addRow(switchRow(
            QStringLiteral("Update automatically"),
            QStringLiteral("New versions install by themselves, never during a focus session."),
            automatic));
        auto* check = plainButton(QStringLiteral("Check for Updates…"), pane);
        // The signal connected further down reports later changes alone, so the starting state has
        // to be read here. Without it the button would be enabled until the first change.
        check->setEnabled(updater->canCheck());
        updates->addRow(labelledRow(version, {}, check));
        QObject::connect(automatic, &QAbstractButton::clicked, automatic,
                         [updater](bool on) { updater->setAutomatic(on); });
        QObject::connect(updater, &AppUpdater::automaticChanged, automatic, [automatic](bool on) {
            const QSignalBlocker block(automatic);
            automatic->setChecked(on);
        });
        QObject::connect(updater, &AppUpdater::canCheckChanged, check, &QWidget::setEnabled);
        QObject::connect(check, &QAbstractButton::clicked, check, [updater, check] {
            check->window()->activateWindow();
            updater->checkForUpdates();
        });
    }
    column->addWidget(updates);
    finish(column);
    return pane;
}

// ---- Your Cat

class LiveCard : public QWidget {
public:
    LiveCard(LiveCatView* cat, QWidget* parent) : QWidget(parent), m_cat(cat) {
        // The size is fixed first because rect() is read from it straight after. There is no
        // layout: the cat's geometry is set once to 150 by 112, which holds because the card can't
        // be resized.
        setFixedSize(150, 112);
        cat->setParent(this);
        cat->setGeometry(rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Paints the rounded background. The cat is a child widget and is drawn over it
        // afterwards, filling the same rectangle.
        p.setBrush(avatarBackground());
        p.drawRoundedRect(QRectF(rect()), 18, 18);
    }

private:
    LiveCatView* m_cat;
};

QWidget* catPane(const SettingsServices& s, const PaneActions& actions) {
    QVBoxLayout* column;
    QWidget* pane = newPane(&column);
    // This pane has no paneHeader, whose row brings 4 of margin of its own, so the top margin is
    // 12 here instead of the usual 4.
    column->setContentsMargins(22, 12, 22, 22);
    DeskSettings* settings = s.settings;

    auto* top = new FormSection;
    auto* card = new QWidget;
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(18);
    // A supplied factory decides which page the cat runs in; if it is empty, a CatWebView on the
    // shared scheduler is made. Either way ownership moves into the LiveCatView on the next
    // statement.
    std::unique_ptr<CatWebView> page =
        s.makeCatPage ? s.makeCatPage() : std::make_unique<CatWebView>(s.scheduler, nullptr);
    auto* live = new LiveCatView(std::move(page), settings->breed(), QStringLiteral("happy"));
    live->setObjectName(QStringLiteral("liveCat"));
    h->addWidget(new LiveCard(live, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = plainLabel(CatBreed::named(settings->breed()).name, card, 22, QFont::Bold);
    auto* kind = plainLabel(CatBreed::named(settings->breed()).kind, card, 0, QFont::Normal, true);
    texts->addWidget(name);
    texts->addWidget(kind);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    auto* practice = plainButton(QStringLiteral("Practice Run"), card);
    auto* bring = plainButton(QStringLiteral("Bring Here"), card);
    bring->setToolTip(QStringLiteral("Bring the cat to the screen you're using"));
    // Both buttons copy actions into their handlers, and both callbacks have to be set, since they
    // are called without a check.
    QObject::connect(practice, &QAbstractButton::clicked, practice,
                     [actions] { actions.practice(); });
    QObject::connect(bring, &QAbstractButton::clicked, bring, [actions] { actions.callCat(); });
    buttons->addWidget(practice);
    buttons->addWidget(bring);
    buttons->addStretch(1);
    texts->addLayout(buttons);
    texts->addStretch(1);
    h->addLayout(texts, 1);
    top->addRow(card);
    column->addWidget(top);

    auto* choose = new FormSection(QStringLiteral("Choose a cat"));
    auto* grid = new CatGrid(7, 52, s.images);
    grid->setSelection(settings->breed());
    // A pick does no more than store the breed. The grid's selection, the live cat and the two
    // labels are updated from breedChanged below, so a breed changed elsewhere refreshes them in
    // the same way.
    QObject::connect(grid, &CatGrid::picked, grid,
                     [settings](const QString& id) { settings->setBreed(id); });
    auto* gridRow = new QWidget;
    auto* gh = new QHBoxLayout(gridRow);
    gh->setContentsMargins(0, 6, 0, 6);
    gh->addStretch(1);
    gh->addWidget(grid);
    gh->addStretch(1);
    choose->addRow(gridRow);
    column->addWidget(choose);
    // Keeps the four views of the breed in step. Anything new on this pane that depends on the
    // breed belongs here, not in the grid's picked handler.
    QObject::connect(settings, &DeskSettings::breedChanged, pane,
                     [grid, live, name, kind](const QString& id) {
                         grid->setSelection(id);
                         live->setBreed(id);
                         name->setText(CatBreed::named(id).name);
                         kind->setText(CatBreed::named(id).kind);
                     });

    auto* behaviour = new FormSection;
    QStringList labels;
    for (const CatSizeChoice& c : catSizeChoices())
        labels << c.label;
    auto* size = new SegmentedControl(labels);
    size->setObjectName(QStringLiteral("catSize"));
    size->setAccessibleName(QStringLiteral("Size"));
    // The settings hold a size in points while the control knows segments by index, so
    // catSizeIndex translates one to the other.
    size->setSelected(catSizeIndex(settings->catSize()));
    // The index is looked up in the same list that supplied the labels. Segment 2 therefore stands
    // for the third choice, and this holds only while both uses see the list in the same order.
    QObject::connect(size, &SegmentedControl::activated, size,
                     [settings](int i) { settings->setCatSize(catSizeChoices().at(i).points); });
    QObject::connect(settings, &DeskSettings::catSizeChanged, size,
                     [size](double v) { size->setSelected(catSizeIndex(v)); });
    size->setFixedWidth(300);
    behaviour->addRow(labelledRow(QStringLiteral("Size"), {}, size));

    // One row of the table below: wording plus pointers to the getter, setter and change signal of
    // one setting. The loop can then wire the switches alike, and another boolean setting needs
    // just another row.
    struct Toggle {
        const char* key;
        QString title;
        QString subtitle;
        bool (DeskSettings::*get)() const;
        void (DeskSettings::*set)(bool);
        void (DeskSettings::*changed)(bool);
    };
    const Toggle toggles[] = {
        {"alwaysOnTop", QStringLiteral("Keep above windows"),
         QStringLiteral("Off: it sits on your desktop and only comes forward to close a tab."),
         &DeskSettings::alwaysOnTop, &DeskSettings::setAlwaysOnTop,
         &DeskSettings::alwaysOnTopChanged},
        {"catHidden", QStringLiteral("Hide the cat"),
         QStringLiteral("It still closes tabs: appears, swats, leaves."), &DeskSettings::catHidden,
         &DeskSettings::setCatHidden, &DeskSettings::catHiddenChanged},
        {"quietOnCalls", QStringLiteral("Stay still on video calls"),
         QStringLiteral("While your camera is on, it swats from where it sits."),
         &DeskSettings::quietOnCalls, &DeskSettings::setQuietOnCalls,
         &DeskSettings::quietOnCallsChanged},
    };
    for (const Toggle& t : toggles) {
        auto* sw = new SwitchButton;
        // The key becomes the object name by which the switch can be found, so it has to be unique
        // within the pane.
        sw->setObjectName(QLatin1String(t.key));
        sw->setChecked((settings->*t.get)());
        // The setter is copied out because t refers to the local array, which is gone once this
        // function returns, while the click handler lives on. Capturing t by reference would leave
        // it dangling.
        const auto set = t.set;
        QObject::connect(sw, &QAbstractButton::clicked, sw,
                         [settings, set](bool on) { (settings->*set)(on); });
        QObject::connect(settings, t.changed, sw, [sw](bool on) {
            const QSignalBlocker block(sw);
            sw->setChecked(on);
        });
        behaviour->addRow(switchRow(t.title, t.subtitle, sw));
    }
    column->addWidget(behaviour);
    finish(column);
    return pane;
}

// ---- Blocked Sites and Focus Sessions

QToolButton* addSiteButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("addSite"));
    b->setText(QStringLiteral("Add Site…"));
    // Greyed with its section when the guard is off, not in the accent colour.
    const QColor off = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // accentColour() gives the normal icon. Without the extra Disabled pixmap added next, Qt would
    // derive a greyed version from the accent-coloured one. That pixmap is 12 by 12 at ratio 2.0,
    // so 24 by 24 real pixels.
    QIcon icon = Symbols::icon(Symbol::plus, accentColour(), 12);
    icon.addPixmap(Symbols::icon(Symbol::plus, off, 12).pixmap(QSize(12, 12), 2.0),
                   QIcon::Disabled);
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    // name() writes #RRGGBB and drops any transparency, whereas HexArgb keeps it. The focus border
    // therefore shows the accent colour's alpha, and the text is drawn opaque.
    b->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }"
                       "QToolButton:disabled { color: %2; }"
                       "QToolButton:focus { border: 2px solid %3; border-radius: 4px; }")
            .arg(accentColour().name(), off.name(), accentColour().name(QColor::HexArgb)));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// "Restore Default Sites" first asks: it takes every rule of the user's.
void askToRestore(DeskSettings* settings, QWidget* from) {
    // Titled by the program's name alone, which the window system adds.
    auto* ask = new QMessageBox(QMessageBox::Question, QString(),
                                QStringLiteral("Restore the default sites?"), QMessageBox::NoButton,
                                from->window());
    ask->setObjectName(QStringLiteral("restoreQuestion"));
    ask->setInformativeText(QStringLiteral(
        "Every site you added goes, and the lists in Blocked Sites and Focus Sessions go back to "
        "the built-in ones, each switched as it came."));
    // The pointer is kept because the click handler recognises this button by identity. The box
    // owns it, so it is valid for as long as the handler can run.
    QAbstractButton* restore =
        ask->addButton(QStringLiteral("Restore Default Sites"), QMessageBox::DestructiveRole);
    restore->setObjectName(QStringLiteral("restore"));
    QPushButton* cancel = ask->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so Enter pressed at once, or Esc, leaves
    // the rules alone.
    ask->setDefaultButton(cancel);
    ask->setEscapeButton(cancel);
    ask->setWindowModality(Qt::WindowModal);
    // The box is shown without waiting for an answer, so no caller is left to delete it; it frees
    // itself on closing.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    // Wide enough for its text in a few lines rather than a narrow column.
    if (auto* grid = qobject_cast<QGridLayout*>(ask->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // The answer arrives here and not as a return value. Cancel reaches this handler too, and
    // since it isn't the restore button nothing is changed.
    QObject::connect(ask, &QMessageBox::buttonClicked, ask,
                     [settings, restore](QAbstractButton* b) {
                         if (b == restore)
                             restoreDefaultRules(*settings);
                     });
    // open() returns at once, whereas exec() would run a nested event loop. Window modality blocks
    // the settings window in the meantime.
    ask->open();
}

// Opens the dialog without waiting, as the restore question does. The dialog works on the settings
// object by reference, and scope tells it which of the two lists is meant. It deletes itself when
// closed.
void openAddSite(DeskSettings* settings, RuleScope scope, QWidget* from) {
    auto* dialog = new AddSiteDialog(*settings, scope, from->window());
    dialog->setObjectName(QStringLiteral("addSiteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QWidget* blockingPane(const SettingsServices& s) {
    QVBoxLayout* column;
    QWidget* pane = newPane(&column);
    DeskSettings* settings = s.settings;

    auto* guard = new SwitchButton;
    guard->setObjectName(QStringLiteral("guardOn"));
    guard->setAccessibleName(QStringLiteral("Guard"));
    guard->setChecked(settings->guardOn());
    QLabel* text = nullptr;
    column->addWidget(paneHeader(SettingsPane::blocking, &text, guard));
    text->setText(blockingHeaderText(settings->guardOn(), settings->breed()));

    auto* always = new FormSection(QStringLiteral("Always closed"));
    always->setObjectName(QStringLiteral("alwaysSection"));
    always->addRow(new SiteRowsView(*settings, RuleScope::Always));
    auto* add = addSiteButton(pane);
    QObject::connect(add, &QAbstractButton::clicked, add,
                     [settings, add] { openAddSite(settings, RuleScope::Always, add); });
    always->addRow(add);
    // Disabling the section also disables the rows and the Add button inside it. The section with
    // the stare time and the restore button isn't tied to the guard and stays usable.
    always->setEnabled(settings->guardOn());
    column->addWidget(always);

    auto* warnings = new FormSection;
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("warningSeconds"));
    combo->setAccessibleName(QStringLiteral("Stare before closing"));
    // Rebuilds the whole list from the stored value, since that value goes into working out the
    // options. It captures just the combo, by value, so the copy held by the connection below
    // keeps working after this function returns.
    const auto fill = [combo](double stored) {
        // Clearing, adding items and setting the index each can emit currentIndexChanged. Blocking
        // keeps the intermediate states from being taken for changes.
        const QSignalBlocker block(combo);
        combo->clear();
        const WarningOptions o = warningOptions(stored);
        for (const qint64 n : o.options)
            combo->addItem(warningLabel(n), QVariant::fromValue(n));
        // If the selected value were not among the options, indexOf would give -1 and the combo
        // would show no entry.
        combo->setCurrentIndex(static_cast<int>(o.options.indexOf(o.selected)));
    };
    fill(settings->warningSeconds());
    // Only a pick writes: showing a stored 1.5 as "1 second" keeps the 1.5.
    QObject::connect(combo, &QComboBox::activated, combo, [settings, combo](int i) {
        // Reads the number stored with the item and not its label, so the wording can change
        // freely. A pick of 3 is stored as 3.0.
        settings->setWarningSeconds(double(combo->itemData(i).toLongLong()));
    });
    // The signal's new value goes straight in as the argument of fill. This also runs after a pick
    // made here, rebuilding the list around the value just stored.
    QObject::connect(settings, &DeskSettings::warningSecondsChanged, combo, fill);
    QWidget* stareRow = labelledRow(QStringLiteral("Stare before closing"),
                                    stareSubtitle(settings->breed()), combo);
    warnings->addRow(stareRow);
    auto* restore = new QPushButton(QStringLiteral("Restore Default Sites"));
    restore->setObjectName(QStringLiteral("restoreDefaults"));
    restore->setFlat(true);
    restore->setAutoDefault(false);
    restore->setCursor(Qt::PointingHandCursor);
    restore->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; text-align: left; }"
                       "QPushButton:focus { border: 2px solid %2; border-radius: 4px; }")
            .arg(accentColour().name(), accentColour().name(QColor::HexArgb)));
    QObject::connect(restore, &QAbstractButton::clicked, restore,
                     [settings, restore] { askToRestore(settings, restore); });
    warnings->addRow(restore);
    column->addWidget(warnings);

    // The subtitle label is found by its object name, so this depends on labelledRow naming it
    // "subtitle". If none is found, the handler below skips it.
    auto* stare = stareRow->findChild<QLabel*>(QStringLiteral("subtitle"));
    // One refresh for both signals. It takes no argument and reads the settings again, which lets
    // the same lambda serve a signal carrying a bool and one carrying a breed id.
    const auto follow = [settings, text, always, guard, stare] {
        text->setText(blockingHeaderText(settings->guardOn(), settings->breed()));
        always->setEnabled(settings->guardOn());
        const QSignalBlocker block(guard);
        guard->setChecked(settings->guardOn());
        if (stare)
            stare->setText(stareSubtitle(settings->breed()));
    };
    QObject::connect(guard, &QAbstractButton::clicked, guard,
                     [settings](bool on) { settings->setGuardOn(on); });
    QObject::connect(settings, &DeskSettings::guardOnChanged, pane, follow);
    QObject::connect(settings, &DeskSettings::breedChanged, pane, follow);
    finish(column);
    return pane;
}

QWidget* focusPane(const SettingsServices& s) {
    QVBoxLayout* column;
    QWidget* pane = newPane(&column);
    DeskSettings* settings = s.settings;
    PanelMinutes* minutes = s.minutes;
    QLabel* text = nullptr;
    column->addWidget(paneHeader(SettingsPane::focus, &text));
    text->setText(QStringLiteral("Start one from the tray icon or the cat's menu. While it runs, "
                                 "these feeds close too. No pausing, only Stop."));

    auto* length = new FormSection;
    QStringList labels;
    // As with the cat's size, the labels follow the order of the choices, so the index of a
    // segment can be used to look up its minutes.
    for (const int m : focusLengthChoices())
        labels << minuteLabel(m);
    auto* picker = new SegmentedControl(labels);
    picker->setObjectName(QStringLiteral("panelMinutes"));
    picker->setAccessibleName(QStringLiteral("Default length"));
    picker->setFixedWidth(360);
    // The length comes from the separate PanelMinutes object and not from DeskSettings. It is read
    // once here and then followed through its changed signal.
    picker->setSelected(minuteIndex(minutes->value()));
    QObject::connect(picker, &SegmentedControl::activated, picker,
                     [minutes](int i) { minutes->set(focusLengthChoices().at(i)); });
    QObject::connect(minutes, &PanelMinutes::changed, picker,
                     [picker](int m) { picker->setSelected(minuteIndex(m)); });
    length->addRow(labelledRow(QStringLiteral("Default length"), {}, picker));
    column->addWidget(length);

    // Unlike the always-closed list, this section doesn't follow the guard switch: its rows can be
    // edited while the guard is off.
    auto* rules = new FormSection(QStringLiteral("Also closed during focus"));
    rules->addRow(new SiteRowsView(*settings, RuleScope::Focus));
    auto* add = addSiteButton(pane);
    QObject::connect(add, &QAbstractButton::clicked, add,
                     [settings, add] { openAddSite(settings, RuleScope::Focus, add); });
    rules->addRow(add);
    column->addWidget(rules);

    auto* strict = new FormSection;
    auto* sw = new SwitchButton;
    sw->setObjectName(QStringLiteral("focusWholeSites"));
    sw->setChecked(settings->focusWholeSites());
    QWidget* row = switchRow(QStringLiteral("Strict: close the whole site"),
                             strictSubtitle(settings->focusWholeSites()), sw);
    auto* sub = row->findChild<QLabel*>(QStringLiteral("subtitle"));
    QObject::connect(sw, &QAbstractButton::clicked, sw,
                     [settings](bool on) { settings->setFocusWholeSites(on); });
    // The subtitle changes with the stored state and not with the click, so it also stays right
    // when the setting is changed from elsewhere.
    QObject::connect(settings, &DeskSettings::focusWholeSitesChanged, sw, [sw, sub](bool on) {
        const QSignalBlocker block(sw);
        sw->setChecked(on);
        sub->setText(strictSubtitle(on));
    });
    strict->addRow(row);
    column->addWidget(strict);
    finish(column);
    return pane;
}

QWidget* browsersPane(const SettingsServices& s) {
    QVBoxLayout* column;
    QWidget* pane = newPane(&column);
    QLabel* text = nullptr;
    column->addWidget(paneHeader(SettingsPane::browsers, &text));
    text->setText(QStringLiteral("Allow once per browser so your cat can see and close tabs. Your "
                                 "browsing never leaves this computer."));
    auto* list = new FormSection;
    // These three services are dereferenced here, so they must not be null when this pane is
    // built. In the general pane, by contrast, the updater and login item may be missing.
    auto* browsers = new BrowserListView(*s.script, *s.workspace, *s.scheduler);
    browsers->model().setInputWatch(s.clock, s.idle);
    list->addRow(browsers);
    list->addFooter(
        QStringLiteral("Firefox, Chromium, Chrome, Brave, Edge, Vivaldi and Opera, each "
                       "with Brisko's extension."));
    column->addWidget(list);
    finish(column);
    return pane;
}

} // namespace

// Both text and trailing are optional. The description starts empty and is for the caller to fill
// through text. trailing, such as the guard switch, is adopted by the header's row.
QWidget* paneHeader(SettingsPane pane, QLabel** text, QWidget* trailing) {
    auto* section = new FormSection;
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(14);
    h->addWidget(new SymbolTile(paneSymbol(pane), paneTint(pane), 46), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(paneTitle(pane), row, 15, QFont::DemiBold));
    auto* description = plainLabel(QString(), row, 12, QFont::Normal, true);
    description->setObjectName(QStringLiteral("paneDescription"));
    // The description can run over several lines. Without wrapping, a long one would force the
    // pane to be as wide as the whole sentence.
    description->setWordWrap(true);
    texts->addWidget(description);
    // The stretch factor gives the texts the spare width, which pushes the trailing widget to the
    // right edge.
    h->addLayout(texts, 1);
    h->addSpacing(8);
    if (trailing)
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    section->addRow(row);
    if (text)
        *text = description;
    return section;
}

QWidget* buildPane(SettingsPane pane, const SettingsServices& services,
                   const PaneActions& actions) {
    QWidget* w = nullptr;
    // There is no default case, so compilers that check switches can warn about an enum value left
    // out. A new pane needs its case here, as w would otherwise stay null and is used right below.
    switch (pane) {
    case SettingsPane::general:
        w = generalPane(services, actions);
        break;
    case SettingsPane::cat:
        w = catPane(services, actions);
        break;
    case SettingsPane::blocking:
        w = blockingPane(services);
        break;
    case SettingsPane::focus:
        w = focusPane(services);
        break;
    case SettingsPane::browsers:
        w = browsersPane(services);
        break;
    }
    // The name is set in one place for all panes: the raw value followed by "Pane". It replaces
    // any name a builder might set on its outermost widget.
    w->setObjectName(paneRawValue(pane) + QStringLiteral("Pane"));
    return w;
}

// findChild searches all levels, so it reaches the cat inside its card. The result is null for a
// null pane and for panes without a live cat.
LiveCatView* liveCatOf(QWidget* pane) {
    return pane ? pane->findChild<LiveCatView*>() : nullptr;
}

LoginSwitchView::LoginSwitchView(LoginItem* item, const QString& title, QWidget* parent)
    : QWidget(parent) {
    // Without a login item m_switch stays empty. The button is then off and disabled, which also
    // keeps the click handler from running; that handler uses m_switch without checking it.
    if (item)
        m_switch.emplace(*item);
    m_button = new SwitchButton(this);
    m_button->setObjectName(QStringLiteral("openAtLogin"));
    m_button->setChecked(m_switch && m_switch->isOn());
    m_button->setEnabled(m_switch.has_value());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(switchRow(title, {}, m_button));
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("loginFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(bodyFont(-1));
    QPalette pal = m_failure->palette();
    pal.setColor(QPalette::WindowText, QColor(200, 40, 30));
    m_failure->setPalette(pal);
    // Hidden until a click fails, so the label takes no space in the layout while there is nothing
    // to report.
    m_failure->hide();
    v->addWidget(m_failure);
    connect(m_button, &QAbstractButton::clicked, this, [this](bool on) {
        // Shown as it came out; setting it back is no flip of the user's.
        const bool shows = m_switch->userSet(on);
        const QSignalBlocker block(m_button);
        // The result may differ from what was clicked. If the user turns it on and userSet returns
        // false, the button goes back to off and the reason appears below.
        m_button->setChecked(shows);
        // The text is replaced after each click, so a later success, which leaves failure() empty,
        // hides the old message. The accessible description gets the same text, so a screen reader
        // on the button can give the reason too.
        m_failure->setText(m_switch->failure());
        m_failure->setVisible(!m_switch->failure().isEmpty());
        m_button->setAccessibleDescription(m_switch->failure());
    });
}
