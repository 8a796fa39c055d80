// stb_image's TGA reader compiled into the page's module: natively the import links Debian's
// libstb, which has no WebAssembly build.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>
