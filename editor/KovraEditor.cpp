#include "KovraEditor.h"
#include "KovraPanel.h"
#include "../processor/KovraProcessor.h"

KovraEditor::KovraEditor (KovraProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      inHost (p.wrapperType != juce::AudioProcessor::wrapperType_Standalone),
      ownConstrainer (getConstrainer()),
      keyboardFocusKeeper (*this,
                           [this]
                           {
                               if (inHost)
                                   dv::compat::HostKeyboardFocus::giveBack (*this);
                           },
                           [this]
                           {
                               return inHost && dv::compat::HostKeyboardFocus::focusMovedWithinHostWindow (*this);
                           })
{
    if (inHost)
        hostKeyboardFocus.watchHostWindowOf (*this, [this] { keyboardFocusKeeper.hostWindowActivated(); });

    tooltipWindow.setName ("tooltip");
    tooltipWindow.setAlwaysOnTop (true);
    tooltipWindow.setOpaque (true);

    openEditors().push_back (this);

    ui::useCabinetWood();
    ui::familyMenuHeadingsEverywhere() = true;
    ui::setVintageCharacter (applyVintageCharacter);

    // The settings file may name another theme or help choice than the editors
    // already open show (another process wrote it, or it could not be written):
    // those follow what this one reads.
    const auto themeBefore = ui::themeInUse;
    const auto helpBefore = ui::helpIsShown;
    ui::setTheme (ui::savedTheme (settingsName));
    ui::helpIsShown = ui::savedHelp (settingsName);
    lookAndFeel->lookAndFeel.applyPalette();

    if (ui::themeInUse != themeBefore || ui::helpIsShown != helpBefore)
        rebuildOtherEditors (this);

    // No control of the panel is handed the keyboard focus unasked: the editor
    // takes none itself (a window given the focus back leaves it where the panel
    // put it), and neither the window's default nor Tab reaches into it.
    setWantsKeyboardFocus (false);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    createPanel();
    setResizable (true, true);
    updateSizeLimits();
}

KovraEditor::~KovraEditor()
{
    auto& editors = openEditors();
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
}

std::vector<KovraEditor*>& KovraEditor::openEditors()
{
    static std::vector<KovraEditor*> editors;
    return editors;
}

void KovraEditor::rebuildOtherEditors (const KovraEditor* except)
{
    for (auto* editor : openEditors())
    {
        if (editor == except)
            continue;

        // Queued: the change may come from a click on a button of a panel that
        // is about to be replaced, and an editor may be gone by the time it runs.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KovraEditor> (editor)]
        {
            if (auto* e = safe.getComponent())
                e->rebuildPanel();
        });
    }
}

// The processor's editor is defined here, beside the editor, so that the
// processor itself never includes the user interface.
juce::AudioProcessorEditor* KovraProcessor::createEditor()
{
    return new KovraEditor (*this);
}

void KovraEditor::applyVintageCharacter (ui::Palette& palette)
{
    palette.disabledAlpha = 0.5f;
    palette.dimmedPinAlpha = 0.5f;
    palette.printedMenuHeadings = true;
    palette.ledMeters = true;
    palette.lcdFields = true;
}

int KovraEditor::cheekWidthFor (int width, int panelWidth) noexcept
{
    return juce::roundToInt ((double) width * cheekWidth / (panelWidth + 2 * cheekWidth));
}

void KovraEditor::createPanel()
{
    if (panel != nullptr)
        removeChildComponent (panel.get());

    panel = std::make_unique<KovraPanel> (processor);
    addAndMakeVisible (*panel);

    panel->onSizeChanged = [this] { updateSizeLimits(); };
    panel->onHelpSwitched = [this] { rebuildOtherEditors (this); };

    // The tooltip window asks the window system where the mouse is several times
    // a second; while the panel rests, so does it.
    panel->onRestingChanged = [this] (bool resting)
    {
        auto& mousePolling = ui::privateTimerOf<juce::TooltipWindow> (tooltipWindow);

        if (resting)
            mousePolling.stopTimer();
        else
            mousePolling.startTimer (tooltipPollMs);
    };
    panel->onNextTheme = [safe = juce::Component::SafePointer<KovraEditor> (this)]
    {
        // The button that asks belongs to the panel the change deletes.
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* editor = safe.getComponent())
                editor->nextTheme();
        });
    };
}

bool KovraEditor::tooltipsPolling() const
{
    return ui::privateTimerOf<juce::TooltipWindow> (const_cast<juce::TooltipWindow&> (tooltipWindow)).isTimerRunning();
}

void KovraEditor::updateSizeLimits()
{
    if (panel == nullptr)
        return;

    // The saved scale is read before the limits are set: setting them re-applies
    // the window's bounds, and the resize that follows would store a scale of its own.
    const auto scale = processor.windowScale();
    const auto w0 = panel->getWidth() + 2 * cheekWidth, h0 = panel->getHeight();
    const auto aspect = h0 > 0 ? juce::jmax (0.0, (double) w0 / h0) : 0.0;

    if (auto* hostConstrainer = getConstrainer(); hostConstrainer != nullptr && hostConstrainer != ownConstrainer)
    {
        hostConstrainer->setFixedAspectRatio (aspect);
    }
    else
    {
        setResizeLimits (juce::roundToInt (minimumScale * w0), juce::roundToInt (minimumScale * h0),
                         juce::roundToInt (maximumScale * w0), juce::roundToInt (maximumScale * h0));
        ownConstrainer->setFixedAspectRatio (aspect);
    }

    setSize (juce::roundToInt (scale * w0), juce::roundToInt (scale * h0));
    resized();
}

KovraEditor::Fit KovraEditor::fitFor (int width, int height, int panelWidth, int panelHeight) noexcept
{
    Fit fit;

    if (panelWidth < 1 || panelHeight < 1)
        return fit;

    const auto w0 = (double) (panelWidth + 2 * cheekWidth), h0 = (double) panelHeight;
    const auto byWidth = width / w0, byHeight = height / h0;

    // At the aspect the window asks for (to the pixel its rounding may cost), or
    // taller, the width sets the scale and the panel fills the space between the
    // cheeks exactly, centred in the height.
    const auto cheekByWidth = cheekWidthFor (width, panelWidth);
    const auto panelByWidth = (double) (width - 2 * cheekByWidth) / panelWidth;

    if (byWidth * h0 <= height + 1.0 && byWidth >= minimumScale && byWidth <= maximumScale)
    {
        fit.scale = (float) byWidth;
        fit.cheek = cheekByWidth;
        fit.panelScale = (float) panelByWidth;
        fit.panelOrigin = { cheekByWidth, juce::jmax (0, juce::roundToInt ((height - panelByWidth * panelHeight) / 2.0)) };
        return fit;
    }

    // Otherwise the smaller ratio, held to the scale range, and the panel centred
    // between the cheeks; a window smaller than the range allows shows the panel's
    // top left part.
    const auto scale = juce::jlimit ((double) minimumScale, (double) maximumScale,
                                     std::isfinite (byHeight) ? juce::jmin (byWidth, byHeight) : byWidth);
    const auto cheek = juce::roundToInt (scale * cheekWidth);
    const auto spareWidth = width - 2 * cheek - scale * panelWidth;
    const auto spareHeight = height - scale * panelHeight;

    fit.scale = (float) scale;
    fit.cheek = cheek;
    fit.panelScale = (float) scale;
    fit.panelOrigin = { cheek + juce::jmax (0, juce::roundToInt (spareWidth / 2.0)),
                        juce::jmax (0, juce::roundToInt (spareHeight / 2.0)) };
    return fit;
}

void KovraEditor::resized()
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;

    const auto fit = fitFor (getWidth(), getHeight(), panel->getWidth(), panel->getHeight());
    panel->setTransform (juce::AffineTransform::scale (fit.panelScale)
                             .translated ((float) fit.panelOrigin.x, (float) fit.panelOrigin.y));

    // The scale in use, so that the window opens as it is now.
    processor.uiScale.store (fit.scale, std::memory_order_release);
}

std::unique_ptr<juce::ComponentTraverser> KovraEditor::createKeyboardFocusTraverser()
{
    return ui::KeyboardFocusKeeper::createTraverser();
}

void KovraEditor::paint (juce::Graphics& g)
{
    if (panel == nullptr)
        return;

    // Where the window is not of the panel's aspect, the panel's own ground
    // surrounds it between the cheeks.
    g.fillAll (ui::palette().slot (0));

    const auto fit = fitFor (getWidth(), getHeight(), panel->getWidth(), panel->getHeight());
    ui::EndCheeks::paint (g, getWidth(), getHeight(), juce::jmax (0, fit.cheek));
}

void KovraEditor::paintOverChildren (juce::Graphics& g)
{
    if (panel == nullptr)
        return;

    // The left cheek throws a short shadow onto the panel.
    const auto c = (float) fitFor (getWidth(), getHeight(), panel->getWidth(), panel->getHeight()).cheek;
    const auto k = c / (float) cheekWidth;
    const auto w = juce::jmax (0, juce::roundToInt (6.0f * k));
    if (w == 0)
        return;

    const auto shadow = ui::palette().slot (23);
    g.setGradientFill (juce::ColourGradient (shadow.withAlpha ((juce::uint8) 0x57), c, 0.0f,
                                             shadow.withAlpha ((juce::uint8) 0), c + (float) w, 0.0f, false));
    g.fillRect (juce::Rectangle<float> (c, 0.0f, (float) w, (float) getHeight()));
}

void KovraEditor::nextTheme()
{
    const auto next = static_cast<ui::ThemeName> (((int) ui::themeInUse + 1) % 3);
    ui::setTheme (next);
    ui::saveTheme (settingsName, next);
    lookAndFeel->lookAndFeel.applyPalette();
    rebuildPanel();
    rebuildOtherEditors (this);
}

void KovraEditor::rebuildPanel()
{
    createPanel();
    updateSizeLimits();
    repaint();
}
