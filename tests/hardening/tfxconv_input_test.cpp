// tfxconv's failure line for pictures it cannot read.

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tfxconv/tfxconv.h"

namespace {

class ScratchPicture {
public:
    explicit ScratchPicture(const std::string& bytes) {
        char name[] = "/tmp/pw-hardening-XXXXXX";
        const int fd = ::mkstemp(name);
        path = name;
        if (fd >= 0) {
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
    }
    ~ScratchPicture() { std::remove(path.c_str()); }
    std::string path;
};

std::string chunk(const std::string& type, const std::string& body) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(body.size() >> shift);
    out += type + body;
    out += std::string(4, '\0');  // checksum, which the reader does not test
    return out;
}

// A 1 x 1 PNG whose second chunk has a critical but unknown type: the reader
// names the type in its failure reason, bytes from the file as they are.
std::string pngWithChunkType(const std::string& type) {
    const std::string header("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 13);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk(type, "");
}

}  // namespace

// Whatever the file holds, the failure is one line of printable text: bytes
// of the file must not reach the terminal as control codes (a line feed
// splitting the message, an escape sequence clearing the screen or setting
// the title, an 8-bit control introducer).
TEST(TfxconvInput, FailureLineCarriesNoControlBytesFromTheFile) {
    for (const std::string& type : {std::string("\n\n\n\n"), std::string("\x1b[2J"),
                                   std::string("\x1b]0;", 4), std::string("\x07\r\x7f\x9b")}) {
        ScratchPicture picture(pngWithChunkType(type));
        std::string out;
        std::string err;
        EXPECT_EQ(tfxconv::run({picture.path}, out, err), 1);
        EXPECT_TRUE(out.empty());
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        for (std::size_t i = 0; i + 1 < err.size(); ++i) {
            const auto byte = static_cast<unsigned char>(err[i]);
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte} << " in: " << err;
        }
    }
}
