#include "FakeCatWebPort.h"
#include "FakeDesk.h"
#include "FakeLoginItem.h"
#include "cat/view/LiveCatView.h"
#include "guard/Browser.h"
#include "guard/BrowserScript.h"
#include "guard/WindowHooks.h"
#include "menubar/FocusLength.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "platform/linux/XdgLoginItem.h"
#include "settings/AddSite.h"
#include "settings/SiteRows.h"
#include "settings/view/CatGrid.h"
#include "settings/view/Controls.h"
#include "settings/view/Panes.h"
#include "settings/view/SettingsWindow.h"
#include "settings/view/SiteRowsView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "ChecksRun.h"
#include "XServerSession.h"

#include <gtest/gtest.h>

namespace {

// Takes the place of the program's window hooks and notes each call by name, in order, so that a
// test can compare the whole list. The practice call also notes whether the window was still on
// screen at that very moment, which is how a test can tell hiding first from hiding afterwards.
class RecordingHooks : public WindowHooks {
public:
    void tryPractice() override {
        // The pointer is tested before it is used, so a test that sets no window simply records
        // "practice". A test that does set one must keep the widget alive until the call, because
        // this is a plain pointer that is not cleared when the widget goes.
        calls << (visibleWindow && visibleWindow->isVisible() ? "practice while shown"
                                                              : "practice");
    }
    void callCat() override { calls << "callCat"; }
    void showWelcome() override { calls << "showWelcome"; }
    QStringList calls;
    QWidget* visibleWindow = nullptr;
};

// The window over the fakes, with a store seeded as an earlier run left it.
class SettingsViewTest : public ::testing::Test {
protected:
    // The seeds are values the controls have no exact choice for: 175 is between the cat sizes,
    // 1.5 is no entry of the warning list and 40 is no segment of the panel minutes. A pane that
    // rounded such a value and stored the result would be caught. The minutes object is built on
    // the same preferences, after the desk because it is declared after it.
    SettingsViewTest()
        : desk([](FakePlatform& p) {
              p.preferences.seed(QStringLiteral("catSize"), 175.0);
              p.preferences.seed(QStringLiteral("warningSeconds"), 1.5);
              p.preferences.seed(QStringLiteral("panel.minutes"), qint64(40));
              // The wrong type: shown as the default and left as it is.
              p.preferences.seed(QStringLiteral("quietOnCalls"), QStringLiteral("yes"));
              p.workspace.setInstalled({QStringLiteral("org.chromium.Chromium")});
          }),
          minutes(desk.platform.preferences) {
        // The services hold addresses of the fixture's own members, so those members have to
        // outlive the window. A test that changes a service afterwards makes a new SettingsWindow,
        // since this one was built from the values set here.
        services.settings = &desk.core.settings();
        services.minutes = &minutes;
        services.script = &desk.core.script();
        services.workspace = &desk.platform.workspace;
        services.scheduler = &desk.platform.scheduler;
        services.loginItem = &login;
        services.images = &desk.core.images();
        services.hooks = &hooks;
        // Each cat page is a CatWebView over a fake port, so no web engine is started. The
        // practice test depends on this choice: it casts the live view's port back to
        // FakeCatWebPort to read the scripts sent to it.
        services.makeCatPage = [] {
            return std::make_unique<CatWebView>(std::make_unique<FakeCatWebPort>());
        };
        window = std::make_unique<SettingsWindow>(services);
        // The log is emptied last, so written() starts from nothing and the seeding and the
        // building of the window do not count as writes of a pane.
        desk.platform.preferences.clearLog();
    }

    QStringList written() const { return desk.platform.preferences.writtenKeys(); }
    // Goes through the same by-name entry as the rest of the program, which also shows the window
    // if it is not up. The event round afterwards lets layouts and queued updates settle before a
    // test looks at the widgets.
    void open(SettingsPane pane) {
        window->show(paneRawValue(pane));
        QApplication::processEvents();
    }
    // Searches just the pane now shown, so open() has to come first and a control of another pane
    // is not found. A miss is reported with the name but still returned as null; click() copes
    // with that, while a caller that uses the pointer directly does not.
    template <typename T = QAbstractButton> T* find(const char* name) {
        T* w = window->window()->pane()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The pane's one rule list.
    SiteRowsView* ruleList() { return window->window()->pane()->findChild<SiteRowsView*>(); }
    // A click of the user's, at the middle of `rect` in the list's viewport.
    void clickAt(QAbstractItemView* view, const QRect& rect) {
        QTest::mouseMove(view->viewport(), rect.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
    }
    // The assertion leaves this helper and not the calling test, so after a null button the test
    // goes on with nothing clicked. Qt's click() does nothing on a disabled button, which the
    // community row test makes use of.
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        b->click();
        QApplication::processEvents();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window goes before the services, hooks, login item and desk it points to. Moving the window
    // up would leave it with dangling pointers while it is torn down.
    FakeDesk desk;
    PanelMinutes minutes;
    FakeLoginItem login;
    RecordingHooks hooks;
    SettingsServices services;
    std::unique_ptr<SettingsWindow> window;
};

// Two rounds are made so that each pane is also shown again after the others have been. Moving the
// fake clock on by 5 then gives a delayed write the chance to reach the log before it is checked.
TEST_F(SettingsViewTest, ShowingEveryPaneWritesNothing) {
    for (int round = 0; round < 2; ++round)
        for (const SettingsPane pane : allSettingsPanes())
            open(pane);
    desk.platform.scheduler.advance(5);
    QApplication::processEvents();
    EXPECT_TRUE(written().isEmpty()) << written().join(QLatin1Char(',')).toStdString();
    // An empty log alone would not show that the seeds survived, so the stored values are read
    // back as well. The text "yes" must still be text, though the switch that stands for it shows
    // a Boolean.
    auto& prefs = desk.platform.preferences;
    EXPECT_EQ(prefs.numberValue(QStringLiteral("catSize")), 175.0);
    EXPECT_EQ(prefs.numberValue(QStringLiteral("warningSeconds")), 1.5);
    EXPECT_EQ(prefs.numberValue(QStringLiteral("panel.minutes")), 40.0);
    EXPECT_EQ(prefs.text(QStringLiteral("quietOnCalls")), QStringLiteral("yes"));

    // A segmented control can show that nothing fits, so 175 and 40 leave it without a selection.
    // The combo box shows 1.5 as "1 second" instead. The log is checked once more afterwards,
    // because showing a value that differs from the stored one must not store it.
    open(SettingsPane::cat);
    EXPECT_EQ(find<SegmentedControl>("catSize")->selected(), std::nullopt);
    EXPECT_TRUE(find<SwitchButton>("quietOnCalls")->isChecked()) << "the default";
    open(SettingsPane::focus);
    EXPECT_EQ(find<SegmentedControl>("panelMinutes")->selected(), std::nullopt);
    open(SettingsPane::blocking);
    EXPECT_EQ(find<QComboBox>("warningSeconds")->currentText(), QStringLiteral("1 second"));
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(SettingsViewTest, EachControlWritesExactlyItsKey) {
    struct Case {
        SettingsPane pane;
        const char* control;
        const char* key;
    };
    const Case cases[] = {
        {.pane = SettingsPane::general, .control = "shareUsage", .key = "shareUsage"},
        {.pane = SettingsPane::cat, .control = "alwaysOnTop", .key = "alwaysOnTop"},
        {.pane = SettingsPane::cat, .control = "catHidden", .key = "catHidden"},
        {.pane = SettingsPane::cat, .control = "quietOnCalls", .key = "quietOnCalls"},
        {.pane = SettingsPane::blocking, .control = "guardOn", .key = "guardOn"},
        {.pane = SettingsPane::focus, .control = "focusWholeSites", .key = "focusWholeSites"},
    };
    // The log is cleared between opening and clicking, so what is compared is the effect of the
    // click alone. The whole list is compared, so a control that writes its own key and a second
    // one fails too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        open(c.pane);
        desk.platform.preferences.clearLog();
        click(find(c.control));
        EXPECT_EQ(written(), QStringList{QLatin1String(c.key)});
    }

    open(SettingsPane::cat);
    desk.platform.preferences.clearLog();
    // Segments count from 0, so segment(2) is the third one. It stores 200, which replaces the
    // seeded 175 that matched no segment.
    click(find<SegmentedControl>("catSize")->segment(2));
    EXPECT_EQ(written(), QStringList{QStringLiteral("catSize")});
    EXPECT_EQ(desk.core.settings().catSize(), 200.0);

    desk.platform.preferences.clearLog();
    // Cells of the grid follow the order of CatBreed::all(), so cell 1 must store the id at index
    // 1. The cat in the window's own live view has to change along with it, without the pane being
    // opened again.
    auto* grid = window->window()->pane()->findChild<CatGrid*>();
    click(grid->cell(1));
    EXPECT_EQ(written(), QStringList{QStringLiteral("breed")});
    EXPECT_EQ(desk.core.settings().breed(), CatBreed::all().at(1).id);
    EXPECT_EQ(window->window()->findChild<LiveCatView*>()->breed(), CatBreed::all().at(1).id);

    open(SettingsPane::focus);
    desk.platform.preferences.clearLog();
    // The fifth segment stores 0 rather than a length in minutes, so zero is a real value here and
    // must not be taken for a missing one.
    click(find<SegmentedControl>("panelMinutes")->segment(4));
    EXPECT_EQ(written(), QStringList{QStringLiteral("panel.minutes")});
    EXPECT_EQ(minutes.value(), 0);

    open(SettingsPane::blocking);
    desk.platform.preferences.clearLog();
    auto* combo = find<QComboBox>("warningSeconds");
    // Setting the index from code makes Qt emit currentIndexChanged but not activated, which is
    // kept for a choice by the user. The pane must write on the latter, so the test emits it by
    // hand. Were it to write on the former, filling the box from a stored 1.5 would overwrite that
    // value.
    combo->setCurrentIndex(0);
    EXPECT_TRUE(written().isEmpty()) << "only a pick of the user's writes";
    emit combo->activated(0);
    EXPECT_EQ(written(), QStringList{QStringLiteral("warningSeconds")});
    EXPECT_EQ(desk.core.settings().warningSeconds(), 0.0);
}

TEST_F(SettingsViewTest, RuleRowsActOnTheirOwnRule) {
    window->show();
    open(SettingsPane::blocking);
    SiteRowsView* view = ruleList();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->model()->rowCount(), 2);
    // A copy is taken, since the comparison needs the list as it was before the click. The row's
    // rule is remembered by id because a row number counts the rows shown in this list and need
    // not be the rule's place in the settings.
    const QList<SiteRule> before = desk.core.settings().rules();
    const QUuid second = view->rules().row(1).id;
    desk.platform.preferences.clearLog();
    clickAt(view, view->switchRect(1));
    EXPECT_EQ(written(), QStringList{QStringLiteral("rules")});
    const QList<SiteRule>& after = desk.core.settings().rules();
    ASSERT_EQ(after.size(), before.size());
    // Counts how often the rule was met. Without it the loop would also pass if the rule had
    // vanished or had been given a new id, as then no entry would reach the first branch.
    int switched = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        if (after[i].id == second) {
            EXPECT_NE(after[i].enabled, before[i].enabled) << "the second row's rule switched";
            ++switched;
        } else {
            EXPECT_EQ(after[i].enabled, before[i].enabled) << after[i].name.toStdString();
        }
    }
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(view->rules().row(1).id, second) << "the row stays where it was";

    const QUuid first = view->rules().row(0).id;
    clickAt(view, view->removeRect(0));
    ASSERT_EQ(desk.core.settings().rules().size(), before.size() - 1);
    for (const SiteRule& r : desk.core.settings().rules())
        EXPECT_NE(r.id, first);
    // The view has to drop the row by itself, in step with the rules of the Always scope. The list
    // also shrinks: its height is the row count times the row height plus its own top and bottom
    // margins, so a removed row leaves no gap under the list.
    EXPECT_EQ(view->model()->rowCount(),
              int(siteRows(desk.core.settings(), RuleScope::Always).size()));
    EXPECT_EQ(view->height(), view->model()->rowCount() * SiteRowsView::kRowHeight +
                                  view->contentsMargins().top() + view->contentsMargins().bottom())
        << "the list is as tall as its rows";
}

// Ten thousand rules cost what ten do: the rows are drawn, not made of a widget each.
TEST_F(SettingsViewTest, BlockedSitesMakesNoWidgetPerRule) {
    window->show();
    QList<qsizetype> widgets;
    // The same steps are taken with both counts and the widgets of the entire window are counted
    // each time. With one widget per rule the second number would be larger by at least 9990.
    for (const int count : {10, 10000}) {
        QList<SiteRule> rules;
        for (int i = 0; i < count; ++i)
            rules.push_back(SiteRule::make(QStringLiteral("Site %1").arg(i),
                                           QStringLiteral("site%1.example").arg(i)));
        desk.core.settings().setRules(rules);
        // Going to another pane and back makes the blocking pane anew for this set of rules.
        // Widgets given to deleteLater() are not removed by processEvents() here, so the deferred
        // deletes are sent by hand; otherwise leftovers of the previous pane could be counted.
        open(SettingsPane::general);
        open(SettingsPane::blocking);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(ruleList()->model()->rowCount(), count);
        widgets << window->window()->findChildren<QWidget*>().size();
    }
    EXPECT_EQ(widgets[0], widgets[1]);
}

TEST_F(SettingsViewTest, ARuleNameShowsAsPlainText) {
    // A user can type markup into a name. The model must hand it over letter for letter, tags
    // included, so that it is neither interpreted nor stripped on its way to the list.
    desk.core.settings().setRules(
        {SiteRule::make(QStringLiteral("<b>bold</b>"), QStringLiteral("a.com"))});
    open(SettingsPane::blocking);
    SiteRowsView* view = ruleList();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("<b>bold</b>"));
}

TEST_F(SettingsViewTest, OneReturnInTheAddSiteSheetAddsOneRule) {
    open(SettingsPane::focus);
    click(find("addSite"));
    // A guarded pointer is used because the sheet may be deleted once it closes. It turns null in
    // that case, and the last check accepts either a deleted sheet or a hidden one.
    QPointer<AddSiteDialog> dialog = window->window()->findChild<AddSiteDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->scope(), RuleScope::Focus);
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    const qsizetype before = desk.core.settings().rules().size();
    QTest::keyClicks(dialog->field(), QStringLiteral("WWW.Example.com/"));
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    desk.platform.preferences.clearLog();
    // In a Qt dialog one Return can reach both the line edit and the default button. If both led
    // to adding, the list would grow by two, so the size is compared with exactly one more than
    // before.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(desk.core.settings().rules().size(), before + 1);
    EXPECT_EQ(desk.core.settings().rules().last().pattern, QStringLiteral("example.com"));
    EXPECT_EQ(desk.core.settings().rules().last().scope, RuleScope::Focus);
    EXPECT_EQ(written(), QStringList{QStringLiteral("rules")});
    EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the sheet closed";
}

TEST_F(SettingsViewTest, AddSiteCancelAndScopeSwitch) {
    open(SettingsPane::focus);
    click(find("addSite"));
    auto* dialog = window->window()->findChild<AddSiteDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->field(), QStringLiteral("a.com"));
    // The sheet starts with the scope of the pane it was opened from, and its first segment
    // changes that to Always. With a valid site typed and the scope changed, Cancel must still
    // leave the rules unwritten.
    click(dialog->scopePicker()->segment(0));
    EXPECT_EQ(dialog->scope(), RuleScope::Always);
    desk.platform.preferences.clearLog();
    click(dialog->cancelButton());
    EXPECT_TRUE(written().isEmpty());
}

// Restoring the built-in sites takes every rule of the user's: it asks first.
TEST_F(SettingsViewTest, RestoreDefaultSitesAsksFirst) {
    window->show();
    DeskSettings& settings = desk.core.settings();
    // A rule of the user's own makes the list differ from the built-in one. Without it, a restore
    // that happened too early could leave an equal list and go unnoticed.
    ASSERT_TRUE(addSite(settings, QStringLiteral("mine.example"), RuleScope::Always));
    const QList<SiteRule> mine = settings.rules();
    open(SettingsPane::blocking);
    // The box is looked up by its object name each time, because every pass of the loop below
    // opens a question of its own.
    const auto question = [this] {
        return window->window()->findChild<QMessageBox*>(QStringLiteral("restoreQuestion"));
    };
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool restores;
    };
    // The two refusals come before the agreement on purpose. They compare the rules with the
    // user's list, which is gone once the last case has restored the defaults.
    const Case cases[] = {
        {.name = "cancelled",
         .answer = [](QMessageBox* m) { m->button(QMessageBox::Cancel)->click(); },
         .restores = false},
        {.name = "escape",
         .answer = [](QMessageBox* m) { QTest::keyClick(m, Qt::Key_Escape); },
         .restores = false},
        {.name = "restored",
         .answer =
             [](QMessageBox* m) {
                 m->findChild<QAbstractButton*>(QStringLiteral("restore"))->click();
             },
         .restores = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.platform.preferences.clearLog();
        click(find("restoreDefaults"));
        QPointer<QMessageBox> asked = question();
        ASSERT_NE(asked, nullptr);
        EXPECT_TRUE(asked->isVisible());
        EXPECT_EQ(settings.rules(), mine) << "nothing restored before the answer";
        EXPECT_TRUE(written().isEmpty());
        c.answer(asked);
        QApplication::processEvents();
        // Sends the deferred deletes, so that a box closed in this pass cannot be found by name in
        // the next one and mistaken for the new question.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!asked || !asked->isVisible());
        if (c.restores) {
            // The whole list is compared, order included: first the short video rules, then the
            // feeds. The user's own rule must not be left at the end.
            EXPECT_EQ(settings.rules(), SiteRule::shortVideoDefaults() + SiteRule::feedDefaults());
            EXPECT_EQ(written(), QStringList{QStringLiteral("rules")});
        } else {
            EXPECT_EQ(settings.rules(), mine);
            EXPECT_TRUE(written().isEmpty());
        }
    }
}

// Pixels of `image` near `colour`.
int pixelsNear(const QImage& image, QColor colour, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++n;
        }
    return n;
}

// With the guard off the "Always closed" list is switched off as a whole: "Add Site…" is not
// drawn in the accent colour, and the rules' tiles are dimmed.
TEST_F(SettingsViewTest, WithTheGuardOffTheAlwaysListIsGreyedOut) {
    window->show();
    open(SettingsPane::blocking);
    // Events are handled first, so that a change of state has reached the widgets before they are
    // drawn into images. The rows are taken from the list's viewport, where they are painted.
    const auto grabs = [this] {
        QApplication::processEvents();
        return std::pair{find<QWidget>("addSite")->grab().toImage(),
                         ruleList()->viewport()->grab().toImage()};
    };
    const QColor youtube = QColor::fromRgbF(1.0f, 0.12f, 0.12f);
    // The colours are first shown to be there with the guard on. The later checks for zero pixels
    // would mean little if the button or the tile had never been drawn in these colours.
    const auto [addOn, rowsOn] = grabs();
    EXPECT_GT(pixelsNear(addOn, accentColour()), 10);
    EXPECT_GT(pixelsNear(rowsOn, youtube), 50);

    click(find("guardOn"));
    ASSERT_FALSE(desk.core.settings().guardOn());
    EXPECT_FALSE(find<QWidget>("alwaysSection")->isEnabled());
    const auto [addOff, rowsOff] = grabs();
    EXPECT_EQ(pixelsNear(addOff, accentColour()), 0) << "Add Site… in the accent colour";
    EXPECT_EQ(pixelsNear(rowsOff, youtube), 0) << "a tile at full colour";
}

// The sheet says what a rule will match before it is added, and stores what the guard meets.
TEST_F(SettingsViewTest, TheAddSiteSheetSaysWhatTheRuleMatches) {
    open(SettingsPane::blocking);
    click(find("addSite"));
    QPointer<AddSiteDialog> dialog = window->window()->findChild<AddSiteDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->maxLength(), int(kMaxSiteLength));
    auto* limits = dialog->findChild<QLabel*>(QStringLiteral("siteLimits"));
    ASSERT_NE(limits, nullptr);
    EXPECT_TRUE(limits->text().contains(QStringLiteral("253")));

    // A word without a dot is understood as an ending, and the summary says so by quoting it with
    // a dot in front: "news" is named as ".news".
    QTest::keyClicks(dialog->field(), QStringLiteral("news"));
    EXPECT_TRUE(dialog->summary()->text().contains(QStringLiteral("\u201c.news\u201d")))
        << dialog->summary()->text().toStdString();
    dialog->field()->clear();
    // Text that cannot be a site turns the Add button off, but the summary must not be empty, or
    // the user would see a dead button without a reason.
    QTest::keyClicks(dialog->field(), QStringLiteral("exa!mple.com"));
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    EXPECT_FALSE(dialog->summary()->text().isEmpty()) << "says why";
    dialog->field()->clear();
    // Pasted: the test's keys are ASCII only.
    dialog->field()->insert(QStringLiteral("b\u00fccher.de/neu?seite=2"));
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    EXPECT_TRUE(dialog->summary()->text().contains(QStringLiteral("xn--bcher-kva.de")));
    EXPECT_TRUE(dialog->summary()->text().contains(QStringLiteral("left out")));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QApplication::processEvents();
    // The pattern is stored in the ASCII form and the name in the readable one. The address tried
    // below carries seite=3, not the pasted 2, and still matches, as the query is no part of the
    // rule.
    const SiteRule& added = desk.core.settings().rules().last();
    EXPECT_EQ(added.pattern, QStringLiteral("xn--bcher-kva.de/neu"));
    EXPECT_EQ(added.name, QStringLiteral("b\u00fccher.de/neu"));
    EXPECT_TRUE(desk.core.settings().matchingRule(
        QUrl(QStringLiteral("https://xn--bcher-kva.de/neu?seite=3")), false));
}

// This is the Linux build: no pane speaks of the Mac, its System Settings or a menu bar.
TEST_F(SettingsViewTest, NoPaneSpeaksOfTheMac) {
    // A browser that refuses automation is set up so that the row with the "Fix…" button is among
    // the texts. That wording is where a word about another system's settings could easily stand.
    desk.platform.automation.setCode(QStringLiteral("org.chromium.Chromium"),
                                     AutomationError::notPermitted);
    window->show();
    QStringList texts{window->window()->windowTitle()};
    for (const SettingsPane pane : allSettingsPanes()) {
        open(pane);
        // The browser states are found by background work. It is run first, then the results
        // waiting in the scheduler are delivered, and then Qt handles the updates; in another
        // order the rows would be read before they are filled.
        desk.platform.scheduler.runAllBackground();
        desk.platform.scheduler.runPending();
        QApplication::processEvents();
        for (const QLabel* l : window->window()->findChildren<QLabel*>())
            texts << l->text();
        for (const QAbstractButton* b : window->window()->findChildren<QAbstractButton*>())
            texts << b->text() << b->accessibleName() << b->toolTip();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Fix…"))) << "a refused browser's row was shown";
    // The comparison minds upper and lower case, so "Mac" does not hit a word such as "machine".
    // Hidden widgets were collected too, so a text that is not showing at the moment counts as
    // well.
    for (const char* word : {"Mac", "System Settings", "menu bar"}) {
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
    }
}

TEST_F(SettingsViewTest, ARefusedLoginSwitchGoesBackWithoutASecondCall) {
    login.registerSucceeds = false;
    open(SettingsPane::general);
    auto* sw = find<SwitchButton>("openAtLogin");
    EXPECT_FALSE(sw->isChecked());
    click(sw);
    EXPECT_FALSE(sw->isChecked());
    // Putting the switch back to off is itself a change of state. If that were handled like a
    // click, the list would hold a further call after "register", so the exact list is compared.
    EXPECT_EQ(login.calls, QStringList{QStringLiteral("register")});
    EXPECT_TRUE(written().isEmpty());

    // The pane reads the login item again when it is built again.
    login.enabled = true;
    open(SettingsPane::cat);
    open(SettingsPane::general);
    EXPECT_TRUE(find<SwitchButton>("openAtLogin")->isChecked());
}

// Start at login through the desktop's autostart folder, when that folder is a file: the
// switch stays off and says why.
TEST_F(SettingsViewTest, ALoginSwitchThatCannotBeSetSaysWhy) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QDir().mkpath(config.path());
    // An ordinary file takes the name the folder needs, so making the folder fails. Unlike taking
    // away permissions, this also works when the tests run as root.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgLoginItem item(QCoreApplication::applicationFilePath(), config.path());
    services.loginItem = &item;
    window = std::make_unique<SettingsWindow>(services);
    window->show();
    open(SettingsPane::general);
    auto* view = window->window()->pane()->findChild<LoginSwitchView*>();
    ASSERT_NE(view, nullptr);
    // Asks whether the line would show within its window, and so depends on the line's own hidden
    // state and that of the widgets around it, not on the screen.
    EXPECT_FALSE(view->failure()->isVisibleTo(window->window()));
    click(view->button());
    EXPECT_FALSE(view->button()->isChecked());
    EXPECT_TRUE(view->failure()->isVisibleTo(window->window()));
    EXPECT_TRUE(view->failure()->text().contains(QStringLiteral("autostart is a file")))
        << view->failure()->text().toStdString();
    // The reason is also given as the button's description, so that a screen reader on the switch
    // tells it and not just the label beside it.
    EXPECT_EQ(view->button()->accessibleDescription(), view->failure()->text());

    // Once the folder can be made, the next flip works and the line goes.
    QFile::remove(blocker.fileName());
    click(view->button());
    EXPECT_TRUE(view->button()->isChecked());
    EXPECT_FALSE(view->failure()->isVisibleTo(window->window()));
}

TEST_F(SettingsViewTest, TheWindowIsLetGoOnCloseAndANewOneOpensWhereItWas) {
    window->show();
    SettingsView* view = window->window();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window->nav().pane(), SettingsPane::general);
    EXPECT_EQ(view->size(), QSize(780, 580));
    window->show(QStringLiteral("browsers"));
    EXPECT_EQ(window->nav().pane(), SettingsPane::browsers);
    EXPECT_EQ(view->pane()->objectName(), QStringLiteral("browsersPane"));
    window->show(QStringLiteral("Browsers"));
    EXPECT_EQ(window->nav().pane(), SettingsPane::browsers);

    // Closing makes window() null at once, while the widget itself must last a little longer: it
    // is still asked whether it is visible. Deleting it within close() would turn that question
    // into a use of freed memory.
    view->close();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(window->window(), nullptr);
    window->show();
    EXPECT_NE(window->window(), view) << "a new window";
    view = window->window();
    EXPECT_TRUE(view->isVisible());
    // The chosen pane belongs to the navigation object and not to the widget, so it survives the
    // closing and the new window opens on it.
    EXPECT_EQ(window->nav().pane(), SettingsPane::browsers);
    EXPECT_EQ(view->pane()->objectName(), QStringLiteral("browsersPane"));

    // The list never loses its selection; the header opens Your Cat.
    view->paneList()->clearSelection();
    EXPECT_EQ(view->paneList()->selectedItems().size(), 1);
    static_cast<QAbstractButton*>(view->catHeader())->click();
    EXPECT_EQ(window->nav().pane(), SettingsPane::cat);
}

TEST_F(SettingsViewTest, AnOpenWindowLetsTheProgramQuit) {
    window->show();
    QPointer<SettingsView> open = window->window();
    ASSERT_TRUE(open->isVisible());
    // The timer fires once the event loop runs. quit() asks the open windows to close and gives up
    // if one refuses, which is what is being tested; a refusal ends in the 3 second fallback with
    // code 7, so the test fails instead of hanging.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // Only when quitting was refused; exit() asks no window.
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    // Closed like this it is let go, and a new one comes.
    EXPECT_TRUE(open.isNull());
    window->show();
    EXPECT_TRUE(window->window()->isVisible());
}

TEST_F(SettingsViewTest, PracticeHidesTheWindowFirstAndLetsItGo) {
    open(SettingsPane::cat);
    QPointer<SettingsView> view = window->window();
    hooks.visibleWindow = view;
    auto* live = window->window()->findChild<LiveCatView*>();
    ASSERT_NE(live, nullptr);
    // This cast holds because makeCatPage in the fixture builds the page on a FakeCatWebPort. The
    // page is then reported as ready and its scripts are cleared, so those read later were sent
    // because of the practice run.
    auto* port = static_cast<FakeCatWebPort*>(live->coordinator().cat().port());
    port->postReady();
    port->scripts.clear();

    // The button is found by its label. If no button bears it, the pointer stays null and click()
    // reports that.
    QAbstractButton* practice = nullptr;
    for (auto* b : window->window()->pane()->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("Practice Run"))
            practice = b;
    click(practice);
    // The plain "practice" is the point: had the window still been visible when the hook was
    // called, the recorded text would be "practice while shown".
    EXPECT_EQ(hooks.calls, QStringList{QStringLiteral("practice")});
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(port->scripts.join(QLatin1Char('\n')).contains(QStringLiteral("false")))
        << port->scripts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->window(), nullptr);
    // window() is null straight away, but the hidden widget is freed by a deferred delete. That is
    // sent here, and the guarded pointer then proves that nothing kept the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "the hidden window was kept";
    window->show();
    EXPECT_EQ(window->nav().pane(), SettingsPane::cat);
}

TEST_F(SettingsViewTest, TheBrowserListPollsOnlyWhileShown) {
    desk.platform.automation.setCode(QStringLiteral("org.chromium.Chromium"),
                                     AutomationError::none);
    open(SettingsPane::browsers);
    desk.platform.scheduler.runAllBackground();
    desk.platform.scheduler.runPending();
    QApplication::processEvents();
    // Counts just the labels that would show in the window, since a row could also hold a text for
    // a state it is not in.
    bool allowed = false;
    for (auto* l : window->window()->pane()->findChildren<QLabel*>())
        allowed = allowed || (l->isVisibleTo(window->window()) &&
                              l->text().contains(QStringLiteral("Allowed")));
    EXPECT_TRUE(allowed);
    window->window()->close();
    // The calls made while the list was shown are cleared after closing. Moving the clock on by 10
    // would then fire a poll that had been left running, and the count would no longer be zero.
    desk.platform.automation.clearCalls();
    desk.platform.scheduler.advance(10);
    EXPECT_EQ(desk.platform.automation.callCount(), 0);
}

TEST_F(SettingsViewTest, ACommunityRowOpensOnlyAWebAddress) {
    struct Case {
        const char* link;
        bool opens;
    };
    // One web address and three things that must not be handed to the desktop: no link, a local
    // file and a script. The row is there in each case, but it is enabled just for the first.
    const Case cases[] = {
        {.link = "https://chat.example.org/brisko", .opens = true},
        {.link = "", .opens = false},
        {.link = "file:///etc/passwd", .opens = false},
        {.link = "javascript:alert(1)", .opens = false},
    };
    for (const Case& c : cases) {
        // The address is read from the services given to the window, so each case builds a new
        // window after setting it. The click on a disabled row is made as well, to show that
        // nothing is opened.
        services.communityURL = QUrl(QString::fromUtf8(c.link));
        window = std::make_unique<SettingsWindow>(services);
        open(SettingsPane::general);
        QAbstractButton* row = nullptr;
        for (QAbstractButton* b : window->window()->pane()->findChildren<QAbstractButton*>())
            if (b->accessibleName() == QLatin1String("Join the Brisko Discord"))
                row = b;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->isEnabled(), c.opens) << c.link;
        desk.platform.workspace.clearOpened();
        click(row);
        EXPECT_EQ(desk.platform.workspace.opened().size(), c.opens ? 1 : 0) << c.link;
    }
}

// The design's points are logical pixels, as in the menu bar: a header keeps its title above
// its description and the body text between them on any screen.
TEST_F(SettingsViewTest, PaneHeadersAreSizedInPixelsOfTheDesign) {
    open(SettingsPane::general);
    // Takes the first visible label with exactly this text and returns the size of the font really
    // in use, which can differ from the one asked for. If there is no such label, it reports a
    // failure and returns 0, which then fails the comparison too.
    const auto pixels = [this](const char* text) {
        for (QLabel* l : window->window()->findChildren<QLabel*>())
            if (l->text() == QLatin1String(text) && l->isVisibleTo(window->window()))
                return QFontInfo(l->font()).pixelSize();
        ADD_FAILURE() << "no label " << text;
        return 0;
    };
    EXPECT_EQ(pixels("Start-up, privacy and help."), 12);
    EXPECT_EQ(pixels("Open at login"), QFontInfo(QApplication::font()).pixelSize());
    for (QLabel* l : window->window()->findChildren<QLabel*>()) {
        if (l->text() == QLatin1String("General")) {
            EXPECT_EQ(QFontInfo(l->font()).pixelSize(), 15) << "the title bar's and the header's";
        }
    }
}

// Forms scroll down where they are taller than the window, never sideways: what is wider than
// the column would be cut off at its right edge.
TEST_F(SettingsViewTest, NoPaneIsWiderThanItsColumn) {
    window->show();
    for (const SettingsPane pane : allSettingsPanes()) {
        open(pane);
        // A QScrollArea puts its widget into a viewport, so the scroll area is the parent of the
        // form's parent. Another widget in between would make the cast give null.
        QWidget* form = window->window()->pane();
        auto* scroll = qobject_cast<QAbstractScrollArea*>(form->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        // Both widths are needed. The form may have been squeezed to the column's width while its
        // content asks for more, and the minimum hint shows that; the actual width shows a form
        // that was not squeezed.
        EXPECT_LE(form->minimumSizeHint().width(), scroll->viewport()->width())
            << paneRawValue(pane).toStdString();
        EXPECT_LE(form->width(), scroll->viewport()->width()) << paneRawValue(pane).toStdString();
    }
}

// What of `w`'s text does not fit in it; empty when all of it does (or it shows none).
QString cutText(QWidget* w) {
    const auto fits = [](const QFontMetrics& fm, const QString& text, int width) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (fm.horizontalAdvance(line) > width)
                return false;
        return true;
    };
    if (auto* e = qobject_cast<ElidedLabel*>(w))
        return e->text() == e->fullText() ? QString() : e->fullText();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        QString text = l->text();
        if (text.isEmpty())
            return {};
        // Rich text is turned into plain text before it is measured, as its tags take no room on
        // screen: "<b>Hi</b>" is measured as "Hi".
        if (l->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        const QRect room =
            l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        // Wrapped text adapts to the width, so what can go wrong is the height: the label must be
        // as tall as its text needs at the width it was given.
        if (l->wordWrap())
            return l->heightForWidth(l->width()) > l->height() ? text : QString();
        const QFontMetrics fm(l->font());
        // Text without wrapping needs room for its widest line and for the height of its lines.
        // One pixel is allowed for rounding: two lines of 16 pixels need 32 and still pass in a
        // room of 31.
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        return fits(fm, text, room.width()) && lines * fm.height() <= room.height() + 1 ? QString()
                                                                                        : text;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // The style is asked for the part of the combo box that holds the text, because the full
        // width also covers the frame and the arrow.
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = false;
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, c);
        return fits(c->fontMetrics(), c->currentText(), field.width()) ? QString()
                                                                       : c->currentText();
    }
    // A button's padding and icon count too, so its size hint is compared in both directions
    // rather than the width of its text. One without text, such as a drawn control, is passed
    // over.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        return b->sizeHint().width() <= b->width() && b->sizeHint().height() <= b->height()
                   ? QString()
                   : b->text();
    }
    return {};
}

// Every text of every pane fits at the window's own size, with the longest cat name and every
// browser of the table installed, its row in each of the states a row shows.
TEST_F(SettingsViewTest, NoTextOfAnyPaneIsCut) {
    const QFontMetrics body(QApplication::font());
    const CatBreed* longest = &CatBreed::all().first();
    // The longest name is the one that is widest in the body font, not the one with the most
    // letters, since letters differ in width.
    for (const CatBreed& cat : CatBreed::all())
        if (body.horizontalAdvance(cat.name) > body.horizontalAdvance(longest->name))
            longest = &cat;
    desk.core.settings().setBreed(longest->id);
    const AutomationError states[] = {AutomationError::none, AutomationError::notPermitted,
                                      AutomationError::notRunning, AutomationError::wouldAsk};
    QSet<QString> all;
    int i = 0;
    for (const Browser& b : Browser::all()) {
        all.insert(b.bundleID);
        // The states are dealt out in turn, so browser 0 gets the first, browser 3 the fourth and
        // browser 4 the first again. With four browsers or more each state is on show in some row.
        desk.platform.automation.setCode(b.bundleID, states[i++ % 4]);
    }
    desk.platform.workspace.setInstalled(all);
    window->show();
    for (const SettingsPane pane : allSettingsPanes()) {
        SCOPED_TRACE(paneRawValue(pane).toStdString());
        open(pane);
        desk.platform.scheduler.runAllBackground();
        desk.platform.scheduler.runPending();
        // Each layout asks its parent's again on the next turn of the loop.
        QTest::qWait(50);
        for (QWidget* w : window->window()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window->window()))
                continue;
            const QString cut = cutText(w);
            EXPECT_TRUE(cut.isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << ": "
                << cut.toStdString() << " in " << w->width() << "x" << w->height() << " hint "
                << w->sizeHint().width() << "x" << w->sizeHint().height();
        }
        // The grid is in just some of the panes. Its names are asked for from the grid itself, as
        // cutText() has no case for its cells.
        if (auto* grid = window->window()->pane()->findChild<CatGrid*>()) {
            for (int c = 0; c < CatBreed::all().size(); ++c)
                EXPECT_EQ(grid->shownName(c), CatBreed::all().at(c).name);
        }
        QListWidget* list = window->window()->paneList();
        for (int row = 0; row < list->count(); ++row) {
            // A sidebar row has to hold its text, its icon and 16 pixels of spacing side by side.
            // The width is that of the row as laid out in the list.
            const QRect item = list->visualItemRect(list->item(row));
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(row)->text()) +
                          list->iconSize().width() + 16,
                      item.width())
                << list->item(row)->text().toStdString();
        }
    }
}

// The grid keeps every name on one line in its cell, also at the welcome tour's size: a
// name the cell is narrow for is drawn smaller, not cut.
TEST_F(SettingsViewTest, EveryCatNameFitsItsCellAtBothGridSizes) {
    struct Size {
        int columns;
        double cell;
        double font; // the names' size in pixels; 0: the pane's own font
    };
    // The first size has 7 columns of 52 pixel cells in the pane's font, the second 10 columns of
    // 46 with names at 11 pixels. The font is set on the box before the grid is made, so the grid
    // has it from the start. The box is the grid's parent and frees it at the end of each pass.
    for (const Size& size : {Size{7, 52, 0}, Size{10, 46, 11}}) {
        SCOPED_TRACE(size.columns);
        QWidget box;
        if (size.font > 0)
            box.setFont(systemFont(size.font));
        auto* grid = new CatGrid(size.columns, size.cell, &desk.core.images(), &box);
        box.show();
        QApplication::processEvents();
        for (int c = 0; c < CatBreed::all().size(); ++c)
            EXPECT_EQ(grid->shownName(c), CatBreed::all().at(c).name);
    }
}

// Every kind of control the keys reach shows it has them: the window looks different with
// the focus on it.
TEST_F(SettingsViewTest, KeyboardFocusIsVisibleOnEveryKindOfControl) {
    // A community address is needed for this test: without one that row is disabled and a disabled
    // widget cannot take the focus.
    services.communityURL = QUrl(QStringLiteral("https://chat.example.org/brisko"));
    window = std::make_unique<SettingsWindow>(services);
    window->show();
    SettingsView* view = window->window();
    // A widget reports the focus only while its window is the active one, so the test cannot begin
    // before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    const auto byName = [this](const char* name) -> QWidget* {
        for (QWidget* w : window->window()->pane()->findChildren<QWidget*>())
            if (w->accessibleName() == QLatin1String(name))
                return w;
        return nullptr;
    };
    struct Case {
        const char* name;
        SettingsPane pane;
        // A function and not a pointer, because a pane's controls can be looked up only once that
        // pane is open, which happens inside the loop.
        std::function<QWidget*()> control;
    };
    const Case cases[] = {
        {"a switch", SettingsPane::general, [&] { return find<QWidget>("openAtLogin"); }},
        {"a community row", SettingsPane::general,
         [&] { return byName("Join the Brisko Discord"); }},
        {"the sidebar", SettingsPane::general, [&] { return view->paneList(); }},
        {"the sidebar's cat", SettingsPane::general, [&] { return view->catHeader(); }},
        {"a cat cell", SettingsPane::cat,
         [&] { return view->pane()->findChild<CatGrid*>()->cell(3); }},
        {"a segment", SettingsPane::cat,
         [&] { return find<SegmentedControl>("catSize")->segment(1); }},
        {"the guard switch", SettingsPane::blocking, [&] { return find<QWidget>("guardOn"); }},
        {"a rule list", SettingsPane::blocking, [&] { return ruleList(); }},
        {"Add Site…", SettingsPane::blocking, [&] { return find<QWidget>("addSite"); }},
        {"Restore Default Sites", SettingsPane::blocking,
         [&] { return find<QWidget>("restoreDefaults"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.pane);
        QWidget* w = c.control();
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << "the Tab key reaches it";
        // The focus is first moved to the window itself, so that the picture taken next shows the
        // control without it. It is then given with the Tab reason, since a style may draw its
        // mark for the keyboard alone.
        view->setFocus();
        QApplication::processEvents();
        const QImage before = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        EXPECT_NE(w->grab().toImage(), before) << "nothing shows the focus";
    }
}

// The returned interface is looked after by Qt and must not be deleted by the caller. It is null
// for an object that has none.
QAccessibleInterface* accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// A screen reader hears a name, a role and a state for every control, the drawn ones too.
TEST_F(SettingsViewTest, EveryControlHasAnAccessibleNameRoleAndState) {
    window->show();
    SettingsView* view = window->window();
    DeskSettings& settings = desk.core.settings();

    // Every control the keys reach has a name.
    for (const SettingsPane pane : allSettingsPanes()) {
        open(pane);
        for (QWidget* w : view->findChildren<QWidget*>()) {
            // Passes over what is hidden, what Tab does not reach, and the scroll area around the
            // form, which is a container and not a control. For a widget that is no scroll area
            // the cast gives null, which differs from the area found, so such a widget is still
            // checked.
            if (!w->isVisibleTo(view) || !(w->focusPolicy() & Qt::TabFocus) ||
                qobject_cast<QAbstractScrollArea*>(w) == view->findChild<QScrollArea*>())
                continue;
            QAccessibleInterface* a = accessible(w);
            ASSERT_NE(a, nullptr) << w->metaObject()->className();
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
                << paneRawValue(pane).toStdString() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString();
        }
    }

    open(SettingsPane::general);
    QAccessibleInterface* header = accessible(view->catHeader());
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Nori, Guarding"));
    // The same interface is asked again without opening a pane, so the header has to make its name
    // from the guard's present state instead of one stored when it was built.
    settings.setGuardOn(false);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Nori, Guard off"));
    settings.setGuardOn(true);

    auto* sw = find<SwitchButton>("shareUsage");
    QAccessibleInterface* a = accessible(sw);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Share anonymous usage counts"));
    EXPECT_TRUE(a->state().checkable);
    EXPECT_EQ(bool(a->state().checked), settings.shareUsage());
    // The setting is changed from code and not by a click, so the switch must follow the store for
    // the announced state to be right.
    settings.setShareUsage(!settings.shareUsage());
    EXPECT_EQ(bool(a->state().checked), settings.shareUsage());

    open(SettingsPane::cat);
    auto* grid = view->pane()->findChild<CatGrid*>();
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* cell = accessible(grid->cell(i));
        EXPECT_EQ(cell->role(), QAccessible::RadioButton);
        EXPECT_EQ(cell->text(QAccessible::Name), CatBreed::all().at(i).name);
        EXPECT_EQ(bool(cell->state().checked), i == 0) << "Nori is the one chosen";
    }
    settings.setBreed(CatBreed::all().at(2).id);
    EXPECT_TRUE(accessible(grid->cell(2))->state().checked);
    EXPECT_FALSE(accessible(grid->cell(0))->state().checked);
    // An id that no breed has must clear the former choice as well, not leave the last cat marked.
    settings.setBreed(QStringLiteral("zzz"));
    for (int i = 0; i < CatBreed::all().size(); ++i)
        EXPECT_FALSE(accessible(grid->cell(i))->state().checked) << "an unknown cat is none";
    auto* size = find<SegmentedControl>("catSize");
    EXPECT_EQ(accessible(size)->text(QAccessible::Name), QStringLiteral("Size"));
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* segment = accessible(size->segment(i));
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        EXPECT_FALSE(segment->state().checked) << "175 is none of the sizes";
    }
    click(size->segment(2));
    EXPECT_TRUE(accessible(size->segment(2))->state().checked);

    open(SettingsPane::blocking);
    // The rules are painted rows without widgets, so the list itself has to offer a child for each
    // of them. The children must come in the order of siteRows(), with the same name, subtitle and
    // state.
    QAccessibleInterface* list = accessible(ruleList());
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Always closed"));
    const QList<SiteRowInfo> rows = siteRows(settings, RuleScope::Always);
    ASSERT_EQ(list->childCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QAccessibleInterface* row = list->child(i);
        EXPECT_EQ(row->text(QAccessible::Name), rows[i].name);
        EXPECT_EQ(row->text(QAccessible::Description), rows[i].subtitle);
        EXPECT_TRUE(row->state().checkable);
        EXPECT_EQ(bool(row->state().checked), rows[i].enabled) << rows[i].name.toStdString();
    }
}

TEST_F(SettingsViewTest, TheSelectedPaneKeepsItsTilesColours) {
    open(SettingsPane::blocking);
    QListWidget* list = window->window()->paneList();
    int tiles = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QIcon icon = list->item(i)->icon();
        if (icon.isNull())
            continue;
        ++tiles;
        // Qt usually tints an icon in a selected row. Comparing both modes pixel by pixel shows
        // that the tile supplies its own picture for the selected one.
        EXPECT_EQ(icon.pixmap(QSize(22, 22), QIcon::Selected).toImage(),
                  icon.pixmap(QSize(22, 22), QIcon::Normal).toImage())
            << list->item(i)->text().toStdString();
    }
    // Rows without an icon were skipped, so the count makes sure that tiles were compared at all.
    EXPECT_EQ(tiles, 5);
}

// The window on a real desktop: its title, "Open <browser>" starting behind it, Escape. A
// program of its own with Qt on xcb, run here under an Xvfb with openbox.
TEST(SettingsOnADesktop, TitleOpenBrowserAndEscape) {
#ifndef BRISKO_SETTINGS_X11
    GTEST_SKIP() << "the X11 settings program is not built";
#else
    const QString program = QStringLiteral(BRISKO_SETTINGS_X11);
    XServerOptions options;
    options.waitForWindowManager = false;
    // What the program needs is checked step by step, and a machine that lacks some of it skips
    // the test. From the start of the X server on, trouble is a failure, since everything needed
    // was found.
    if (!QFile::exists(program))
        GTEST_SKIP() << "the X11 settings program is missing";
    if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    // The program gets a temporary folder as its home, so neither its settings nor the browser it
    // starts touch those of the person running the tests.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    options.home = home.path();
    XServerSession desktop;
    const QString whyNot = desktop.start(options);
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    QProcessEnvironment env = desktopEnvironment(desktop, home.path());
    // The platform is set after the environment has been put together, so it replaces whichever
    // one the tests themselves run on. The bus address is made unusable, which keeps the program
    // away from the session bus of the real desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    const ChecksRun run = runChecks(program, {QStringLiteral("--gtest_color=no")}, env, 100000);
    // The three outcomes are kept apart: a program that did not start, one that ran out of time,
    // and one whose checks failed. The first two end the test, because the output would then be
    // incomplete.
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the X11 checks did not finish:\n" << run.output.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
    // The browser's own output goes nowhere near ours.
    EXPECT_FALSE(run.output.contains(QStringLiteral("chromium:"))) << run.output.toStdString();
    run.print();
#endif
}

} // namespace
