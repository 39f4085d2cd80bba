#pragma once
// The connection to the X server the program's windows use, and its atoms:
// what asks the X server directly (the root window's properties, the
// keyboard's map, where a window stands) goes through the one Qt holds.

#ifdef VANTOREL_HAVE_XCB
#include <xcb/xcb.h>

#include <string>

// Qt's connection to the X server; none under another window system.
xcb_connection_t* X11Connection();

// The atom Name, as the X server knows it (it makes none it did not know);
// XCB_ATOM_NONE where it has none.
xcb_atom_t X11Atom(xcb_connection_t* connection, const std::string& name);
#endif
