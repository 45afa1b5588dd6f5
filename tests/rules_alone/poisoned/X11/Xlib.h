#error "the rules reach for a window library, SDL or X: X11/Xlib.h"
