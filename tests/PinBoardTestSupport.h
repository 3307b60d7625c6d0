#pragma once

#include "WidgetTestSupport.h"
#include "boards/ModulationBoardModel.h"
#include "boards/RoutingBoardModel.h"

/*  Helpers for the pin board tests: a small model whose cells a test sets up by
    hand (and which fails the test when the board asks about a cell outside its
    grid), a bench with a real processor, and a record of what the board repaints. */
namespace pintest
{
    using Cell = ui::PinMatrix::Cell;

    /** A grid whose holes are chosen parameters and whose other cells are switches
        or blanked, as a test sets them. */
    struct GridModel : ui::PinMatrix::Model
    {
        GridModel (int r, int c) : rows (r), columns (c) {}

        int rows, columns;
        std::vector<juce::String> groups;              // per column; empty: all "G"
        std::vector<int> sections;                     // per row; empty: all 0
        std::map<std::pair<int, int>, juce::RangedAudioParameter*> holes;
        std::map<std::pair<int, int>, int> switches;
        std::set<std::pair<int, int>> dimmed;
        std::map<std::pair<int, int>, juce::String> notes;
        juce::int64 key = 0;
        std::vector<Cell> clicked;

        void check (int r, int c) const
        {
            if (r < 0 || c < 0 || r >= rows || c >= columns)
                ADD_FAILURE() << "the board asked about (" << r << ", " << c << ") outside its "
                              << rows << " x " << columns << " grid";
        }

        int getNumRows() const override      { return rows; }
        int getNumColumns() const override   { return columns; }
        juce::String getRowName (int r) const override          { return "Row " + juce::String (r); }
        juce::Colour getRowColour (int) const override          { return ui::palette().lfoColour; }
        int getRowSection (int r) const override                { return sections.empty() ? 0 : sections[(size_t) r]; }
        juce::String getColumnName (int c) const override       { return "C" + juce::String (c); }
        juce::String getColumnGroup (int c) const override      { return groups.empty() ? "G" : groups[(size_t) c]; }
        juce::String getColumnTitle (int c) const override      { return "Column " + juce::String (c); }
        juce::Colour getColumnGroupColour (int) const override  { return ui::palette().carrierColour; }

        juce::RangedAudioParameter* getParameter (int r, int c) const override
        {
            check (r, c);
            const auto found = holes.find ({ r, c });
            return found != holes.end() ? found->second : nullptr;
        }

        bool isDimmed (int r, int c) const override
        {
            check (r, c);
            return dimmed.count ({ r, c }) != 0;
        }

        juce::String getNote (int r, int c) const override
        {
            check (r, c);
            const auto found = notes.find ({ r, c });
            return found != notes.end() ? found->second : juce::String();
        }

        juce::String getBlankedReason (int r, int c) const override
        {
            check (r, c);
            return "nothing here";
        }

        int getSwitch (int r, int c) const override
        {
            check (r, c);
            const auto found = switches.find ({ r, c });
            return found != switches.end() ? found->second : 0;
        }

        void switchClicked (int r, int c) override
        {
            check (r, c);
            clicked.push_back ({ r, c });
        }

        juce::int64 getAppearanceKey() const override   { return key; }
    };

    /** Every rectangle a board asks to repaint, in order. */
    struct RepaintLog
    {
        explicit RepaintLog (ui::PinMatrix& board)
        {
            board.repaintedForTest = [this] (juce::Rectangle<int> r) { areas.push_back (r); };
        }

        std::vector<juce::Rectangle<int>> areas;

        /** The rectangles as a sorted set, to compare with what was expected. */
        std::set<std::tuple<int, int, int, int>> set() const
        {
            std::set<std::tuple<int, int, int, int>> s;
            for (const auto& r : areas)
                s.insert ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
            return s;
        }

        static std::set<std::tuple<int, int, int, int>> setOf (const juce::RectangleList<int>& list)
        {
            std::set<std::tuple<int, int, int, int>> s;
            for (const auto& r : list)
                s.insert ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
            return s;
        }
    };

    /** A processor with a handful of matrix depths, their gestures logged. */
    struct Bench
    {
        Bench()
        {
            log.clear();
        }

        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            return *processor.parameterTree.getParameter (id);
        }

        /** Sets a plain value as a host or a preset would, and forgets it in the log. */
        void setPlain (const juce::String& id, float plain)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
            log.clear();
        }

        float plain (const juce::String& id)
        {
            return processor.parameterTree.getRawParameterValue (id)->load();
        }

        uitest::TemporaryHome home;
        KovraProcessor processor;
        uitest::GestureLog log { processor, { "mod_lfo1_pitch", "mod_lfo1_volume", "mod_lfo2_pitch",
                                              "mod_vel_volume", "mod_lfo1_lfo1rate", "feedback", "op1feedback", "algorithm" } };
    };

    /** The column of the model's page that shows a destination; -1 when none does. */
    inline int columnOf (const ModulationBoardModel& model, const juce::String& destinationId)
    {
        for (const auto& d : getModDestinations())
            if (d.id == destinationId)
                for (int c = 0; c < model.getNumColumns(); ++c)
                    if (model.getColumnTitle (c) == d.name)
                        return c;

        return -1;
    }

    /** The centre of a cell in board coordinates. */
    inline juce::Point<float> centre (const ui::PinMatrix& board, Cell c)
    {
        return board.cellBounds (c).getCentre();
    }

    inline void wheel (ui::PinMatrix& board, juce::Point<float> at, float dx, float dy, int modifiers = 0, bool reversed = false)
    {
        juce::MouseWheelDetails details { dx, dy, reversed, false, false };
        board.mouseWheelMove (uitest::mouseEvent (board, at, juce::ModifierKeys (modifiers)), details);
    }

    inline void move (ui::PinMatrix& board, juce::Point<float> at)
    {
        board.mouseMove (uitest::mouseEvent (board, at));
    }
}
