// Watches the X display and says when a page is first drawn there and when it is complete, in
// milliseconds from a start it is given: the first screen with a drawn page (hundreds of colours,
// where an empty or half-made window has a few) and the screen it settles on (the last change
// before nothing changes for a while). For scripts/editor-cost.sh and the editor opening benchmark.
//
//   vorn_screen_watcher [--since EPOCH_NS] [--settle MS] [--timeout MS] [--frames FOLDER]
//
// With --frames, every new screen is also written there as MS.ppm, to see what changed when.
// Prints "FIRST_DRAWN_MS COMPLETE_MS", or "none none" when no page was drawn before the timeout.
// It reads the whole screen through shared memory about every 8 ms (a read and its hash take about
// 3 ms), so it takes a part of one core while it watches.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <fstream>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

std::uint64_t hashOf (const XImage& image)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto* words = reinterpret_cast<const std::uint64_t*> (image.data);
    const auto count = (std::size_t) image.bytes_per_line * (std::size_t) image.height / sizeof (std::uint64_t);
    for (std::size_t i = 0; i < count; ++i)
        hash = (hash ^ words[i]) * 1099511628211ull;
    return hash;
}

// Whether the screen holds more than `enough` colours (a drawn page has hundreds).
void writeFrame (const XImage& image, const std::string& path)
{
    std::ofstream file (path, std::ios::binary);
    file << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (int y = 0; y < image.height; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*> (image.data + (std::ptrdiff_t) y * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x)
        {
            const char rgb[] = { (char) (row[x] >> 16), (char) (row[x] >> 8), (char) row[x] };
            file.write (rgb, 3);
        }
    }
}

bool manyColours (const XImage& image, std::vector<std::uint64_t>& seen, int enough)
{
    std::fill (seen.begin(), seen.end(), 0);
    int colours = 0;
    for (int y = 0; y < image.height; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*> (image.data + (std::ptrdiff_t) y * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x)
        {
            const auto colour = row[x] & 0xffffffu;
            auto& word = seen[colour >> 6];
            const auto bit = std::uint64_t { 1 } << (colour & 63);
            if ((word & bit) == 0)
            {
                word |= bit;
                if (++colours > enough)
                    return true;
            }
        }
    }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    std::int64_t since = nowNs();
    int settleMs = 1500, timeoutMs = 20000;
    std::string frames;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--since") since = std::atoll (argv[i + 1]);
        else if (option == "--settle") settleMs = std::atoi (argv[i + 1]);
        else if (option == "--timeout") timeoutMs = std::atoi (argv[i + 1]);
        else if (option == "--frames") frames = argv[i + 1];
        else { std::fprintf (stderr, "vorn_screen_watcher: unknown option %s\n", argv[i]); return 2; }
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr || ! XShmQueryExtension (display))
    {
        std::fprintf (stderr, "vorn_screen_watcher: needs an X display with shared memory images\n");
        return 2;
    }
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes;
    XGetWindowAttributes (display, root, &attributes);
    XShmSegmentInfo segment {};
    auto* image = XShmCreateImage (display, attributes.visual, (unsigned) attributes.depth, ZPixmap, nullptr,
                                   &segment, (unsigned) attributes.width, (unsigned) attributes.height);
    segment.shmid = shmget (IPC_PRIVATE, (std::size_t) image->bytes_per_line * (std::size_t) image->height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*> (shmat (segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach (display, &segment);
    XSync (display, False);
    shmctl (segment.shmid, IPC_RMID, nullptr);

    std::vector<std::uint64_t> seen ((std::size_t) 1 << 18);
    const auto msSince = [since] (std::int64_t t) { return (double) (t - since) / 1e6; };
    std::uint64_t lastHash = 0;
    std::int64_t firstDrawn = -1, lastChange = since;
    for (;;)
    {
        const auto captured = nowNs();
        XShmGetImage (display, root, image, 0, 0, AllPlanes);
        const auto hash = hashOf (*image);
        if (hash != lastHash)
        {
            lastHash = hash;
            lastChange = captured;
            if (firstDrawn < 0 && manyColours (*image, seen, 400))
                firstDrawn = captured;
            if (! frames.empty())
                writeFrame (*image, frames + "/" + std::to_string ((long) msSince (captured)) + ".ppm");
        }
        if (firstDrawn >= 0 && captured - lastChange >= (std::int64_t) settleMs * 1000000)
            break;
        if (msSince (captured) >= timeoutMs)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (firstDrawn < 0)
        std::printf ("none none\n");
    else
        std::printf ("%.0f %.0f\n", msSince (firstDrawn), msSince (lastChange));
    XShmDetach (display, &segment);
    shmdt (segment.shmaddr);
    XCloseDisplay (display);
    return 0;
}
