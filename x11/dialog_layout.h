// Geometry of the error dialog: where its text line and its OK button lie
// in a window sized to fit them. Plain arithmetic, no X calls, so tests can
// find the button of a dialog on screen from the window's size alone.
#pragma once

// A rectangle in window pixels, origin at the top left.
struct DialogRect {
    int x, y, width, height;
};

// The dialog window's size and the places of what it draws.
struct DialogLayout {
    int width, height;
    int textX, textBaseline;  // start of the text line's baseline
    DialogRect button;
};

// Lays the dialog out around one text line of the given pixel width and
// font ascent and descent.
DialogLayout layoutDialog(int textWidth, int ascent, int descent);

// The OK button of a dialog window of the given size: a fixed-size button
// centred at the bottom.
DialogRect dialogButtonRect(int windowWidth, int windowHeight);
