#pragma once

namespace vorn::editor
{
// Loads the libraries the editor's web view needs (GTK and WebKitGTK on Linux) on a thread of its
// own, once per process, so that opening the editor does not load them on the host's message
// thread. Does nothing elsewhere.
void loadWebViewLibrariesInBackground();
} // namespace vorn::editor
