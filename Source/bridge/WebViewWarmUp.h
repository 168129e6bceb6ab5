#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace vorn::editor
{
// The options every editor's web view starts from; the helper started in advance is for these.
juce::WebBrowserComponent::Options baseWebOptions();

// Gets the editor's web view ready before the editor opens: loads the libraries it needs (GTK and
// WebKitGTK on Linux), once per process and on a thread of its own, so that opening the editor
// does not load them on the host's message thread; and, unless one is waiting already, starts a
// web view helper process, which the next editor to open takes (JUCE ends it after five minutes
// when none does). Does nothing elsewhere than Linux.
void warmUpWebView();
} // namespace vorn::editor
