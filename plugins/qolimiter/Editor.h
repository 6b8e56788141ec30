#pragma once

#include "gui/EditorShell.h"
#include "gui/porzellan/Front.h"

namespace qo::plugins::qolimiter
{

class Processor;

// The limiter's editor: the family's shell dressed as the photographed front panel.
class Editor : public qo::gui::EditorShell
{
public:
    explicit Editor(Processor& processor);
    ~Editor() override;

    qo::gui::porzellan::Front& getFront() { return front; }

private:
    qo::gui::porzellan::Front front;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

} // namespace qo::plugins::qolimiter
