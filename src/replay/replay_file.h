#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay.h"

// The replay file: a header, one record per game, an end record and a
// CRC-32 of everything before it; little-endian, fixed-width fields. The
// layout is written down in docs/replay-format.md.

constexpr std::uint16_t replay_format_version = 1;

// The bytes of `replay`. Called by the recorder at every save.
std::vector<std::uint8_t> encode_replay(const Replay& replay);

// Reads a replay from `size` bytes. Never reads outside them and never
// allocates more than a small multiple of `size`, whatever they hold. On
// failure returns false with one line in `error` saying why (no file name):
// not a replay, a newer format, truncated at byte N, damaged.
bool decode_replay(const std::uint8_t* data, std::size_t size, Replay& replay, std::string& error);

// Reads the file at `path` (a regular file of at most max_replay_bytes) and
// decodes it; on failure `error` is one line without the file name. Called
// by main for --replay and --verify.
bool read_replay_file(const std::string& path, Replay& replay, std::string& error);

// Writes `bytes` to a new file beside `path`, flushes it to the disk and
// renames it over `path`, so that `path` always holds a whole replay, old or
// new. On failure `path` is untouched and `error` says why.
bool save_replay_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// CRC-32 as zlib and PNG compute it (polynomial 0xEDB88320, reflected).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);
