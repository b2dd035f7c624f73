// BoardText writes exactly what ToJson(board).dump() writes, for the golden boards and for names that need
// escaping.

#include "engine/services/wire/Wire.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace bl::wire {
namespace {

// A missing or refused file can't stop the caller from here, since this returns a value: the
// failure is recorded and an empty board stands in.
Board ReadGoldenBoard(const std::string& name) {
    std::ifstream in(std::string(BL_WIRE_GOLDEN_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    Error error;
    std::optional<Board> board = Parse<Board>(nlohmann::json::parse(text.str()), error);
    EXPECT_TRUE(board) << name << ": " << error.message;
    return board.value_or(Board{});
}

TEST(BoardText, WritesWhatTheJsonTreeDumps) {
    std::vector<Board> boards{ReadGoldenBoard("board.json"), ReadGoldenBoard("board-anonymous.json")};
    Board odd;
    odd.board = "Highscore";
    odd.span = Span::Week;
    odd.total = 1234567890123;
    // The space after \x07 ends the hex escape; without it, the letters of "caf" would be read as
    // more hex digits.
    odd.top.push_back(
        {1, "quote \" back \\ tab \t nl \n bell \x07 caf\xc3\xa9", 15, "2026-12-21T10:00:00.000Z", true});
    odd.me = odd.top.front();
    boards.push_back(odd);
    boards.push_back(Board{});
    for (const Board& board : boards) {
        // Comparing strings rather than parsed values also pins key order, spacing and escapes.
        EXPECT_EQ(BoardText(board), ToJson(board).dump());
    }
}

} // namespace
} // namespace bl::wire
