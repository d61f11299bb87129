// The package format's default output validator: the output and the answers split into tokens at
// runs of whitespace (space, tab, line feed, vertical tab, form feed, carriage return), compared
// token by token, letters up to ASCII case unless case_sensitive; with a float tolerance, an
// answer token that reads as a finite float (C's %lf, the whole token) takes any output token that
// reads as one within the absolute or the relative tolerance; with space_change_sensitive, every
// run of whitespace (leading and trailing too) must be the answer's, byte for byte. Both files are
// read as streams: time O(size of both), memory two 64 KiB buffers and two held parts of tokens of
// at most `held` bytes each (a token longer than that is compared in parts, and never as a float).
#pragma once

#include <cstddef>

#include "compare.h"
#include "output_check.h"

// Bytes of a token held at once: one longer than this is compared as a string.
constexpr std::size_t TOKEN_HELD = 1 << 16;

// Compares the output open on output_fd with the answers on answers_fd by rules, both from their
// start (read with pread). A difference names the output's line and the two tokens (or the
// whitespace bytes) where they first differ.
Comparison compare_tokens(int output_fd, int answers_fd, const TokenRules& rules,
                          std::size_t held = TOKEN_HELD);
