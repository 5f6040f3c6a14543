/* The length map's decoder for the page's designer: stb_image, whose
   implementation the desktop build takes from Debian's libstb. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
