/*
 * Hands out one lasting wrapper around whichever dialogs are installed, so references from
 * dialogs() and dialogPrompts() stay valid when setDialogs() swaps what lies behind them.
 */
#include "app/ProgramDialogs.h"

namespace
{
Dialogs* installed = nullptr;

Dialogs& boxesInUse()
{
    static const auto juceBoxes = makeJuceDialogs();
    return installed != nullptr ? *installed : *juceBoxes;
}

OneOfEachDialogs& oneOfEach()
{
    static OneOfEachDialogs wrapper (boxesInUse);
    return wrapper;
}
} // namespace

Dialogs& dialogs()
{
    return oneOfEach();
}

Dialogs* setDialogs (Dialogs* replacement)
{
    auto* previous = installed;
    installed = replacement;
    oneOfEach().forgetOpenBoxes();
    return previous;
}

SessionPrompts& dialogPrompts()
{
    static DialogPrompts prompts (dialogs());
    return prompts;
}
