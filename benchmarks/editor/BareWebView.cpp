// The floor for the editor's opening time: the page in a bare WebKitGTK window, set up as the
// plug-in's web view is (no hardware acceleration, an ephemeral context, a scrolled window around
// the view, the page's files served through a URI scheme of its own), with nothing of the plug-in
// or of JUCE around it. For scripts/editor-cost.sh.
//
//   vorn_bare_web_view FOLDER [WIDTH HEIGHT]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string folder;

const char* mimeTypeOf (const std::string& path)
{
    const auto endsWith = [&] (const char* end) { return path.size() >= std::strlen (end) && path.compare (path.size() - std::strlen (end), std::string::npos, end) == 0; };
    if (endsWith (".html")) return "text/html";
    if (endsWith (".js")) return "text/javascript";
    if (endsWith (".css")) return "text/css";
    if (endsWith (".ttf")) return "font/ttf";
    return "application/octet-stream";
}

void serveFile (WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path (request);
    if (path.empty() || path == "/")
        path = "/index.html";
    gchar* contents = nullptr;
    gsize size = 0;
    if (path.find ("..") != std::string::npos || ! g_file_get_contents ((folder + path).c_str(), &contents, &size, nullptr))
    {
        auto* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error (request, error);
        g_error_free (error);
        return;
    }
    auto* stream = g_memory_input_stream_new_from_data (contents, (gssize) size, g_free);
    webkit_uri_scheme_request_finish (request, stream, (gint64) size, mimeTypeOf (path));
    g_object_unref (stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        g_printerr ("usage: vorn_bare_web_view FOLDER [WIDTH HEIGHT]\n");
        return 2;
    }
    folder = argv[1];
    const int width = argc >= 4 ? std::atoi (argv[2]) : 1000;
    const int height = argc >= 4 ? std::atoi (argv[3]) : 762;

    gdk_set_allowed_backends ("x11");
    gtk_init (nullptr, nullptr);

    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme (context, "vorn", serveFile, nullptr, nullptr);
    auto* view = WEBKIT_WEB_VIEW (webkit_web_view_new_with_context (context));
    webkit_web_view_set_settings (view, settings);

    auto* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size (GTK_WINDOW (window), width, height);
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
    auto* scrolled = gtk_scrolled_window_new (nullptr, nullptr);
    gtk_container_add (GTK_CONTAINER (scrolled), GTK_WIDGET (view));
    gtk_container_add (GTK_CONTAINER (window), scrolled);
    webkit_web_view_load_uri (view, "vorn://page/index.html");
    gtk_widget_show_all (window);
    gtk_main();
    return 0;
}
