/*
 * Checks how a path requested by the page turns into bytes and a MIME type. The query is dropped
 * and the last path part is looked up in its exact case, with an empty path or "/" standing for
 * the page. The table compares only the first bytes of each resource; the other tests look at the
 * whole page and at the choice of type by file ending.
 */
#include "bridge/UiResources.h"

#include <gtest/gtest.h>

namespace
{
std::string prefixOf (const juce::WebBrowserComponent::Resource& resource, size_t length)
{
    // The shorter length wins, so a resource smaller than the expected prefix fails the comparison
    // instead of being read past its end.
    const auto* bytes = reinterpret_cast<const char*> (resource.data.data());
    return std::string (bytes, std::min (length, resource.data.size()));
}
} // namespace

TEST (Resources, ServesThePageItsStylesScriptsAndFontsByTheirLastPathPart)
{
    // The page: a UTF-8 byte order mark, the doctype line, then the file with its charset first.
    const std::string page = "\xef\xbb\xbf<!doctype html>\n<meta charset", script = "/*", font ("\0\1\0\0", 4);
    struct Case
    {
        const char* path;
        std::string prefix; // empty: no resource
        const char* mime;
    };
    const Case cases[] {
        { "", page, "text/html" },
        { "/", page, "text/html" },
        { "/?x=1", page, "text/html" },
        { "/any/folder/index.html", page, "text/html" },
        { "/juce/index.js", script, "text/javascript" },
        { "/juce/check_native_interop.js", script, "text/javascript" },
        { "/style.css", "/*", "text/css" },
        { "/app.js", "//", "text/javascript" },
        { "texts.js", "//", "text/javascript" },
        { "/fonts/Poppins-SemiBold.ttf", font, "font/ttf" },
        { "fonts/Poppins-Bold.ttf?v=2", font, "font/ttf" },
        { "/fonts/JetBrainsMono-Regular.ttf", font, "font/ttf" },
        { "/fonts/JetBrainsMono-SemiBold.ttf", font, "font/ttf" },
        { "/Index.html", {}, nullptr },
        { "/missing.css", {}, nullptr },
        { "/fonts/", {}, nullptr },
    };
    // An empty prefix marks a path that must find nothing, such as "/Index.html" with its capital
    // or "/fonts/" with no last part.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto resource = vorn::ui::resourceFor (c.path);
        if (c.prefix.empty())
        {
            EXPECT_FALSE (resource.has_value());
            continue;
        }
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (prefixOf (*resource, c.prefix.size()), c.prefix);
        EXPECT_EQ (resource->mimeType, c.mime);
    }
}

TEST (Resources, PageIsTheWholeFileAfterTheDoctypeLine)
{
    const auto page = vorn::ui::resourceFor ("/");
    const auto again = vorn::ui::resourceFor ("/index.html");
    ASSERT_TRUE (page && again);
    EXPECT_EQ (page->data, again->data);
    const auto* text = reinterpret_cast<const char*> (page->data.data());
    EXPECT_EQ (std::count (text, text + page->data.size(), '\0'), 0) << "no terminator copied in";
    // The byte order mark is 3 bytes and the doctype line with its line break 16, so more than 19
    // means the file itself follows.
    EXPECT_GT (page->data.size(), 19u);
}

TEST (Resources, MimeTypesComeFromTheEndingInAnyCase)
{
    EXPECT_EQ (vorn::ui::mimeTypeFor ("A.HTML"), "text/html");
    EXPECT_EQ (vorn::ui::mimeTypeFor ("x.Js"), "text/javascript");
    EXPECT_EQ (vorn::ui::mimeTypeFor ("f.TTF"), "font/ttf");
    EXPECT_EQ (vorn::ui::mimeTypeFor ("Style.CSS"), "text/css");
    EXPECT_EQ (vorn::ui::mimeTypeFor ("page.json"), "application/octet-stream");
    // Without a dot there is no ending, so the bare word "html" gets the general type, as does the
    // unlisted ".json".
    EXPECT_EQ (vorn::ui::mimeTypeFor ("html"), "application/octet-stream");
}
