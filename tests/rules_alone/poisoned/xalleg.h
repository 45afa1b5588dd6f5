#error "the rules reach for a window library, SDL or X: xalleg.h"
