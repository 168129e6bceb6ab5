// The C++ preset table against the page's own, read from the page's model script (ui/model.js) at test time.
#include "shell/PluginProcessor.h"
#include "shell/Presets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace
{
using Values = std::map<std::string, float>;

struct PagePreset
{
    std::string name, category;
    Values overrides;
};

std::string pageSource()
{
    // A file that cannot be opened leaves the text empty, which the tests then report through
    // their size checks.
    std::ifstream file (VORN_PAGE_FILE);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text between the first occurrence of from and the next occurrence of to.
std::string between (const std::string& text, const std::string& from, const std::string& to)
{
    const auto start = text.find (from);
    if (start == std::string::npos)
        return {};
    // The search begins behind from, so a to inside from is not taken. With start 10, a from of 5
    // characters and end 40, the result is the 25 characters from 15 on.
    const auto end = text.find (to, start + from.size());
    return end == std::string::npos ? std::string() : text.substr (start + from.size(), end - start - from.size());
}

// "length: 4, rateOn: false, rise: 0.8" as IDs and values, the switches as 1 and 0.
Values objectValues (const std::string& text)
{
    Values values;
    // Keys must be unquoted letters and values true, false or a plain decimal; text that does not
    // fit is skipped. On a repeated key the last value wins.
    static const std::regex pair (R"(([A-Za-z]+)\s*:\s*(true|false|-?[0-9.]+))");
    for (std::sregex_iterator it (text.begin(), text.end(), pair), end; it != end; ++it)
    {
        const auto value = (*it)[2].str();
        values[(*it)[1].str()] = value == "true" ? 1.0f : value == "false" ? 0.0f : (float) std::stod (value);
    }
    return values;
}

std::vector<PagePreset> pagePresets (const std::string& page)
{
    std::vector<PagePreset> presets;
    const auto table = between (page, "const PRESETS = Object.freeze([", "].map(");
    // A row reads ['name', 'category', {...}] and may hold neither an apostrophe inside its
    // strings nor a nested brace. A row that does not fit is skipped and shows up as a wrong
    // count.
    static const std::regex entry (R"(\['([^']*)',\s*'([^']*)',\s*\{([^}]*)\}\])");
    for (std::sregex_iterator it (table.begin(), table.end(), entry), end; it != end; ++it)
        presets.push_back ({ (*it)[1].str(), (*it)[2].str(), objectValues ((*it)[3].str()) });
    return presets;
}

// A map makes the order of the overrides irrelevant when they are compared.
Values cppOverrides (const vorn::presets::Preset& preset)
{
    Values values;
    for (const auto& value : preset.overrides)
        values[value.id] = value.value;
    return values;
}

// The ID must exist, as the parameter is not checked for null here; the caller asserts that first.
float defaultOf (const VornRiserProcessor& processor, const std::string& id)
{
    const auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}
} // namespace

TEST (Presets, ThePageDefaultsAreTheParameterDefaults)
{
    const auto defaults = objectValues (between (pageSource(), "const DEFAULTS = Object.freeze({", "});"));
    ASSERT_EQ (defaults.size(), 30u) << "the page's DEFAULTS were not found in " << VORN_PAGE_FILE;
    VornRiserProcessor processor;
    for (const auto& [id, value] : defaults)
    {
        ASSERT_NE (processor.apvts.getParameter (id), nullptr) << id;
        EXPECT_NEAR (defaultOf (processor, id), value, 1.0e-6f) << id; // through the normalised range
    }
}

TEST (Presets, TheTableEqualsThePagesValueByValue)
{
    const auto page = pagePresets (pageSource());
    const auto& cpp = vorn::presets::all();
    ASSERT_EQ (page.size(), cpp.size()) << "the page's PRESETS were not found in " << VORN_PAGE_FILE;

    VornRiserProcessor processor;
    for (size_t i = 0; i < cpp.size(); ++i)
    {
        SCOPED_TRACE (page[i].name);
        EXPECT_EQ (cpp[i].name, page[i].name);
        EXPECT_EQ (cpp[i].category, page[i].category);
        // Compares IDs and values exactly, so an override present on one side alone fails as well.
        EXPECT_EQ (cppOverrides (cpp[i]), page[i].overrides);
        for (const auto& value : cpp[i].overrides)
            EXPECT_NE (processor.apvts.getParameter (value.id), nullptr) << value.id;
    }
}

TEST (Presets, FoundByNumberOrByNameWithoutCaseOrAccents)
{
    // Numbers count from 1 and indices from 0, so "30" gives 29. "007" is refused, outer spaces
    // are ignored, and -1 means no match.
    const struct
    {
        const char* text;
        int index;
    } cases[] {
        { "1", 0 }, { "30", 29 }, { "0", -1 }, { "31", -1 }, { "007", -1 },
        { "Subida Clásica", 0 }, { "respiracion", 26 }, { "  HIELO ", 29 }, { "Caida libre", 18 },
        { "nope", -1 }, { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::presets::find (juce::String::fromUTF8 (c.text)), c.index) << c.text;
}
