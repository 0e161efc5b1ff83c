// Alt+Enter: the game between a window and fullscreen without losing it.
#pragma once

// Swaps a window for fullscreen (at the desktop's size) or back (at the
// settings' size), keeping the colour depth. Everything that belongs to the
// screen is made again (window title, switch callbacks, palette, the copy of
// the shown frame, a black screen); the game's state and its buffers are
// untouched. Going fullscreen with the centred stretch draws with the
// aspect stretch instead (a window gets the centred one back); another
// stretch the settings name is kept. A switch the display refuses restores
// the mode the game had and logs "Display switch refused: REASON"; a
// success logs "Switched to fullscreen (WxH)" or "Switched to a window
// (WxH)" and keeps the new mode as the driver setting written back to the
// settings file (keep_screen_mode). Only double buffering switches (the page modes' video pages are
// tied to the mode). Returns whether the mode changed.
bool toggle_fullscreen();
