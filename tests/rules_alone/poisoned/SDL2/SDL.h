#error "the rules reach for a window library, SDL or X: SDL2/SDL.h"
