#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole of a file, found as kaldrix finds its files (a name that does not exist as written
// is matched without regard to case), of at most maxPictureFileBytes; "-" is standard input.
// Throws ImageError when it cannot be opened or read, or is larger.
std::vector<uint8_t> ReadInputFile(const std::string& name);

// Writes the file under a temporary name in its directory and renames it over `name` only once
// all of it is on the disk, so that a failure leaves nothing behind and no older file damaged;
// "-" is standard output, written as it is. Throws ImageError when it cannot be created or
// written.
void WriteOutputFile(const std::string& name, const std::vector<uint8_t>& bytes);
