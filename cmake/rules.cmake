# The rules: the players and their controls, movement, the maps and their
# generator, a game's end and scoring, the frame step, the computer
# players, checksums and the recorded runs' format, recording and checking.
# They draw on the game's own map and build with no window library, SDL or X
# in reach; tests/rules_alone builds them so, to prove it.
set(TRAILS_RULES_SOURCES
  src/play/map.cpp
  src/play/map_font.cpp
  src/play/map_random.cpp
  src/play/game_settings.cpp
  src/play/controls.cpp
  src/play/movement.cpp
  src/play/map_generation.cpp
  src/play/game_end.cpp
  src/play/frame_step.cpp
  src/computer/computer_player.cpp
  src/computer/computer_sight.cpp
  src/computer/search.cpp
  src/computer/ways.cpp
  src/computer/hard_level.cpp
  src/computer/old_hard_level.cpp
  src/replay/checksum.cpp
  src/replay/replay_file.cpp
  src/replay/recorder.cpp
  src/replay/playback.cpp
  # Plain file steps, which the recorded runs' reading and writing use: the
  # platform's, but needing no display.
  src/platform/files.cpp
)
list(TRANSFORM TRAILS_RULES_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
