namespace ui
{
namespace
{
    bool isVintage()   { return themeInUse == ThemeName::Vintage; }

    /** The size of a header's drawn triangle, as a share of the font's height. */
    constexpr float triangleShare = 0.55f;

    /** Whether a font's typeface draws a character itself. A typeface read from
        font data answers a character it lacks with its "missing" glyph, so a glyph
        with the same outline as that of a character no font has counts as absent. */
    bool typefaceDraws (const juce::Font& font, juce::juce_wchar character)
    {
        auto typeface = font.getTypefacePtr();

        if (typeface == nullptr)
            return false;

        const auto outlineOf = [&typeface] (juce::juce_wchar c)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

            juce::Path outline;
            if (! glyphs.isEmpty())
                typeface->getOutlineForGlyph (glyphs.getFirst(), outline);
            return outline;
        };

        const auto outline = outlineOf (character);
        return ! outline.isEmpty() && outline != outlineOf (0xffff);
    }

    /** A small triangle in the current colour, pointing right or down, standing
        where a glyph of the font would stand in a line of text vertically centred
        in the box. */
    void fillTriangle (juce::Graphics& g, const juce::Font& font, juce::Rectangle<float> box, bool pointsRight)
    {
        const auto size = font.getHeight() * triangleShare;
        const auto baseline = box.getCentreY() + (font.getAscent() - font.getDescent()) * 0.5f;
        const auto centreY = baseline - font.getHeight() * 0.3f;
        const auto x = box.getX();

        juce::Path triangle;

        if (pointsRight)
            triangle.addTriangle (x, centreY - size * 0.5f, x, centreY + size * 0.5f, x + size * 0.8f, centreY);
        else
            triangle.addTriangle (x, centreY - size * 0.4f, x + size, centreY - size * 0.4f, x + size * 0.5f, centreY + size * 0.4f);

        g.fillPath (triangle);
    }
}

PresetBrowser::PresetBrowser (Source s)
    : source (std::move (s))
{
    setWantsKeyboardFocus (true);
    // Tab goes round the browser's own controls while it is open, and never
    // to what lies under it.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    factoryList = std::make_unique<List> (*this, true);
    userList = std::make_unique<List> (*this, false);
    addAndMakeVisible (*factoryList);
    addAndMakeVisible (*userList);

    // A dim legend on the dark field; Vintage's LCD field keeps the printed cream.
    searchBox.setTextToShowWhenEmpty ("Search presets", palette().slot (isVintage() ? 5 : 8));
    searchBox.setFont (fonts::legend (15.0f, false));
    searchBox.onTextChange = [this] { updateFilter(); };
    searchBox.onReturnKey = [this] { loadFirstMatch(); };
    searchBox.onEscapeKey = [this] { setVisible (false); };
    searchBox.addKeyListener (&plainEscapeOnly);
    addAndMakeVisible (searchBox);

    const auto setUp = [this] (juce::TextButton& button, const char* text, const char* tooltip, std::function<void()> click)
    {
        button.setButtonText (text);
        button.setTooltip (tooltip);
        button.onClick = std::move (click);
        addAndMakeVisible (button);
    };

    setUp (saveButton, "Save", "Overwrite the current user preset with the current sound",
           [this] { run (source.save, true); });
    setUp (saveAsButton, "Save As...", "Save the current sound as a new user preset",
           [this] { run (source.saveAs, false); });
    setUp (showFolderButton, "Show Folder", "Show the user preset folder in the file manager",
           [this] { run (source.showFolder, false); });
    setUp (rescanButton, "Rescan", "Re-read the user preset folder (after adding or removing files)",
           [this] { run (source.rescan, true); });
    setUp (closeButton, "Close", "", [this] { setVisible (false); });

    setVisible (false);

    // Opened with a key down (the name plate clicked while Return or a letter is
    // held), it doesn't hear that key until it goes up; nor one still down from
    // an alert it opened, whose focus comes back here; Return and Escape act
    // once per press.
    HeldKeys::guard (*this);
}

PresetBrowser::~PresetBrowser()
{
    searchBox.removeKeyListener (&plainEscapeOnly);
}

//==============================================================================
int PresetBrowser::count() const
{
    return source.count ? juce::jmax (0, source.count()) : 0;
}

juce::String PresetBrowser::name (int index) const
{
    return source.name ? source.name (index) : juce::String();
}

bool PresetBrowser::isFactory (int index) const
{
    return source.isFactory ? source.isFactory (index) : false;
}

int PresetBrowser::currentIndex() const
{
    return source.currentIndex ? source.currentIndex() : -1;
}

std::vector<PresetBrowser::Category> PresetBrowser::categories() const
{
    return source.categories ? source.categories() : std::vector<Category>();
}

bool PresetBrowser::isPresetIndex (int index) const
{
    return index >= 0 && index < count();
}

//==============================================================================
void PresetBrowser::open()
{
    const auto current = currentIndex();

    if (source.categoryOf && isPresetIndex (current))
    {
        const auto key = source.categoryOf (current);
        const auto list = categories();
        const bool known = std::any_of (list.begin(), list.end(), [&key] (const Category& c) { return c.key == key; });
        collapsedCategories.erase (known ? key : otherCategory);
    }

    refresh();
    setVisible (true);
    toFront (true);

    // Only a browser on the screen can take the focus (an owner not yet shown cannot).
    if (isShowing())
        searchBox.grabKeyboardFocus();
}

void PresetBrowser::refresh()
{
    updateFilter();
    // An index the source no longer has is not asked about.
    const auto current = currentIndex();
    saveButton.setEnabled (isPresetIndex (current) && ! isFactory (current));
    repaint();
}

void PresetBrowser::updateFilter()
{
    const auto filter = searchBox.getText().trim();
    std::vector<int> factoryIndices, userIndices;

    for (int i = 0, n = count(); i < n; ++i)
    {
        if (filter.isNotEmpty() && dv::compat::indexOfIgnoreCase (name (i), filter) < 0)
            continue;

        (isFactory (i) ? factoryIndices : userIndices).push_back (i);
    }

    const auto list = categories();
    factoryList->rows = buildRows (factoryIndices, source.categoryOf, list, collapsedCategories, filter.isNotEmpty());
    userList->rows = buildRows (userIndices, source.categoryOf, list, collapsedCategories, filter.isNotEmpty());

    const auto current = currentIndex();

    for (auto* l : { factoryList.get(), userList.get() })
    {
        l->box.updateContent();

        const auto found = std::find_if (l->rows.begin(), l->rows.end(),
                                         [current] (const Row& r) { return ! r.isHeader && r.index == current; });

        if (found != l->rows.end())
        {
            const auto row = (int) std::distance (l->rows.begin(), found);
            l->box.selectRow (row);
            l->box.scrollToEnsureRowIsOnscreen (row);
        }
        else
        {
            l->box.deselectAllRows();
        }

        l->box.repaint();
        l->repaint();
    }

    repaint();
}

void PresetBrowser::toggleCategory (const juce::String& key)
{
    if (collapsedCategories.erase (key) == 0)
        collapsedCategories.insert (key);

    updateFilter();
}

bool PresetBrowser::presetClicked (int index, bool close)
{
    // A row left over from before the presets changed names nothing to load.
    if (! isPresetIndex (index))
        return false;

    // A source without a load has nothing that can fail.
    const auto loaded = ! source.load || source.load (index);
    refresh();

    // Closed over a preset that did not load, the browser would hide the notice
    // that says why, and leave the musician believing it had.
    if (close && loaded)
        setVisible (false);

    return loaded;
}

void PresetBrowser::setNotice (const juce::String& text)
{
    if (text == notice)
        return;

    notice = text;

    if (const auto box = noticeArea(); ! box.isEmpty())
        repaint (box);
}

juce::Rectangle<int> PresetBrowser::noticeArea() const
{
    const auto left = searchBox.getRight() + 12;
    const auto right = area.getRight() - 16;
    return { left, area.getY() + 8, juce::jmax (0, right - left), juce::jmin (34, juce::jmax (0, area.getHeight() - 16)) };
}

void PresetBrowser::loadFirstMatch()
{
    for (auto* l : { factoryList.get(), userList.get() })
        for (const auto& row : l->rows)
            if (! row.isHeader)
            {
                presetClicked (row.index, true);
                return;
            }
}

void PresetBrowser::run (const std::function<void()>& command, bool thenRefresh)
{
    if (command)
        command();

    if (thenRefresh)
        refresh();
}

std::vector<PresetBrowser::Row> PresetBrowser::buildRows (const std::vector<int>& indices,
                                                          const std::function<juce::String (int)>& categoryOf,
                                                          const std::vector<Category>& categories,
                                                          const std::set<juce::String>& collapsedCategories,
                                                          bool expandAll)
{
    std::vector<Row> rows;

    const auto presetRow = [] (int index)
    {
        Row row;
        row.index = index;
        return row;
    };

    if (categories.empty() || ! categoryOf)
    {
        for (auto index : indices)
            rows.push_back (presetRow (index));
        return rows;
    }

    std::vector<juce::String> keys;
    keys.reserve (indices.size());
    for (auto index : indices)
        keys.push_back (categoryOf (index));

    const auto isCategory = [&categories] (const juce::String& key)
    {
        return std::any_of (categories.begin(), categories.end(), [&key] (const Category& c) { return c.key == key; });
    };

    const auto addGroup = [&] (const juce::String& key, const juce::String& label, bool withHeader, auto isMember)
    {
        std::vector<int> members;
        for (size_t i = 0; i < indices.size(); ++i)
            if (isMember (keys[i]))
                members.push_back (indices[i]);

        if (members.empty())
            return;

        if (withHeader)
        {
            Row header;
            header.isHeader = true;
            header.key = key;
            header.label = label.toUpperCase();
            header.count = (int) members.size();
            header.collapsed = ! expandAll && collapsedCategories.count (key) != 0;
            rows.push_back (header);

            if (header.collapsed)
                return;
        }

        for (auto index : members)
            rows.push_back (presetRow (index));
    };

    for (size_t c = 0; c < categories.size(); ++c)
    {
        const auto& key = categories[c].key;
        addGroup (key, categories[c].label, c != 0 || key != "init",
                  [&key] (const juce::String& k) { return k == key; });
    }

    addGroup (otherCategory, "Other", true, [&isCategory] (const juce::String& k) { return ! isCategory (k); });
    return rows;
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto r = area.toFloat();

    g.fillAll (p.slot (23).withAlpha ((juce::uint8) 0x59));

    g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (r.translated (0.0f, 4.0f), 8.0f);

    g.setColour (p.slot (0));
    g.fillRoundedRectangle (r, 8.0f);

    g.setColour (p.slot (isVintage() ? 5 : 3));
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f,
                            juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f), 8.0f, 1.0f);

    g.setColour (p.slot (4));
    g.setFont (fonts::engraved (16.0f, true));
    g.drawText ("PRESETS", juce::Rectangle<float> (r.getX() + 16.0f, r.getY() + 12.0f, juce::jmax (0.0f, r.getWidth() - 32.0f), 26.0f),
                juce::Justification::centredLeft, true);

    if (const auto box = noticeArea(); notice.isNotEmpty() && ! box.isEmpty())
    {
        g.setColour (withContrast (p.slot (16), p.slot (0), 4.5f));
        g.setFont (fonts::legend (14.0f, false));
        g.drawFittedText (notice, box, juce::Justification::centredLeft, 2, 0.8f);
    }
}

void PresetBrowser::resized()
{
    auto inner = area;
    inner.removeFromLeft (16);
    inner.removeFromRight (16);
    inner.removeFromTop (12);
    inner.removeFromBottom (12);

    auto top = inner.removeFromTop (26);
    top.removeFromLeft (100);
    searchBox.setBounds (top.removeFromLeft (300));

    inner.removeFromTop (12);

    auto bottom = inner.removeFromBottom (28);
    closeButton.setBounds (bottom.removeFromRight (90));
    saveButton.setBounds (bottom.removeFromLeft (96));
    bottom.removeFromLeft (8);
    saveAsButton.setBounds (bottom.removeFromLeft (96));
    bottom.removeFromLeft (8);
    showFolderButton.setBounds (bottom.removeFromLeft (124));
    bottom.removeFromLeft (8);
    rescanButton.setBounds (bottom.removeFromLeft (96));

    inner.removeFromBottom (12);

    factoryList->setBounds (inner.removeFromLeft (juce::jmax (0, inner.getWidth() / 2 - 6)));
    inner.removeFromLeft (12);
    userList->setBounds (inner);
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && ! area.contains (e.getPosition()))
        setVisible (false);
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! key.getModifiers().isAnyModifierKeyDown())
    {
        setVisible (false);
        return true;
    }

    return false;
}

bool PresetBrowser::PlainEscapeOnly::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return key.isKeyCode (juce::KeyPress::escapeKey) && key.getModifiers().isAnyModifierKeyDown();
}

//==============================================================================
PresetBrowser::List::List (PresetBrowser& owner, bool isFactoryList)
    : browser (owner), factory (isFactoryList)
{
    box.setModel (this);
    box.setRowHeight (24);
    box.setColour (juce::ListBox::backgroundColourId, palette().slot (2));
    box.setColour (juce::ListBox::outlineColourId, palette().slot (isVintage() ? 43 : 3));
    box.setOutlineThickness (1);
    addAndMakeVisible (box);
}

PresetBrowser::List::~List()
{
    box.setModel (nullptr);
}

void PresetBrowser::List::focusOfChildComponentChanged (FocusChangeType)
{
    repaint();
}

int PresetBrowser::List::getNumRows()
{
    return (int) rows.size();
}

const PresetBrowser::Row* PresetBrowser::List::rowAt (int row) const
{
    return row >= 0 && row < (int) rows.size() ? &rows[(size_t) row] : nullptr;
}

juce::String PresetBrowser::List::headerText (const Row& row)
{
    return dv::compat::utf8 (row.collapsed ? u8"\u25b8  " : u8"\u25be  ") + row.label
         + dv::compat::utf8 (u8"  \u00b7  ") + juce::String (row.count);
}

juce::String PresetBrowser::List::emptyText() const
{
    return factory ? "No matches" : "No user presets yet: use Save As...";
}

void PresetBrowser::List::resized()
{
    box.setBounds (0, 22, getWidth(), juce::jmax (0, getHeight() - 22));
}

void PresetBrowser::List::paint (juce::Graphics& g)
{
    g.setColour (palette().slot (4).withAlpha ((juce::uint8) 0xd9));
    g.setFont (fonts::engraved (13.0f, true));
    g.drawText (factory ? "FACTORY" : "USER", 0, 0, getWidth(), juce::jmin (getHeight(), 18),
                juce::Justification::centredLeft, true);
}

void PresetBrowser::List::paintOverChildren (juce::Graphics& g)
{
    // Over the list box, whose background would hide them: the mark of the
    // keyboard focus, which the arrows and Return then move and answer, a
    // ring inside its edge in the colour of the presets' names, and the text
    // of an empty list. A strip of the list's own ground parts the ring from
    // the box's outline: where the outline is as light as the ring (on a light
    // card) the two would read as one edge.
    if (box.hasKeyboardFocus (true))
    {
        const auto ring = box.getBounds().toFloat().reduced (focusRingInset);
        g.setColour (palette().slot (7));
        g.drawRoundedRectangle (ring.withWidth (juce::jmax (0.0f, ring.getWidth())).withHeight (juce::jmax (0.0f, ring.getHeight())),
                                2.0f, focusRingThickness);
    }

    if (! rows.empty())
        return;

    const auto inside = box.getBounds().reduced (8);
    g.setColour (palette().slot (8));
    g.setFont (fonts::legend (14.0f, false));
    g.drawText (emptyText(), inside.getX(), inside.getY(), juce::jmax (0, inside.getWidth()), juce::jmax (0, inside.getHeight()),
                juce::Justification::centredTop, true);
}

void PresetBrowser::List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (const auto* r = rowAt (row))
    {
        if (r->isHeader)
            paintHeader (*r, g, width, height);
        else
            paintPreset (*r, g, width, height, rowIsSelected);
    }
}

void PresetBrowser::List::paintHeader (const Row& row, juce::Graphics& g, int width, int height)
{
    const auto font = fonts::engraved (13.0f, true);
    const auto colour = palette().slot (8);
    auto textBox = juce::Rectangle<float> (10.0f, 0.0f, (float) juce::jmax (0, width - 14), (float) height);

    g.setColour (colour);
    g.setFont (font);

    const auto triangle = row.collapsed ? (juce::juce_wchar) 0x25b8 : (juce::juce_wchar) 0x25be;
    auto text = headerText (row);

    if (! typefaceDraws (font, triangle))
    {
        // The engraved typeface has no triangles: a small shape of the text's
        // colour stands in the glyph's place, before the two spaces.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (textBox.toNearestInt());
        fillTriangle (g, font, textBox, row.collapsed);

        const auto indent = font.getHeight() * triangleShare + font.getStringWidthFloat ("  ");
        text = text.substring (3);
        textBox.removeFromLeft (juce::jmin (textBox.getWidth(), indent));
    }

    g.drawText (text, textBox, juce::Justification::centredLeft, true);

    g.setColour (colour.withAlpha ((juce::uint8) 0x54));
    g.fillRect (6, height - 1, juce::jmax (0, width - 12), 1);
}

void PresetBrowser::List::paintPreset (const Row& row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A row left over from before the presets changed stands for nothing.
    if (! browser.isPresetIndex (row.index))
        return;

    const auto& p = palette();
    const bool current = row.index == browser.currentIndex();

    if (rowIsSelected || current)
    {
        const auto fill = current ? (isVintage() ? p.slot (35) : p.slot (6).withAlpha ((juce::uint8) 0xe6))
                                  : p.slot (8).withAlpha ((juce::uint8) 0x40);
        g.setColour (fill);
        g.fillRoundedRectangle (2.0f, 1.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 2), 3.0f);
    }

    g.setColour (current ? p.slot (isVintage() ? 36 : 25) : p.slot (7));
    g.setFont (fonts::legend (15.0f, current));
    g.drawText (browser.name (row.index), 10, 0, juce::jmax (0, width - 14), height, juce::Justification::centredLeft, true);
}

void PresetBrowser::List::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const auto* r = rowAt (row);

    if (r == nullptr)
        return;

    // The browser replaces the rows as it acts: work on a copy.
    const auto clicked = *r;

    if (! clicked.isHeader)
    {
        // The second click of a double-click: the first has tried this preset
        // already, and the double-click that follows acts on what came of it.
        if (e.getNumberOfClicks() > 1 && clicked.index == lastClicked.index)
        {
            // The list box has selected the row for this click: the selection
            // goes back to the playing preset, as after the first click.
            if (! lastClicked.loaded)
                browser.updateFilter();

            return;
        }

        lastClicked = { clicked.index, browser.presetClicked (clicked.index, false) };
        return;
    }

    if (! e.mods.isAltDown())
    {
        browser.toggleCategory (clicked.key);
        return;
    }

    // Alt: only this group open, or every group open when that is so already.
    std::set<juce::String> others;
    for (const auto& c : browser.categories())
        if (c.key != clicked.key)
            others.insert (c.key);

    if (clicked.key != otherCategory)
        others.insert (otherCategory);

    if (browser.collapsedCategories == others)
        browser.collapsedCategories.clear();
    else
        browser.collapsedCategories = std::move (others);

    browser.updateFilter();
}

void PresetBrowser::List::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // A header's two clicks have already toggled it twice.
    const auto* r = rowAt (row);

    if (r == nullptr || r->isHeader)
        return;

    // Its first click has tried the preset: once is enough. The browser closes
    // over a preset that loaded, and stays with the notice of one that did not.
    if (r->index == lastClicked.index)
    {
        if (lastClicked.loaded)
            browser.setVisible (false);

        return;
    }

    if (browser.isPresetIndex (r->index) && r->index == browser.currentIndex())
        browser.setVisible (false);
    else
        browser.presetClicked (r->index, true);
}

void PresetBrowser::List::returnKeyPressed (int lastRowSelected)
{
    const auto* r = rowAt (lastRowSelected);

    if (r == nullptr)
        return;

    const auto pressed = *r;

    if (pressed.isHeader)
        browser.toggleCategory (pressed.key);
    else
        browser.presetClicked (pressed.index, true);
}
}
