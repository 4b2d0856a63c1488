// Reading a host file whole, as the tools read images, saves, settings and
// plain text: through the kernel's calls alone, so that a tool that starts
// often (the archivers) gains no start-up work from it.
#pragma once

#include <string>

// Whether a host path leads (through links) to a regular file.
bool IsRegularFile(const std::string& host);
// Every byte from the descriptor to its end; false with errno set when a
// read fails (the bytes read until then are kept).
bool ReadAll(int fd, std::string& bytes);
// The host file's bytes; false with errno set when it cannot be opened or
// read.
bool ReadWhole(const std::string& host, std::string& bytes);
