#pragma once

#include "PainterTestSupport.h"
#include "editor/KovraPanel.h"
#include "processor/KovraProcessor.h"

/*  The processor as the standalone application or a plug-in host builds it, and
    the editor opened on it the way a host opens it, for the tests of the editor
    window and the front panel. */
namespace paneltest
{
    /** A processor of the given kind: the standalone application shows the keyboard,
        a VST3 host does not. */
    inline std::unique_ptr<KovraProcessor> makeProcessor (juce::AudioProcessor::WrapperType type
                                                              = juce::AudioProcessor::wrapperType_Standalone)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<KovraProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    /** The editor opened as a host opens it; the theme goes back to Night afterwards. */
    struct OpenEditor
    {
        explicit OpenEditor (KovraProcessor& p)
            : editor (static_cast<KovraEditor*> (p.createEditor())) {}

        ~OpenEditor()
        {
            editor.reset();
            ui::setVintageCharacter ({});
            ui::setTheme (ui::ThemeName::Night);
        }

        KovraPanel& panel() const   { return *editor->getPanel(); }

        std::unique_ptr<KovraEditor> editor;
    };

    /** The value box under a knob (the label that opens an editor for a typed
        value), or null when the knob has none. */
    inline juce::Label* valueBoxOf (juce::Slider& knob)
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    /** Stores a theme name (any text) in the editor settings file. */
    inline void storeTheme (const juce::String& text)
    {
        auto settings = ui::openSettings ("Kovra FM-1");
        settings->setValue ("theme", text);
        settings->saveIfNeeded();
    }

    inline juce::String storedTheme()
    {
        return ui::openSettings ("Kovra FM-1")->getValue ("theme");
    }
}
