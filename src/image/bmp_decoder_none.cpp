#include "image/bmp_decoder.h"

#include "image/image_error.h"

// A build without SDL2's headers has no BMP reader.
DecodedPicture DecodeBmp(FileBytes, const std::string& name) {
  throw ImageError{"'" + name + "' is a BMP file, which this build of KALDRIX does not read"};
}
