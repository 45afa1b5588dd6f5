/*
 * Stacks screens as separate heap objects, so a push never moves open ones.
 */
#include "app/screens.h"

void push_screen(ScreenStack& stack, Screen screen)
{
    stack.screens.push_back(std::make_unique<Screen>(std::move(screen)));
}

Screen* top_screen(ScreenStack& stack)
{
    return stack.screens.empty() ? nullptr : stack.screens.back().get();
}
