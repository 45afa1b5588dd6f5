#error "the rules reach for a window library, SDL or X: allegro.h"
