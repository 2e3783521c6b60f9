// Which bytes a terminal gets for its locale, and the 7-bit stand-ins.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "term/text_encoding.h"

namespace {

using term::Charset;

// The cases call charsetForLocale directly, with no environment involved. The expectations show
// that only a named set moves away from UTF-8: "fr_FR." has a dot with nothing after it and still
// gives UTF-8, while "xx.437@dos" is CP437 even with a modifier after the name.
TEST(LocaleCharset, OnlyASpelledOutSetOtherThanUtf8LeavesUtf8) {
    struct Case {
        const char* locale;
        Charset charset;
    };
    const Case cases[] = {
        // No set named: UTF-8, whatever the C library would assume.
        {"", Charset::Utf8},
        {"C", Charset::Utf8},
        {"POSIX", Charset::Utf8},
        {"en_US", Charset::Utf8},
        {"de_DE@euro", Charset::Utf8},
        {"fr_FR.", Charset::Utf8},
        // UTF-8 however it is written.
        {"C.UTF-8", Charset::Utf8},
        {"C.utf8", Charset::Utf8},
        {"en_GB.UTF-8@euro", Charset::Utf8},
        {"de_DE.Utf_8", Charset::Utf8},
        // CP437 under its names.
        {"en_US.CP437", Charset::Cp437},
        {"en_US.IBM437", Charset::Cp437},
        {"en_US.ibm-437", Charset::Cp437},
        {"xx.437@dos", Charset::Cp437},
        // Any other set: its upper half is not CP437's.
        {"en_US.ISO-8859-1", Charset::Ascii},
        {"de_DE.ISO-8859-15@euro", Charset::Ascii},
        {"ru_RU.KOI8-R", Charset::Ascii},
        {"ja_JP.eucJP", Charset::Ascii},
        {"C.ANSI_X3.4-1968", Charset::Ascii},
        {"en_US.CP850", Charset::Ascii},
    };
    // The locale is printed in quotes so that a failure on the empty string stays visible in the
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(term::charsetForLocale(c.locale), c.charset) << '"' << c.locale << '"';
}

// Clears LC_ALL, LC_CTYPE and LANG before each test and puts back whatever was there afterwards.
// This way each case sees only the values it sets, and later tests in the process get the
// environment they started with.
class LocaleVariables : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // nullopt records a variable that was unset, as distinct from one set to the empty
            // string, so TearDown can unset it again instead of leaving it empty. Entries are
            // pushed in kNames order, and TearDown reads them back by the same index.
            saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            // The overwrite flag 1 replaces whatever value the last case left behind.
            if (saved[i]) setenv(kNames[i], saved[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

// Traces of the cases: with LC_ALL unset, LC_CTYPE's ISO-8859-1 wins over LANG's CP437 and gives
// Ascii. LC_ALL "C" names no set, so it gives UTF-8 even though both lower variables name one.
// Empty strings count as absent, so "", "" lets LANG decide.
TEST_F(LocaleVariables, FirstNonEmptyOfLcAllLcCtypeLangDecides) {
    struct Case {
        const char* lcAll;  // nullptr: unset
        const char* lcCtype;
        const char* lang;
        Charset charset;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Charset::Utf8},
        {nullptr, nullptr, "en_US.CP437", Charset::Cp437},
        {nullptr, "en_US.ISO-8859-1", "en_US.CP437", Charset::Ascii},
        {"C", "en_US.ISO-8859-1", "en_US.CP437", Charset::Utf8},
        {"", "", "en_US.CP437", Charset::Cp437},
        {"", "en_US.KOI8-R", "", Charset::Ascii},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.lcAll, c.lcCtype, c.lang};
        // Every variable is either set or unset for each case, so nothing carries over from the
        // case before.
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (values[i] != nullptr) setenv(kNames[i], values[i], 1);
            else unsetenv(kNames[i]);
        }
        EXPECT_EQ(term::environmentCharset(), c.charset)
            << (c.lcAll ? c.lcAll : "-") << ' ' << (c.lcCtype ? c.lcCtype : "-") << ' ' << (c.lang ? c.lang : "-");
    }
}

// In Ascii mode each of the 256 codes becomes exactly one byte from 0x20 to 0x7E, and the
// printable ASCII codes 0x20 to 0x7E map to themselves.
TEST(AsciiGlyphs, EveryCodeIsOnePrintableAsciiByte) {
    for (int code = 0; code < 256; ++code) {
        const std::string_view bytes = term::glyphBytes(static_cast<std::uint8_t>(code), Charset::Ascii);
        ASSERT_EQ(bytes.size(), 1u) << code;
        EXPECT_GE(bytes[0], 0x20) << code;
        EXPECT_LT(bytes[0], 0x7F) << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(bytes[0], static_cast<char>(code)) << code;
        }
    }
}

TEST(AsciiGlyphs, StandInsLookLikeTheirCharacters) {
    struct Case {
        std::uint8_t code;
        char ascii;
    };
    // Shades by coverage, the blocks, the lines, accented letters.
    const Case cases[] = {{0xB0, '.'}, {0xB1, ':'}, {0xB2, '#'}, {0xDB, '#'}, {0xDC, '_'}, {0xDD, '['},
                          {0xDE, ']'}, {0xDF, '"'}, {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='},
                          {0xC5, '+'}, {0xDA, '+'}, {0x80, 'C'}, {0x81, 'u'}, {0x9A, 'U'}, {0xA5, 'N'},
                          {0xE1, 'B'}, {0xEC, '8'}, {0xF8, 'o'}, {0xFE, '#'}, {0xFF, ' '}};
    for (const Case& c : cases)
        EXPECT_EQ(term::glyphBytes(c.code, Charset::Ascii), std::string(1, c.ascii)) << int{c.code};
}

}  // namespace
