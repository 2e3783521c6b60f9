// Writes the seed corpora of the fuzz targets: our own data files (when the
// repository has them) and small files made here, each also broken in the
// ways real files break: cut short at every page boundary, bits flipped,
// empty, and headers that declare huge sizes.
//
// Usage: make_seeds <repository root> <corpus folder>; one folder per target.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "animation_fixtures.h"
#include "../tests/hardening/hostile_pictures.h"
#include "assets/bmp_writer.h"
#include "music_encode.h"
#include "audio/ogg_pages.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The seed folder of one target: the constructor deletes whatever the folder held and creates it
// again, so a second run leaves only this run's files; add writes one file and counts it, and
// count feeds the summary that main prints.
class Corpus {
public:
    explicit Corpus(fs::path folder) : dir(std::move(folder)) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // A second add with the same name overwrites the earlier file but is still counted.
    void add(const std::string& name, const Bytes& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++count;
    }
    int count = 0;
    fs::path dir;
};

// A file that cannot be opened gives no bytes, and callers take empty bytes to mean a data file
// the repository lacks.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n must not exceed b.size(); each caller keeps its cut inside the bytes.
Bytes prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// Works on its own copy; at wraps around the size, so with 100 bytes an at of 250 flips byte 50,
// and empty bytes come back unchanged.
Bytes flipped(Bytes b, std::size_t at, std::uint8_t mask) {
    if (!b.empty()) b[at % b.size()] ^= mask;
    return b;
}

// Writes v little-endian over four bytes that must already exist: 0x80000000 becomes 00 00 00 80
// at at..at+3.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A picture of the given size with a pattern that uses all three stored bytes.
Bytes picture(std::uint32_t width, std::uint32_t height) {
    std::vector<Pixel> pixels(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t g = (x * 7 + y * 3) & 0xFF;
            pixels[static_cast<std::size_t>(y) * width + x] = ((x ^ y) & 0xFF) | g << 8 | g << 16;
        }
    return bmp::encode24(width, height, pixels);
}

// The whole files, ours when present plus made ones of the two sizes the image fuzz target loads,
// each go in together with broken copies; the small pictures and stray bytes go in only as they
// are.
void imageSeeds(const fs::path& root, Corpus& corpus) {
    std::vector<std::pair<std::string, Bytes>> whole;
    for (const char* name : {"1.bmp", "font.bmp"}) {
        Bytes ours = readFile(root / "data" / name);
        if (!ours.empty()) whole.emplace_back(name, std::move(ours));
    }
    whole.emplace_back("made-160x100.bmp", picture(160, 100));
    whole.emplace_back("made-32x3008.bmp", picture(32, 3008));
    corpus.add("empty", {});
    // Small pictures and their stray bytes: the fast inputs.
    corpus.add("made-1x1.bmp", picture(1, 1));
    corpus.add("made-5x3.bmp", picture(5, 3));
    corpus.add("two-bytes", {0x42, 0x4D});
    corpus.add("one-pixel", {0x10, 0x20, 0x30});
    for (const auto& [name, bytes] : whole) {
        corpus.add(name, bytes);
        // Cut at every 4 KiB boundary (64 KiB for the font's size), and
        // around the pixel block's size.
        const std::size_t page = bytes.size() < 65536 ? 4096 : 65536;
        // A 160x100 picture with 24-bit rows is 54 + 48000 = 48054 bytes, giving cuts from 4096 up
        // to 45056; the 32x3008 one is 288822 bytes and is cut at 65536, 131072, 196608 and
        // 262144.
        for (std::size_t cut = page; cut < bytes.size(); cut += page)
            corpus.add(name + ".cut" + std::to_string(cut), prefix(bytes, cut));
        // 48000 is 160*100*3 and 288768 is 32*3008*3, the pixel blocks of the two pictures; a
        // prefix of the block's size and one a byte shorter go in whenever the file is longer than
        // the block.
        for (std::size_t block : {std::size_t{48000}, std::size_t{288768}})
            if (block < bytes.size()) {
                corpus.add(name + ".block" + std::to_string(block), prefix(bytes, block));
                corpus.add(name + ".block-1" + std::to_string(block), prefix(bytes, block - 1));
            }
        // In a BMP, offsets 18 and 28 hold the width and the bits per pixel; the mask 0x81 flips
        // the top and bottom bits of the byte.
        for (std::size_t at : {std::size_t{0}, std::size_t{18}, std::size_t{28}, bytes.size() / 2, bytes.size() - 1})
            corpus.add(name + ".flip" + std::to_string(at), flipped(bytes, at, 0x81));
        // Headers that claim a huge picture and pixel block; the loader must
        // not believe them.
        Bytes huge = bytes;
        // In the BMP header these offsets hold the file size, the pixel data offset, the width,
        // the height (0x80000000 is the most negative 32-bit value) and the image size; every BMP
        // header reaches past offset 37.
        put32(huge, 2, 0xFFFFFFF0u);
        put32(huge, 10, 0x7FFFFFFFu);
        put32(huge, 18, 0x7FFFFFFFu);
        put32(huge, 22, 0x80000000u);
        put32(huge, 34, 0xFFFFFFFFu);
        corpus.add(name + ".huge", huge);
    }
}

// Interleaved samples, frames times channels of them: a sine of 330 Hz on channel 0 and 440 Hz on
// channel 1 at amplitude 0.4, plus noise of at most 0.05 either way, so every sample stays within
// 0.45 of zero.
std::vector<float> tone(long frames, int channels, int rate) {
    std::vector<float> pcm(static_cast<std::size_t>(frames * channels));
    std::uint32_t seed = 7;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // A fixed seed makes the noise the same on every run; the top 24 bits of the state,
            // divided by 2^24, less 0.5, give noise in [-0.5, 0.5).
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
            // 6.283185307179586 is 2π; when i equals rate, channel 0 has gone through 330 whole
            // cycles.
            const double phase = 6.283185307179586 * (330.0 + 110.0 * c) * static_cast<double>(i) / rate;
            pcm[static_cast<std::size_t>(i * channels + c)] =
                static_cast<float>(0.4 * __builtin_sin(phase) + 0.1 * noise);
        }
    return pcm;
}

// Three short encodings that differ in channels and rate, plus the first pages of the repository's
// music when present, each broken at page level.
void musicSeeds(const fs::path& root, Corpus& corpus) {
    std::vector<std::pair<std::string, Bytes>> whole;
    whole.emplace_back("mono-22050.ogg", encodeVorbis(tone(2000, 1, 22050), 1, 22050, 0.0f));
    whole.emplace_back("stereo-48000.ogg", encodeVorbis(tone(3000, 2, 48000), 2, 48000, 0.1f));
    whole.emplace_back("stereo-8000.ogg", encodeVorbis(tone(1500, 2, 8000), 2, 8000, -0.1f));
    // Our music is long: its first pages stand for it.
    const Bytes ours = readFile(root / "data" / "music.ogg");
    corpus.add("empty", {});
    if (!ours.empty()) {
        // walk gives each page's offset and size; for each n up to 8 the prefix ends exactly after
        // the n-th page.
        const auto layout = ogg_pages::walk(ours.data(), ours.size());
        for (std::size_t n = 1; n <= layout.size() && n <= 8; ++n) {
            const std::size_t end = layout[n - 1].offset + layout[n - 1].size;
            corpus.add("music.ogg.pages" + std::to_string(n), prefix(ours, end));
        }
    }
    for (const auto& [name, bytes] : whole) {
        corpus.add(name, bytes);
        const auto layout = ogg_pages::walk(bytes.data(), bytes.size());
        // Cut at every page boundary and in the middle of every page.
        for (const ogg_pages::Page& p : layout) {
            // The first page's cut is at offset 0, an empty prefix; each mid cut ends half way
            // through its page.
            corpus.add(name + ".cut" + std::to_string(p.offset), prefix(bytes, p.offset));
            corpus.add(name + ".mid" + std::to_string(p.offset), prefix(bytes, p.offset + p.size / 2));
        }
        if (layout.size() >= 3) {
            // A hole: the middle page taken out.
            const ogg_pages::Page& gone = layout[layout.size() / 2];
            Bytes holed = prefix(bytes, gone.offset);
            holed.insert(holed.end(), bytes.begin() + static_cast<long>(gone.offset + gone.size), bytes.end());
            corpus.add(name + ".hole", holed);
            // Bits flipped in the headers and in the audio, checksums both
            // left wrong and made right.
            for (std::size_t at : {std::size_t{28}, std::size_t{40}, layout[1].offset + 40, layout.back().offset + 30}) {
                Bytes flip = flipped(bytes, at, 0x10);
                corpus.add(name + ".flip" + std::to_string(at), flip);
                // The unrepaired copy is written first; then the same buffer has its checksums
                // made right, giving both variants of each flip.
                ogg_pages::repair(flip.data(), flip.size());
                corpus.add(name + ".flipfixed" + std::to_string(at), flip);
            }
            // Huge declared sizes: a last granule far beyond the audio, one
            // that is negative, and an identification header with a huge rate,
            // many channels and the largest block sizes.
            for (std::uint64_t granule : {std::uint64_t{1} << 40, std::uint64_t{1} << 62, ~std::uint64_t{0} - 5}) {
                Bytes big = bytes;
                // Only the last page's granule changes, and repair makes its checksum match so
                // that the reader gets past the check.
                ogg_pages::setGranule(big.data() + layout.back().offset, granule);
                ogg_pages::repair(big.data(), big.size());
                corpus.add(name + ".granule" + std::to_string(granule), big);
            }
            Bytes header = bytes;
            // Byte 26 of a page holds its segment count and the segment table follows the 27-byte
            // header, so id is where the first packet, the identification header, begins.
            const std::size_t id = layout[0].offset + 27 + header[layout[0].offset + 26];
            put32(header, id + 12, 0x7FFFFFFFu);  // rate
            // This variant changes only the rate and keeps the page's old checksum; the next one
            // adds the channels and block sizes to the same buffer and is repaired.
            corpus.add(name + ".hugerate", header);
            header[id + 11] = 255;  // channels
            header[id + 28] = 0xDD;  // block sizes 2^13 and 2^13
            ogg_pages::repair(header.data(), header.size());
            corpus.add(name + ".hugeheader", header);
            // A page whose segment table claims more than the block holds.
            Bytes claim = prefix(bytes, layout[2].offset + 27);
            claim.push_back(255);
            for (int i = 0; i < 255; ++i) claim.push_back(255);
            corpus.add(name + ".claim", claim);
        }
    }
}

// The stb write callback: each chunk the writer emits is appended to the Bytes that context points
// at, so each file collects in its own vector.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// tfxconv reads any picture format its reader knows: small ones of each kind.
void pictureSeeds(const fs::path& root, Corpus& corpus) {
    corpus.add("empty", {});
    const Bytes ours = readFile(root / "data" / "1.bmp");
    if (!ours.empty()) corpus.add("1.bmp", ours);
    // Three sizes, each written as PNG, BMP, TGA and JPEG from the same samples.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{170, 9}}) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        // Each byte is i*37 + i/3 cut to 8 bits: byte 7 is 259 + 2 = 261, stored as 5.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 + i / 3);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        std::vector<std::pair<std::string, Bytes>> files(4);
        stbi_write_png_to_func(appendBytes, &files[0].second, w, h, 3, rgb.data(), w * 3);
        files[0].first = size + ".png";
        stbi_write_bmp_to_func(appendBytes, &files[1].second, w, h, 3, rgb.data());
        files[1].first = size + ".bmp";
        stbi_write_tga_to_func(appendBytes, &files[2].second, w, h, 3, rgb.data());
        files[2].first = size + ".tga";
        // 80 is the JPEG quality.
        stbi_write_jpg_to_func(appendBytes, &files[3].second, w, h, 3, rgb.data(), 80);
        files[3].first = size + ".jpg";
        for (const auto& [name, bytes] : files) {
            corpus.add(name, bytes);
            // Each cut goes in only where the file is longer than it.
            for (std::size_t cut : {std::size_t{8}, std::size_t{30}, bytes.size() / 2, bytes.size() - 1})
                if (cut < bytes.size()) corpus.add(name + ".cut" + std::to_string(cut), prefix(bytes, cut));
            corpus.add(name + ".flip", flipped(bytes, bytes.size() / 3, 0x24));
        }
        // Declared sizes far beyond the data.
        Bytes png = files[0].second;
        put32(png, 16, 0xFFFFFF7Fu);  // width, big-endian 0x7FFFFFFF
        corpus.add(size + ".png.huge", png);
        Bytes bmp = files[1].second;
        put32(bmp, 18, 0x7FFFFFFFu);
        // 0x80000001 read as a signed height is -2147483647, a top-down picture of enormous
        // height.
        put32(bmp, 22, 0x80000001u);
        corpus.add(size + ".bmp.huge", bmp);
    }
    // A header that declares 65535 by 65535 pixels with one byte a sample, followed by only three
    // sample bytes.
    const std::string ppm = "P6 65535 65535 255\n\x01\x02\x03";
    corpus.add("huge.ppm", Bytes(ppm.begin(), ppm.end()));
    // A complete 3x2 greyscale picture: six samples for six pixels.
    const std::string pgm = "P5\n3 2\n255\n\x10\x20\x30\x40\x50\x60";
    corpus.add("small.pgm", Bytes(pgm.begin(), pgm.end()));
    // The formats read outside stb: plain and bitmap PNM, GIF, WebP, TIFF.
    for (const std::string text : {"P1\n# c\n3 2\n1 0 1\n010", "P2\n2 2\n15\n0 5 10 15\n",
                                   "P3 2 1 255 255 0 0 0 0 255", "P4\n9 2\n\xff\x80\x55\x00"}) {
        // The name carries the magic, as in plainP1.pnm; the P4 picture is 9 pixels wide, so each
        // row packs into 2 bytes and its two rows take 4.
        corpus.add("plain" + text.substr(0, 2) + ".pnm", Bytes(text.begin(), text.end()));
    }
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,
                    0x21, 0xF9, 4, 1, 0, 0, 0, 0,
                    0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x44, 0x0C, 0x14, 0, 0x3B};
    corpus.add("2x2.gif", gif);
    // The same GIF without its last three bytes.
    corpus.add("2x2.gif.cut", prefix(gif, gif.size() - 3));
    // 12x8 pixels of four bytes each, 384 bytes in all.
    std::vector<std::uint8_t> rgba(12 * 8 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 53);
    std::uint8_t* webp = nullptr;
    const std::size_t webpSize = WebPEncodeLosslessRGBA(rgba.data(), 12, 8, 12 * 4, &webp);
    if (webpSize > 0) corpus.add("12x8.webp", Bytes(webp, webp + webpSize));
    // Each encoder's output is freed once it has been copied; a result is added only when its size
    // is above zero.
    WebPFree(webp);
    webp = nullptr;
    // The lossy encode reads the same buffer as RGB, 12*3 bytes a row, so it uses only the first
    // 288 bytes.
    const std::size_t lossySize = WebPEncodeRGB(rgba.data(), 12, 8, 12 * 3, 80, &webp);
    if (lossySize > 0) corpus.add("12x8.lossy.webp", Bytes(webp, webp + lossySize));
    WebPFree(webp);
    // libtiff is given a path here, so the TIFF goes through a temporary file that is read back
    // and then removed.
    const fs::path tiffPath = fs::temp_directory_path() / "pw-seed.tif";
    if (TIFF* tiff = TIFFOpen(tiffPath.c_str(), "w")) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 12);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 8);
        // Four samples a pixel, the fourth declared unassociated alpha, with rows compressed by
        // LZW in strips of 4, so the 8 rows make two strips.
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        // Each scanline is one row of 12*4 = 48 bytes from rgba.
        for (std::uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tiff, rgba.data() + y * 12 * 4, y, 0);
        TIFFClose(tiff);
        corpus.add("12x8.tif", readFile(tiffPath));
        fs::remove(tiffPath);
    }
    // The hostile ones of the hardening tests, small: compressed TIFFs whole
    // and stopped early, tiles far larger than their picture (their data
    // cut to a few kilobytes), text chunks before a PNG's data, progressive
    // JPEGs near the scan limit, kinds the libraries do not decode.
    const auto add = [&](const std::string& name, const std::string& bytes) {
        corpus.add(name, Bytes(bytes.begin(), bytes.end()));
    };
    add("320x192.jpeg.tif", hostile::jpegTiff());
    add("320x192.jpeg.tif.cut", hostile::stripsCut(hostile::jpegTiff(), 4));
    add("320x192.g4.tif", hostile::faxTiff());
    add("320x192.g4.tif.cut", hostile::stripsCut(hostile::faxTiff(), 2));
    add("16x16.tile16384.tif", hostile::deflatedTiff(16, 16, 3, 8, 16384, 4096));
    add("16x16.tile16384x16.tif", hostile::deflatedTiff(16, 16, 4, 16, 16384, 4096));
    add("16x16.tile256.tif", hostile::deflatedTiff(16, 16, 3, 8, 256));
    add("64x48.deflate.tif", hostile::deflatedTiff(64, 48, 1, 8));
    add("8x8.tEXt.png", hostile::pngWithText("tEXt", 4, 2000));
    for (const char* type : {"zTXt", "iTXt"}) {
        add(std::string("8x8.") + type + ".png", hostile::pngWithText(type, 4, 1000000));
    }
    add("16x16.scans10.jpg", hostile::progressiveJpeg(16, 16, 3, 10));
    add("16x16.scans100.jpg", hostile::progressiveJpeg(16, 16, 3, 100));
    add("16x16.scans101.jpg", hostile::progressiveJpeg(16, 16, 3, 101));
    std::string deep = hostile::progressiveJpeg(16, 16, 1, 1);
    // 0xFF 0xC2 begins a progressive JPEG frame header; changing its second byte to 0xC3 declares
    // a lossless frame, and the byte 4 past the marker, after the two length bytes, is the sample
    // precision, set here to 12.
    const std::size_t frame = deep.find("\xFF\xC2");
    if (frame != std::string::npos) {
        // The lossless copy is taken before the precision is changed, so each of the two files
        // differs from the progressive one in a single field.
        std::string lossless = deep;
        lossless[frame + 1] = '\xC3';
        add("16x16.lossless.jpg", lossless);
        deep[frame + 4] = 12;
        add("16x16.12bit.jpg", deep);
    }
    // A plain PGM whose last sample is the letter x.
    add("2x2.letter.pgm", "P2\n2 2\n255\n10 20\n30 x\n");
}

// Animations of each kind with the features their readers handle apart:
// disposal, transparency, blending, frames outside the canvas, loop counts;
// cut at the frame boundaries and with a flipped bit.
void animationSeeds(Corpus& corpus) {
    // Four RGB palette entries: black, red, green and blue.
    const std::vector<std::uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<animtest::GifFrame> gif = {{0, 0, 4, 3, std::vector<std::uint8_t>(12, 1), 1, 5, -1},
                                                 {1, 1, 2, 2, {2, 3, 3, 2}, 2, 0, 3},
                                                 {2, 0, 4, 4, std::vector<std::uint8_t>(16, 2), 3, 2, -1}};
    std::vector<animtest::PngFrame> png = {
        {0, 0, 4, 3, animtest::solid(4, 3, 0xFF0000FFu), 0, 0, 1, 10},
        {1, 1, 2, 2, animtest::solid(2, 2, 0x00FF0080u), 1, 1, 0, 0},
        {3, 2, 1, 1, animtest::solid(1, 1, 0x0000FFFFu), 2, 0, 3, 100}};
    const std::vector<std::vector<std::uint8_t>> webp = {animtest::solid(4, 3, 0xFF0000FFu),
                                                          animtest::solid(4, 3, 0x00FF0080u)};
    const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // The fixture builders may throw; the message is printed and the run goes on without animation
    // seeds, because the list is built before anything is added.
    try {
        const std::vector<std::pair<std::string, Bytes>> files = {
            {"anim.gif", bytes(animtest::makeGif(4, 3, palette, gif, 2))},
            {"anim-once.gif", bytes(animtest::makeGif(4, 3, palette, gif, -1))},
            {"anim.png", bytes(animtest::makeApng(4, 3, png, 3))},
            {"anim-hidden.png", bytes(animtest::makeApng(4, 3, png, 0, true))},
            {"anim.webp", bytes(animtest::makeWebp(4, 3, webp, {40, 0}, 0))},
        };
        for (const auto& [name, whole] : files) {
            corpus.add(name, whole);
            // Cuts at a third, at half and five bytes before the end, then a flip two thirds of
            // the way in.
            for (const std::size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 5})
                corpus.add(name + ".cut" + std::to_string(cut), prefix(whole, cut));
            corpus.add(name + ".flip", flipped(whole, whole.size() * 2 / 3, 0x10));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: animations: %s\n", e.what());
    }
}

// Key reads in the fuzz target's format: length, delay, bytes.
Bytes reads(std::initializer_list<std::pair<int, std::string>> list) {
    // Each pair is written as length first, then delay: {20, ""} becomes 0, 20, a poll 20 ms after
    // the previous read. The keys target takes the length modulo 33 and the delay modulo 32; every
    // read here is shorter than 33 bytes and every delay is below 32, so the target sees them as
    // written.
    Bytes out;
    for (const auto& [delay, bytes] : list) {
        out.push_back(static_cast<std::uint8_t>(bytes.size()));
        out.push_back(static_cast<std::uint8_t>(delay));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

void keySeeds(Corpus& corpus) {
    corpus.add("empty", {});
    // A lone ESC, then a poll 20 ms later.
    corpus.add("lone-esc", reads({{0, "\x1b"}, {20, ""}}));
    corpus.add("esc-esc", reads({{0, "\x1b\x1b"}, {20, ""}}));
    corpus.add("arrows", reads({{0, "\x1b[A\x1b[B"}, {1, "\x1bOC"}}));
    corpus.add("split-csi", reads({{0, "\x1b"}, {2, "[1;5"}, {2, "D"}}));
    corpus.add("late-bracket", reads({{0, "\x1b"}, {20, "[A"}}));
    corpus.add("alt-x", reads({{0, "\x1bx"}, {5, "q"}}));
    corpus.add("function", reads({{0, "\x1b[15~\x1b[24;2~"}}));
    corpus.add("paste", reads({{0, "\x1b[200~hi\x1b\x1b[201~"}}));
    corpus.add("mouse", reads({{0, "\x1b[<0;10;20M\x1b[M !!"}}));
    corpus.add("cut-csi-esc", reads({{0, "\x1b[12\x1b"}, {30, ""}}));
    corpus.add("ss3-control", reads({{0, "\x1bO\x1b"}, {16, ""}}));
    corpus.add("utf8", reads({{0, "\xc3\xa9\xe2\x82\xac"}, {3, "\x1b\xc3"}}));
    // The string is built with its length of 4, so the leading zero byte is kept instead of ending
    // the literal.
    corpus.add("controls", reads({{0, std::string("\x00\x03\x1a\x7f", 4)}, {0, "\r\n"}}));
}

}  // namespace

// Each Corpus clears its own subfolder of the output folder; the tfxconv folder takes both the
// still pictures and the animations, and the animation folder the animations alone.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds <repository root> <corpus folder>\n");
        return 1;
    }
    const fs::path root = argv[1];
    const fs::path out = argv[2];
    Corpus image(out / "image");
    imageSeeds(root, image);
    Corpus music(out / "music");
    musicSeeds(root, music);
    Corpus keys(out / "keys");
    keySeeds(keys);
    Corpus tfxconv(out / "tfxconv");
    pictureSeeds(root, tfxconv);
    animationSeeds(tfxconv);
    Corpus animation(out / "animation");
    animationSeeds(animation);
    std::printf("seeds: image %d, music %d, keys %d, tfxconv %d, animation %d\n", image.count, music.count,
                keys.count, tfxconv.count, animation.count);
    return 0;
}
