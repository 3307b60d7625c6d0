#include "PainterTestSupport.h"
#include "WidgetTestSupport.h"
#include "editor/PresetBrowserSource.h"

using ui::ThemeName;
using Browser = ui::PresetBrowser;
using Row = ui::PresetBrowser::Row;

namespace
{
    /** A small store behind the browser: named presets with category keys, a
        current preset, and a log of every command the browser sends. */
    struct FakeStore
    {
        struct Entry { juce::String name, key; bool factory; };

        std::vector<Entry> presets {
            { "Init", "init", true },        // 0
            { "E. Piano", "keys", true },    // 1
            { "Solid Bass", "basses", true },// 2
            { "Chip BASS", "basses", true }, // 3
            { "Sync Lead", "leads", true },  // 4
            { "Odd One", "strange", true },  // 5
            { "my bass", "basses", false },  // 6
            { juce::String::fromUTF8 (u8"\u00dcberpad"), "pads", false }, // 7
            { "Lead 2", "leads", false },    // 8
        };

        std::vector<Browser::Category> categories { { "init", "Init" }, { "keys", "Keys" },
                                                    { "basses", "Basses" }, { "leads", "Leads" } };
        int current = -1;
        std::set<int> unreadable;       // presets whose load fails, leaving the current one
        std::vector<int> loads;
        int saves = 0, savesAs = 0, folders = 0, rescans = 0;

        /** Every callback set; loading makes the preset current, unless it is
            unreadable. An index outside the list throws, so a browser that asks
            about one fails the test. */
        Browser::Source source()
        {
            Browser::Source s;
            s.count = [this] { return (int) presets.size(); };
            s.name = [this] (int i) { return presets.at ((size_t) i).name; };
            s.isFactory = [this] (int i) { return presets.at ((size_t) i).factory; };
            s.currentIndex = [this] { return current; };
            s.load = [this] (int i)
            {
                loads.push_back (i);
                if (unreadable.count (i) != 0)
                    return false;
                current = i;
                return true;
            };
            s.save = [this] { ++saves; presets.push_back ({ "Saved", "leads", false }); };
            s.saveAs = [this] { ++savesAs; };
            s.showFolder = [this] { ++folders; };
            s.rescan = [this] { ++rescans; presets.push_back ({ "Found", "keys", false }); };
            s.categoryOf = [this] (int i) { return presets.at ((size_t) i).key; };
            s.categories = [this] { return categories; };
            return s;
        }
    };

    /** The browser's owner: a panel-sized parent of its own colour, with the
        browser hidden on top and its card where the instrument's panel puts it. */
    struct Owner : juce::Component
    {
        explicit Owner (Browser::Source source) : browser (std::move (source))
        {
            setOpaque (true);
            addChildComponent (browser);
            setSize (1000, 640);
        }

        void resized() override
        {
            browser.setBounds (getLocalBounds());
            browser.area = { 12, 50, 660, 440 };
            browser.resized();
        }

        void paint (juce::Graphics& g) override   { g.fillAll (colour); }

        juce::Colour colour { 0xff3a6ea5 };
        Browser browser;
    };

    /** A list's rows in short: a preset by its index, a header as -LABEL:count when
        open and +LABEL:count when collapsed. */
    juce::String describe (const std::vector<Row>& rows)
    {
        juce::StringArray words;

        for (const auto& r : rows)
            words.add (r.isHeader ? (r.collapsed ? "+" : "-") + r.label + ":" + juce::String (r.count)
                                  : juce::String (r.index));

        return words.joinIntoString (" ");
    }

    juce::String describe (const Browser::List& list)   { return describe (list.rows); }

    int rowOf (const Browser::List& list, int index)
    {
        for (size_t r = 0; r < list.rows.size(); ++r)
            if (! list.rows[r].isHeader && list.rows[r].index == index)
                return (int) r;
        return -1;
    }

    int headerRow (const Browser::List& list, const juce::String& key)
    {
        for (size_t r = 0; r < list.rows.size(); ++r)
            if (list.rows[r].isHeader && list.rows[r].key == key)
                return (int) r;
        return -1;
    }

    std::set<juce::String> keys (std::initializer_list<const char*> list)
    {
        std::set<juce::String> result;
        for (auto* k : list)
            result.insert (k);
        return result;
    }

    juce::MouseEvent click (juce::Component& c, int modifiers = 0)
    {
        return uitest::mouseEvent (c, { 20.0f, 10.0f }, juce::ModifierKeys (modifiers));
    }

    const juce::KeyPress escape { juce::KeyPress::escapeKey };
    const juce::KeyPress shiftEscape { juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0 };
    const juce::KeyPress returnKey { juce::KeyPress::returnKey };

    /** One list row painted on the list's background, as the list box paints it. */
    juce::Image paintRow (Browser::List& list, int row, bool selected, int width = 300)
    {
        return uitest::render (width, 24, [&] (juce::Graphics& g) { list.paintListBoxItem (row, g, width, 24, selected); },
                               ui::palette().slot (2));
    }

    /** The list box's own component for a row on screen. */
    juce::Component* rowComponent (Browser::List& list, int row)
    {
        auto* content = list.box.getViewport()->getViewedComponent();
        auto* c = content->getComponentAt (5, row * list.box.getRowHeight() + 12);
        return c != content ? c : nullptr;
    }

    /** The bounds of a list row in the browser's coordinates. */
    juce::Rectangle<int> rowBounds (Browser& browser, Browser::List& list, int row)
    {
        return browser.getLocalArea (&list.box, list.box.getRowPosition (row, true));
    }
}

//==============================================================================
TEST (PresetBrowser, BuildRowsGroupsFiltersAndCollapses)
{
    // Presets 0 to 8: 0 in "init", 1 to 5 in "keys", 6 in "basses", 7 and 8 in no known group.
    const char* keyOf[] { "init", "keys", "keys", "keys", "keys", "keys", "basses", "zz", "" };
    const std::function<juce::String (int)> categoryOf = [&keyOf] (int i) { return juce::String (keyOf[i]); };
    const std::vector<Browser::Category> initKeysBasses { { "init", "Init" }, { "keys", "Keys" }, { "basses", "Basses" } };
    const std::vector<Browser::Category> withEmptyLeads { { "init", "Init" }, { "keys", "Keys" }, { "leads", "Leads" }, { "basses", "Basses" } };
    const std::vector<Browser::Category> keysFirst { { "keys", "Keys" }, { "init", "Init" } };
    const std::vector<int> all { 0, 1, 2, 3, 4, 5, 6, 7, 8 };

    struct Case
    {
        const char* what;
        std::vector<int> indices;
        bool withCategoryOf;
        std::vector<Browser::Category> categories;
        std::set<juce::String> collapsed;
        bool expandAll;
        const char* expected;
    };

    const Case cases[] {
        { "no categories: flat, in the order given", { 3, 0, 7 }, true, {}, {}, false, "3 0 7" },
        { "no categoryOf: flat", { 3, 0, 7 }, false, initKeysBasses, {}, false, "3 0 7" },
        { "init first without a header, counted groups, unknown keys last", all, true, initKeysBasses, {}, false,
          "0 -KEYS:5 1 2 3 4 5 -BASSES:1 6 -OTHER:2 7 8" },
        { "an empty group has no header", all, true, withEmptyLeads, {}, false,
          "0 -KEYS:5 1 2 3 4 5 -BASSES:1 6 -OTHER:2 7 8" },
        { "a first category other than init gets a header", all, true, keysFirst, {}, false,
          "-KEYS:5 1 2 3 4 5 -INIT:1 0 -OTHER:3 6 7 8" },
        { "members keep the order given", { 5, 1, 8 }, true, initKeysBasses, {}, false, "-KEYS:2 5 1 -OTHER:1 8" },
        { "collapsed groups show their header only", all, true, initKeysBasses, keys ({ "keys", "#other" }), false,
          "0 +KEYS:5 -BASSES:1 6 +OTHER:2" },
        { "expandAll opens every group", all, true, initKeysBasses, keys ({ "keys", "#other" }), true,
          "0 -KEYS:5 1 2 3 4 5 -BASSES:1 6 -OTHER:2 7 8" },
        { "collapsed keys that name no group have no effect", all, true, initKeysBasses, keys ({ "leads", "init", "" }), false,
          "0 -KEYS:5 1 2 3 4 5 -BASSES:1 6 -OTHER:2 7 8" },
        { "nothing given, nothing shown", {}, true, initKeysBasses, {}, false, "" },
    };

    for (const auto& c : cases)
    {
        const auto rows = Browser::buildRows (c.indices, c.withCategoryOf ? categoryOf : nullptr, c.categories, c.collapsed, c.expandAll);
        EXPECT_EQ (describe (rows), c.expected) << c.what;
    }

    // The fields of a header and of a preset row.
    const auto rows = Browser::buildRows (all, categoryOf, initKeysBasses, keys ({ "basses" }), false);
    ASSERT_EQ (rows.size(), 11u);
    const auto& header = rows[7];
    EXPECT_TRUE (header.isHeader && header.collapsed);
    EXPECT_EQ (header.index, -1);
    EXPECT_EQ (header.key, "basses");
    EXPECT_EQ (header.label, "BASSES");
    EXPECT_EQ (header.count, 1);
    const auto& other = rows[8];
    EXPECT_EQ (other.key, Browser::otherCategory);
    EXPECT_EQ (other.key, "#other");
    EXPECT_EQ (other.label, "OTHER");
    const auto& preset = rows[2];
    EXPECT_FALSE (preset.isHeader || preset.collapsed);
    EXPECT_EQ (preset.index, 1);
    EXPECT_TRUE (preset.key.isEmpty() && preset.label.isEmpty());
    EXPECT_EQ (preset.count, 0);
}

TEST (PresetBrowser, SearchOpensEveryGroupAndSelectsTheCurrentPreset)
{
    FakeStore store;
    Owner owner (store.source());
    auto& browser = owner.browser;
    auto& factory = *browser.factoryList;
    auto& user = *browser.userList;
    browser.collapsedCategories = keys ({ "basses" });
    store.current = 3;

    browser.refresh();
    EXPECT_EQ (describe (factory), "0 -KEYS:1 1 +BASSES:2 -LEADS:1 4 -OTHER:1 5");
    EXPECT_EQ (describe (user), "+BASSES:1 -LEADS:1 8 -OTHER:1 7");

    // Typing goes through the search box's own notification.
    browser.searchBox.setText ("  bASS ", true);
    paintertest::pumpMessagesUntil ([&] { return describe (factory) == "-BASSES:2 2 3"; });
    EXPECT_EQ (describe (factory), "-BASSES:2 2 3");
    EXPECT_EQ (describe (user), "-BASSES:1 6");
    EXPECT_EQ (factory.box.getSelectedRow(), rowOf (factory, 3));
    EXPECT_EQ (user.box.getNumSelectedRows(), 0);

    for (const auto* text : { "bass", "BASS", "Bass" })
    {
        browser.searchBox.setText (text, false);
        browser.updateFilter();
        EXPECT_EQ (describe (factory) + " | " + describe (user), "-BASSES:2 2 3 | -BASSES:1 6") << text;
    }

    browser.searchBox.setText ("", true);
    paintertest::pumpMessagesUntil ([&] { return describe (factory) == "0 -KEYS:1 1 +BASSES:2 -LEADS:1 4 -OTHER:1 5"; });
    EXPECT_EQ (describe (factory), "0 -KEYS:1 1 +BASSES:2 -LEADS:1 4 -OTHER:1 5");
    EXPECT_EQ (browser.collapsedCategories, keys ({ "basses" }));
    EXPECT_EQ (factory.box.getNumSelectedRows(), 0);    // the current preset's group is collapsed

    // A current preset far down a long list is selected and scrolled into view.
    for (int i = 0; i < 60; ++i)
        store.presets.push_back ({ "Key " + juce::String (i), "keys", true });
    store.current = 60;
    store.loads.clear();
    browser.setVisible (true);
    browser.updateFilter();

    const auto row = rowOf (factory, 60);
    ASSERT_GT (row, 20);
    EXPECT_EQ (factory.box.getSelectedRow(), row);
    EXPECT_EQ (user.box.getNumSelectedRows(), 0);
    const auto shown = factory.box.getViewport()->getBounds();
    const auto place = factory.box.getRowPosition (row, true);
    EXPECT_TRUE (shown.contains (place)) << shown.toString() << " " << place.toString();
    EXPECT_TRUE (store.loads.empty());
}

TEST (PresetBrowser, OpenShowsTheCurrentGroupTakesTheFocusAndKeepsTheSearch)
{
    FakeStore store;
    Owner owner (store.source());
    auto& browser = owner.browser;
    owner.addToDesktop (0);
    owner.setVisible (true);

    struct Case { int current; std::set<juce::String> before, after; };
    const Case cases[] {
        { 2, keys ({ "keys", "basses" }), keys ({ "keys" }) },           // its own group opens, the others stay
        { 5, keys ({ "keys", "#other" }), keys ({ "keys" }) },           // an unknown key opens the catch-all
        { 7, keys ({ "basses", "#other" }), keys ({ "basses" }) },       // a user preset's group, likewise
        { -1, keys ({ "keys", "#other" }), keys ({ "keys", "#other" }) },// no current preset
        { 42, keys ({ "keys", "#other" }), keys ({ "keys", "#other" }) },// a stale one
    };

    for (const auto& c : cases)
    {
        store.current = c.current;
        browser.collapsedCategories = c.before;
        browser.open();
        EXPECT_EQ (browser.collapsedCategories, c.after) << c.current;
        EXPECT_TRUE (browser.isVisible());
        browser.setVisible (false);
    }

    store.current = 2;
    browser.open();
    EXPECT_EQ (browser.factoryList->box.getSelectedRow(), rowOf (*browser.factoryList, 2));
    EXPECT_TRUE (browser.searchBox.hasKeyboardFocus (false));

    // The search text survives hiding, and the lists show it filtered on the next open.
    browser.searchBox.setText ("lead", false);
    browser.setVisible (false);
    browser.open();
    EXPECT_EQ (browser.searchBox.getText(), "lead");
    EXPECT_EQ (describe (*browser.factoryList) + " | " + describe (*browser.userList), "-LEADS:1 4 | -LEADS:1 8");

    // Keys reach the search box through the window: Escape with Shift is held back, a plain one closes.
    auto* peer = owner.getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_TRUE (peer->handleKeyPress (shiftEscape));
    paintertest::runWhatIsWaiting();
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (peer->handleKeyPress (escape));
    paintertest::pumpMessagesUntil ([&] { return ! browser.isVisible(); });
    EXPECT_FALSE (browser.isVisible());

    // Return in the search box loads the first match and closes.
    browser.open();
    browser.searchBox.setText ("lEAD", true);
    EXPECT_TRUE (peer->handleKeyPress (returnKey));
    paintertest::pumpMessagesUntil ([&] { return ! store.loads.empty(); });
    EXPECT_EQ (store.loads, std::vector<int> { 4 });
    EXPECT_FALSE (browser.isVisible());

    owner.removeFromDesktop();
}

TEST (PresetBrowser, ButtonsRunTheirCommandsThenRefresh)
{
    FakeStore store;
    Owner owner (store.source());
    auto& browser = owner.browser;

    // Texts and tooltips, in the order they were added.
    const std::tuple<juce::TextButton*, const char*, const char*> buttons[] {
        { &browser.saveButton, "Save", "Overwrite the current user preset with the current sound" },
        { &browser.saveAsButton, "Save As...", "Save the current sound as a new user preset" },
        { &browser.showFolderButton, "Show Folder", "Show the user preset folder in the file manager" },
        { &browser.rescanButton, "Rescan", "Re-read the user preset folder (after adding or removing files)" },
        { &browser.closeButton, "Close", "" },
    };

    for (const auto& [button, text, tooltip] : buttons)
    {
        EXPECT_EQ (button->getButtonText(), text);
        EXPECT_EQ (button->getTooltip(), tooltip) << text;
        EXPECT_TRUE (button->isVisible() && button->getParentComponent() == &browser) << text;
    }

    // Save is there for a current user preset only.
    const std::pair<int, bool> saving[] { { -1, false }, { 0, false }, { 5, false }, { 6, true }, { 8, true } };
    for (auto [current, enabled] : saving)
    {
        store.current = current;
        browser.refresh();
        EXPECT_EQ (browser.saveButton.isEnabled(), enabled) << current;
    }

    const auto press = [] (juce::Button& b)
    {
        b.triggerClick();
        paintertest::runWhatIsWaiting();
    };

    // Save and Rescan change what the store holds; the lists show it at once.
    browser.setVisible (true);
    press (browser.saveButton);
    EXPECT_EQ (store.saves, 1);
    EXPECT_NE (rowOf (*browser.userList, 9), -1);
    press (browser.rescanButton);
    EXPECT_EQ (store.rescans, 1);
    EXPECT_NE (rowOf (*browser.userList, 10), -1);
    press (browser.saveAsButton);
    press (browser.showFolderButton);
    EXPECT_EQ (store.savesAs, 1);
    EXPECT_EQ (store.folders, 1);
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (store.loads.empty());
    press (browser.closeButton);
    EXPECT_FALSE (browser.isVisible());

    // Empty commands do nothing, and Save and Rescan still refresh.
    auto source = store.source();
    source.save = source.saveAs = source.showFolder = source.rescan = nullptr;
    Owner bare (source);
    store.current = 6;
    bare.browser.refresh();
    for (auto* b : { &bare.browser.saveButton, &bare.browser.saveAsButton, &bare.browser.showFolderButton, &bare.browser.rescanButton })
        press (*b);
    EXPECT_EQ (store.saves + store.savesAs + store.folders + store.rescans, 4);
    EXPECT_EQ (describe (*bare.browser.userList), describe (*browser.userList));
}

TEST (PresetBrowser, LayoutOfTheCard)
{
    FakeStore store;
    Owner owner (store.source());
    auto& b = owner.browser;

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { &b.searchBox, { 128, 62, 300, 26 } },
        { b.factoryList.get(), { 28, 100, 308, 338 } },
        { b.userList.get(), { 348, 100, 308, 338 } },
        { &b.saveButton, { 28, 450, 96, 28 } },
        { &b.saveAsButton, { 132, 450, 96, 28 } },
        { &b.showFolderButton, { 236, 450, 124, 28 } },
        { &b.rescanButton, { 368, 450, 96, 28 } },
        { &b.closeButton, { 566, 450, 90, 28 } },
        { &b.factoryList->box, { 0, 22, 308, 316 } },
    };

    EXPECT_EQ (b.getBounds(), owner.getLocalBounds());
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // A card too small for its parts squeezes them to nothing rather than below it.
    b.area = { 0, 0, 20, 10 };
    b.resized();
    for (const auto& [component, bounds] : expected)
        EXPECT_TRUE (component->getWidth() >= 0 && component->getHeight() >= 0);
    EXPECT_EQ (b.factoryList->getWidth(), 0);
}

TEST (PresetBrowser, ClosingRules)
{
    FakeStore store;
    Owner owner (store.source());
    auto& browser = owner.browser;
    auto& factory = *browser.factoryList;
    auto& user = *browser.userList;
    const auto reopen = [&] { browser.open(); ASSERT_TRUE (browser.isVisible()); };

    // Keys on the browser itself.
    const std::pair<juce::KeyPress, bool> presses[] {
        { escape, true },
        { shiftEscape, false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { returnKey, false },
        { juce::KeyPress ('a'), false },
    };

    for (const auto& [key, closes] : presses)
    {
        reopen();
        EXPECT_EQ (browser.keyPressed (key), closes) << key.getTextDescription();
        EXPECT_EQ (browser.isVisible(), ! closes) << key.getTextDescription();
    }

    // Escape in the search box (its editor reports it a moment later).
    reopen();
    browser.searchBox.keyPressed (escape);
    paintertest::pumpMessagesUntil ([&] { return ! browser.isVisible(); });
    EXPECT_FALSE (browser.isVisible());

    // A press on the backdrop closes it, a press on the card does not.
    const std::pair<juce::Point<float>, bool> pressesAt[] {
        { { 5.0f, 5.0f }, true }, { { 900.0f, 300.0f }, true }, { { 300.0f, 495.0f }, true },
        { { 20.0f, 60.0f }, false }, { { 342.0f, 300.0f }, false }, { { 671.0f, 489.0f }, false },
    };

    for (const auto& [at, closes] : pressesAt)
    {
        reopen();
        browser.mouseDown (uitest::mouseEvent (browser, at));
        EXPECT_EQ (browser.isVisible(), ! closes) << at.toString();
    }

    // A click loads and stays open; a double-click or Return loads and closes.
    store.loads.clear();
    reopen();
    factory.listBoxItemClicked (rowOf (factory, 4), click (factory));
    EXPECT_EQ (store.loads, std::vector<int> { 4 });
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (factory.box.getSelectedRow(), rowOf (factory, 4));

    factory.listBoxItemDoubleClicked (rowOf (factory, 1), click (factory));
    EXPECT_EQ (store.loads.back(), 1);
    EXPECT_FALSE (browser.isVisible());

    reopen();
    user.returnKeyPressed (rowOf (user, 8));
    EXPECT_EQ (store.loads.back(), 8);
    EXPECT_FALSE (browser.isVisible());

    // The same through the list box's own row, which hears click, click, then
    // the double-click: the preset loads once. On the current preset, too.
    for (const auto preset : { 2, 2 })
    {
        reopen();
        store.loads.clear();
        if (auto* row = rowComponent (factory, rowOf (factory, preset)))
            uitest::Mouse (*row).doubleClick ({ 40.0f, 12.0f });
        EXPECT_EQ (store.loads, std::vector<int> { preset });
        EXPECT_FALSE (browser.isVisible());
    }

    // A preset that would not load: each way of loading it tries it once and
    // leaves the browser open, where the owner's notice says why, the playing
    // preset still selected.
    store.unreadable = { 7 };
    const auto doubleClickRow = [&] (Browser::List& list, int preset)
    {
        if (auto* row = rowComponent (list, rowOf (list, preset)))
            uitest::Mouse (*row).doubleClick ({ 40.0f, 12.0f });
    };
    const std::pair<const char*, std::function<void()>> failing[] {
        { "a double-click", [&] { doubleClickRow (user, 7); } },
        { "a click", [&] { user.listBoxItemClicked (rowOf (user, 7), click (user)); } },
        { "Return on its row", [&] { user.returnKeyPressed (rowOf (user, 7)); } },
        { "Return in the search box", [&]
          {
              browser.searchBox.setText ("berpad", false);
              browser.updateFilter();
              browser.searchBox.keyPressed (returnKey);
              paintertest::pumpMessagesUntil ([&] { return ! store.loads.empty(); });
          } },
    };

    for (const auto& [what, act] : failing)
    {
        reopen();
        store.loads.clear();
        act();
        EXPECT_EQ (store.loads, std::vector<int> { 7 }) << what;
        EXPECT_TRUE (browser.isVisible()) << what;
        EXPECT_EQ (store.current, 2) << what;
        EXPECT_EQ (factory.box.getSelectedRow(), rowOf (factory, 2)) << what;
        EXPECT_EQ (user.box.getNumSelectedRows(), 0) << what;
        browser.searchBox.setText ({}, false);
    }

    // After the failure, a double-click on a preset that loads closes the browser.
    browser.updateFilter();
    store.loads.clear();
    doubleClickRow (user, 6);
    EXPECT_EQ (store.loads, std::vector<int> { 6 });
    EXPECT_FALSE (browser.isVisible());
    store.unreadable.clear();

    // Return in the search box: the first factory match, else the first user match, else nothing.
    const std::pair<const char*, int> searches[] { { "", 0 }, { "b", 2 }, { "LEAD 2", 8 }, { "my", 6 }, { "zzz", -1 } };
    for (auto [text, loaded] : searches)
    {
        reopen();
        store.loads.clear();
        browser.searchBox.setText (text, false);
        browser.updateFilter();
        browser.searchBox.keyPressed (returnKey);
        if (loaded < 0)
            paintertest::runWhatIsWaiting();
        else
            paintertest::pumpMessagesUntil ([&] { return ! store.loads.empty(); });
        EXPECT_EQ (store.loads, loaded < 0 ? std::vector<int>() : std::vector<int> { loaded }) << text;
        EXPECT_EQ (browser.isVisible(), loaded < 0) << text;
    }
}

TEST (PresetBrowserList, HeadersClicksAndEmptyTexts)
{
    // Header texts, exactly.
    Row keysRow;
    keysRow.isHeader = true;
    keysRow.key = "keys";
    keysRow.label = "KEYS";
    keysRow.count = 5;
    EXPECT_EQ (Browser::List::headerText (keysRow), juce::String::fromUTF8 (u8"\u25be  KEYS  \u00b7  5"));
    keysRow.collapsed = true;
    EXPECT_EQ (Browser::List::headerText (keysRow), juce::String::fromUTF8 (u8"\u25b8  KEYS  \u00b7  5"));

    FakeStore store;
    Owner owner (store.source());
    auto& browser = owner.browser;
    auto& factory = *browser.factoryList;
    browser.open();

    // Through the list box's own rows: a click toggles; a double-click (click,
    // click, then the double-click) leaves the group as it was.
    {
        auto* header = rowComponent (factory, headerRow (factory, "basses"));
        ASSERT_NE (header, nullptr);
        uitest::Mouse mouse (*header);
        mouse.click ({ 30.0f, 12.0f });
        EXPECT_EQ (browser.collapsedCategories, keys ({ "basses" }));
        EXPECT_EQ (describe (factory), "0 -KEYS:1 1 +BASSES:2 -LEADS:1 4 -OTHER:1 5");
        mouse.doubleClick ({ 30.0f, 12.0f });
        EXPECT_EQ (browser.collapsedCategories, keys ({ "basses" }));
        mouse.click ({ 30.0f, 12.0f });
        EXPECT_TRUE (browser.collapsedCategories.empty());
        EXPECT_TRUE (store.loads.empty());
    }

    // Return on a header toggles it too.
    factory.returnKeyPressed (headerRow (factory, "keys"));
    EXPECT_EQ (browser.collapsedCategories, keys ({ "keys" }));
    factory.returnKeyPressed (headerRow (factory, "keys"));
    EXPECT_TRUE (browser.collapsedCategories.empty());

    // Alt-click: only this group open, then every group open again.
    const auto altClick = [&] (const char* key)
    {
        factory.listBoxItemClicked (headerRow (factory, key), click (factory, uitest::alt));
    };

    altClick ("basses");
    EXPECT_EQ (browser.collapsedCategories, keys ({ "init", "keys", "leads", "#other" }));
    EXPECT_EQ (describe (factory), "0 +KEYS:1 -BASSES:2 2 3 +LEADS:1 +OTHER:1");
    altClick ("basses");
    EXPECT_TRUE (browser.collapsedCategories.empty());
    altClick ("#other");
    EXPECT_EQ (browser.collapsedCategories, keys ({ "init", "keys", "basses", "leads" }));
    EXPECT_EQ (describe (factory), "0 +KEYS:1 +BASSES:2 +LEADS:1 -OTHER:1 5");
    altClick ("keys");    // from one solo to another
    EXPECT_EQ (browser.collapsedCategories, keys ({ "init", "basses", "leads", "#other" }));
    EXPECT_TRUE (store.loads.empty());

    // A row number outside the list does nothing.
    const auto before = describe (factory);
    const auto collapsed = browser.collapsedCategories;
    for (int row : { -1, (int) factory.rows.size(), 99 })
    {
        factory.listBoxItemClicked (row, click (factory));
        factory.listBoxItemClicked (row, click (factory, uitest::alt));
        factory.listBoxItemDoubleClicked (row, click (factory));
        factory.returnKeyPressed (row);
        const auto image = paintRow (factory, row, true);
        EXPECT_TRUE (uitest::whereNotColour (image, ui::palette().slot (2), 0).isEmpty()) << row;
    }
    EXPECT_EQ (describe (factory), before);
    EXPECT_EQ (browser.collapsedCategories, collapsed);
    EXPECT_TRUE (store.loads.empty());
    EXPECT_TRUE (browser.isVisible());

    // Empty lists say so, each in its own words, over the list box.
    EXPECT_EQ (factory.emptyText(), "No matches");
    EXPECT_EQ (browser.userList->emptyText(), "No user presets yet: use Save As...");
    browser.searchBox.setText ("zzz", false);
    browser.updateFilter();
    for (auto* list : { browser.factoryList.get(), browser.userList.get() })
    {
        EXPECT_TRUE (list->rows.empty());
        const auto image = uitest::render (*list);
        const auto inside = list->box.getBounds().reduced (8).withHeight (20);
        EXPECT_GT (paintertest::countColour (image, inside, ui::palette().slot (8), 40), 20) << list->emptyText();
    }
}

TEST (PresetBrowser, DrawingInEachTheme)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    const auto& themes = uitest::allThemes;

    for (const auto& [theme, themeName] : themes)
    {
        SCOPED_TRACE (themeName);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& p = ui::palette();

        FakeStore store;
        store.presets.push_back ({ "A preset whose name is far too long to fit in its row of the list, so it is cut short", "leads", true });
        store.current = 1;
        Owner owner (store.source());
        auto& browser = owner.browser;
        auto& factory = *browser.factoryList;
        browser.collapsedCategories = keys ({ "#other" });
        browser.open();

        // The player selects another row: the current one stays lit.
        const auto currentRow = rowOf (factory, 1), selectedRow = rowOf (factory, 3), plainRow = rowOf (factory, 2);
        factory.box.selectRow (selectedRow);
        const auto image = uitest::render (owner);
        uitest::savePng (image, juce::String ("preset-browser-") + themeName);

        const auto list = p.slot (2);
        const auto probe = [&] (int row) { const auto r = rowBounds (browser, factory, row); return juce::Point<int> (r.getX() + 5, r.getCentreY()); };
        const auto at = [&] (juce::Point<int> pt) { return image.getPixelAt (pt.x, pt.y); };

        EXPECT_TRUE (uitest::pixelIs (image, 900, 300, owner.colour.overlaidWith (p.slot (23).withAlpha ((juce::uint8) 0x59))));
        EXPECT_TRUE (uitest::pixelIs (image, 342, 300, p.slot (0)));
        EXPECT_TRUE (uitest::pixelIs (image, 20, 470, p.slot (0)));
        const auto currentFill = theme == ThemeName::Vintage ? p.slot (35) : list.overlaidWith (p.slot (6).withAlpha ((juce::uint8) 0xe6));
        EXPECT_TRUE (uitest::near (at (probe (currentRow)), currentFill)) << uitest::hex (at (probe (currentRow)));
        EXPECT_TRUE (uitest::near (at (probe (selectedRow)), list.overlaidWith (p.slot (8).withAlpha ((juce::uint8) 0x40))))
            << uitest::hex (at (probe (selectedRow)));
        EXPECT_TRUE (uitest::near (at (probe (plainRow)), list)) << uitest::hex (at (probe (plainRow)));
        EXPECT_GT (paintertest::countColour (image, { 28, 62, 90, 26 }, p.slot (4), 40), 20);    // the title

        // The header's triangle: ink of the header colour where its glyph stands,
        // pointing down when open and right when collapsed.
        const auto triangleIn = [&] (int row)
        {
            const auto r = rowBounds (browser, factory, row);
            const auto glyph = image.getClippedImage ({ r.getX() + 9, r.getY(), 10, r.getHeight() - 2 });
            return uitest::whereNotColour (glyph, p.slot (2), 40);
        };
        const auto down = triangleIn (headerRow (factory, "keys"));
        const auto right = triangleIn (headerRow (factory, "#other"));
        EXPECT_FALSE (down.isEmpty() || right.isEmpty());
        EXPECT_GT (down.getWidth(), down.getHeight());
        EXPECT_GT (right.getHeight(), right.getWidth());

        // No hover highlight: the pointer over a row changes nothing.
        auto* row = rowComponent (factory, plainRow);
        ASSERT_NE (row, nullptr);
        const auto event = uitest::mouseEvent (*row, { 40.0f, 12.0f });
        row->mouseEnter (event);
        row->mouseMove (event);
        EXPECT_TRUE (uitest::sameImage (uitest::render (owner), image));

        // A long name ends in an ellipsis inside its row.
        const auto longRow = paintRow (factory, rowOf (factory, 9), false);
        const auto ink = uitest::whereNotColour (longRow, list, 40);
        EXPECT_LE (ink.getRight(), 300 - 4);
        EXPECT_GE (ink.getRight(), 300 - 20);

        // A search that finds nothing: both lists say so.
        browser.searchBox.setText ("zzz", false);
        browser.updateFilter();
        uitest::savePng (uitest::render (owner), juce::String ("preset-browser-empty-") + themeName);

        browser.setVisible (false);
    }

    lookAndFeel->lookAndFeel.applyPalette();
}

TEST (PresetBrowser, NoticeStandsBesideTheSearchBox)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    const auto notice = "Couldn't load " + dv::compat::utf8 ("\xe2\x80\x9c") + "Broken Pad"
                      + dv::compat::utf8 ("\xe2\x80\x9d") + ": it is not well-formed XML";

    for (const auto& [theme, themeName] : uitest::allThemes)
    {
        SCOPED_TRACE (themeName);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& p = ui::palette();

        FakeStore store;
        store.current = 1;
        Owner owner (store.source());
        auto& browser = owner.browser;
        browser.open();

        // Right of the search box to the card's inner edge, two lines high.
        const auto area = browser.noticeArea();
        EXPECT_EQ (area, juce::Rectangle<int> (440, 58, 216, 34));

        const auto without = uitest::render (owner);
        auto& requests = uitest::RepaintCounter::on (browser);
        requests.clear();
        browser.setNotice (notice);
        EXPECT_EQ (requests.total(), area) << "only the notice is painted again";
        requests.clear();
        browser.setNotice (notice);
        EXPECT_EQ (requests.count(), 0) << "the same notice again asks for nothing";

        const auto with = uitest::render (owner);
        uitest::savePng (with, juce::String ("preset-browser-notice-") + themeName);

        // The notice's ink stands inside its area, readable on the card, and
        // nothing else of the browser changed.
        const auto ink = uitest::whereNotColour (with.getClippedImage (area), p.slot (0), 8);
        EXPECT_FALSE (ink.isEmpty());
        EXPECT_GE (uitest::strongestContrast (with, area, p.slot (0)), 4.5f);
        EXPECT_GT (ink.getWidth(), area.getWidth() / 2);

        auto outside = with.createCopy();
        {
            juce::Graphics g (outside);
            g.drawImageAt (without.getClippedImage (area), area.getX(), area.getY());
        }
        EXPECT_TRUE (uitest::sameImage (outside, without));

        // An empty notice takes it away again.
        requests.clear();
        browser.setNotice ({});
        EXPECT_EQ (requests.total(), area);
        EXPECT_TRUE (uitest::sameImage (uitest::render (owner), without));
        browser.setVisible (false);
    }

    lookAndFeel->lookAndFeel.applyPalette();
}

TEST (PresetBrowser, OverTheRealStore)
{
    PresetHome home;
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    lookAndFeel->lookAndFeel.applyPalette();
    KovraProcessor processor;
    auto& store = processor.presetManager;
    auto& tree = processor.parameterTree;

    const auto gainOf = [&tree] { return tree.getRawParameterValue ("gain")->load(); };
    const std::tuple<const char*, const char*, float> saved[] { { "2 Pad", "pads", 0.25f }, { "10 Lead", "leads", 0.6f }, { "x", "weird", 0.5f } };
    for (const auto& [name, category, gain] : saved)
    {
        tree.getParameter ("gain")->setValueNotifyingHost (gain);
        ASSERT_TRUE (store.savePreset (name, category)) << name;
    }
    store.loadPreset (0);
    const auto initGain = gainOf();

    std::unique_ptr<Owner> owner;
    owner = std::make_unique<Owner> (makePresetBrowserSource (store,
        [&owner] { if (owner != nullptr && owner->browser.isVisible()) owner->browser.refresh(); },
        [&store] (const juce::String& name, const juce::String& category) { store.savePreset (name, category); },
        {}));
    auto& browser = owner->browser;
    auto& factory = *browser.factoryList;
    auto& user = *browser.userList;
    browser.open();

    // Init on top without a header, then the bank's groups in the configured order.
    ASSERT_FALSE (factory.rows.empty());
    EXPECT_FALSE (factory.rows[0].isHeader);
    EXPECT_EQ (browser.name (factory.rows[0].index), "Init");
    EXPECT_EQ (factory.box.getSelectedRow(), 0);

    juce::StringArray headers;
    int presets = 0;
    for (const auto& r : factory.rows)
    {
        if (r.isHeader)
            headers.add (r.label + ":" + juce::String (r.count));
        else
            ++presets;
    }
    EXPECT_EQ (headers.joinIntoString (" "), "KEYS:5 ORGANS:4 BASSES:9 LEADS:8 PADS:9 RHYTHMIC:4 MALLETS:3 DRUMS:3 WINDS AND STRINGS:3");
    EXPECT_EQ (presets, 49);

    // The user files, grouped by the categories they were saved with.
    EXPECT_EQ (describe (user), "-LEADS:1 50 -PADS:1 49 -OTHER:1 51");
    EXPECT_EQ (browser.name (49), "2 Pad");
    EXPECT_EQ (browser.name (50), "10 Lead");
    EXPECT_FALSE (browser.saveButton.isEnabled());

    // A click on "10 Lead" loads it: it becomes current, selected and lit.
    user.listBoxItemClicked (rowOf (user, 50), click (user));
    EXPECT_EQ (store.current, 50);
    EXPECT_EQ (tree.state.getProperty ("presetName").toString(), "10 Lead");
    EXPECT_EQ (gainOf(), tree.getParameter ("gain")->convertFrom0to1 (0.6f));
    EXPECT_NE (gainOf(), initGain);
    EXPECT_EQ (browser.currentIndex(), 50);
    EXPECT_EQ (user.box.getSelectedRow(), rowOf (user, 50));
    EXPECT_EQ (factory.box.getNumSelectedRows(), 0);
    EXPECT_TRUE (browser.saveButton.isEnabled());
    EXPECT_TRUE (browser.isVisible());

    uitest::savePng (uitest::render (*owner), "preset-browser-store");
    const auto row = paintRow (user, rowOf (user, 50), false);
    EXPECT_TRUE (uitest::near (row.getPixelAt (5, 12), ui::palette().slot (2).overlaidWith (ui::palette().slot (6).withAlpha ((juce::uint8) 0xe6))));

    // Save writes the current user preset again; Rescan finds a file added behind the store's back.
    browser.saveButton.triggerClick();
    paintertest::pumpMessagesUntil ([&] { return store.current == 50; });
    EXPECT_EQ (store.current, 50);
    home.write ("Found.kovra", store.fileForName ("x").loadFileAsString());
    browser.rescanButton.triggerClick();
    paintertest::pumpMessagesUntil ([&] { return browser.name (51) == "Found"; });
    EXPECT_EQ (describe (user), "-LEADS:1 50 -PADS:1 49 -OTHER:2 51 52");
    EXPECT_EQ (browser.name (51), "Found");
}

TEST (PresetBrowser, BadInputDoesNothing)
{
    // Nothing set at all: no presets, no current preset, nothing to load.
    {
        Owner owner (Browser::Source {});
        auto& browser = owner.browser;
        browser.open();
        browser.searchBox.setText ("a", true);
        paintertest::runWhatIsWaiting();
        browser.searchBox.keyPressed (returnKey);
        for (auto* b : { &browser.saveButton, &browser.saveAsButton, &browser.showFolderButton, &browser.rescanButton })
            b->triggerClick();
        paintertest::runWhatIsWaiting();
        browser.presetClicked (0, true);
        browser.factoryList->listBoxItemClicked (0, click (*browser.factoryList));
        EXPECT_TRUE (browser.isVisible());
        EXPECT_TRUE (browser.factoryList->rows.empty() && browser.userList->rows.empty());
        EXPECT_FALSE (browser.saveButton.isEnabled());
        EXPECT_EQ (browser.currentIndex(), -1);
        uitest::render (owner);
    }

    // Only a count: presets without names, all on the user side, none current.
    {
        Browser::Source source;
        source.count = [] { return 3; };
        Owner owner (std::move (source));
        owner.browser.open();
        EXPECT_EQ (describe (*owner.browser.userList), "0 1 2");
        owner.browser.userList->listBoxItemDoubleClicked (1, click (*owner.browser.userList));
        EXPECT_FALSE (owner.browser.isVisible());
        uitest::render (owner);
    }

    FakeStore store;
    Owner owner (store.source());
    auto& browser = owner.browser;
    auto& factory = *browser.factoryList;
    auto& user = *browser.userList;

    // A current index past the end selects and lights nothing.
    store.current = 99;
    browser.open();
    EXPECT_EQ (factory.box.getNumSelectedRows() + user.box.getNumSelectedRows(), 0);
    for (size_t r = 0; r < factory.rows.size(); ++r)
        EXPECT_EQ (paintertest::countColour (paintRow (factory, (int) r, false), { 0, 0, 300, 24 }, ui::palette().slot (6), 30), 0) << r;

    // Rows left over from before the store shrank name nothing: no paint, no load.
    store.current = 8;
    browser.refresh();
    const auto stale = rowOf (user, 8);
    const auto staleFactory = rowOf (factory, 5);
    store.presets.resize (5);
    EXPECT_TRUE (uitest::whereNotColour (paintRow (user, stale, true), ui::palette().slot (2), 0).isEmpty());
    user.listBoxItemClicked (stale, click (user));
    user.listBoxItemDoubleClicked (stale, click (user));
    user.returnKeyPressed (stale);
    factory.returnKeyPressed (staleFactory);
    browser.presetClicked (7, true);
    browser.presetClicked (-1, true);
    EXPECT_TRUE (store.loads.empty());
    EXPECT_TRUE (browser.isVisible());
    browser.refresh();
    EXPECT_EQ (describe (user), "");

    // A name beyond ASCII is shown, and found in any case.
    store = FakeStore();
    store.current = -1;
    for (const auto* text : { u8"\u00fcberpad", u8"\u00dcBERPAD", u8"BERp", u8"\u00dcber" })
    {
        browser.searchBox.setText (juce::String::fromUTF8 (text), false);
        browser.updateFilter();
        EXPECT_EQ (describe (user), "-OTHER:1 7") << text;
    }
    EXPECT_EQ (dv::compat::indexOfIgnoreCase (juce::String::fromUTF8 (u8"Gro\u00dfe \u00c9TUDE \u0416\u0443\u043a"),
                                             juce::String::fromUTF8 (u8"\u00e9tude \u0436\u0423")), 6);

    const auto umlaut = paintRow (user, rowOf (user, 7), false);
    store.presets[7].name = "Uberpad";
    const auto plain = paintRow (user, rowOf (user, 7), false);
    const auto firstLetter = [] (const juce::Image& image)
    {
        return uitest::whereNotColour (image.getClippedImage ({ 8, 0, 10, 24 }), ui::palette().slot (2), 40);
    };
    EXPECT_FALSE (firstLetter (umlaut).isEmpty());
    EXPECT_LT (firstLetter (umlaut).getY() + 1, firstLetter (plain).getY());    // the dots stand above the U
}

// The browser's buttons and lists take the keyboard focus, and the one that has
// it wears a mark in every theme, as the alerts' buttons do: a ring just inside
// its edge that stands 3:1 from the face beside it and from the same place when
// the focus is elsewhere. On a list the arrows and Return are then its, and its
// ring stands apart from the list's outline, a strip of the list's ground
// between them. The lists keep what they painted, as a window does, and paint
// again only where they ask to: the ring must show when the focus comes and go
// when it goes.
TEST (PresetBrowser, TheFocusedControlIsMarkedInEveryTheme)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;

    for (const auto& [theme, themeName] : uitest::allThemes)
    {
        SCOPED_TRACE (themeName);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        FakeStore store;
        store.current = 6;    // a user preset: Save is enabled
        Owner owner (store.source());
        owner.addToDesktop (0);
        owner.setVisible (true);
        auto& browser = owner.browser;
        browser.open();
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&browser] { return browser.searchBox.hasKeyboardFocus (false); }));

        struct Control
        {
            juce::String name;
            juce::Component* control;
            std::vector<float> heights;     // where the ring is looked for, as shares of the height
            int ringX;                      // and how far in from the left edge
            bool partedFromOutline;
        };

        std::vector<Control> controls;
        for (auto* button : { &browser.saveButton, &browser.saveAsButton, &browser.showFolderButton, &browser.rescanButton, &browser.closeButton })
            controls.push_back ({ button->getButtonText().removeCharacters (". ").toLowerCase(), button, { 0.5f }, 2, false });
        controls.push_back ({ "factory-list", &browser.factoryList->box, { 0.2f, 0.5f, 0.8f }, 3, true });
        controls.push_back ({ "user-list", &browser.userList->box, { 0.2f, 0.5f, 0.8f }, 3, true });

        for (auto* list : { browser.factoryList.get(), browser.userList.get() })
            list->setBufferedToImage (true);
        uitest::render (owner);

        for (const auto& c : controls)
        {
            SCOPED_TRACE (c.name);
            ASSERT_TRUE (c.control->getWantsKeyboardFocus());
            c.control->grabKeyboardFocus();
            ASSERT_TRUE (c.control->hasKeyboardFocus (true));
            const auto focused = uitest::render (owner);
            uitest::savePng (focused, "preset-browser-focus-" + juce::String (themeName) + "-" + c.name);

            browser.searchBox.grabKeyboardFocus();
            const auto unfocused = uitest::render (owner);

            for (const auto y : c.heights)
            {
                const auto at = [&] (int x) { return owner.getLocalPoint (c.control, juce::Point<int> (x, juce::roundToInt (y * (float) c.control->getHeight()))); };
                EXPECT_TRUE (uitest::marksFocus (focused, unfocused, at (c.ringX)));

                if (c.partedFromOutline)
                {
                    const auto ring = focused.getPixelAt (at (c.ringX).x, at (c.ringX).y);
                    const auto strip = focused.getPixelAt (at (1).x, at (1).y);
                    EXPECT_GE (ui::contrastRatio (ring, strip), 3.0f) << "the ring runs into the outline: "
                                                                      << uitest::hex (ring) << " beside " << uitest::hex (strip);
                }
            }
        }

        for (auto* list : { browser.factoryList.get(), browser.userList.get() })
            list->setBufferedToImage (false);
    }
}
