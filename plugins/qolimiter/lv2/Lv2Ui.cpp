#include "plugins/qolimiter/lv2/Lv2Ui.h"

#include <cmath>
#include <limits>

namespace qo::plugins::qolimiter::lv2
{

namespace
{
constexpr int keepImageMs = 2000; // under JUCE's 3 s
} // namespace

Lv2Ui::Lv2Ui(Lv2Plugin& pluginToShow, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
             void* parentWindow, const LV2UI_Resize* resize, const LV2UI_Touch* hostTouch)
    : plugin(pluginToShow), write(writeFunction), controller(hostController), hostResize(resize),
      touch(hostTouch)
{
    auto& apvts = plugin.getProcessor().getStateManager().getApvts();
    for (const auto& port : parameterPorts)
        parameters[port.index] = apvts.getParameter(port.parameterId);
    parameters[enabled] = apvts.getParameter(bypassParameterId);
    lastPortValue.fill(std::numeric_limits<float>::quiet_NaN());

    editor.reset(plugin.getProcessor().createEditorIfNeeded());
    plugin.getProcessor().addListener(this);
    setOpaque(true);
    if (editor == nullptr)
        return;

    const auto area = editorArea();
    setSize(area.getWidth(), area.getHeight());
    addAndMakeVisible(*editor);
    addToDesktop(0, parentWindow);
    editor->addComponentListener(this);
    addMouseListener(this, true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    setVisible(true);
    // JUCE sets a new window's bounds (and its size hints) again at its first paint: that paint
    // happens now, so the hints set next stay.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
    requestHostSize();
    setSizeHintsToCurrentSize(*this);
    startTimer(keepImageMs);
}

Lv2Ui::~Lv2Ui()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    removeMouseListener(this);
    plugin.getProcessor().removeListener(this);
    if (editor != nullptr)
        editor->removeComponentListener(this);
    editor.reset();
}

void Lv2Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    // Only the control inputs matter: the editor meters from the processor itself.
    if (port >= numInputs || format != 0 || size != sizeof(float) || buffer == nullptr)
        return;
    const float value = *static_cast<const float*>(buffer);
    // The host's echo of a value the user is still dragging would pull the control back.
    if (held[port] || !std::isfinite(value))
        return;
    lastPortValue[port] = value;
    auto* parameter = parameters[port];
    const float normalised =
        port == enabled ? (value >= 0.5f ? 0.0f : 1.0f) : parameter->convertTo0to1(value);
    const juce::ScopedValueSetter<bool> applying(applyingHostValue, true);
    // run() may have stored this value already, without telling the listeners: tell them always.
    parameter->setValueNotifyingHost(normalised);

    // The parameter tree follows here at once, as the parameter would have made it, so that
    // presets, A/B and undo never bring an older value back.
    auto treeValue =
        plugin.getProcessor().getStateManager().getApvts().getParameterAsValue(parameter->getParameterID());
    const float plain = parameter->convertFrom0to1(parameter->getValue());
    if (static_cast<float>(treeValue.getValue()) != plain)
        treeValue = plain;
}

std::size_t Lv2Ui::portOf(int parameterIndex) const
{
    for (std::size_t port = 0; port < numInputs; ++port)
        if (parameters[port] != nullptr && parameters[port]->getParameterIndex() == parameterIndex)
            return port;
    return numInputs;
}

float Lv2Ui::portValueOf(std::size_t port, float normalised) const
{
    return port == enabled ? (normalised >= 0.5f ? 0.0f : 1.0f)
                           : parameters[port]->convertFrom0to1(normalised);
}

void Lv2Ui::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised)
{
    // A restore on a host thread changes no port: the ports are the host's to restore.
    if (applyingHostValue || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    const auto port = portOf(index);
    if (port == numInputs)
        return;
    const float value = portValueOf(port, normalised);
    if (value == lastPortValue[port])
        return;
    lastPortValue[port] = value;
    write(controller, static_cast<std::uint32_t>(port), sizeof(float), 0, &value);
}

void Lv2Ui::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    setHeld(index, true);
}

void Lv2Ui::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    setHeld(index, false);
}

void Lv2Ui::setHeld(int parameterIndex, bool isHeld)
{
    const auto port = portOf(parameterIndex);
    if (port == numInputs || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    held[port] = isHeld;
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch(touch->handle, static_cast<std::uint32_t>(port), isHeld);
}

// Embedding hosts move the keyboard focus into the window and out again on their own. JUCE hands
// each such arrival to the control focused before the last departure, or else to the first
// control, even when a click has just focused another: the text field being typed into loses the
// keys to a button. So an arrival focuses no control of its own accord, and a control a click has
// just focused gets the focus back from an arrival.
namespace
{
struct NoDefaultFocus : juce::KeyboardFocusTraverser
{
    juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
};
constexpr juce::uint32 clickFocusMs = 300;
} // namespace

std::unique_ptr<juce::ComponentTraverser> Lv2Ui::createKeyboardFocusTraverser()
{
    return std::make_unique<NoDefaultFocus>();
}

void Lv2Ui::mouseDown(const juce::MouseEvent&)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    clickFocused = focused != nullptr && isParentOf(focused) ? focused : nullptr;
    clickTime = juce::Time::getMillisecondCounter();
}

void Lv2Ui::globalFocusChanged(juce::Component* focused)
{
    auto* clicked = clickFocused.getComponent();
    // Only a move to another control of this window is an arrival's doing; a departure is the
    // host's to make.
    if (clicked == nullptr || focused == clicked || focused == nullptr || !isParentOf(focused))
        return;
    clickFocused = nullptr;
    if (juce::Time::getMillisecondCounter() - clickTime < clickFocusMs && clicked->isShowing())
        clicked->grabKeyboardFocus();
}

// JUCE drops a window's image after 3 s without a paint, and at the paint after that sets the
// window's bounds again, with size hints that name no minimum: an embedding host (suil) would then
// take the window back to the size it first had. A pixel painted now and then keeps the image, so
// the hints set at each resize stay, with no look at the server's hints at every idle call.
void Lv2Ui::timerCallback()
{
    repaint(0, 0, 1, 1);
}

juce::Rectangle<int> Lv2Ui::editorArea() const
{
    return editor != nullptr ? getLocalArea(editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>{};
}

int Lv2Ui::resizeFromHost(int width, int height)
{
    const juce::ScopedValueSetter<bool> fromHost(resizingFromHost, true);
    setSize(width, height);
    return 0;
}

void Lv2Ui::resized()
{
    setSizeHintsToCurrentSize(*this);
    if (editor == nullptr)
        return;
    const juce::ScopedValueSetter<bool> fromHost(resizingFromHost, true);
    const auto area = editor->getLocalArea(this, getLocalBounds());
    editor->setBoundsConstrained({area.getWidth(), area.getHeight()});
}

void Lv2Ui::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    if (wasResized && !resizingFromHost)
        requestHostSize();
}

// The editor sets its own size (its scale menu and corner); the host's window follows it.
void Lv2Ui::requestHostSize()
{
    const auto area = editorArea();
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize(hostResize->handle, area.getWidth(), area.getHeight());
    setSize(area.getWidth(), area.getHeight());
}

} // namespace qo::plugins::qolimiter::lv2
