// tfxconv at its edges: pictures it cannot read, output it cannot write.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "../tfx/declared_bmp.h"
#include "animation_fixtures.h"
#include "hostile_pictures.h"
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

// The whole tool in a child process, so that an abort or a crash shows as
// such: the child writes the tool's error text and exits with its status.
[[noreturn]] void runTool(const std::string& path) {
    std::string out;
    std::string err;
    const int status = tfxconv::run({"--density", "4", path}, out, err);
    std::cerr << err;
    std::exit(status);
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

// Pictures the reader accepts but that hold nothing to convert, or that
// declare far more pixels than the small file holds (the reader would fill
// hundreds of megabytes and the scaler work for seconds on a file of a few
// bytes): a clean failure with one line, not an abort or a long wait.
TEST(TfxconvInput, EmptyOrHugePictureFailsWithOneLine) {
    struct Case {
        const char* what;
        std::int32_t width;
        std::int32_t height;
    };
    for (const Case& c : {Case{"no rows", 4, 0}, Case{"huge", 9000, 9000}, Case{"long", 40, 3000000}}) {
        ScratchPicture picture(declaredBmp(c.width, c.height));
        EXPECT_EXIT(runTool(picture.path), ::testing::ExitedWithCode(1), "^tfxconv: [^\n]*\n$") << c.what;
    }
}

// A PNG of a few hundred bytes whose data chunk declares almost 2 GiB: the
// reader reserves that much before it finds the data missing. Untouched, the
// reservation costs nothing; the tool fails with one line either way (the
// data is missing, or the memory is not there).
TEST(TfxconvInput, DataChunkDeclaringGigabytesFailsWithOneLine) {
    const std::string header("\x00\x00\x00\xAA\x00\x00\x00\x09\x08\x02\x00\x00\x00", 13);
    const std::string idat = std::string("\x7F\xFF\xFF\xF0IDAT", 8) + std::string(300, '\x83');
    ScratchPicture picture(std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + idat);
    EXPECT_EXIT(runTool(picture.path), ::testing::ExitedWithCode(1), "^tfxconv: [^\n]*\n$");
}

// 16-bit PNM pictures (grey and colour) load: the reader's own channel
// conversion would overrun its buffer on them.
TEST(TfxconvInput, SixteenBitPnmLoads) {
    struct Case {
        std::string header;
        std::string sample;  // one pixel
        std::uint16_t cell;  // the first cell (shade-block converter)
    };
    // Samples with equal bytes, whatever byte order the reader takes: grey
    // 0xC0C0 gives a light grey full block, colour 0xFFFF, 0, 0 a red one.
    for (const Case& c : {Case{"P5\n2 2\n65535\n", std::string("\xC0\xC0", 2), 0x07DB},
                          Case{"P6\n2 2\n65535\n", std::string("\xFF\xFF\x00\x00\x00\x00", 6), 0x0CDB}}) {
        std::string bytes = c.header;
        for (int i = 0; i < 4; ++i) bytes += c.sample;
        const ScratchPicture picture(bytes);
        std::string out;
        std::string err;
        EXPECT_EQ(tfxconv::run({"--format", "cells", picture.path}, out, err), 0) << err;
        ASSERT_EQ(out.size(), 8000u);
        EXPECT_EQ(static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8, c.cell);
    }
}

// Leaves heap blocks of many sizes filled with `byte`, for the next
// allocations to reuse.
void poisonHeap(unsigned char byte) {
    std::vector<void*> blocks;
    for (std::size_t size = 512; size <= 65536; size += 512) {
        void* block = std::malloc(size);
        std::memset(block, byte, size);
        blocks.push_back(block);
    }
    for (void* block : blocks) std::free(block);
}

// A scan that selects a Huffman table no segment of the file defines: the
// reader would decode with whatever its never-cleared table memory held
// (reads far outside the tables, or a picture of leftover memory). The
// outcome, a picture or a failure, must be the same whatever the memory held,
// and a file that defines its tables must come out as the reader decodes it.
TEST(TfxconvInput, JpegScanSelectingAnUndefinedTableGivesTheSameOutcomeWhateverMemoryHeld) {
    std::vector<unsigned char> rgb(16 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    std::string jpeg;
    ASSERT_NE(stbi_write_jpg_to_func(append, &jpeg, 16, 8, 3, rgb.data(), 90), 0);
    // The status, a digest of the output and the failure's reason (the file
    // name varies).
    const auto convert = [](const std::string& bytes, unsigned char leftover) {
        const ScratchPicture picture(bytes);
        poisonHeap(leftover);
        std::string out;
        std::string err;
        const int status = tfxconv::run({"--format", "cells", "--density", "4", picture.path}, out, err);
        return std::to_string(status) + " " + std::to_string(std::hash<std::string>{}(out)) +
               err.substr(std::min(err.size(), err.rfind(':')));
    };

    // The intact file decodes, the same whatever memory held.
    const std::string intact = convert(jpeg, 0xBE);
    EXPECT_EQ(intact.substr(0, 1), "0");
    EXPECT_EQ(intact, convert(jpeg, 0x00));

    const std::size_t sos = jpeg.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    ASSERT_EQ(jpeg[sos + 4], 3);  // one scan of three components
    for (const char selectors : {'\x02', '\x20', '\x13'}) {  // AC 2; DC 2; DC 1 and AC 3
        SCOPED_TRACE(int{selectors});
        std::string broken = jpeg;
        broken[sos + 10] = selectors;  // the third component's tables
        EXPECT_EQ(convert(broken, 0x00), convert(broken, 0xBE));
        EXPECT_EQ(convert(broken, 0x00), convert(broken, 0x5A));
    }
}

namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::vector<unsigned char> rgbPattern(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 % 251);
    return rgb;
}

// A scratch folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/pw-tfxconv-XXXXXX";
        if (::mkdtemp(name) != nullptr) path = name;
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

// Every format the tool reads, as a small complete file.
struct Sample {
    const char* format;
    std::string bytes;
};

std::vector<Sample> samplePictures(const fs::path& folder) {
    constexpr int kWidth = 24;
    constexpr int kHeight = 16;
    const std::vector<unsigned char> rgb = rgbPattern(kWidth, kHeight);
    std::vector<Sample> samples;
    const auto stbWritten = [&](const char* format, auto write) {
        std::string bytes;
        EXPECT_NE(write(&bytes), 0) << format;
        samples.push_back({format, bytes});
    };
    stbWritten("PNG", [&](std::string* b) { return stbi_write_png_to_func(appendTo, b, kWidth, kHeight, 3, rgb.data(), 0); });
    stbWritten("BMP", [&](std::string* b) { return stbi_write_bmp_to_func(appendTo, b, kWidth, kHeight, 3, rgb.data()); });
    stbWritten("TGA", [&](std::string* b) { return stbi_write_tga_to_func(appendTo, b, kWidth, kHeight, 3, rgb.data()); });
    stbWritten("JPEG", [&](std::string* b) { return stbi_write_jpg_to_func(appendTo, b, kWidth, kHeight, 3, rgb.data(), 90); });
    std::string ppm = "P6\n# a comment\n24 16\n255\n";
    ppm.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    samples.push_back({"PPM", ppm});
    std::string plain = "P3\n24 16\n255\n";
    for (unsigned char v : rgb) plain += std::to_string(v) + (plain.size() % 60 < 4 ? "\n" : " ");
    samples.push_back({"plain PPM", plain});
    // 2 x 2 pixels of a two-colour table; codes of 3 bits, the table cleared
    // before it grows.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,
                                 0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x44, 0x0C, 0x14, 0, 0x3B};
    samples.push_back({"GIF", std::string(reinterpret_cast<const char*>(gif), sizeof gif)});
    std::uint8_t* webp = nullptr;
    const std::size_t webpSize = WebPEncodeLosslessRGB(rgb.data(), kWidth, kHeight, kWidth * 3, &webp);
    EXPECT_GT(webpSize, 0u);
    samples.push_back({"WebP", std::string(reinterpret_cast<const char*>(webp), webpSize)});
    WebPFree(webp);
    const fs::path tiffPath = folder / "sample.tif";
    TIFF* tiff = TIFFOpen(tiffPath.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff != nullptr) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        for (int y = 0; y < kHeight; ++y) {
            TIFFWriteScanline(tiff, const_cast<unsigned char*>(rgb.data()) + y * kWidth * 3, static_cast<std::uint32_t>(y), 0);
        }
        TIFFClose(tiff);
    }
    samples.push_back({"TIFF", fileBytes(tiffPath)});
    return samples;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome convert(const std::vector<std::string>& args) {
    Outcome o;
    o.status = tfxconv::run(args, o.out, o.err);
    return o;
}

}  // namespace

// A picture cut short converts as if complete unless its length is checked
// against what its header declares: the reader fills the missing part
// silently. Nor may a header declaring a huge picture with no data behind it
// cost seconds and hundreds of megabytes before the answer.
TEST(TfxconvInput, PicturesCutShortAreRefused) {
    ScratchFolder folder;
    for (const Sample& sample : samplePictures(folder.path)) {
        SCOPED_TRACE(sample.format);
        const fs::path file = folder.path / "picture";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << sample.bytes;
        const Outcome whole = convert({"--format", "cells", file});
        EXPECT_EQ(whole.status, 0) << whole.err;
        for (const std::size_t keep : {sample.bytes.size() / 2, sample.bytes.size() * 9 / 10}) {
            SCOPED_TRACE(keep);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << sample.bytes.substr(0, keep);
            const Outcome cut = convert({"--format", "cells", file});
            EXPECT_EQ(cut.status, 1);
            EXPECT_TRUE(cut.out.empty());
            EXPECT_EQ(cut.err.find('\n'), cut.err.size() - 1) << cut.err;
            // The library reads a TIFF's directory from its end: a cut one has none.
            if (std::string(sample.format) != "TIFF") {
                EXPECT_NE(cut.err.find("cut short"), std::string::npos) << cut.err;
            }
        }
    }
    ScratchPicture hollow(declaredBmp(8000, 4000));
    const Outcome declared = convert({hollow.path});
    EXPECT_EQ(declared.status, 1);
    EXPECT_NE(declared.err.find("cut short"), std::string::npos) << declared.err;
}

// Whatever follows a picture is never read: a small JPEG followed by a long
// run of padding, through a pipe that counts what was taken.
TEST(TfxconvInput, WhatFollowsAPictureIsNotRead) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<unsigned char> rgb = rgbPattern(32, 20);
    std::string jpeg;
    ASSERT_NE(stbi_write_jpg_to_func(appendTo, &jpeg, 32, 20, 3, rgb.data(), 90), 0);
    const ScratchPicture alone(jpeg);
    const Outcome expected = convert({"--format", "cells", alone.path});
    ASSERT_EQ(expected.status, 0) << expected.err;

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    constexpr std::size_t kPadding = std::size_t{64} << 20;
    std::atomic<std::size_t> written{0};
    std::thread writer([&] {
        std::string block = jpeg;
        std::size_t total = 0;
        while (total < jpeg.size() + kPadding) {
            const ssize_t n = ::write(ends[1], block.data(), block.size());
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
            block.assign(65536, '\0');
        }
        written = total;
        ::close(ends[1]);
    });
    const Outcome piped = convert({"--format", "cells", "/proc/self/fd/" + std::to_string(ends[0])});
    ::close(ends[0]);
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, expected.out);
    EXPECT_LT(written.load(), std::size_t{4} << 20);
}

// A picture smaller than the pixels of one cell still gives a cell.
TEST(TfxconvInput, APictureSmallerThanACellGivesAtLeastOneCell) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}}) {
        std::string png;
        ASSERT_NE(stbi_write_png_to_func(appendTo, &png, width, height, 3, rgbPattern(width, height).data(), 0), 0);
        const ScratchPicture picture(png);
        for (const char* size : {"1x1", "80x50"}) {
            const Outcome o = convert({"--density", "4", "--size", size, picture.path});
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_GE(std::count(o.out.begin(), o.out.end(), '\n'), 1) << width << "x" << height << " in " << size;
        }
    }
}

// A failed write must cost the user nothing the tool did not make: not the
// file it was to replace, not a link, not a device.
TEST(TfxconvInput, AFailedWriteRemovesNothingTheToolDidNotCreate) {
    ScratchFolder folder;
    const std::string picture = folder.path / "p.png";
    ASSERT_NE(stbi_write_png(picture.c_str(), 8, 8, 3, rgbPattern(8, 8).data(), 0), 0);

    // A link to a device that refuses every write.
    const fs::path link = folder.path / "link";
    fs::create_symlink("/dev/full", link);
    const Outcome full = convert({"--out", link, picture});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err.find('\n'), full.err.size() - 1) << full.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // A file the tool was to replace, with the disk full for it (a file size
    // limit in a child process).
    const fs::path kept = folder.path / "kept.txt";
    std::ofstream(kept) << "the user's words";
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string out;
        std::string err;
        ::_exit(tfxconv::run({"--out", kept, picture}, out, err));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(fileBytes(kept), "the user's words");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "link", "p.png"}));

    // Written in full: the file replaced keeps its mode, a link stays a link.
    ASSERT_EQ(convert({"--out", kept, picture}).status, 0);
    EXPECT_NE(fileBytes(kept), "the user's words");
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path keptLink = folder.path / "kept-link";
    fs::create_symlink(kept, keptLink);
    ASSERT_EQ(convert({"--format", "cells", "--out", keptLink, picture}).status, 0);
    EXPECT_TRUE(fs::is_symlink(keptLink));
    EXPECT_EQ(fileBytes(kept).size(), 8000u);

    // A picture named as the output, by any path or link, is refused and left
    // as it was.
    const std::string before = fileBytes(picture);
    const fs::path pictureLink = folder.path / "picture-link";
    fs::create_symlink(picture, pictureLink);
    const fs::path hardLink = folder.path / "hard-link.png";
    fs::create_hard_link(picture, hardLink);
    const std::string dotted = (folder.path / "." / "p.png").string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--out", picture, picture},
             {"-o", dotted, picture},
             {"--out", pictureLink, picture},
             {"--out=" + hardLink.string(), picture},
             {"-o", picture, kept, picture},
         }) {
        SCOPED_TRACE(args[1]);
        const Outcome refused = convert(args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
        EXPECT_NE(refused.err.find("left as it is"), std::string::npos) << refused.err;
        EXPECT_EQ(fileBytes(picture), before);
    }
    // The picture read from standard input, the same file as the output.
    tfxconv::Environment redirected;
    redirected.inputFd = ::open(picture.c_str(), O_RDONLY);
    ASSERT_GE(redirected.inputFd, 0);
    std::string out;
    std::string err;
    EXPECT_EQ(tfxconv::run({"-o", hardLink.string(), "-"}, redirected, out, err), 1);
    ::close(redirected.inputFd);
    EXPECT_NE(err.find("standard input"), std::string::npos) << err;
    EXPECT_EQ(fileBytes(picture), before);
}

// Every write to standard output is checked: a full disk and a closed
// standard output are one line and status 1, never a silent success or a
// death by signal. A reader gone away (a pipe to head -c) ends the tool
// quietly by SIGPIPE, as it ends the other tools of a pipe line.
TEST(TfxconvInput, FailedWritesToStandardOutputAreReported) {
    ScratchFolder folder;
    const std::string picture = folder.path / "p.png";
    ASSERT_NE(stbi_write_png(picture.c_str(), 64, 64, 3, rgbPattern(64, 64).data(), 0), 0);
    const std::string errors = folder.path / "stderr";
    enum class Output { Full, Closed, Gone };
    for (const Output output : {Output::Full, Output::Closed, Output::Gone}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{picture}, {"--help"}}) {
            SCOPED_TRACE(static_cast<int>(output));
            SCOPED_TRACE(args[0]);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            sigset_t defaults;
            sigemptyset(&defaults);
            sigaddset(&defaults, SIGPIPE);
            posix_spawnattr_setsigdefault(&attributes, &defaults);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
            int ends[2] = {-1, -1};
            if (output == Output::Full) posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            if (output == Output::Closed) posix_spawn_file_actions_addclose(&actions, 1);
            if (output == Output::Gone) {
                ASSERT_EQ(::pipe(ends), 0);
                ::close(ends[0]);
                posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
            }
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<char*> argv{const_cast<char*>(TFXCONV_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            pid_t child = 0;
            ASSERT_EQ(posix_spawn(&child, TFXCONV_PATH, &actions, &attributes, argv.data(), environ), 0);
            if (ends[1] >= 0) ::close(ends[1]);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const std::string err = fileBytes(errors);
            if (output == Output::Gone) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
                EXPECT_EQ(err, "");
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
            EXPECT_EQ(err.rfind("tfxconv: ", 0), 0u) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        }
    }
}

// A valid picture that needs more memory than the process may have is
// named as such, with one line: not an abort, not "damaged". Each format
// sets aside its memory its own way (our reader, libtiff, libjpeg's
// coefficients, libwebp's animation canvases). (Not under AddressSanitizer,
// whose own allocator reserves the address space.)
TEST(TfxconvInput, RunningOutOfMemoryGivesTheOneLineError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not apply under AddressSanitizer";
#else
    // A BMP of 48 MB, its pixel rows a hole in the file that costs no disk.
    constexpr int kSide = 4096;
    const ScratchPicture bmp(declaredBmp(kSide, kSide, 0));
    ASSERT_EQ(::truncate(bmp.path.c_str(), 54 + off_t{kSide} * kSide * 3), 0);
    // A two-frame WebP animation whose canvas is 4000 x 3000.
    std::string animation = animtest::makeWebp(2, 2, {animtest::solid(2, 2, 0xFF0000FFu), animtest::solid(2, 2, 0xFFu)},
                                               {40, 40}, 0);
    ASSERT_EQ(animation.compare(12, 4, "VP8X"), 0);
    animation.replace(24, 6, hostile::le(3999, 3) + hostile::le(2999, 3));
    const ScratchPicture tiff(hostile::deflatedTiff(4000, 3000, 1, 8));
    // Each past the size the C library may still take from memory the
    // process already holds (32 MB): 72 MB of JPEG coefficients.
    const ScratchPicture jpeg(hostile::progressiveJpeg(4000, 3000, 3, 3));
    const ScratchPicture webp(animation);
    for (const auto& [format, picture] : {std::pair{"BMP", &bmp}, std::pair{"TIFF", &tiff}, std::pair{"JPEG", &jpeg},
                                          std::pair{"WebP animation", &webp}}) {
        SCOPED_TRACE(format);
        const auto limited = [&] {
            // What the process has mapped now, and 16 MB more.
            std::ifstream status("/proc/self/status");
            std::string line;
            long long mappedKb = 0;
            while (std::getline(status, line)) {
                if (line.rfind("VmSize:", 0) == 0) mappedKb = std::stoll(line.substr(7));
            }
            const rlim_t bytes = static_cast<rlim_t>(mappedKb + 16 * 1024) * 1024;
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
            runTool(picture->path);
        };
        EXPECT_EXIT(limited(), ::testing::ExitedWithCode(1), "^tfxconv: '[^\n]*' needs more memory than is free\n$")
            << picture->path;
    }
#endif
}

namespace {

std::string le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// A BMP of `bits` (4 or 8) a pixel, 4 x 2, whose palette holds two colours
// and whose pixels all use colour `index`.
std::string paletteBmp(int bits, int index) {
    const int rowBytes = 4;  // 4 pixels of 4 or 8 bits, padded to 4 bytes
    const std::uint32_t offset = 14 + 40 + 2 * 4;
    std::string out = "BM" + le(offset + 2 * rowBytes, 4) + le(0, 4) + le(offset, 4);
    out += le(40, 4) + le(4, 4) + le(2, 4) + le(1, 2) + le(static_cast<std::uint32_t>(bits), 2) + le(0, 4) +
           le(0, 4) + le(0, 4) + le(0, 4) + le(2, 4) + le(0, 4);
    out += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // red, blue
    const int perByte = 8 / bits;
    std::uint8_t byte = 0;
    for (int i = 0; i < perByte; ++i) byte = static_cast<std::uint8_t>(byte << bits | index);
    std::string row(static_cast<std::size_t>(4 / perByte), static_cast<char>(byte));
    row.resize(rowBytes, '\0');
    return out + row + row;
}

// A JPEG of 32 x 16 pixels in four flat quadrants (red, green / blue, white)
// with an EXIF block giving `orientation` (none for 0).
std::string orientedJpeg(int orientation) {
    std::vector<unsigned char> rgb(32 * 16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            static const unsigned char kQuadrants[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            const unsigned char* c = kQuadrants[(y / 8) * 2 + x / 16];
            std::memcpy(&rgb[static_cast<std::size_t>(y * 32 + x) * 3], c, 3);
        }
    }
    std::string jpeg;
    EXPECT_NE(stbi_write_jpg_to_func(appendTo, &jpeg, 32, 16, 3, rgb.data(), 100), 0);
    if (orientation == 0) return jpeg;
    // Big-endian TIFF: one directory entry, Orientation (0x0112), a SHORT.
    std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    exif += static_cast<char>(0);
    exif += static_cast<char>(orientation);
    exif += std::string(6, '\0');
    const std::size_t length = exif.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                                static_cast<char>(length & 0xFF) + exif;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::array<int, 3> pixelAt(const tfxconv::Picture& picture, int x, int y) {
    const Pixel p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
    return {static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p >> 16 & 0xFF)};
}

}  // namespace

// Damage inside a picture (bytes that do not decode, a colour index past the
// colour table) fails the picture with one line: never a picture made of
// what was not in the file, nor one that differs from run to run.
TEST(TfxconvInput, DamagedPicturesAreRefused) {
    std::string jpeg;
    ASSERT_NE(stbi_write_jpg_to_func(appendTo, &jpeg, 64, 48, 3, rgbPattern(64, 48).data(), 90), 0);
    const std::size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // The scan stopped two thirds of the way, the file's end marker after it.
    const std::string jpegStopped = jpeg.substr(0, scan + (jpeg.size() - scan) * 2 / 3) + "\xFF\xD9";
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(appendTo, &png, 24, 16, 3, rgbPattern(24, 16).data(), 0), 0);
    std::string pngFlipped = png;
    pngFlipped[png.find("IDAT") + 10] ^= 0x55;
    // A 2 x 1 GIF of two colours whose pixels use colour 3.
    const std::string gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                          "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\xdc\x0a\x00\x3b",
                          35);
    // A colour-mapped TGA, 2 x 1, with a map of two entries and an index of 7.
    std::string tga("\x00\x01\x01\x00\x00\x02\x00\x18\x00\x00\x00\x00\x02\x00\x01\x00\x08\x20", 18);
    tga += std::string("\x00\x00\xFF\xFF\x00\x00\x07\x00", 8);
    struct Case {
        const char* what;
        std::string bytes;
        const char* words;
    };
    for (const Case& c : std::vector<Case>{
             {"JPEG scan stopped short", jpegStopped, "damaged"},
             {"PNG data changed", pngFlipped, "damaged"},
             {"GIF index past its colour table", gif, "damaged"},
             {"8-bit BMP index past its palette", paletteBmp(8, 5), "damaged"},
             {"4-bit BMP index past its palette", paletteBmp(4, 9), "damaged"},
             {"TGA index past its colour map", tga, "damaged"},
             {"PNM sample above its largest value", std::string("P5 2 1 100\n\x10\xC8", 13), "damaged"},
             // Strip byte counts cut short inside the file: the JPEG library
             // would fill the rest with grey, the fax decoder leave it blank.
             {"JPEG-compressed TIFF, its strip a quarter long", hostile::stripsCut(hostile::jpegTiff(), 4),
              "damaged"},
             {"group 4 fax TIFF, its strip half long", hostile::stripsCut(hostile::faxTiff(), 2), "damaged"},
             // Found by fuzzing: one byte a pixel read as three.
             {"true-colour TGA of 8 bits a pixel",
              std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x00\x08\x00\x10\x20", 20),
              "true-colour TGA of 8 bits"},
         }) {
        SCOPED_TRACE(c.what);
        const ScratchPicture picture(c.bytes);
        const Outcome o = convert({"--format", "cells", picture.path});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_NE(o.err.find(c.words), std::string::npos) << o.err;
    }
    // The same BMPs with every index inside the palette read, and the same
    // TIFFs whole.
    for (const std::string& whole : {paletteBmp(4, 1), paletteBmp(8, 1), hostile::jpegTiff(), hostile::faxTiff()}) {
        const ScratchPicture picture(whole);
        const Outcome o = convert({"--format", "cells", picture.path});
        EXPECT_EQ(o.status, 0) << o.err;
    }
}

// A small JPEG declaring a huge picture (baseline or progressive) is refused
// at once as cut short: its data cannot hold a bit for every block. So is a
// PNG whose data could not expand to its rows.
TEST(TfxconvInput, ASmallFileDeclaringAHugePictureIsRefusedAtOnce) {
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(appendTo, &png, 16, 16, 3, rgbPattern(16, 16).data(), 0), 0);
    png.replace(16, 8, std::string("\x00\x00\x40\x00\x00\x00\x08\x00", 8));  // 16384 x 2048
    const ScratchPicture hugePng(png);
    const Outcome refused = convert({hugePng.path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cut short"), std::string::npos) << refused.err;

    std::string jpeg;
    ASSERT_NE(stbi_write_jpg_to_func(appendTo, &jpeg, 16, 16, 3, rgbPattern(16, 16).data(), 50), 0);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    for (const char kind : {'\xC0', '\xC2'}) {
        std::string huge = jpeg;
        huge[frame + 1] = kind;
        huge.replace(frame + 5, 4, std::string("\x08\x00\x40\x00", 4));  // 2048 rows of 16384
        const ScratchPicture picture(huge);
        const Outcome o = convert({picture.path});
        EXPECT_EQ(o.status, 1) << int{kind};
        EXPECT_NE(o.err.find("cut short"), std::string::npos) << o.err;
    }
}

// A photograph taken on its side shows upright: the EXIF orientation turns
// or mirrors the picture before it is scaled.
TEST(TfxconvInput, JpegExifOrientationIsHonoured) {
    // What shows at the top left and top right once upright (R, G, B, W for
    // the quadrants as stored).
    struct Case {
        int orientation;
        char topLeft, topRight;
    };
    const std::map<char, std::array<int, 3>> colours = {
        {'R', {255, 0, 0}}, {'G', {0, 255, 0}}, {'B', {0, 0, 255}}, {'W', {255, 255, 255}}};
    for (const Case& c : {Case{0, 'R', 'G'}, Case{1, 'R', 'G'}, Case{3, 'W', 'B'}, Case{6, 'B', 'R'},
                          Case{8, 'G', 'W'}}) {
        SCOPED_TRACE(c.orientation);
        const std::string bytes = orientedJpeg(c.orientation);
        tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        tfxconv::Picture picture;
        std::string error;
        ASSERT_TRUE(tfxconv::readPicture(source, "p", 0, picture, error)) << error;
        const bool turned = c.orientation == 6 || c.orientation == 8;
        ASSERT_EQ(picture.width, turned ? 16 : 32);
        ASSERT_EQ(picture.height, turned ? 32 : 16);
        for (const auto& [x, expected] : {std::pair{3, c.topLeft}, std::pair{picture.width - 4, c.topRight}}) {
            const std::array<int, 3> got = pixelAt(picture, x, 3);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], colours.at(expected)[k], 24) << expected << " at " << x;
        }
    }
}

// Large pictures are made smaller while they are read (WebP scaled as it
// decodes, PNG reduced row by row): that path holds the same rules. A
// picture cut short, or damaged late in its data, is refused with one line,
// never shown with rows that were not in the file.
TEST(TfxconvInput, LargePicturesReadSmallerAreRefusedWhenCutShortOrDamaged) {
    constexpr int kSide = 2100;  // past the size below which pictures are read whole
    const std::vector<unsigned char> rgb = rgbPattern(kSide, kSide);
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(appendTo, &png, kSide, kSide, 3, rgb.data(), 0), 0);
    std::string pngLate = png;
    const std::size_t lastData = png.rfind("IDAT");
    ASSERT_NE(lastData, std::string::npos);
    pngLate[lastData + 4 + (png.size() - lastData) / 2] ^= 0x55;
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), kSide, kSide, kSide * 3, 75.0f, &encoded);
    ASSERT_GT(size, 0u);
    const std::string webp(reinterpret_cast<const char*>(encoded), size);
    WebPFree(encoded);
    struct Case {
        const char* what;
        std::string bytes;
        const char* words;
    };
    for (const Case& c : std::vector<Case>{
             {"PNG whole", png, nullptr},
             {"WebP whole", webp, nullptr},
             {"PNG cut at nine tenths", png.substr(0, png.size() * 9 / 10), "cut short"},
             {"PNG damaged near its end", pngLate, "damaged"},
             {"WebP cut at nine tenths", webp.substr(0, webp.size() * 9 / 10), "cut short"},
         }) {
        SCOPED_TRACE(c.what);
        const ScratchPicture picture(c.bytes);
        const Outcome o = convert({"-c", "24", "-s", "40x20", picture.path});
        if (c.words == nullptr) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 20);
            continue;
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_NE(o.err.find(c.words), std::string::npos) << o.err;
    }
}

namespace {

// One run of the tool on `bytes`, as if on a terminal of 80x24 (frames
// played, without keys) or into a pipe; frames are shown at 100 times speed.
Outcome convertAnimation(const std::string& bytes, bool terminal, std::vector<std::string> args = {}) {
    ScratchPicture picture(bytes);
    tfxconv::Environment environment;
    environment.outputIsTerminal = terminal;
    environment.terminalColumns = 80;
    environment.terminalRows = 24;
    args.insert(args.end(), {"--speed", "100", picture.path});
    Outcome o;
    o.status = tfxconv::run(args, environment, o.out, o.err);
    return o;
}

void expectOneLineFailure(const Outcome& o) {
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_EQ(o.err.rfind("tfxconv: ", 0), 0u) << o.err;
}

// Two frames of each format, the second moved by `offset`.
std::vector<std::pair<std::string, std::string>> animations(int canvas, long long offset) {
    const std::vector<std::uint8_t> palette = {0, 0, 0, 255, 0, 0};
    const animtest::GifFrame gifFrame{0, 0, 2, 2, {1, 0, 0, 1}, 0, 0, -1};
    animtest::GifFrame moved = gifFrame;
    moved.left = moved.top = static_cast<int>(std::min<long long>(offset, 65000));
    const animtest::PngFrame pngFrame{0, 0, 2, 2, animtest::solid(2, 2, 0xFF0000FFu), 0, 1, 0, 0};
    animtest::PngFrame pngMoved = pngFrame;
    pngMoved.left = pngMoved.top = static_cast<int>(std::min<long long>(offset, 0x7FFFFFFF));
    return {{"GIF", animtest::makeGif(canvas, canvas, palette, {gifFrame, moved}, 0)},
            {"APNG", animtest::makeApng(canvas, canvas, {pngFrame, pngMoved}, 0)}};
}

}  // namespace

// Animations built to hurt: a canvas past the size limit is refused before
// anything is set aside; frames outside the canvas are cut to it; delays of
// zero still give each frame its time; a file cut anywhere is refused with
// one line, played or not.
TEST(TfxconvInput, HostileAnimationsAreRefusedOrCut) {
    for (const auto& [format, bytes] : animations(20000, 0)) {
        SCOPED_TRACE(format);
        for (const bool terminal : {false, true}) {
            const Outcome huge = convertAnimation(bytes, terminal, {"--loops", "1"});
            expectOneLineFailure(huge);
            EXPECT_NE(huge.err.find("too large"), std::string::npos) << huge.err;
        }
    }
    // A WebP whose extended header declares a canvas of 16384 x 16384.
    const std::string smallWebp = animtest::makeWebp(
        2, 2, {animtest::solid(2, 2, 0xFF0000FFu), animtest::solid(2, 2, 0xFFu)}, {0, 0}, 0);
    std::string webp = smallWebp;
    ASSERT_EQ(webp.compare(12, 4, "VP8X"), 0);
    webp[24] = webp[27] = '\xFF';
    webp[25] = webp[28] = '\x3F';
    webp[26] = webp[29] = '\x00';
    const Outcome hugeWebp = convertAnimation(webp, true, {"--loops", "1"});
    expectOneLineFailure(hugeWebp);
    EXPECT_NE(hugeWebp.err.find("too large"), std::string::npos) << hugeWebp.err;

    // Frames far outside a small canvas, with delays of zero, played three times.
    for (const auto& [format, bytes] : animations(4, 60000)) {
        SCOPED_TRACE(format);
        const Outcome played = convertAnimation(bytes, true, {"--loops", "3", "-c", "24"});
        EXPECT_EQ(played.status, 0) << played.err;
        EXPECT_NE(played.out.find("\x1b[?25h"), std::string::npos);
        const Outcome second = convertAnimation(bytes, false, {"--frame", "2"});
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.out, convertAnimation(bytes, false, {"--frame", "1"}).out);
    }

    // Cut anywhere: refused with one line, or (cut where a still picture
    // ends) shown whole; never a crash, never a frame in part.
    std::vector<std::pair<std::string, std::string>> whole = animations(6, 2);
    whole.push_back({"WebP", smallWebp});
    for (const auto& [format, bytes] : whole) {
        SCOPED_TRACE(format);
        // Every cut through the headers (a WebP cut inside its extended
        // header was read past its end), then cuts spread over the rest.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 60);
        for (std::size_t keep = 0; keep < bytes.size(); keep += keep < 40 ? 1 : step) {
            SCOPED_TRACE(keep);
            for (const bool terminal : {false, true}) {
                const Outcome cut = convertAnimation(bytes.substr(0, keep), terminal, {"--loops", "1"});
                if (cut.status != 0) expectOneLineFailure(cut);
            }
        }
    }
}

namespace {

// The tool as users run it, in a child process given at most `memory` bytes
// of address space and `seconds` of processor time: its status and what it
// wrote on standard error. A child ended by a signal (SIGXCPU past the time,
// SIGKILL after it) gives a status of 128 and more.
Outcome runLimited(const std::vector<std::string>& args, rlim_t memory, rlim_t seconds) {
    ScratchFolder folder;
    const std::string errors = folder.path / "stderr";
    std::vector<char*> argv{const_cast<char*>(TFXCONV_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit space{memory, memory};
        const rlimit time{seconds, seconds + 1};
        ::setrlimit(RLIMIT_AS, &space);
        ::setrlimit(RLIMIT_CPU, &time);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        ::execv(TFXCONV_PATH, argv.data());
        ::_exit(127);
    }
    Outcome o{-1, "", ""};
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.err = fileBytes(errors);
    return o;
}

}  // namespace

// Small files that would cost a great deal: each is refused, or read, within
// 300 MB of memory and 5 s of processor time. A TIFF whose one tile covers
// 16384 x 16384 pixels for a picture of 16 x 16 (the tile inflates to 768 MB,
// 2 GB at 16 bits with alpha), or the largest picture in one strip that
// alone would take 192 MB; PNGs whose text chunks before the pixels
// inflate to 360 MB; a progressive JPEG of the largest size in 2080 valid
// scans, each a pass over all its blocks. Beside them, pictures at the
// limits that are still read.
TEST(TfxconvInput, SmallFilesThatWouldCostAGreatDealAreReadWithinBudget) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not apply under AddressSanitizer";
#else
    constexpr rlim_t kMemory = 300'000'000;
    constexpr rlim_t kSeconds = 5;
    constexpr std::size_t kText = 7500000;  // under libpng's limit for one chunk
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* words;  // in the failure line
    };
    for (const Case& c : std::vector<Case>{
             {"TIFF tile of 16384 x 16384, 8 bits RGB", hostile::deflatedTiff(16, 16, 3, 8, 16384), 1, "is not supported"},
             {"TIFF tile of 16384 x 16384, 16 bits RGBA", hostile::deflatedTiff(16, 16, 4, 16, 16384), 1,
              "is not supported"},
             {"TIFF tile of 2048 x 2048 over 16 x 16", hostile::deflatedTiff(16, 16, 3, 8, 2048), 0, nullptr},
             // The largest picture read, in one strip of 16 bits RGB: 192 MB
             // decoded beside the picture's own 128 MB.
             {"TIFF of 8192 x 4096 in one strip, 16 bits RGB", hostile::deflatedTiff(8192, 4096, 3, 16), 1,
              "is not supported"},
             {"PNG with 48 zTXt chunks", hostile::pngWithText("zTXt", 48, kText), 0, nullptr},
             {"PNG with 48 compressed iTXt chunks", hostile::pngWithText("iTXt", 48, kText), 0, nullptr},
             {"progressive JPEG of 8192 x 4096 in 2080 scans", hostile::progressiveJpeg(8192, 4096, 3, 2080), 1,
              "is not supported"},
             {"progressive JPEG of 8192 x 4096 in 100 scans", hostile::progressiveJpeg(8192, 4096, 3, 100), 0,
              nullptr},
             {"progressive JPEG of 16 x 16 in 101 scans", hostile::progressiveJpeg(16, 16, 3, 101), 1,
              "more than 100 scans"},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), std::size_t{4} << 20);
        const ScratchPicture picture(c.bytes);
        const Outcome o = runLimited({"--format", "cells", picture.path}, kMemory, kSeconds);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.words == nullptr) continue;
        EXPECT_EQ(o.err.rfind("tfxconv: ", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_NE(o.err.find(c.words), std::string::npos) << o.err;
    }
#endif
}

// A picture the reader cannot take is refused for its real reason: a kind
// the libraries do not decode is "not supported", not "damaged", and a plain
// PNM's sample that is not a number is not "above the largest value".
TEST(TfxconvInput, PicturesAreRefusedForTheirRealReason) {
    const std::string jpeg = hostile::progressiveJpeg(16, 16, 1, 1);
    const std::size_t frame = jpeg.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    std::string twelveBits = jpeg;
    twelveBits[frame + 4] = 12;
    std::string lossless = jpeg;
    lossless[frame + 1] = '\xC3';
    const std::string jpegLs = std::string("\xFF\xD8", 2) +
                               hostile::jpegSegment(0xF7, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
    const std::string animation = animtest::makeWebp(
        2, 2, {animtest::solid(2, 2, 0xFF0000FFu), animtest::solid(2, 2, 0xFFu)}, {40, 40}, 0);
    // 8 x 8 grey TIFFs, uncompressed, but for what each names.
    const auto tiff = [](std::uint32_t compression, std::uint32_t photometric) {
        return hostile::tiffFile({{256, 4, {8}},
                                  {257, 4, {8}},
                                  {258, 3, {8}},
                                  {259, 3, {compression}},
                                  {262, 3, {photometric}},
                                  {273, 4, {0xFFFFFFFFu}},
                                  {277, 3, {1}},
                                  {278, 4, {8}},
                                  {279, 4, {64}}},
                                 std::string(64, '\x40'));
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* words;
    };
    for (const Case& c : std::vector<Case>{
             {"12-bit JPEG", twelveBits, "is not supported: a JPEG of 12 bits a sample"},
             {"lossless JPEG", lossless, "is not supported: a lossless JPEG"},
             {"JPEG-LS", jpegLs, "is not supported: a JPEG-LS picture"},
             {"TIFF of a compression libtiff is built without (JPEG 2000)", tiff(34712, 1),
              "is not supported: TIFF compression 34712"},
             {"TIFF of an unknown colour interpretation", tiff(1, 99), "is not supported"},
             {"animated WebP read as a still picture", animation, "is not supported: an animated WebP"},
             {"P2 with a letter for a sample", "P2\n2 2\n255\n10 20\n30 x\n", "a sample that is not a number"},
             {"P3 with a sign for a sample", "P3 1 1 255 1 -2 3", "a sample that is not a number"},
         }) {
        SCOPED_TRACE(c.what);
        // Through the reader itself: the tool plays an animation frame by
        // frame rather than reading it as one picture.
        tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        tfxconv::Picture picture;
        std::string error;
        EXPECT_FALSE(tfxconv::readPicture(source, "'p'", 0, picture, error));
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
    }
    // The same pictures of a kind that is read.
    for (const std::string& bytes : {jpeg, std::string("P2\n2 2\n255\n10 20\n30 40\n"), tiff(1, 1)}) {
        tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        tfxconv::Picture picture;
        std::string error;
        EXPECT_TRUE(tfxconv::readPicture(source, "'p'", 0, picture, error)) << error;
    }
}

// Each TIFF's messages are its own: read side by side on two threads, a
// damaged one always fails and a whole one never does.
TEST(TfxconvInput, TiffMessagesBelongToTheFileThatGaveThem) {
    const std::string whole = hostile::faxTiff();
    const std::string damaged = hostile::stripsCut(whole, 2);
    const auto read = [](const std::string& bytes) {
        tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        tfxconv::Picture picture;
        std::string error;
        return tfxconv::readPicture(source, "'p'", 0, picture, error);
    };
    std::atomic<int> wrong{0};
    const auto reader = [&](const std::string& bytes, bool expected) {
        for (int i = 0; i < 200; ++i) {
            if (read(bytes) != expected) ++wrong;
        }
    };
    std::thread first(reader, std::cref(whole), true);
    std::thread second(reader, std::cref(damaged), false);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}
