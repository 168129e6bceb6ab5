#include "UiResources.h"

#include <BinaryData.h>

namespace vorn::ui
{
namespace
{
juce::String fileNameOf (const juce::String& path)
{
    const auto withoutQuery = path.upToFirstOccurrenceOf ("?", false, false);
    if (withoutQuery.isEmpty() || withoutQuery == "/")
        return "index.html";
    return withoutQuery.fromLastOccurrenceOf ("/", false, false);
}

// The page file starts with its charset declaration; the document type line is added here, after
// a UTF-8 byte order mark: WebKitGTK reads a page from a custom scheme as Latin-1 whatever its meta
// tag or content type says, and would garble every accent, but it always honours the mark.
constexpr char doctypeLine[] = "\xef\xbb\xbf<!doctype html>\n";
} // namespace

juce::String mimeTypeFor (const juce::String& fileName)
{
    const auto name = fileName.toLowerCase();
    if (name.endsWith (".html"))
        return "text/html";
    if (name.endsWith (".js"))
        return "text/javascript";
    if (name.endsWith (".css"))
        return "text/css";
    if (name.endsWith (".ttf"))
        return "font/ttf";
    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> resourceFor (const juce::String& path)
{
    const auto fileName = fileNameOf (path);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* resourceName = BinaryData::namedResourceList[i];
        if (fileName != BinaryData::getNamedResourceOriginalFilename (resourceName))
            continue;

        int size = 0;
        const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::getNamedResource (resourceName, size));
        if (bytes == nullptr)
            return std::nullopt;

        juce::WebBrowserComponent::Resource resource;
        if (fileName == "index.html")
        {
            const auto* doctype = reinterpret_cast<const std::byte*> (doctypeLine);
            resource.data.assign (doctype, doctype + sizeof (doctypeLine) - 1);
        }
        resource.data.insert (resource.data.end(), bytes, bytes + size);
        resource.mimeType = mimeTypeFor (fileName);
        return resource;
    }
    return std::nullopt;
}
} // namespace vorn::ui
