# The unit tests of the rules: nothing in them needs a display.
set(TRAILS_RULES_TEST_SOURCES
  unit/movement_test.cpp
  unit/computer_player_test.cpp
  unit/hard_computer_test.cpp
)
list(TRANSFORM TRAILS_RULES_TEST_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
