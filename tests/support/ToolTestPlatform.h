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
    APlatform.Boxes.clear();
    AForm.show();
    AForm.btnConvertirClick();
    if (APlatform.Boxes.size() == 1)
        return APlatform.Boxes.front();
    QStringList texts;
    for (const TShownBox& b : APlatform.Boxes)
        texts << b.Text;
    qWarning("%d boxes instead of one: %s", static_cast<int>(APlatform.Boxes.size()),
             qPrintable(texts.join(QStringLiteral(" | "))));
    return std::nullopt;
}
