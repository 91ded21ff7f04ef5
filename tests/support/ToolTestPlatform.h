#pragma once
// The window's tests: the test platform, and a run of the window's convert
// button that shows one box.

#include "support/TestPlatform.h"
#include "tool/ZelmoraFrm.h"

#include <optional>

using TToolTestPlatform = TTestPlatform;
using TQuietToolTestPlatform = TQuietTestPlatform;

// Shows the window, presses "Convertir" and returns the one box the run
// showed; none (after printing what was shown) when it showed none or more.
inline std::optional<TShownBox> ConvertirConUnaCaja(TZelmoraForm& AForm, TToolTestPlatform& APlatform)
{
    return UnaCaja(APlatform, [&AForm] {
        AForm.show();
        AForm.btnConvertirClick();
    });
}
