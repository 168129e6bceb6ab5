#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// The page's files, served to the web view from the resources compiled into the plug-in.
namespace vorn::ui
{
// The resource for a requested URL path: the last path part names the file ("" and "/" name
// "index.html"), exactly as it is spelled; a query after "?" is ignored. Nothing for other files.
// The page comes with its document type line in front.
std::optional<juce::WebBrowserComponent::Resource> resourceFor (const juce::String& path);

// "text/html", "text/javascript", "font/ttf" or "application/octet-stream", from the file's ending.
juce::String mimeTypeFor (const juce::String& fileName);
} // namespace vorn::ui
