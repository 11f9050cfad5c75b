// SPDX-License-Identifier: MIT
// tintora-render's steps: renders a text from a file or standard input into the forum
// code (standard output) and, on request, the preview markup (a file), without a window.
// main.cpp only hands over the process's arguments and descriptors.
#pragma once

#include "TextCodec.h"

#include <cstddef>
#include <ostream>
#include <span>
#include <string_view>

namespace tintora::render {

// The number of UTF-16 code units of the input's text, as TextUnits counts them;
// throws Error for an empty text or one longer than the renderer takes.
std::size_t UnitsToRender(std::string_view bytes, const TextCodec &codec);

// The whole program: returns the exit status (0 success, 1 failure, 2 bad usage).
// The input is read and checked whole, and the --html file written, before the first
// byte reaches outFd; then the forum code is written piece by piece, and a write that
// fails partway ends the program with its message.
int Main(std::span<const std::string_view> args, int inFd, int outFd, std::ostream &err);

} // namespace tintora::render
