#pragma once

namespace ui
{
    /**
        The overlay in which the player finds and loads presets: a dimmed backdrop
        over the whole owner, and on it a card with a search box, the factory and
        user lists side by side (each grouped under collapsible category headers)
        and the buttons Save, Save As..., Show Folder, Rescan and Close.

        The browser knows nothing of the preset store: all it shows and does goes
        through its Source, a record of callbacks its owner fills. The owner adds
        it as a hidden child above everything else, sets its bounds to the whole of
        itself and `area` to the card, and shows it with open(). Message thread only.
    */
    class PresetBrowser : public juce::Component
    {
    public:
        /** A preset category: the key categoryOf returns, and the label shown. */
        struct Category
        {
            juce::String key;
            juce::String label;
        };

        /** The callbacks through which the browser reaches the application.
            Preset indices are the owner's. count, name, isFactory, currentIndex and
            load must be set; one left empty reads as no presets, no current preset
            and no load. load returns whether the preset loaded; the owner tells the
            player why one did not (setNotice). The commands may be empty (they then
            do nothing), and an empty categoryOf or categories shows the lists
            without groups. */
        struct Source
        {
            std::function<int()> count;
            std::function<juce::String (int)> name;
            std::function<bool (int)> isFactory;
            std::function<int()> currentIndex;
            std::function<bool (int)> load;
            std::function<void()> save;
            std::function<void()> saveAs;
            std::function<void()> showFolder;
            std::function<void()> rescan;
            std::function<juce::String (int)> categoryOf;
            std::function<std::vector<Category>()> categories;
        };

        /** One line of a list: a category header or a preset. */
        struct Row
        {
            bool isHeader = false;
            int index = -1;             // the preset's index; -1 for a header
            juce::String key;           // a header's category key
            juce::String label;         // a header's label, in upper case
            int count = 0;              // a header's number of presets as filtered
            bool collapsed = false;     // a header shown collapsed
        };

        class List;

        /** The key of the catch-all group, labelled "Other". Inline, so every module
            that includes this sees the same object. */
        static inline const juce::String otherCategory { "#other" };

        explicit PresetBrowser (Source source);
        ~PresetBrowser() override;

        /** Shows the browser with the current preset's group open, takes the keyboard
            focus and hands it to the search box, whose text is kept from last time. */
        void open();

        /** Rebuilds the lists and enables Save for a current user preset. The owner
            calls it whenever the store changes while the browser is shown. */
        void refresh();

        /** Filters, groups and rebuilds both lists, and selects the current preset. */
        void updateFilter();

        /** Collapses an open group or opens a collapsed one. */
        void toggleCategory (const juce::String& key);

        /** Loads a preset and shows it as current; closes the browser if asked and
            the preset loaded: one that would not load leaves the browser open,
            where its notice says why. Returns false for a preset that would not
            load, and for an index that names none. */
        bool presetClicked (int index, bool close);

        /** A notice for the player (a preset that would not load), shown on the
            card beside the search box until it is replaced; empty shows none. */
        void setNotice (const juce::String& text);
        const juce::String& getNotice() const noexcept   { return notice; }

        /** Where the notice stands: right of the search box, up to the card's
            inner edge, two lines high. */
        juce::Rectangle<int> noticeArea() const;

        /** The rows of one list: the indices in the order given, grouped by category
            (a leading "init" group without a header, the catch-all group last),
            empty groups left out, collapsed groups reduced to their header. */
        static std::vector<Row> buildRows (const std::vector<int>& indices,
                                           const std::function<juce::String (int)>& categoryOf,
                                           const std::vector<Category>& categories,
                                           const std::set<juce::String>& collapsedCategories,
                                           bool expandAll);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&) override;

        // The source's callbacks, safe to call whichever of them is set.
        int count() const;
        juce::String name (int index) const;
        bool isFactory (int index) const;
        int currentIndex() const;
        std::vector<Category> categories() const;

        std::set<juce::String> collapsedCategories;
        Source source;
        juce::Rectangle<int> area;
        juce::TextEditor searchBox;
        std::unique_ptr<List> factoryList, userList;
        juce::TextButton saveButton, saveAsButton, showFolderButton, rescanButton, closeButton;

    private:
        /** Stops Escape with a modifier in the search box: the framework's text
            editor reports every Escape alike, and only a plain one closes. */
        struct PlainEscapeOnly : juce::KeyListener
        {
            bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        };

        bool isPresetIndex (int index) const;
        void loadFirstMatch();
        void run (const std::function<void()>& command, bool thenRefresh);

        PlainEscapeOnly plainEscapeOnly;
        juce::String notice;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
    };

    /**
        One of the browser's two lists, factory or user: a caption over a list box
        whose rows (category headers and presets) it paints itself. A click on a
        header opens or collapses its group (with Alt: only that group open, or,
        when it already was, every group); a click on a preset loads it, a
        double-click or Return loads it and closes the browser, which stays open
        with its notice when the preset would not load. A double-click tries its
        preset once, with its first click.
    */
    class PresetBrowser::List : public juce::Component,
                                public juce::ListBoxModel
    {
    public:
        List (PresetBrowser& browser, bool factory);
        ~List() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        void paint (juce::Graphics&) override;
        /** The text of an empty list, and the list's mark while it has the keyboard focus. */
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void focusOfChildComponentChanged (FocusChangeType) override;

        /** A header's text: a triangle (pointing right when collapsed, down when
            open), the label and the count, as in "▾  KEYS  ·  5". */
        static juce::String headerText (const Row&);

        /** What the list says when it has no rows. */
        juce::String emptyText() const;

        PresetBrowser& browser;
        const bool factory;
        std::vector<Row> rows;
        juce::ListBox box;

        /** The focus mark: a ring this far inside the box's edge (its centre
            line), this thick, clear of the box's 1 px outline. */
        static constexpr float focusRingInset = 3.5f, focusRingThickness = 2.0f;

    private:
        /** The preset the last click on a preset row tried, and whether it
            loaded: the second click and the double-click of the same gesture
            act on that outcome instead of trying again. */
        struct ClickedPreset
        {
            int index = -1;
            bool loaded = false;
        };

        const Row* rowAt (int row) const;
        void paintHeader (const Row&, juce::Graphics&, int width, int height);
        void paintPreset (const Row&, juce::Graphics&, int width, int height, bool rowIsSelected);

        ClickedPreset lastClicked;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (List)
    };
}
