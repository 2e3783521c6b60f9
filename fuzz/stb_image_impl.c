/* The scaler tfxconv uses, compiled here from the system's header so that the
   fuzzer sees inside it (the program links the system's prebuilt library
   instead). */
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
