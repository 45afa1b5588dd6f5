#pragma once

#include "platform/pads.h"

// Pads as the keys they stand for: a seat's direction holds that player's
// direction key in the library's key-state array, A or Start holds Enter
// and Back holds F1 for one input pump, so the frame loop, the help screen
// and the result screens read pads and keys alike. Made by main and handed
// to connect_pads.
PadSink pads_as_keys();
