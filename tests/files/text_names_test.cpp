// The names of the texts held against the shipped text source: a name whose number has no
// entry there would show nothing, and two names on one number would be one text under two
// meanings.
#include "files/text_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "files/text_source.h"
#include "files/text_table.h"
#include "support/temp_dir.h"
#include "util/strings.h"

namespace mx {
namespace {

bool isNumber(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isName(const std::string& s) {
    const auto nameChar = [](char c) {
        return c == '_' || std::isalnum(static_cast<unsigned char>(c));
    };
    return !s.empty() && !isNumber(s.substr(0, 1)) && std::all_of(s.begin(), s.end(), nameChar);
}

struct Names {
    std::map<std::string, int> numbers;          // name -> text number
    std::map<std::string, std::string> aliases;  // name -> the name it stands for
};

// The enumerators of Text as text_names.h writes them, one "Name = number," (or
// "Name = OtherName,") a line; any other line inside the enum is reported.
Names readNames() {
    const std::string header =
        test::ReadFile(std::string(MX_SOURCE_DIR) + "/src/files/text_names.h");
    const size_t begin = header.find("enum class Text : int16_t {");
    const size_t end = header.find("\n};", begin);
    EXPECT_NE(std::string::npos, begin);
    EXPECT_NE(std::string::npos, end);
    if (begin == std::string::npos || end == std::string::npos) return {};

    Names names;
    std::istringstream body(header.substr(begin, end - begin));
    std::string line;
    std::getline(body, line);  // the enum's own line
    while (std::getline(body, line)) {
        const std::string entry = Trim(line.substr(0, line.find("//")));
        if (entry.empty()) continue;
        const size_t equals = entry.find(" = ");
        const bool shaped = equals != std::string::npos && entry.back() == ',';
        const std::string name = entry.substr(0, equals);
        const std::string target =
            shaped ? entry.substr(equals + 3, entry.size() - equals - 4) : std::string();
        if (isName(name) && isNumber(target))
            names.numbers[name] = std::stoi(target);
        else if (isName(name) && isName(target))
            names.aliases[name] = target;
        else
            ADD_FAILURE() << "text_names.h: \"" << entry << "\" is not \"Name = number,\"";
    }
    return names;
}

TEST(TextNames, EveryNameHasItsOwnTextInTheShippedSource) {
    const Names names = readNames();
    ASSERT_FALSE(names.numbers.empty());
    const std::map<int, std::string> texts = ParseTextSource(
        test::ReadFile(std::string(MX_SOURCE_DIR) + "/data/MURMURIX.TXT"), "MURMURIX.TXT");

    std::map<int, std::string> owner;
    for (const auto& [name, number] : names.numbers) {
        EXPECT_TRUE(texts.count(number)) << name << " = " << number << " has no entry";
        auto [it, fresh] = owner.emplace(number, name);
        EXPECT_TRUE(fresh) << name << " and " << it->second << " are both " << number
                           << "; write an alias (\"Name = OtherName,\") and say why";
    }
    for (const auto& [name, target] : names.aliases)
        EXPECT_TRUE(names.numbers.count(target)) << name << " stands for unknown " << target;
}

}  // namespace
}  // namespace mx
