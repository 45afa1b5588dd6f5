// trails-verify: the game's --verify alone, with nothing of a display, for
// places that have only the rules (node, running the WebAssembly build).
// `trails-verify FILE` prints what `trails --verify FILE` prints, with the
// same exit status.

#include <iostream>

#include "app/verify_file.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: trails-verify FILE\n";
        return 2;
    }
    return verify_replay_file(argv[1], std::cout, std::cerr);
}
