// Dialog geometry: a margin around the text line, the button below it.
#include "dialog_layout.h"

namespace {
constexpr int kMargin = 16;      // above, between and below the text and the button
constexpr int kSideMargin = 28;  // left and right of the text
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 28;
}  // namespace

DialogRect dialogButtonRect(int windowWidth, int windowHeight) {
    return {(windowWidth - kButtonWidth) / 2, windowHeight - kMargin - kButtonHeight,
            kButtonWidth, kButtonHeight};
}

DialogLayout layoutDialog(int textWidth, int ascent, int descent) {
    DialogLayout layout;
    const int contentWidth = textWidth > kButtonWidth ? textWidth : kButtonWidth;
    layout.width = contentWidth + 2 * kSideMargin;
    layout.height = kMargin + ascent + descent + kMargin + kButtonHeight + kMargin;
    layout.textX = (layout.width - textWidth) / 2;
    layout.textBaseline = kMargin + ascent;
    layout.button = dialogButtonRect(layout.width, layout.height);
    return layout;
}
