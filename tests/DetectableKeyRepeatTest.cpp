#include "XTestSupport.h"
#include <nesk_family/compat/dv_XlibFunction.h>

namespace
{
    /** Whether the X server sends the framework's connection a held key's
        repeats as presses alone: the server's own answer. */
    bool repeatsArePressesAlone()
    {
        using GetDetectable = Bool (*) (::Display*, Bool*);
        const auto get = dv::compat::xlibFunction<GetDetectable> ("XkbGetDetectableAutoRepeat");

        if (get == nullptr)
            return false;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        Bool supported = False;
        return get (xtest::frameworkDisplay(), &supported) && supported;
    }

    void setRepeatsArePressesAlone (bool alone)
    {
        using SetDetectable = Bool (*) (::Display*, Bool, Bool*);
        const auto set = dv::compat::xlibFunction<SetDetectable> ("XkbSetDetectableAutoRepeat");
        ASSERT_NE (set, nullptr);

        juce::XWindowSystemUtilities::ScopedXLock lock;
        Bool supported = False;
        set (xtest::frameworkDisplay(), alone ? True : False, &supported);
    }
}

// While an editor is open, the server sends the framework's connection a held
// key's repeats as presses alone, without a release before each: the
// framework's record of the keys held down then stays true while a key is
// held. When the last editor goes, the connection has what it had before.
TEST (DetectableKeyRepeat, TheConnectionHearsRepeatsAsPressesWhileAnEditorIsOpen)
{
    PresetHome home;
    auto first = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto second = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    for (const bool before : { false, true })
    {
        SCOPED_TRACE (before ? "the connection had it already" : "the connection had it not");
        setRepeatsArePressesAlone (before);
        ASSERT_EQ (repeatsArePressesAlone(), before);

        {
            auto one = std::make_unique<paneltest::OpenEditor> (*first);
            EXPECT_TRUE (repeatsArePressesAlone());
            EXPECT_TRUE (dv::compat::DetectableKeyRepeat::isActive());

            auto two = std::make_unique<paneltest::OpenEditor> (*second);
            one.reset();
            EXPECT_TRUE (repeatsArePressesAlone()) << "an editor is still open";
        }

        EXPECT_EQ (repeatsArePressesAlone(), before);
        EXPECT_FALSE (dv::compat::DetectableKeyRepeat::isActive());
    }

    setRepeatsArePressesAlone (false);
}
