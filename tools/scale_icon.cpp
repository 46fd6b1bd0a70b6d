// Scales the application icon to one of the sizes desktops look up: scale_icon IN OUT SIZE
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

// Reads a PNG and writes a square PNG of SIZE × SIZE, scaled with GDK's slowest, highest-quality
// filter.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scale_icon IN.png OUT.png SIZE\n");
        return 2;
    }
    // atoi returns 0 for text that is not a number. The size <= 0 check below catches that, and
    // `error` is still null in that case, so the message is "bad size".
    const int size = std::atoi(argv[3]);
    GError* error = nullptr;
    GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!source || size <= 0) {
        std::fprintf(stderr, "scale_icon: %s\n", error ? error->message : "bad size");
        return 1;
    }
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
    // The nullptr ends gdk_pixbuf_save's list of option pairs.
    const bool saved = scaled && gdk_pixbuf_save(scaled, argv[2], "png", &error, nullptr);
    if (!saved) std::fprintf(stderr, "scale_icon: %s\n", error ? error->message : "cannot scale");
    if (scaled) g_object_unref(scaled);
    g_object_unref(source);
    return saved ? 0 : 1;
}
