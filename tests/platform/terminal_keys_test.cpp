/*
 * Checks when the terminal key parser reports the Escape key: a lone ESC only once kEscapeDelayMs
 * passes with nothing after it, and never the ESC that begins an arrow, function, modified or Alt
 * key. The table cases replay reads through one parser, calling feed for bytes and poll for empty
 * reads, and count the calls that answer true. Two seeded random checks follow: input without ESC
 * never yields one, and any noise still leaves a later lone ESC recognisable.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/key_parser.h"

namespace {

// One read of terminal input (or, with no bytes, a read that brought nothing).
struct Read {
    // Empty bytes make this read a poll at time at, with no input.
    std::string bytes;
    std::uint32_t at;
};

int escapes(const std::vector<Read>& reads) {
    KeyParser parser;
    int count = 0;
    for (const Read& r : reads) {
        // Each call adds at most one, so two escapes need two calls: in the ESC-pressed-twice case
        // the feed reports the first ESC and the poll the second.
        const bool escape = r.bytes.empty() ? parser.poll(r.at) : parser.feed(r.bytes, r.at);
        if (escape) ++count;
    }
    return count;
}

}  // namespace

TEST(KeyParser, LoneEscapeAgainstSequences) {
    // Boundary example: an ESC fed at 100 is still undecided when polled at 100 + late - 1 and is
    // reported at exactly 100 + late.
    constexpr std::uint32_t late = KeyParser::kEscapeDelayMs;
    struct Case {
        const char* name;
        std::vector<Read> reads;
        int escapes;
    };
    const std::vector<Case> cases = {
        {"lone ESC, not yet sure", {{"\x1b", 100}, {"", 100 + late - 1}}, 0},
        {"lone ESC after the delay", {{"\x1b", 100}, {"", 100 + late}}, 1},
        {"arrow key in one read", {{"\x1b[A", 0}, {"", 1000}}, 0},
        {"arrow key split over reads", {{"\x1b", 0}, {"[", 2}, {"A", 4}, {"", 1000}}, 0},
        {"function key (SS3)", {{"\x1bOP", 0}, {"", 1000}}, 0},
        {"modified arrow", {{"\x1b[1;5A", 0}, {"", 1000}}, 0},
        {"Alt+x", {{"\x1bx", 0}, {"", 1000}}, 0},
        {"ESC, then a key too late to belong to it", {{"\x1b", 0}, {"[A", late + 5}}, 1},
        {"ESC pressed twice", {{"\x1b\x1b", 0}, {"", late}}, 2},
        {"ESC after ordinary keys", {{"ab\x1b", 0}, {"", late}}, 1},
        {"ESC after an arrow key", {{"\x1b[B\x1b", 0}, {"", late}}, 1},
        {"sequence cut short by ESC", {{"\x1b[1;\x1b", 0}, {"", late}}, 1},
        {"counter wraps while waiting", {{"\x1b", 0xFFFFFFF8u}, {"", 0xFFFFFFF8u + late}}, 1},
        {"ordinary keys", {{"q\r\n ", 0}, {"", 1000}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(escapes(c.reads), c.escapes) << c.name;
}

TEST(KeyParser, InputWithoutEscNeverGivesEscape) {
    std::mt19937 random(1);
    KeyParser parser;
    std::uint32_t now = 0;
    for (int read = 0; read < 2000; ++read) {
        std::string bytes(1 + random() % 8, '\0');
        for (char& b : bytes) {
            // Draws again until the byte is not ESC, so every other byte value can appear.
            do b = static_cast<char>(random() & 0xFF);
            while (b == '\x1b');
        }
        now += random() % 40;
        ASSERT_FALSE(parser.feed(bytes, now));
        // Even a poll 1000 ms later reports nothing, since no ESC was ever fed.
        ASSERT_FALSE(parser.poll(now + 1000));
    }
}

TEST(KeyParser, ArbitraryInputEndsInAKnownState) {
    // Whatever came before, a lone ESC given time is still recognised.
    std::mt19937 random(2);
    for (int trial = 0; trial < 500; ++trial) {
        KeyParser parser;
        std::string noise(random() % 12, '\0');
        // About a quarter of the bytes are forced to ESC, so the noise often leaves sequences half
        // read.
        for (char& b : noise) b = static_cast<char>(random() % 4 == 0 ? 0x1b : random() & 0xFF);
        (void)parser.feed(noise, 0);
        (void)parser.poll(1000);
        (void)parser.feed("~", 1000);  // ends any sequence the noise left open
        EXPECT_FALSE(parser.escapePending());
        // The new ESC is undecided when fed and must be reported exactly kEscapeDelayMs later.
        EXPECT_FALSE(parser.feed("\x1b", 2000));
        EXPECT_TRUE(parser.poll(2000 + KeyParser::kEscapeDelayMs)) << trial;
    }
}
