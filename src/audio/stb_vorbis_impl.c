/* The decoder's implementation, compiled once, as C, apart from our own code:
   it is third-party code and is built with its warnings silenced. */
#define STB_VORBIS_NO_STDIO 1
#define STB_VORBIS_NO_PUSHDATA_API 1
#include PW_STB_VORBIS_FILE
