// The one copy of the stb image writer for the tools and the tests (PNG and BMP files
// of pictures made or drawn offscreen). The program itself writes no images.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
