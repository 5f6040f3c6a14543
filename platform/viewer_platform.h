// The viewer's start-up steps that belong to the window system and the C
// library it runs on rather than to the viewer: the check that a window can
// be opened at all, the allocator policy and the watch on the window's end.
// Each platform layer brings its own (x11/ on the desktop, web/ in the
// browser).
#pragma once

// Whether a window can be opened here. When not, says why in one line on
// standard error and returns false. Called first, before glutInit.
bool prepareWindowSystem();

// Hooks the window system's own ways of ending the window into GLUT; called
// once the window exists and the viewer's callbacks are registered.
void watchWindow();

// Keeps the memory the allocator gets back inside the process rather than
// returning it to the kernel, so that steady frames fault in no fresh
// pages. Called once at start-up, before glutInit (prepareWindowSystem
// does), and by the frame benchmarks and tests that measure the same.
void keepFreedMemory();
