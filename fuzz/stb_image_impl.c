/* The picture reader and scaler tfxconv uses, compiled here from the system's
   headers so that the fuzzer sees inside them (the program links the system's
   prebuilt library instead). */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
