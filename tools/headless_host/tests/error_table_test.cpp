// The codes as every reader of them sees them: the host's names, and the README's table
// that game developers look codes up in. Both must follow the header's one list.
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "error_names.h"

namespace host {
namespace {

using NamedCode = std::pair<std::string, uint32_t>;

std::vector<NamedCode> HeaderCodes() {
    return {
#define MURVEN_NAMED_CODE(name, value) NamedCode{#name, value},
        MURVEN_ERROR_CODES(MURVEN_NAMED_CODE)
#undef MURVEN_NAMED_CODE
    };
}

TEST(ErrorNames, EveryListedCodeIsNamedAndOthersShowTheirValue) {
    for (const auto& [name, value] : HeaderCodes()) EXPECT_EQ(ErrorName(static_cast<ErrorCode>(value)), name);
    // Values the plugin never produces must not borrow a neighbour's name.
    const std::vector<NamedCode> unlisted = {
        {"ErrorCode(0x20007)", 0x20007}, {"ErrorCode(0xa0001)", 0xA0001}, {"ErrorCode(0xffffffff)", 0xFFFFFFFFu}};
    for (const auto& [text, value] : unlisted) EXPECT_EQ(ErrorName(static_cast<ErrorCode>(value)), text);
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a Markdown table row "| a | b | c |".
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t at = 1;
    for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
        cells.push_back(Trimmed(line.substr(at, bar - at)));
    return cells;
}

TEST(ReadmeErrorTable, ListsTheHeadersCodesInOrderWithAMeaningForEach) {
    std::ifstream readme(MURVEN_README);
    ASSERT_TRUE(readme) << "cannot read " << MURVEN_README;
    std::string line;
    while (std::getline(readme, line) && line != "## Error codes") {}
    while (std::getline(readme, line) && line.rfind("|", 0) != 0) {}
    ASSERT_EQ(Cells(line), (std::vector<std::string>{"value", "name", "meaning"})) << "the table's heading: " << line;
    ASSERT_TRUE(std::getline(readme, line) && line.rfind("|---", 0) == 0) << line;

    std::vector<NamedCode> rows;
    while (std::getline(readme, line) && line.rfind("|", 0) == 0) {
        const auto cells = Cells(line);
        ASSERT_EQ(cells.size(), 3u) << line;
        const std::string& name = cells[1];
        ASSERT_TRUE(name.size() > 2 && name.front() == '`' && name.back() == '`') << "a name in backticks: " << line;
        std::size_t used = 0;
        const unsigned long value = std::stoul(cells[0], &used, 0);
        ASSERT_EQ(used, cells[0].size()) << "a value in C notation: " << line;
        EXPECT_FALSE(cells[2].empty()) << "no meaning: " << line;
        rows.emplace_back(name.substr(1, name.size() - 2), static_cast<uint32_t>(value));
    }
    EXPECT_EQ(rows, HeaderCodes());
}

}  // namespace
}  // namespace host
